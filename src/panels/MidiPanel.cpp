/*
 * Turns mouse, wheel, key and timer events into edits, scrolling and repaints of one MIDI clip.
 * The handlers look the clip up afresh by its two ids, then pass work to the piano roll or step
 * grid routines, while hit tests and time arithmetic go to the midipanel functions. A gesture runs
 * from mouseDown to mouseUp and shares dragMode and undoPushed, which mouseDown resets first. At
 * most one preview note sounds at a time, and endPreview may be called from several exits because
 * it does nothing once the note has ended.
 */
#include "panels/MidiPanel.h"

#include "engine/synth/Instrument.h"
#include "panels/MidiClipEdits.h"
#include "panels/MidiPanelMath.h"

using namespace brenvo;
namespace mp = brenvo::midipanel;

MidiPanel::MidiPanel (MidiActions* a, int m) : actions (a), mode (m)
{
    setWantsKeyboardFocus (true);
    startTimer (33);
}

// The actions object must outlive the panel, since a preview that still sounds is ended through it
// here.
MidiPanel::~MidiPanel()
{
    stopTimer();
    endPreview();
}

void MidiPanel::setClip (int newTrackId, int newClipId)
{
    // The pair itself is the key: no arithmetic on ids, which may be anything a file stored.
    if (newTrackId == trackId && newClipId == clipId)
        return;
    // The ids must change before the lookup below, because currentTrack searches by trackId.
    trackId = newTrackId;
    clipId = newClipId;
    selectedNoteId = -1;
    scrollX = 0.0;
    stepScroll = 0;
    if (const auto* track = currentTrack(); track != nullptr && track->instrument != nullptr)
        topNote = mp::topNoteForInstrument (track->instrument->getType());
    repaint();
}

// The pointer leads into the project's own track list, so look it up again after an edit instead
// of storing it.
Track* MidiPanel::currentTrack() const
{
    for (auto& track : actions->midiProject().tracks)
        if (track.uid == trackId)
            return &track;
    return nullptr;
}

Clip* MidiPanel::currentClip() const
{
    if (auto* track = currentTrack())
        for (auto& clip : track->clips)
            if (clip.id == clipId && clip.midi)
                return &clip;
    return nullptr;
}

// A track without an instrument gives an empty Shown even if its clip exists, so painting shows
// the hint and presses are ignored. The wheel uses currentClip instead and needs no instrument.
MidiPanel::Shown MidiPanel::resolve() const
{
    Shown s;
    auto* track = currentTrack();
    if (track == nullptr || track->instrument == nullptr)
        return s;
    for (auto& clip : track->clips)
        if (clip.id == clipId && clip.midi)
        {
            s.track = track;
            s.instrument = track->instrument.get();
            s.clip = &clip;
            break;
        }
    return s;
}

const std::vector<TempoPoint>& MidiPanel::tempoMap() const
{
    return actions->midiProject().tempoMap;
}

mp::RollView MidiPanel::rollView (const Clip& clip) const
{
    mp::RollView v;
    v.grid = layout.grid;
    v.offset = clip.offset;
    v.scrollX = scrollX;
    v.pixelsPerSecond = pixelsPerSecond;
    v.topNote = topNote;
    return v;
}

mp::StepGrid MidiPanel::currentStepGrid (const Clip* clip) const
{
    return mp::stepGrid (layout.grid, mp::stepCount (tempoMap(), clip), stepScroll);
}

double MidiPanel::gridSeconds() const { return mp::gridSeconds (tempoMap(), currentClip(), gridIndex); }
double MidiPanel::stepSeconds() const { return mp::stepSeconds (tempoMap(), currentClip()); }
int MidiPanel::stepCount() const { return mp::stepCount (tempoMap(), currentClip()); }

double MidiPanel::snapTime (double t, bool nearest) const
{
    const auto* clip = currentClip();
    return clip != nullptr ? mp::snapTime (tempoMap(), *clip, gridIndex, t, nearest) : t;
}

bool MidiPanel::cellIsOn (int pitch, int step) const
{
    const auto* clip = currentClip();
    return clip != nullptr && mp::cellIsOn (*clip, pitch, step, stepSeconds());
}

int MidiPanel::noteAt (juce::Point<float> p) const
{
    const auto* clip = currentClip();
    return clip != nullptr ? mp::noteAt (*clip, rollView (*clip), p) : -1;
}

bool MidiPanel::cellAt (juce::Point<float> p, int& row, int& step) const
{
    return currentStepGrid (currentClip()).cellAt (p, row, step);
}

void MidiPanel::resized()
{
    layout = mp::layoutFor (mode, (float) getWidth(), (float) getHeight());
}

//==============================================================================
void MidiPanel::previewNote (int pitch, int velocity)
{
    // Only one pitch is remembered, so the old note must end before the new one overwrites it, or
    // its note-off could no longer be sent.
    endPreview();
    actions->midiPreviewNote (trackId, pitch, velocity, true);
    previewPitch = pitch;
    previewTrackId = trackId;
}

void MidiPanel::endPreview()
{
    if (previewPitch < 0)
        return;
    // The note-off goes to previewTrackId, because setClip may have changed trackId while the key
    // was held.
    actions->midiPreviewNote (previewTrackId, previewPitch, 0, false);
    previewPitch = -1;
}

