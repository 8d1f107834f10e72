// The step sequencer's gestures: row previews, toggling, accenting and painting cells, the wheel.
#include "panels/MidiPanel.h"

#include "engine/synth/Instrument.h"
#include "panels/MidiClipEdits.h"
#include "panels/MidiPanelMath.h"

using namespace brenvo;
namespace mp = brenvo::midipanel;

// Brings a cell to the wanted state and does nothing if it is there already, so painting over
// finished cells adds neither notes nor undo steps. velocity matters only when switching on.
void MidiPanel::setCell (int pitch, int step, bool on, int velocity)
{
    const auto* clip = currentClip();
    if (clip == nullptr || cellIsOn (pitch, step) == on)
        return;
    pushUndoOnce();
    const double length = stepSeconds();
    if (! on)
    {
        editClip ([pitch, step, length] (Clip& c) { mp::clearCell (c, pitch, step, length); });
        return;
    }
    ClipNote note;
    note.id = ++actions->midiProject().nextId;
    // With steps of 0.125 s and offset 0.5, step 4 is stored at 1.0. The length of 0.9 steps ends
    // the note before the next cell begins.
    note.start = step * length + clip->offset;
    note.length = 0.9 * length;
    note.pitch = pitch;
    note.velocity = velocity;
    editClip ([note] (Clip& c) { c.notes.push_back (note); });
    // The drum kit lets its hits ring out by themselves: no note-off follows.
    actions->midiPreviewNote (trackId, pitch, velocity, true);
}

void MidiPanel::stepGridDown (const juce::MouseEvent& e, const Shown& shown)
{
    if (shown.instrument->getType() != Instrument::drums)
        return;
    const auto p = e.position;
    const auto steps = currentStepGrid (shown.clip);

    // Names are tested before cells; a press here only sounds the drum and edits nothing.
    if (p.x < mp::rowNamesRight && p.y >= layout.grid.getY())
    {
        const int row = steps.rowAt (p.y);
        if (row < 0 || row >= mp::numDrumRows)
            return;
        dragMode = previewKey;
        previewNote (drumMap()[(size_t) row].note, 110);
        repaint();
        return;
    }

    int row = 0, step = 0;
    if (! steps.cellAt (p, row, step))
        return;
    const int pitch = drumMap()[(size_t) row].note;
    int velocity = 100;
    if (e.mods.isRightButtonDown())
    {
        paintValue = true;
        // A right press on a lit cell accents it and returns without starting a paint drag. On an
        // empty cell it goes on to create a note at 127.
        if (cellIsOn (pitch, step))
        {
            pushUndoOnce();
            const double length = stepSeconds();
            editClip ([pitch, step, length] (Clip& c) { mp::accentCell (c, pitch, step, length); });
            return;
        }
        velocity = 127;
    }
    else
    {
        // The first cell decides for the whole drag: starting on a lit cell erases, starting on an
        // empty one fills. stepGridDrag reuses this value and doesn't toggle cell by cell.
        paintValue = ! cellIsOn (pitch, step);
        velocity = e.mods.isShiftDown() ? 60 : 100;
    }
    dragMode = paintCells;
    lastRow = row;
    lastStep = step;
    setCell (pitch, step, paintValue, velocity);
    repaint();
}

void MidiPanel::stepGridDrag (const juce::MouseEvent& e)
{
    int row = 0, step = 0;
    // Moves within the cell handled last are skipped, so it isn't edited or repainted again.
    if (! cellAt (e.position, row, step) || (row == lastRow && step == lastStep))
        return;
    lastRow = row;
    lastStep = step;
    setCell (drumMap()[(size_t) row].note, step, paintValue, 100);
    repaint();
}

void MidiPanel::stepGridWheel (const juce::MouseWheelDetails& wheel, const Clip& clip)
{
    // There is one scroll direction here, so whichever wheel axis moved further drives it.
    const float d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    const auto steps = currentStepGrid (&clip);
    stepScroll = mp::scrolledStep (stepScroll, d, steps.numSteps, steps.wholeCells);
    repaint();
}
