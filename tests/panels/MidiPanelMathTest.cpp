// The MIDI panels' arithmetic without a window: snapping on a bar-anchored grid, steps and
// cells, hit tests of overlapping notes, velocity, and the limits of zoom and scrolling.
#include "engine/synth/Instrument.h"
#include "panels/MidiClipEdits.h"
#include "panels/MidiPanelLayout.h"
#include "panels/MidiPanelMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brenvo;
namespace mp = brenvo::midipanel;

namespace
{
// Builds a MIDI clip without notes, all times in seconds. The offset is how much of the material
// is skipped at the front: a note starting at s is heard s - offset after the clip start.
Clip clipAt (double start, double length, double offset = 0.0)
{
    Clip c;
    c.id = 1;
    c.midi = true;
    c.start = start;
    c.length = length;
    c.offset = offset;
    return c;
}

// 120 BPM 4/4 for two bars, then 90 BPM 3/4 (bars of 2 s from 4 s on).
std::vector<TempoPoint> changingMap()
{
    // The first number of a point is a bar counted from 0, not a time. Two bars of 2 s each put
    // the second point at 4 s.
    return { TempoPoint { 0, 120.0, 4, 4 }, TempoPoint { 2, 90.0, 3, 4 } };
}
} // namespace

// Both t and the result count from the clip start, while the grid lines count from the start of
// the bar that holds it. A result can therefore be negative: a clip at 3.1 s with t = 0 floors to
// the line at 3.0 s, which is -0.1.
TEST (MidiPanelMath, SnapTimeIsAnchoredAtTheBarHoldingTheClipStart)
{
    const auto plain = defaultTempoMap();
    const auto changing = changingMap();
    struct Case
    {
        const char* what;
        const std::vector<TempoPoint>* map;
        double clipStart;
        int grid;
        double t;
        bool nearest;
        double expected;
    };
    const Case cases[] = {
        // 1/8 = 0.25 s; the clip starts 1 s into bar 2 (which starts at 2 s).
        { "on a line", &plain, 3.0, 1, 0.5, false, 0.5 },
        { "floor", &plain, 3.0, 1, 0.2, false, 0.0 },
        { "nearest", &plain, 3.0, 1, 0.2, true, 0.25 },
        // A clip starting off the grid: lines lie at bar + k × 0.25, so 0.15 s before the clip start.
        { "off-grid clip, floor", &plain, 3.1, 1, 0.0, false, -0.1 },
        { "off-grid clip, nearest", &plain, 3.1, 1, 0.1, true, 0.15 },
        { "a hair before a line floors onto it", &plain, 0.0, 1, 0.25 - 1e-7, false, 0.25 },
        { "halves round away from zero", &plain, 0.0, 0, 0.25, true, 0.5 },
        { "negative halves too", &plain, 0.0, 0, -0.25, true, -0.5 },
        // After the change: 90 BPM, 1/8 = 1/3 s, the clip at 6.5 s lies in bar 3, which starts at 6 s.
        { "after a tempo change, floor", &changing, 6.5, 1, 0.2, false, 6.0 + 2.0 / 3.0 - 6.5 },
        { "after a tempo change, nearest", &changing, 6.5, 1, 0.4, true, 7.0 - 6.5 },
        { "1/32 at 90", &changing, 6.5, 3, 0.0, true, 6.0 + 6.0 / 12.0 - 6.5 },
    };
    // A tolerance is needed because thirds of a second have no exact double and both sides round
    // on their own way there.
    for (const auto& c : cases)
        EXPECT_NEAR (mp::snapTime (*c.map, clipAt (c.clipStart, 8.0), c.grid, c.t, c.nearest), c.expected, 1e-9) << c.what;
}

