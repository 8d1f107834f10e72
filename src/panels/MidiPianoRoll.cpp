// The piano roll's gestures: keys, velocity bars, creating, moving, resizing and erasing notes,
// the grid selector and the wheel.
#include "panels/MidiPanel.h"

#include "panels/MidiClipEdits.h"
#include "panels/MidiPanelMath.h"

#include <cmath>

using namespace brenvo;
namespace mp = brenvo::midipanel;

// The first area containing the pointer takes the press, and what is set here (dragMode,
// dragNoteId, the orig values, dragOffset) is what pianoRollDrag later works from. A press that
// hits nothing returns before dragMode is set and before the closing repaint.
void MidiPanel::pianoRollDown (const juce::MouseEvent& e, const Shown& shown)
{
    const auto p = e.position;
    const auto& clip = *shown.clip;
    const auto view = rollView (clip);

    if (layout.gridSelector.contains (p))
    {
        gridIndex = (gridIndex + 1) % mp::numGrids;
        repaint();
        return;
    }

    if (layout.keyboard.contains (p))
    {
        dragMode = previewKey;
        previewNote (view.pitchAtY (p.y), 100);
    }
    else if (layout.velocityLane.contains (p))
    {
        const int id = mp::velocityBarAt (clip, view, p.x);
        if (id < 0)
            return;
        dragMode = dragVelocity;
        dragNoteId = selectedNoteId = id;
        setVelocityFromY (p.y);
    }
    else if (layout.grid.contains (p))
    {
        const int hit = mp::noteAt (clip, view, p);
        if (e.mods.isRightButtonDown())
        {
            if (hit < 0)
                return;
            // Erasing is finished on the press itself, so the undo step is pushed before the edit
            // and undoPushed records that this gesture has one.
            actions->midiPushUndo();
            undoPushed = true;
            editClip ([hit] (Clip& c) { mp::removeNote (c, hit); });
            // The selection must not keep the id of a note that is gone.
            if (selectedNoteId == hit)
                selectedNoteId = -1;
        }
        else if (hit < 0)
        {
            const double t = view.timeAtX (p.x);
            // t counts from the clip's visible start, so empty grid past the clip's end creates
            // nothing.
            if (t < 0.0 || t >= clip.length)
                return;
            pushUndoOnce();
            ClipNote note;
            note.id = ++actions->midiProject().nextId;
            // Stored starts include the clip's offset: a press that snaps to 1.0 s in a clip with
            // offset 0.5 is stored as 1.5. The max keeps a snapped start from falling before the
            // clip's visible beginning.
            note.start = std::max (snapTime (t, false) + clip.offset, clip.offset);
            note.length = std::max (lastNoteLength, gridSeconds());
            note.pitch = view.pitchAtY (p.y);
            note.velocity = 100;
            editClip ([note] (Clip& c) { c.notes.push_back (note); });
            origStart = note.start;
            origLength = note.length;
            origPitch = note.pitch;
            dragNoteId = selectedNoteId = note.id;
            dragMode = resizeNote; // dragging on from here draws out the note's length
            previewNote (note.pitch, 100);
        }
        else
        {
            const auto& note = *mp::findNote (clip, hit);
            selectedNoteId = dragNoteId = hit;
            origStart = note.start;
            origLength = note.length;
            origPitch = note.pitch;
            // How far into the note the press landed. A note stored at 2.5 with offset 0.5 shows
            // at 2.0, so a press at 2.2 gives 0.2; the drag subtracts it, and the note doesn't
            // jump to the pointer.
            dragOffset = view.timeAtX (p.x) - (note.start - clip.offset);
            if (mp::onResizeEdge (view.noteBounds (note), p.x))
                dragMode = resizeNote;
            else
            {
                dragMode = moveNote;
                previewNote (note.pitch, note.velocity);
            }
        }
    }
    else
        return;

    repaint();
}

void MidiPanel::pianoRollDrag (const juce::MouseEvent& e, const Shown& shown)
{
    const auto& clip = *shown.clip;
    const auto view = rollView (clip);
    const auto p = e.position;

    if (dragMode == moveNote)
    {
        const double t = snapTime (view.timeAtX (p.x) - dragOffset, true);
        const double start = std::max (t, 0.0) + clip.offset;
        const int pitch = view.pitchAtY (p.y);
        // Until something really changes, no undo step is pushed, so a plain click leaves none.
        // Once one is pushed, the test is skipped, because dragging back to the original place
        // must still be written.
        if (! undoPushed && std::abs (start - origStart) <= 1e-6 && pitch == origPitch)
            return;
        pushUndoOnce();
        editNote (dragNoteId, [start, pitch] (ClipNote& n) {
            n.start = start;
            n.pitch = pitch;
        });
        if (pitch != previewPitch)
        {
            const auto* note = mp::findNote (clip, dragNoteId);
            previewNote (pitch, note != nullptr ? note->velocity : 100);
        }
        repaint();
    }
    else if (dragMode == resizeNote)
    {
        // The snapped pointer time is the note's end, and its visible start is taken off it: start
        // 1.5, offset 0.5 and a pointer at 1.75 give a length of 0.75. One grid step is the
        // minimum.
        const double length = std::max (snapTime (view.timeAtX (p.x), true) - (origStart - clip.offset), gridSeconds());
        if (! undoPushed && std::abs (length - origLength) <= 1e-6)
            return;
        pushUndoOnce();
        // Remembered so that the next note created starts out with this length.
        lastNoteLength = length;
        editNote (dragNoteId, [length] (ClipNote& n) { n.length = length; });
    }
    else if (dragMode == dragVelocity)
        setVelocityFromY (p.y);
}

// Works on dragNoteId, which must be set before the call. An unchanged velocity returns early and
// so costs no undo step.
void MidiPanel::setVelocityFromY (float y)
{
    const auto* clip = currentClip();
    const auto* note = clip != nullptr ? mp::findNote (*clip, dragNoteId) : nullptr;
    const int velocity = mp::velocityFromY (layout.velocityLane.getY(), layout.velocityLane.getHeight(), y);
    if (note == nullptr || note->velocity == velocity)
        return;
    pushUndoOnce();
    editNote (dragNoteId, [velocity] (ClipNote& n) { n.velocity = velocity; });
}

void MidiPanel::pianoRollWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel, const Clip& clip)
{
    const auto view = rollView (clip);
    if (e.mods.isCtrlDown())
    {
        // Zoom about the mouse: the time under it stays under it.
        const double t = view.timeAtX (e.position.x);
        pixelsPerSecond = mp::zoomedPixelsPerSecond (pixelsPerSecond, wheel.deltaY);
        // t was read at the old scale. With t at 4 s, the pointer 200 px into the grid and a new
        // scale of 100 px per second, the view starts at 2 s. Near the clip's start the result is
        // held at 0, and there the time under the mouse does shift.
        scrollX = std::max (t - (double) (e.position.x - layout.grid.getX()) / pixelsPerSecond, 0.0);
    }
    else if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
    {
        // The stronger axis wins, so Shift with an ordinary vertical wheel scrolls sideways too. A
        // delta of 0.25 moves the view by half a second.
        const float d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
        scrollX = mp::clampScrollX (scrollX - 2.0 * d, clip.length);
    }
    else
        topNote = mp::scrolledTopNote (topNote, wheel.deltaY, layout.grid.getHeight());
    repaint();
}
