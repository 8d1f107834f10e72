/*
 * Runs the note editor over one audio excerpt: analysis, rendering, preview playback, handing
 * results to the clip, menus and the window around it. Notes and their edits live in `state`,
 * while the jobs object analyses and renders them and reports back through callbacks. The
 * constructor starts the analysis, whose result sets the applied baseline and requests the first
 * render. After that a timer turns finished edits into new renders and moves the playhead.
 * Applying renders a fixed copy of the notes and makes it the new baseline only if the delivery
 * accepts it.
 */
#include "tune/NoteEditor.h"

#include "effects/TuneParams.h"
#include "engine/AudioEngine.h"
#include "platform/WindowTitle.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
// The Czech literals hold non-ASCII UTF-8 bytes, which juce::String's plain char constructor does
// not accept.
juce::String cz (const char* text) { return juce::String::fromUTF8 (text); }

juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }
} // namespace

NoteEditor::NoteEditor (AudioEngine& engineIn, Setup setupIn, Apply applyIn)
    : engine (engineIn), setup (std::move (setupIn)), apply (std::move (applyIn))
{
    // Length in seconds; missing audio or a zero sample rate gives an empty excerpt instead of a
    // division by zero.
    const double length = setup.audio != nullptr && setup.sampleRate > 0.0
                              ? setup.audio->getNumSamples() / setup.sampleRate
                              : 0.0;
    state.setExcerpt (setup.sourceStart, length);
    state.root = setup.root;
    state.scale = setup.scale;
    // MIDI targets need a real track, so the stored choice is dropped when the track id is not
    // positive.
    state.useMidi = setup.useMidi && setup.midiTrackId > 0;
    state.midiTrackId = setup.midiTrackId;
    state.status = cz ("Hledám tóny v klipu…");
    if (state.midiTrackId > 0 && setup.midiNotesFor)
        state.loadMidiNotes (setup.midiNotesFor (state.midiTrackId), setup.clipTimelineStart);

    if (setup.audio != nullptr)
    {
        const auto& audio = *setup.audio;
        // One peak per 256 samples, with one extra entry for a partial last block: 1000 samples
        // give 4 entries, and sample 999 falls in index 3.
        peaks.assign ((size_t) (audio.getNumSamples() / 256 + 1), 0.0f);
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const float* s = audio.getReadPointer (c);
            for (int n = 0; n < audio.getNumSamples(); ++n)
            {
                auto& p = peaks[(size_t) (n / 256)];
                // All channels share the same entries, so each peak is the loudest absolute sample
                // of any channel.
                p = std::max (p, std::abs (s[n]));
            }
        }
    }

    jobs = std::make_unique<NoteEditorJobs> (setup.audio, setup.sampleRate, setup.sourceStart);
    // The callback can arrive after the editor is deleted; the safe pointer is then null and the
    // result is dropped.
    juce::Component::SafePointer<NoteEditor> self (this);
    jobs->startAnalysis ([self] (NoteEditorJobs::Track track, const NoteEditorJobs::Notes& detected, bool cancelled)
    {
        if (self == nullptr)
            return;
        auto& editor = *self;
        if (cancelled || track == nullptr)
        {
            // pitchTrack stays null here, so renders, applying and the unapplied-edits check all
            // return early.
            editor.state.analysing = false;
            return;
        }
        editor.state.takeAnalysis (track, editor.setup.notes, &detected);
        // Taken after takeAnalysis, which may reduce stored timing edits, so that a freshly opened
        // editor does not count as having unapplied changes.
        editor.appliedNotes = editor.state.notes;
        editor.clipUnedited = false;
        editor.requestRender();
        editor.repaint();
    });

    setSize ((int) NoteEditModel::designWidth, (int) NoteEditModel::designHeight);
    setWantsKeyboardFocus (true);
    // A tick every 33 ms is the unit the model's render countdown counts in.
    startTimer (33);
}

NoteEditor::~NoteEditor()
{
    stopTimer();
    if (previewing)
        engine.stopPreview();
    jobs.reset(); // stops the analysis and renders before the state they report to goes
}