// The tempo is the one in force at the clip start: the clip at 5 s lies past the change at 4 s, so
// its quarter lasts 60 / 90 s. Index -4 acts as 0 and index 9 as 3.
TEST (MidiPanelMath, GridSecondsFollowTheClipTempoAndClampTheIndex)
{
    const auto map = changingMap();
    const auto early = clipAt (1.0, 2.0), late = clipAt (5.0, 2.0);
    EXPECT_DOUBLE_EQ (mp::gridSeconds (map, &early, 0), 0.5);
    EXPECT_DOUBLE_EQ (mp::gridSeconds (map, &late, 0), 60.0 / 90.0);
    EXPECT_DOUBLE_EQ (mp::gridSeconds (map, nullptr, 3), 0.0625) << "no clip: the first point";
    EXPECT_DOUBLE_EQ (mp::gridSeconds (map, &early, -4), 0.5);
    EXPECT_DOUBLE_EQ (mp::gridSeconds (map, &early, 9), 0.0625);
    // The four names joined without a separator: 1/4, 1/8, 1/16 and 1/32.
    EXPECT_EQ (mp::gridName (0) + mp::gridName (1) + mp::gridName (2) + mp::gridName (3), "1/41/81/161/32");
}

// A step is a quarter of a beat, and the count is the clip length in steps, rounded, but at least
// 1. At 120 BPM 4.0625 s is 32.5 steps and gives 33, while 4.06 s is 32.48 and gives 32.
TEST (MidiPanelMath, StepCountAndStepLength)
{
    const auto plain = defaultTempoMap();
    const auto changing = changingMap();
    struct Case
    {
        const char* what;
        const std::vector<TempoPoint>* map;
        double start, length;
        int steps;
        double stepLength;
    };
    const Case cases[] = {
        { "two 4/4 bars at 120", &plain, 0.0, 4.0, 32, 0.125 },
        { "half a step rounds up", &plain, 0.0, 4.0625, 33, 0.125 },
        { "under half a step rounds down", &plain, 0.0, 4.06, 32, 0.125 },
        { "a sliver is still one step", &plain, 0.0, 0.01, 1, 0.125 },
        { "the metre does not enter", &changing, 5.0, 2.0, 12, 60.0 / 90.0 / 4.0 },
    };
    for (const auto& c : cases)
    {
        const auto clip = clipAt (c.start, c.length);
        EXPECT_EQ (mp::stepCount (*c.map, &clip), c.steps) << c.what;
        EXPECT_DOUBLE_EQ (mp::stepSeconds (*c.map, &clip), c.stepLength) << c.what;
    }
    // Without a clip the panel still has a row of 16 steps to draw.
    EXPECT_EQ (mp::stepCount (plain, nullptr), 16);
}

// The step of a note comes from its start less the clip offset, with a small tolerance for
// rounding: 1e-7 s before a boundary already belongs to the later step, 2e-6 s before it does not.
TEST (MidiPanelMath, CellIsOnUsesTheStepWindowAfterTheOffset)
{
    auto clip = clipAt (0.0, 4.0, 0.5);
    const double step = 0.125;
    struct Case
    {
        const char* what;
        double start;
        int pitch, onStep;
    };
    const Case cases[] = {
        { "on the boundary", 0.5 + 2 * step, 36, 2 },
        { "a hair before a boundary is the later step", 0.5 + step - 1e-7, 36, 1 },
        { "just past the tolerance is the earlier", 0.5 + step - 2e-6, 36, 0 },
        { "inside a step", 0.5 + 5.5 * step, 36, 5 },
        { "hidden before the offset", 0.5 - step, 36, -1 },
    };
    for (const auto& c : cases)
    {
        clip.notes = { ClipNote { 7, c.start, 0.1, c.pitch, 100 } };
        // Starts at -1 because a note one step before the offset falls on step -1. No step from 0
        // on may show it, and those are the ones on screen.
        for (int s = -1; s <= 6; ++s)
            EXPECT_EQ (mp::cellIsOn (clip, c.pitch, s, step), s == c.onStep) << c.what << ", step " << s;
        EXPECT_FALSE (mp::cellIsOn (clip, 38, c.onStep, step)) << "another row";
    }
}