// Call this before the first change of a gesture. The flag stays set until the next mouseDown, so
// a drag with many changes takes one snapshot.
void MidiPanel::pushUndoOnce()
{
    if (undoPushed)
        return;
    actions->midiPushUndo();
    undoPushed = true;
}

void MidiPanel::markChanged()
{
    // The edit is empty because the caller has already stored its value; setKnobFromX writes
    // straight into the instrument.
    actions->midiEditTracks ([] (std::vector<Track>&) {});
    repaint();
}

bool MidiPanel::pressKnobs (juce::Point<float> p)
{
    for (int knob : { 1, 2 })
    {
        const auto r = knob == 1 ? layout.knobA : layout.knobB;
        // The margin also catches the round thumb, which reaches 6 px beyond the bar at values 0
        // and 1.
        if (r.expanded (mp::knobHitMargin).contains (p))
        {
            dragMode = knob == 1 ? dragKnobA : dragKnobB;
            setKnobFromX (knob, p.x);
            return true;
        }
    }
    return false;
}

void MidiPanel::setKnobFromX (int knob, float x)
{
    const auto shown = resolve();
    if (! shown)
        return;
    const auto r = knob == 1 ? layout.knobA : layout.knobB;
    // On a 120 px wide bar, a pointer 30 px from its left end gives 0.25. Positions beyond either
    // end give 0 or 1, so a drag may leave the bar.
    const float value = juce::jlimit (0.0f, 1.0f, (x - r.getX()) / r.getWidth());
    (knob == 1 ? shown.instrument->tone : shown.instrument->release).store (value);
    markChanged();
}

//==============================================================================
void MidiPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto shown = resolve();
    if (! shown)
        return;
    // JUCE asserts when a component that is not showing grabs the focus. Without focus, keyPressed
    // would not receive the delete keys.
    if (isShowing())
        grabKeyboardFocus();
    undoPushed = false;
    dragMode = noDrag;
    // Knobs come before the mode's own areas because both modes have them; a press that hits one
    // goes no further.
    if (pressKnobs (e.position))
        return;
    if (mode == pianoRoll)
        pianoRollDown (e, shown);
    else
        stepGridDown (e, shown);
}

void MidiPanel::mouseDrag (const juce::MouseEvent& e)
{
    const auto shown = resolve();
    if (! shown)
        return;
    // The knob chosen at the press keeps the drag, wherever the pointer goes, and only x counts.
    if (dragMode == dragKnobA || dragMode == dragKnobB)
        setKnobFromX (dragMode == dragKnobA ? 1 : 2, e.position.x);
    else if (mode == pianoRoll)
        pianoRollDrag (e, shown);
    else if (dragMode == paintCells)
        stepGridDrag (e);
}

void MidiPanel::mouseUp (const juce::MouseEvent&)
{
    // Even when the clip vanished mid-gesture (an undo), the synth must hear the key go up.
    endPreview();
    dragMode = noDrag;
    repaint();
}

void MidiPanel::visibilityChanged()
{
    // Hiding the panel during a press ends the held note at once instead of waiting for the mouse
    // button.
    if (! isVisible())
    {
        endPreview();
        dragMode = noDrag;
    }
}

void MidiPanel::mouseMove (const juce::MouseEvent& e)
{
    if (mode != pianoRoll || ! layout.grid.contains (e.position))
        return;
    const auto* clip = currentClip();
    bool edge = false;
    if (clip != nullptr)
    {
        const auto view = rollView (*clip);
        // The same topmost-note test decides both the note and its edge, so a covered note cannot
        // bring up the resize cursor.
        if (const auto* note = mp::findNote (*clip, mp::noteAt (*clip, view, e.position)))
            edge = mp::onResizeEdge (view.noteBounds (*note), e.position.x);
    }
    setMouseCursor (edge ? juce::MouseCursor::RightEdgeResizeCursor : juce::MouseCursor::NormalCursor);
}

void MidiPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto* clip = currentClip();
    if (clip == nullptr)
        return;
    if (mode == pianoRoll)
        pianoRollWheel (e, wheel, *clip);
    else
        stepGridWheel (wheel, *clip);
}

bool MidiPanel::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unused, and JUCE then offers it to the parent components.
    if (mode != pianoRoll || selectedNoteId < 0)
        return false;
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    if ((code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey) || mods.isShiftDown() || mods.isCtrlDown()
        || mods.isAltDown())
        return false;
    const auto* clip = currentClip();
    // The selected note may have gone since it was clicked, for instance by an undo. Checking
    // before the snapshot avoids an undo step that changes nothing.
    if (clip == nullptr || mp::findNote (*clip, selectedNoteId) == nullptr)
    {
        selectedNoteId = -1;
        return false;
    }
    // The snapshot must come before the removal so that it still contains the note.
    actions->midiPushUndo();
    const int id = selectedNoteId;
    editClip ([id] (Clip& c) { mp::removeNote (c, id); });
    selectedNoteId = -1;
    return true;
}

void MidiPanel::timerCallback()
{
    // Playback is the one reason for timed repaints, about 30 a second; scrolling and edits ask
    // for their own.
    if (isShowing() && currentClip() != nullptr && actions->midiIsPlaying())
        repaint();
}
