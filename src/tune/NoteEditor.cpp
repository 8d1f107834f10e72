#include "tune/NoteEditor.h"

#include "engine/AudioEngine.h"

namespace brenvo
{
NoteEditor::NoteEditor (AudioEngine& engineIn, Setup setupIn, Apply applyIn)
    : engine (engineIn), setup (std::move (setupIn)), apply (std::move (applyIn))
{
    const double length = setup.audio != nullptr && setup.sampleRate > 0.0
                              ? setup.audio->getNumSamples() / setup.sampleRate
                              : 0.0;
    state.setExcerpt (setup.sourceStart, length);
    state.root = setup.root;
    state.scale = setup.scale;
    state.useMidi = setup.useMidi && setup.midiTrackId > 0;
    state.midiTrackId = setup.midiTrackId;
    state.status = juce::String::fromUTF8 ("Hledám tóny v klipu…");
    if (state.useMidi && setup.midiNotesFor)
        state.loadMidiNotes (setup.midiNotesFor (state.midiTrackId), setup.clipTimelineStart);

    jobs = std::make_unique<NoteEditorJobs> (setup.audio, setup.sampleRate, setup.sourceStart);
    juce::Component::SafePointer<NoteEditor> self (this);
    jobs->startAnalysis ([self] (NoteEditorJobs::Track track, bool cancelled)
    {
        if (self == nullptr || cancelled)
            return;
        if (! self->state.takeAnalysis (track, self->setup.notes))
            self->state.status = juce::String::fromUTF8 ("V klipu nejsou žádné zpívané tóny.");
        else
            self->state.status = {};
        self->repaint();
    });

    setSize ((int) NoteEditModel::designWidth, (int) NoteEditModel::designHeight);
    startTimerHz (30);
}

NoteEditor::~NoteEditor()
{
    stopTimer();
    jobs.reset(); // stops the analysis and renders before the state they report to goes
}

void NoteEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawText (state.status, getLocalBounds(), juce::Justification::centred);
}

void NoteEditor::timerCallback()
{
    repaint();
}

NoteEditorWindow::NoteEditorWindow (const juce::String& title, std::unique_ptr<NoteEditor> editorIn,
                                    std::function<void()> onCloseIn)
    : juce::DocumentWindow (title, juce::Colour (0xff15171c), juce::DocumentWindow::allButtons),
      onClose (std::move (onCloseIn))
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setContentOwned (editorIn.release(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void NoteEditorWindow::closeButtonPressed()
{
    auto call = onClose;
    juce::MessageManager::callAsync ([call]
    {
        if (call)
            call();
    });
}
} // namespace brenvo