// Compares against one of two baselines. When the clip holds no stored notes, any edited note
// counts as unapplied; otherwise the notes must match the ones last applied.
bool NoteEditor::hasUnappliedEdits() const
{
    if (state.analysing || state.pitchTrack == nullptr)
        return false;
    if (clipUnedited)
        return std::any_of (state.notes.begin(), state.notes.end(), [] (const auto& n) { return n.isEdited(); });
    return ! NoteEditModel::sameNotes (state.notes, appliedNotes);
}

void NoteEditor::takenByClip (const Notes& notes)
{
    // These are the notes that were rendered, not necessarily the current ones: edits made during
    // the render still show as unapplied.
    appliedNotes = notes;
    clipUnedited = false;
    repaint();
}

void NoteEditor::clipHolds (Notes stored)
{
    // Stored notes are limited to the excerpt, the range the editor works on: with a source start
    // of 10 s and a length of 4 s, that is 10 to 14 s.
    brenvo::notes::limitNotes (stored, state.sourceStart, state.sourceStart + state.clipLength);
    clipUnedited = stored.empty();
    appliedNotes = std::move (stored);
    repaint();
}

juce::String NoteEditor::statusText() const
{
    const auto edited = std::count_if (state.notes.begin(), state.notes.end(), [] (const auto& n) { return n.isEdited(); });
    auto text = cz ("Klip ") + noteview::durationText (state.clipLength) + cz (" · ") + noteview::notesText ((int) state.notes.size())
                + cz (" · změněno ") + juce::String ((int) edited);
    if (hasUnappliedEdits())
        return text + cz (" · zatím nepoužito");
    return edited > 0 ? text + cz (" · použito na klip") : text;
}

void NoteEditor::resized()
{
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}

// ---- Design canvas ----

juce::Point<float> NoteEditor::toDesign (juce::Point<float> p) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The canvas is scaled to fit and centred. At 1600 x 820 the scale is 1 and each side margin
    // is 80, so x = 80 maps to design x = 0. The lower bound keeps the divisions below valid while
    // the component has no size.
    const float s = std::max (std::min (h / NoteEditModel::designHeight, w / NoteEditModel::designWidth), 1.0e-4f);
    return { (p.x - (w - NoteEditModel::designWidth * s) / 2.0f) / s, (p.y - (h - NoteEditModel::designHeight * s) / 2.0f) / s };
}

// Inverse of toDesign; it only multiplies by the scale, so a zero size needs no lower bound.
juce::Point<float> NoteEditor::fromDesign (juce::Point<float> p) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = std::min (h / NoteEditModel::designHeight, w / NoteEditModel::designWidth);
    return { p.x * s + (w - NoteEditModel::designWidth * s) / 2.0f, p.y * s + (h - NoteEditModel::designHeight * s) / 2.0f };
}

// ---- Timer, renders, preview ----

void NoteEditor::timerCallback()
{
    // A drag holds the countdown, so rendering waits until the drag is over.
    if (state.tickRenderCountdown (dragMode != 0))
        requestRender();

    if (previewing)
    {
        // The transport has priority: once it plays, the preview stops and the playhead stays
        // where it was.
        if (engine.playing.load())
        {
            engine.stopPreview();
            previewing = false;
        }
        else if (engine.previewActive.load())
        {
            playhead = engine.previewPosition.load();
            state.followPlayhead (playhead);
        }
        else
        {
            // Neither transport nor preview is running, so the preview ended by itself and the
            // playhead returns to its start.
            previewing = false;
            playhead = playStart;
        }
        repaint();
        return;
    }

    // Zero means no recent apply; otherwise the mark is cleared after 2.5 seconds. The return
    // above postpones this while a preview runs.
    if (appliedAtMs != 0 && nowMs() - appliedAtMs > 2500)
    {
        appliedAtMs = 0;
        repaint();
    }
}

void NoteEditor::requestRender()
{
    if (state.pitchTrack == nullptr || setup.audio == nullptr)
        return;
    juce::Component::SafePointer<NoteEditor> self (this);
    jobs->requestRender (state.pitchTrack, state.notes, [self] (std::shared_ptr<const Buffer> result)
    {
        if (self == nullptr)
            return;
        self->rendered = std::move (result);
        // A running preview of the edited sound switches to the new render at once; a preview of
        // the original is left alone.
        if (self->previewing && self->playEdited)
            self->restartPreview();
    });
}