TEST (MidiPanelMath, CellEditsTouchOnlyTheCell)
{
    auto clip = clipAt (0.0, 4.0);
    // Notes 1 and 2 share the cell of pitch 36, step 2, since 0.30 s is 2.4 steps. Note 3 differs
    // only in pitch, and note 4 begins on step 3.
    clip.notes = { { 1, 0.25, 0.1, 36, 100 }, { 2, 0.25 + 0.05, 0.1, 36, 119 }, { 3, 0.25, 0.1, 38, 100 }, { 4, 0.375, 0.1, 36, 120 } };
    mp::accentCell (clip, 36, 2, 0.125);
    EXPECT_EQ (clip.notes[0].velocity, 127);
    EXPECT_EQ (clip.notes[1].velocity, 127) << "below 120 goes up";
    EXPECT_EQ (clip.notes[2].velocity, 100) << "another row";
    EXPECT_EQ (clip.notes[3].velocity, 120) << "another step";
    mp::accentCell (clip, 36, 3, 0.125);
    EXPECT_EQ (clip.notes[3].velocity, 100) << "120 and above go back to 100";

    // The result tells whether a note was removed: notes 1 and 2 go, and a second call on the now
    // empty cell gives false.
    EXPECT_TRUE (mp::clearCell (clip, 36, 2, 0.125));
    ASSERT_EQ (clip.notes.size(), 2u);
    EXPECT_EQ (clip.notes[0].id, 3);
    EXPECT_FALSE (mp::clearCell (clip, 36, 2, 0.125));
}

// In both modes the grid ends at x = 992, 8 px from the right edge. The keyboard shares the grid's
// top and height, and the velocity lane its left edge and width, so that keys and bars line up
// with the notes. Parts that a mode lacks are empty rectangles.
TEST (MidiPanelLayout, RectanglesOfBothModes)
{
    const auto roll = mp::layoutFor (0, 1000.0f, 360.0f);
    EXPECT_EQ (roll.grid, juce::Rectangle<float> (74, 62, 918, 240));
    EXPECT_EQ (roll.keyboard, juce::Rectangle<float> (0, 62, 74, 240));
    EXPECT_EQ (roll.velocityLane, juce::Rectangle<float> (74, 306, 918, 52));
    EXPECT_EQ (roll.gridSelector, juce::Rectangle<float> (480, 6, 120, 28));
    EXPECT_EQ (roll.knobA, juce::Rectangle<float> (656, 12, 120, 16));
    EXPECT_EQ (roll.knobB, juce::Rectangle<float> (864, 12, 120, 16));

    const auto steps = mp::layoutFor (1, 1000.0f, 360.0f);
    EXPECT_EQ (steps.grid, juce::Rectangle<float> (150, 62, 842, 286));
    EXPECT_EQ (steps.ruler, juce::Rectangle<float> (150, 40, 842, 22));
    EXPECT_TRUE (steps.keyboard.isEmpty() && steps.velocityLane.isEmpty() && steps.gridSelector.isEmpty());
    EXPECT_EQ (steps.knobA, roll.knobA);
}

