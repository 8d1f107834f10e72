// The panels' interfaces, the dialog slot, undo snapshots and the toolbar's transport actions.
#include "app/MainComponent.h"

#include "app/MessageOverlay.h"
#include "app/TextPromptOverlay.h"
#include "project/TempoMap.h"

//==============================================================================
// Dialog slot

void MainComponent::showOverlay (std::unique_ptr<ModalOverlay> dialog)
{
    overlay = std::move (dialog);
    if (overlay == nullptr)
        return;
    addAndMakeVisible (*overlay);
    overlay->setBounds (getLocalBounds());
    overlay->toFront (false);
    if (isShowing())
        overlay->grabKeyboardFocus();
}

void MainComponent::closeOverlay()
{
    overlay.reset();
    if (isShowing())
        grabKeyboardFocus();
    repaint();
}

void MainComponent::showMessage (const juce::String& title, const juce::String& text, const juce::String& detail)
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (title, text, detail,
                                                   std::vector<MessageOverlay::Button> { { juce::String::fromUTF8 ("Rozumím"), MessageOverlay::Button::primary } },
                                                   [self] (int)
                                                   {
                                                       if (self != nullptr)
                                                           self->closeOverlay();
                                                   }));
}

//==============================================================================
// Undo snapshots

void MainComponent::pushUndo()
{
    undoStack.push_back (project.tracks);
    if (undoStack.size() > maxUndoSteps)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

//==============================================================================
// FxActions

void MainComponent::fxEditTracks (TrackListEdit change)
{
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        if (change)
            change (project.tracks);
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::fxChanged()
{
    unsavedChanges = true;
    repaint();
}

// The effect menus, presets and windows come with the effect-chain operations.
void MainComponent::fxShowAddMenu (int, juce::Rectangle<int>) {}
void MainComponent::fxShowCopyMenu (int, juce::Rectangle<int>) {}
void MainComponent::fxShowPresetMenu (int, juce::Rectangle<int>) {}
void MainComponent::fxShowEffectMenu (int, int, juce::Rectangle<int>) {}
void MainComponent::fxAskPresetName (int) {}
void MainComponent::fxOpenTable (int) {}
void MainComponent::fxOpenPluginEditor (int, int) {}
void MainComponent::fxApplyBuiltinPreset (int, int) {}
void MainComponent::fxDockToBottom() {}

void MainComponent::fxAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText)
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<TextPromptOverlay> (std::move (title), std::move (label), initial,
                                                      juce::String::fromUTF8 ("Uložit"),
                                                      [self, onText] (const juce::String& text)
                                                      {
                                                          if (self == nullptr)
                                                              return;
                                                          self->closeOverlay();
                                                          if (text.isNotEmpty() && onText)
                                                              onText (text);
                                                      }));
}

void MainComponent::fxShowMessage (juce::String title, juce::String text)
{
    showMessage (title, text, {});
}

//==============================================================================
// MidiActions

void MainComponent::midiEditTracks (TrackListEdit change)
{
    {
        const brenvo::ScopedLock hold (project.lock);
        if (change)
            change (project.tracks);
    }
    unsavedChanges = true;
    repaint (timelineRect.getSmallestIntegerContainer());
}

void MainComponent::midiPreviewNote (int trackId, int pitch, int velocity, bool noteOn)
{
    engine.queueNote (trackId, pitch, velocity, noteOn);
}

double MainComponent::midiPlayheadSeconds() { return engine.position.load(); }
bool MainComponent::midiIsPlaying() { return engine.playing.load(); }

//==============================================================================
// MixActions

void MainComponent::mixChanged()
{
    unsavedChanges = true;
    repaint (topBarRect.getSmallestIntegerContainer());
}

void MainComponent::mixToggleFlag (int track, int which)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& t = project.tracks[(size_t) track];
        if (which == 0)
            t.mute = ! t.mute;
        else if (which == 1)
            t.solo = ! t.solo;
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::mixArmTrack (int track)
{
    if (track < 0 || track >= (int) project.tracks.size() || project.tracks[(size_t) track].kind == 1
        || engine.recording.load())
        return;
    {
        const brenvo::ScopedLock hold (project.lock);
        project.tracks[(size_t) track].armed = ! project.tracks[(size_t) track].armed;
    }
    repaint();
}

void MainComponent::mixAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText)
{
    fxAskText (std::move (title), std::move (label), std::move (initial), std::move (onText));
}

void MainComponent::mixShowMessage (juce::String title, juce::String text)
{
    showMessage (title, text, {});
}

//==============================================================================
// Bottom area and mixer

void MainComponent::setBottomTab (int tab)
{
    bottomTab = juce::jlimit (0, 3, tab);
    tabStrip.selected = bottomTab;
    chainPanel.setVisible (bottomTab == 0 && ! mixerShown);
    pianoRoll.setVisible (bottomTab == 1 && ! mixerShown);
    stepSequencer.setVisible (bottomTab == 2 && ! mixerShown);
    patternPanel.setVisible (bottomTab == 3 && ! mixerShown);
    if (! selectedClip.isNone())
    {
        pianoRoll.setClip (selectedClip.track, selectedClip.clip);
        stepSequencer.setClip (selectedClip.track, selectedClip.clip);
    }
    tabStrip.repaint();
    repaint();
}

void MainComponent::setMixerView (bool on)
{
    mixerShown = on;
    mixerView.setVisible (on);
    setBottomTab (bottomTab);
    resized();
    repaint();
}

//==============================================================================
// Transport: the toolbar's plain forms; recording and the audio settings follow with their dialogs.

void MainComponent::togglePlay()
{
    if (engine.playing.load())
        engine.stop();
    else
        engine.play();
}

void MainComponent::stop()
{
    engine.stop();
}

void MainComponent::startRecording() {}

void MainComponent::endAudioRecording()
{
    // Until the engine's recording stop exists no recording can run; stopping the transport is all.
    if (engine.recording.load())
        engine.stop();
}
void MainComponent::openAudioSettings() {}
void MainComponent::insertRecordedTake (const juce::File&, double, double, int) {}

void MainComponent::setPlayhead (double seconds)
{
    engine.setPosition (std::max (0.0, seconds));
    repaint();
}

void MainComponent::stepBar (int direction)
{
    const int bar = brenvo::barAtTime (project.tempoMap, engine.position.load());
    setPlayhead (brenvo::secondsAtBar (project.tempoMap, std::max (0, bar + direction)));
}

double MainComponent::projectEnd()
{
    const brenvo::ScopedLock hold (project.lock);
    return project.getLength();
}
