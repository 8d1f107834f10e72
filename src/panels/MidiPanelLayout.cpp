/*
 * Computes the panel's rectangles and converts between pixels and clip content for both modes.
 * layoutFor places the areas from the panel size, and a RollView or StepGrid is then built around
 * the grid rectangle together with the scroll state. Drawing positions and hit tests come from the
 * same conversions, so a change to one side must be matched in its inverse. Everything is computed
 * from the arguments and members, with no state kept between calls.
 */
#include "panels/MidiPanelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brenvo::midipanel
{
Layout layoutFor (int mode, float w, float h)
{
    Layout L;
    L.header = { 0.0f, 0.0f, w, 40.0f };
    // The knobs hang on the right edge. At width 1000 they span 656 to 776 and 864 to 984, and the
    // gap between them holds the second label.
    L.knobA = { w - 344.0f, 12.0f, 120.0f, 16.0f };
    L.knobB = { w - 136.0f, 12.0f, 120.0f, 16.0f };
    if (mode == 0)
    {
        L.ruler = { 74.0f, 40.0f, w - 82.0f, 22.0f };
        // At height 300 the grid runs from 62 to 242 and the velocity lane from 246 to 298. In the
        // other mode the rectangles left unset stay empty and contain no point.
        L.grid = { 74.0f, 62.0f, w - 82.0f, h - 120.0f };
        L.keyboard = { 0.0f, 62.0f, 74.0f, h - 120.0f };
        L.velocityLane = { 74.0f, h - 54.0f, w - 82.0f, 52.0f };
        L.gridSelector = { w - 520.0f, 6.0f, 120.0f, 28.0f };
    }
    else
    {
        L.ruler = { 150.0f, 40.0f, w - 158.0f, 22.0f };
        L.grid = { 150.0f, 62.0f, w - 158.0f, h - 74.0f };
    }
    return L;
}

float RollView::xAtTime (double clipTime) const
{
    return (float) ((clipTime - scrollX) * pixelsPerSecond + grid.getX());
}

double RollView::timeAtX (float x) const
{
    // Inverse of xAtTime and not clamped, so x left of the grid can give a time before the clip.
    return (double) (x - grid.getX()) / pixelsPerSecond + scrollX;
}

int RollView::pitchAtY (float y) const
{
    // With topNote 77, a point 30 px below the grid's top is in row 2, pitch 75. Rounding down
    // keeps points above the grid in negative rows, and clamping before the cast keeps it in
    // range.
    const double row = std::floor ((double) (y - grid.getY()) / keyRowHeight);
    return (int) juce::jlimit (0.0, 127.0, (double) topNote - row);
}

float RollView::rowTop (int pitch) const
{
    return (float) (topNote - pitch) * keyRowHeight + grid.getY();
}

juce::Rectangle<float> RollView::noteBounds (const ClipNote& note) const
{
    const float x = xAtTime (note.start - offset);
    // Note times count from the start of the content, so the offset is subtracted to get clip
    // time.
    const float end = xAtTime (note.start + note.length - offset);
    return { x, rowTop (note.pitch) + 1.0f, std::max (end - x, 4.0f), 12.0f };
}

bool isHiddenNote (const Clip& clip, const ClipNote& note)
{
    // The slack keeps a note visible that starts right at the offset but lands a rounding error
    // before it.
    return note.start < clip.offset - 1e-9;
}

int noteAt (const Clip& clip, const RollView& view, juce::Point<float> p)
{
    for (auto it = clip.notes.rbegin(); it != clip.notes.rend(); ++it)
    {
        if (isHiddenNote (clip, *it))
            continue;
        const auto box = view.noteBounds (*it);
        // One pixel more on both sides turns the 12 px box into the full 14 px row, leaving no
        // dead strip between neighbouring rows.
        if (box.withY (box.getY() - 1.0f).withHeight (box.getHeight() + 2.0f).contains (p))
            return it->id;
    }
    return -1;
}

int velocityBarAt (const Clip& clip, const RollView& view, float x)
{
    int found = -1;
    // The starting value doubles as the reach. As only a smaller distance replaces it, the first
    // listed of several notes with the same start wins.
    float best = 7.0f;
    for (const auto& note : clip.notes)
    {
        if (isHiddenNote (clip, note))
            continue;
        const float distance = std::abs (view.xAtTime (note.start - clip.offset) + 2.5f - x);
        if (distance < best)
        {
            best = distance;
            found = note.id;
        }
    }
    return found;
}

bool onResizeEdge (juce::Rectangle<float> box, float x)
{
    // Points right of the box pass too, so test that the box is hit first, as mouseMove does.
    return box.getWidth() > 14.0f && x > box.getRight() - 7.0f;
}

float StepGrid::stepX (int step) const
{
    return (float) (step - stepScroll) * cellWidth + grid.getX();
}

float StepGrid::rowTop (int row) const
{
    return (float) row * rowHeight + grid.getY();
}

juce::Rectangle<float> StepGrid::cellBounds (int row, int step) const
{
    return { stepX (step) + 2.0f, rowTop (row) + 2.0f, std::max (cellWidth - 4.0f, 0.0f), std::max (rowHeight - 4.0f, 0.0f) };
}

int StepGrid::rowAt (float y) const
{
    // The row height is zero or negative when the panel is too low for its grid; the negated test
    // also catches NaN.
    if (! (rowHeight > 0.0f))
        return -1;
    return (int) std::floor ((y - grid.getY()) / rowHeight);
}

bool StepGrid::cellAt (juce::Point<float> p, int& row, int& step) const
{
    if (! grid.contains (p))
        return false;
    const int r = rowAt (p.y);
    // With 40 px cells and a scroll of 4, a point 95 px into the grid falls in slot 2, which is
    // step 6.
    const int s = (int) std::floor ((p.x - grid.getX()) / cellWidth) + stepScroll;
    if (r < 0 || r >= numDrumRows || s < 0 || s >= numSteps)
        return false;
    // The outputs are written only on success, so a miss leaves the caller's values as they were.
    row = r;
    step = s;
    return true;
}

int StepGrid::firstVisibleStep() const
{
    return juce::jlimit (0, numSteps, stepScroll);
}

int StepGrid::endVisibleStep() const
{
    // Rounding up includes a last cell that is only partly visible.
    const double visible = std::ceil ((double) grid.getWidth() / cellWidth);
    return juce::jlimit (firstVisibleStep(), numSteps, stepScroll + (int) juce::jlimit (0.0, 1.0e7, visible));
}

StepGrid stepGrid (juce::Rectangle<float> grid, int numSteps, int stepScroll)
{
    StepGrid s;
    s.grid = grid;
    s.numSteps = numSteps;
    s.stepScroll = stepScroll;
    const int visible = std::min (numSteps, 16);
    // Up to 16 steps share the width: 800 px gives 50 px cells. At 320 px the share of 20 is
    // raised to 26, so 12 whole cells fit and the rest needs scrolling.
    s.cellWidth = juce::jlimit (26.0f, 64.0f, grid.getWidth() / (float) std::max (visible, 1));
    s.rowHeight = std::min (grid.getHeight() / (float) numDrumRows, 44.0f);
    s.wholeCells = std::max (0, (int) (grid.getWidth() / s.cellWidth));
    return s;
}
} // namespace brenvo::midipanel