// With 100 px per second, a note's box begins at 74 + (start - offset) × 100. Where boxes overlap,
// the note later in the list wins. A note that starts before the offset cannot be hit at all, even
// where its end reaches into the visible part.
TEST (MidiPanelLayout, NoteAtPrefersLaterNotesAndSkipsHiddenOnes)
{
    auto clip = clipAt (0.0, 8.0, 1.0);
    clip.notes = {
        { 1, 1.0, 1.0, 60, 100 },   // clip time 0 … 1
        { 2, 1.5, 1.0, 60, 100 },   // overlaps the first from 0.5 to 1
        { 3, 0.5, 3.0, 62, 100 },   // before the offset: hidden even where it would lie
        { 4, 3.0, 0.001, 60, 100 }, // shorter than 4 px: still 4 px wide
    };
    mp::RollView view;
    view.grid = { 74, 62, 918, 240 };
    // Has to match the clip's offset, or the boxes would not lie where the case numbers expect
    // them.
    view.offset = 1.0;
    view.pixelsPerSecond = 100.0;
    view.topNote = 64;
    const float row60 = view.rowTop (60);
    EXPECT_FLOAT_EQ (row60, 62.0f + 4 * 14.0f);

    struct Case
    {
        float x, y;
        int id;
    };
    // The x values read as clip time: 74 + 75 is 0.75 s, where notes 1 and 2 overlap. Note 4
    // starts at clip time 2.0 and is 4 px wide, from 200 to 204, so 203 hits it and 204.5 does
    // not.
    const Case cases[] = {
        { 74 + 75, row60 + 7, 2 },  // the overlap: the later note
        { 74 + 25, row60 + 7, 1 },
        { 74 + 75, row60 + 0.0f, 2 }, // the 1 px above the box counts
        { 74 + 75, row60 + 13.9f, 2 }, // and the 1 px below
        { 74 + 75, row60 - 0.5f, -1 },  // the row above
        { 74 + 100, view.rowTop (62) + 7, -1 }, // the hidden note
        { 74 + 203, row60 + 7, 4 },
        { 74 + 204.5f, row60 + 7, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mp::noteAt (clip, view, { c.x, c.y }), c.id) << c.x << ", " << c.y;

    // The bar of a note stands 2.5 px right of the note's start, and a click less than 7 px from
    // it counts. Note 2 starts at clip time 0.5, hence the 50.
    EXPECT_EQ (mp::velocityBarAt (clip, view, 74 + 50 + 2.5f + 6.9f), 2);
    EXPECT_EQ (mp::velocityBarAt (clip, view, 74 + 50 + 2.5f + 7.0f), -1) << "7 px is too far";
    EXPECT_EQ (mp::velocityBarAt (clip, view, 74 + 2.0f), 1);

    EXPECT_EQ (view.pitchAtY (62.0f), 64);
    EXPECT_EQ (view.pitchAtY (61.0f), 65) << "above the grid";
    EXPECT_EQ (view.pitchAtY (5000.0f), 0) << "clamped";
    // The box ends at 130 and its last 6 px resize, so 124 is in and 123 is not. The 14 px box
    // refuses even at 1 px from its end, which leaves it free to be moved.
    EXPECT_TRUE (mp::onResizeEdge ({ 100, 0, 30, 12 }, 124));
    EXPECT_FALSE (mp::onResizeEdge ({ 100, 0, 30, 12 }, 123));
    EXPECT_FALSE (mp::onResizeEdge ({ 100, 0, 14, 12 }, 113)) << "too narrow to resize";
}

TEST (MidiPanelMath, VelocityZoomAndScrollLimits)
{
    // A lane at y 306, 52 high: its foot is at 354, 40 px span the range.
    struct Velocity
    {
        float y;
        int v;
    };
    // The foot gives 1 and not 0, because in MIDI a note-on with velocity 0 means note off.
    // Heights beyond either end keep the nearest limit.
    for (const auto& c : { Velocity { 354, 1 }, Velocity { 314, 127 }, Velocity { 200, 127 }, Velocity { 400, 1 },
                           Velocity { 334, 64 }, Velocity { 344, 32 } })
        EXPECT_EQ (mp::velocityFromY (306.0f, 52.0f, c.y), c.v) << c.y;

    // Zoom multiplies by exp (0.6 × wheel), so equal turns give equal ratios, and the result stays
    // within 40 to 600 px per second.
    EXPECT_DOUBLE_EQ (mp::zoomedPixelsPerSecond (130.0, 10.0f), 600.0);
    EXPECT_DOUBLE_EQ (mp::zoomedPixelsPerSecond (130.0, -10.0f), 40.0);
    EXPECT_NEAR (mp::zoomedPixelsPerSecond (100.0, 0.5f), 100.0 * std::exp (0.3), 1e-9);

    EXPECT_DOUBLE_EQ (mp::clampScrollX (-1.0, 4.0), 0.0);
    // Scrolling stops half a second before the clip's end, so some of it stays in view. For the
    // 0.3 s clip that limit would be negative, and 0 wins.
    EXPECT_DOUBLE_EQ (mp::clampScrollX (10.0, 4.0), 3.5);
    EXPECT_DOUBLE_EQ (mp::clampScrollX (1.0, 0.3), 0.0);

    // 240 px of rows show 17; the lowest top row keeps pitch 0 at the bottom.
    EXPECT_EQ (mp::scrolledTopNote (77, 1.0f, 240.0f), 79);
    EXPECT_EQ (mp::scrolledTopNote (77, -1.0f, 240.0f), 75);
    EXPECT_EQ (mp::scrolledTopNote (126, 1.0f, 240.0f), 127);
    // A turn of 1 moves two rows, which would give 15. The limit is 16, because 17 rows from 16
    // down end at pitch 0.
    EXPECT_EQ (mp::scrolledTopNote (17, -1.0f, 240.0f), 16);

    // A turn moves two steps, and the last position is 32 - 16 = 16, so that the view ends with
    // the last step.
    EXPECT_EQ (mp::scrolledStep (14, -1.0f, 32, 16), 16);
    EXPECT_EQ (mp::scrolledStep (16, -1.0f, 32, 16), 16);
    EXPECT_EQ (mp::scrolledStep (1, 1.0f, 32, 16), 0);
    EXPECT_EQ (mp::scrolledStep (16, 1.0f, 32, 16), 14);
    EXPECT_EQ (mp::scrolledStep (0, -1.0f, 10, 16), 0) << "everything fits";

    // With 17 rows in view, a top note of 52 puts pitch 36 on the bottom row.
    EXPECT_EQ (mp::topNoteForInstrument (Instrument::drums), 52);
    EXPECT_EQ (mp::topNoteForInstrument (Instrument::bass), 55);
    EXPECT_EQ (mp::topNoteForInstrument (Instrument::pluck), 77);
}

TEST (MidiPanelLayout, StepCellsFitAndHit)
{
    struct Case
    {
        float gridWidth;
        int steps;
        float cellWidth;
        int whole;
    };
    // The width is shared among 16 cells, or fewer if the clip has fewer steps, and each cell is
    // kept within 26 to 64 px. So 300 px would give 18.75, becomes 26, and 11 whole cells fit. The
    // last case counts 13 cells by width alone, though the clip has only 4 steps.
    const Case cases[] = {
        { 416.0f, 32, 26.0f, 16 }, { 1024.0f, 32, 64.0f, 16 }, { 842.0f, 32, 842.0f / 16.0f, 16 },
        { 300.0f, 4800, 26.0f, 11 }, { 1400.0f, 4800, 64.0f, 21 }, { 842.0f, 4, 64.0f, 13 },
    };
    for (const auto& c : cases)
    {
        const auto s = mp::stepGrid ({ 150, 62, c.gridWidth, 286 }, c.steps, 0);
        EXPECT_FLOAT_EQ (s.cellWidth, c.cellWidth) << c.gridWidth;
        EXPECT_EQ (s.wholeCells, c.whole) << c.gridWidth;
    }

    const auto tall = mp::stepGrid ({ 150, 62, 416, 600 }, 32, 16);
    EXPECT_FLOAT_EQ (tall.rowHeight, 44.0f) << "rows stop growing at 44 px";
    int row = -1, step = -1;
    // One pixel into column 3 and row 7; with step 16 in the first column this is step 19.
    EXPECT_TRUE (tall.cellAt ({ 150 + 26 * 3 + 1, 62 + 44 * 7 + 1 }, row, step));
    EXPECT_EQ (row, 7);
    EXPECT_EQ (step, 19) << "scrolled by 16";
    EXPECT_FALSE (tall.cellAt ({ 160, 62 + 44 * 8 + 1 }, row, step)) << "below the eighth row";
    EXPECT_FALSE (tall.cellAt ({ 149, 70 }, row, step)) << "left of the grid";
    EXPECT_FALSE (mp::stepGrid ({ 150, 62, 842, 286 }, 4, 0).cellAt ({ 150 + 64 * 4 + 1, 70 }, row, step)) << "past the last step";
    EXPECT_EQ (tall.firstVisibleStep(), 16);
    EXPECT_EQ (tall.endVisibleStep(), 32);
    // 1400 / 64 is 21.9 cells: 21 are whole, but the 22nd is partly seen and must be drawn, so the
    // end, which is exclusive, is 100 + 22.
    EXPECT_EQ (mp::stepGrid ({ 150, 62, 1400, 286 }, 4800, 100).endVisibleStep(), 122) << "a partly shown cell counts";
}