std::shared_ptr<NoteEditor::Buffer> NoteEditor::previewBuffer() const
{
    // The engine takes a mutable buffer but only ever reads it.
    if (playEdited && rendered != nullptr)
        return std::const_pointer_cast<Buffer> (rendered);
    // Also used for the edited sound until the first render arrives.
    return setup.audio;
}

void NoteEditor::togglePlay()
{
    if (previewing)
    {
        engine.stopPreview();
        playhead = playStart;
        previewing = false;
    }
    else
    {
        if (setup.endRecordings)
            setup.endRecordings();
        // The transport must be stopped first, or the next timer tick would see it playing and end
        // the preview.
        if (engine.playing.load())
            engine.playing.store (false);
        if (auto buffer = previewBuffer())
        {
            playhead = playStart;
            engine.startPreview (std::move (buffer), setup.sampleRate, playStart);
            previewing = true;
        }
    }
    repaint();
}

void NoteEditor::restartPreview()
{
    // Continues from the current playhead rather than playStart, so a new render does not send the
    // listener back.
    if (previewing)
        engine.startPreview (previewBuffer(), setup.sampleRate, playhead);
}

// ---- Undo and apply ----

void NoteEditor::undo()
{
    if (state.undo())
        repaint();
}

void NoteEditor::redo()
{
    if (state.redo())
        repaint();
}

void NoteEditor::applyToClip()
{
    if (state.pitchTrack == nullptr || setup.audio == nullptr || ! apply || isApplying())
        return;
    // A null delivery calls the apply off before any rendering starts.
    std::shared_ptr<Delivery> delivery = apply();
    if (delivery == nullptr)
        return;
    juce::Component::SafePointer<NoteEditor> self (this);
    auto notes = state.notes; // the notes rendered are the notes handed over, whatever is edited meanwhile
    // Both callbacks share ownership of the delivery, so it outlives the editor if that closes
    // mid-render. Only the completion callback touches the editor, and it skips a null result.
    jobs->renderForApply (
        state.pitchTrack, notes,
        [self, notes, delivery] (std::shared_ptr<const Buffer> result)
        {
            if (self != nullptr && result != nullptr)
                self->finishApply (*result, notes, *delivery);
        },
        [delivery, notes] (const Buffer& result, const brenvo::notes::ShouldStop& stop) { delivery->write (result, notes, stop); });
    repaint();
}

void NoteEditor::finishApply (const Buffer& result, const Notes& notes, Delivery& delivery)
{
    // If the delivery declines, the baseline stays as it was and the edits remain unapplied.
    if (delivery.take (result, notes))
    {
        // At least 1, because zero stands for no recent apply.
        appliedAtMs = std::max<juce::int64> (nowMs(), 1);
        takenByClip (notes);
    }
    repaint();
}

// ---- Menus ----

juce::Rectangle<int> NoteEditor::screenAreaOf (int code) const
{
    const auto r = NoteEditModel::controlBounds (code);
    const auto a = fromDesign (r.getTopLeft()), b = fromDesign (r.getBottomRight());
    return localAreaToGlobal (juce::Rectangle<float> (a, b).getSmallestIntegerContainer());
}

// Item ids are decoded in scaleMenuChosen: 1 and 2 snap notes, 10 and 11 pick the target, 100 to
// 111 the key, 200 to 202 the scale. Zero is JUCE's result for a dismissed menu, so no item may
// use it.
void NoteEditor::showScaleMenu()
{
    const bool anySelected = ! state.selectedIndices().empty();
    juce::PopupMenu menu;
    menu.addSectionHeader (cz ("Cíl tónů"));
    menu.addItem (10, cz ("Stupnice"), true, ! state.useMidi);
    menu.addItem (11, cz ("MIDI stopa"), ! setup.midiTracks.empty(), state.useMidi);
    menu.addSeparator();
    juce::PopupMenu keys, scales;
    for (int k = 0; k < 12; ++k)
        keys.addItem (100 + k, pitchClassName (k), true, k == state.root);
    const char* scaleNames[] = { "Chromatic", "Minor", "Major" };
    for (int j = 0; j < 3; ++j)
        scales.addItem (200 + j, scaleNames[j], true, j == state.scale);
    menu.addSubMenu (cz ("Tónina"), keys);
    menu.addSubMenu (cz ("Stupnice"), scales);
    menu.addSeparator();
    menu.addItem (1, state.useMidi ? cz ("Usadit vybrané tóny podle MIDI") : cz ("Usadit vybrané tóny na stupnici"), anySelected);
    menu.addItem (2, state.useMidi ? cz ("Usadit všechny tóny podle MIDI") : cz ("Usadit všechny tóny na stupnici"),
                  ! state.notes.empty());

    juce::Component::SafePointer<NoteEditor> self (this);
    // The 11 here is a control code for placing the menu, unrelated to menu item 11.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (screenAreaOf (11)),
                        [self] (int id)
                        {
                            if (self != nullptr && id != 0)
                                self->scaleMenuChosen (id);
                        });
}

void NoteEditor::scaleMenuChosen (int id)
{
    // Ranges are tested from the highest down, since a scale id would also pass the key test: 202
    // sets scale 2, 107 sets root 7.
    if (id >= 200)
        state.scale = id - 200;
    else if (id >= 100)
        state.root = id - 100;
    else if (id == 10)
        state.useMidi = false;
    else if (id == 11)
    {
        // With no track chosen yet, the first in the list is used; if there is none, useMidi stays
        // off below.
        if (state.midiTrackId <= 0 && ! setup.midiTracks.empty())
            state.midiTrackId = setup.midiTracks.front().first;
        state.useMidi = state.midiTrackId > 0;
        state.loadMidiNotes (setup.midiNotesFor ? setup.midiNotesFor (state.midiTrackId) : std::vector<EditorMidiNote> {},
                             setup.clipTimelineStart);
    }
    else if (id == 1 || id == 2)
        state.snapNotes (id == 2);
    repaint();
}

void NoteEditor::showMidiTrackMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader (cz ("MIDI stopa, která určuje tóny"));
    // The offset keeps every positive track id clear of zero, the dismissed result: track 3
    // becomes item 1003, and midiTrackMenuChosen subtracts it again.
    for (const auto& [trackId, name] : setup.midiTracks)
        menu.addItem (trackId + 1000, name, true, trackId == state.midiTrackId);

    juce::Component::SafePointer<NoteEditor> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (screenAreaOf (12)),
                        [self] (int id)
                        {
                            if (self != nullptr && id != 0)
                                self->midiTrackMenuChosen (id);
                        });
}

void NoteEditor::midiTrackMenuChosen (int id)
{
    if (id < 1000)
        return;
    // Changes only the track and its notes; whether MIDI or the scale sets the targets is left as
    // it was.
    state.midiTrackId = id - 1000;
    state.loadMidiNotes (setup.midiNotesFor ? setup.midiNotesFor (state.midiTrackId) : std::vector<EditorMidiNote> {},
                         setup.clipTimelineStart);
    repaint();
}

// ---- Window ----

NoteEditorWindow::NoteEditorWindow (const juce::String& title, std::unique_ptr<NoteEditor> editorIn,
                                    std::function<void()> onCloseIn)
    : juce::DocumentWindow (title, juce::Colour (0xff17171c), juce::DocumentWindow::allButtons),
      onClose (std::move (onCloseIn))
{
    setUsingNativeTitleBar (true);
    // Ownership passes to the window through setContentOwned; the raw pointer is kept for the
    // focus call at the end.
    auto* content = editorIn.release();
    setContentOwned (content, true);
    setResizable (true, false);
    setResizeLimits (720, 410, 4000, 2400);

    // Fallback screen size when no primary display is reported.
    double w = 1600.0, h = 900.0;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        w = display->userArea.getWidth();
        h = display->userArea.getHeight();
    }
    // Fits the design size into the screen less a margin, never enlarging it. A 1366 x 728 user
    // area gives min(0.92, 0.79, 1), about 0.79, so the window is about 1137 wide.
    const double s = std::min ({ (w - 40.0) / 1440.0, (h - 80.0) / 820.0, 1.0 });
    centreWithSize ((int) (s * 1440.0), (int) (s * 820.0));
    setVisible (true);
    setWindowTitleUtf8 (*this, title);
    // Comes after setVisible because JUCE gives keyboard focus only to a component that is
    // showing.
    content->grabKeyboardFocus();
}

void NoteEditorWindow::closeButtonPressed()
{
    // The handler may delete this window, so it runs later from the message loop, and the lambda
    // holds a copy of it instead of `this`.
    auto call = onClose;
    juce::MessageManager::callAsync ([call]
    {
        if (call)
            call();
    });
}
} // namespace brenvo
