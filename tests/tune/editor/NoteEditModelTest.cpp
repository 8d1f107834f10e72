// The note editor's model without a window: mappings, hit test, targets, tools and undo.

#include "tune/NoteEditModel.h"

#include <gtest/gtest.h>

#include <cmath>

using brenvo::NoteEditModel;
using brenvo::notes::EditNote;
using P = NoteEditModel::Point;

namespace
{
EditNote note (double start, double end, float sung, float target = -1.0f)
{
    EditNote n;
    n.start = start;
    n.end = end;
    n.sungPitch = sung;
    n.targetPitch = target < 0.0f ? sung : target;
    return n;
}

// A 4 s excerpt at source time 10 s: three sung notes, the middle one rising a whole tone
// half way so that a split measures two different halves.
std::shared_ptr<brenvo::notes::PitchTrack> track()
{
    auto t = std::make_shared<brenvo::notes::PitchTrack>();
    t->startTime = 10.0;
    t->hop = 0.01;
    t->pitch.assign (400, 0.0f);
    auto fill = [&] (double a, double b, float p)
    {
        for (int f = (int) std::lround ((a - 10.0) / 0.01); f < (int) std::lround ((b - 10.0) / 0.01); ++f)
            t->pitch[(size_t) f] = p;
    };
    fill (10.5, 11.0, 60.0f);
    fill (11.5, 11.75, 64.0f);
    fill (11.75, 12.0, 66.0f);
    fill (13.0, 13.5, 67.0f);
    t->smoothPitch = t->pitch;
    t->level.assign (400, 0.5f);
    return t;
}

std::vector<EditNote> threeNotes (double thirdStart = 13.0)
{
    return { note (10.5, 11.0, 60.0f), note (11.5, 12.0, 65.0f), note (thirdStart, thirdStart + 0.5, 67.0f) };
}

NoteEditModel model (std::vector<EditNote> stored = threeNotes())
{
    NoteEditModel m;
    m.setExcerpt (10.0, 4.0);
    m.takeAnalysis (track(), stored);
    // One semitone row is exactly 33 units, so row drags land on exact pitches.
    m.pitchLow = 52.0f;
    m.pitchHigh = 70.0f;
    return m;
}
} // namespace

TEST (NoteEditModel, OpeningViewAndMappings)
{
    struct Case { double length, viewEnd; };
    for (auto c : { Case { 30.0, 15.0 }, Case { 0.3, 0.5 }, Case { 12.0, 12.0 }, Case { 20.0, 20.0 } })
    {
        NoteEditModel m;
        m.setExcerpt (3.0, c.length);
        EXPECT_EQ (m.viewStart, 0.0);
        EXPECT_DOUBLE_EQ (m.viewEnd, c.viewEnd) << c.length;
    }

    auto m = model();
    EXPECT_DOUBLE_EQ (m.timeToX (0.0), 64.0);
    EXPECT_DOUBLE_EQ (m.timeToX (4.0), 1190.0);
    EXPECT_NEAR (m.xToTime (m.timeToX (1.234)), 1.234, 1e-12);
    EXPECT_FLOAT_EQ (m.rowHeight(), 33.0f);
    EXPECT_FLOAT_EQ (m.pitchToY (70.0f), 96.0f);
    EXPECT_FLOAT_EQ (m.pitchToY (52.0f), 690.0f);
    EXPECT_NEAR (m.yToPitch (m.pitchToY (61.3f)), 61.3f, 1e-4);

    // A note's bar sits at its edited time, centred on its target.
    const auto b = m.noteBounds (1);
    EXPECT_NEAR (b.getX(), 64.0 + 1.5 / 4.0 * 1126.0, 1e-3);
    EXPECT_NEAR (b.getCentreY(), m.pitchToY (65.0f), 1e-3);
    EXPECT_FLOAT_EQ (b.getHeight(), 0.72f * 33.0f);
}

TEST (NoteEditModel, GridStepIsTheFirstAtLeast70UnitsWide)
{
    struct Case { double span, step; };
    for (auto c : { Case { 1.0, 0.1 }, Case { 4.0, 0.25 }, Case { 4.5, 0.5 }, Case { 15.0, 1.0 }, Case { 300.0, 30.0 }, Case { 1000.0, 30.0 } })
    {
        NoteEditModel m;
        m.viewStart = 0.0;
        m.viewEnd = c.span;
        EXPECT_DOUBLE_EQ (m.gridStep(), c.step) << c.span;
    }
}

TEST (NoteEditModel, PitchRangeFitsTheNotes)
{
    struct Case { float lo, hi, low, high; };
    for (auto c : { Case { 60, 62, 53, 68 }, Case { 40, 70, 37, 73 } })
    {
        NoteEditModel m;
        m.setExcerpt (10.0, 4.0);
        m.takeAnalysis (track(), { note (10.5, 11.0, c.lo, c.hi) });
        EXPECT_EQ (m.pitchLow, c.low);
        EXPECT_EQ (m.pitchHigh, c.high);
    }
}

TEST (NoteEditModel, StoredNotesAreUsedOnlyWhenTheyOverlapTheExcerpt)
{
    // One stored note reaching in from before the excerpt is kept as stored, beyond the edge.
    auto m = model ({ note (9.5, 10.2, 50.0f, 52.0f) });
    ASSERT_EQ (m.notes.size(), 1u);
    EXPECT_EQ (m.notes[0].start, 9.5);
    EXPECT_EQ (m.notes[0].targetPitch, 52.0f);

    // Notes wholly outside: the excerpt is analysed into fresh notes.
    auto fresh = model ({ note (4.0, 5.0, 50.0f), note (14.0, 15.0, 50.0f) });
    ASSERT_FALSE (fresh.notes.empty());
    for (const auto& n : fresh.notes)
        EXPECT_TRUE (n.start >= 10.0 && n.end <= 14.0);
    EXPECT_EQ (fresh.selected.size(), fresh.notes.size());
    EXPECT_TRUE (fresh.status.isEmpty());

    NoteEditModel silent;
    silent.setExcerpt (10.0, 4.0);
    auto empty = std::make_shared<brenvo::notes::PitchTrack>();
    empty->pitch.assign (10, 0.0f);
    EXPECT_FALSE (silent.takeAnalysis (empty, {}));
    EXPECT_TRUE (silent.status.startsWith ("V klipu jsem"));
}

TEST (NoteEditModel, TrimmedTimeEditIsReducedToWhatTheRenderKeeps)
{
    // Moved 2.3 s late the note would end past the excerpt's end: no render could honour it.
    auto moved = threeNotes (13.8);
    moved.pop_back();
    moved[1].timeOffset = 2.3;
    ASSERT_FALSE (brenvo::notes::timeMapValid (moved, 10.0, 14.0));

    auto m = model (moved);
    EXPECT_TRUE (brenvo::notes::timeMapValid (m.notes, 10.0, 14.0));
    // The largest valid move keeps a quarter of the 2 s gap to the end: 1.5 s.
    EXPECT_NEAR (m.notes[1].timeOffset, 1.5, 0.01);
}

TEST (NoteEditModel, UndoKeeps200StatesAndSkipsNoOps)
{
    auto m = model();
    EXPECT_FALSE (m.undo()); // nothing before the analysis result
    m.selectOnly (0);
    for (int i = 1; i <= 200; ++i)
    {
        m.notes[0].targetPitch = 60.0f + 0.01f * (float) i;
        m.pushUndo();
    }
    EXPECT_EQ (m.history.size(), 200u);
    EXPECT_EQ (m.historyIndex, 199);

    // A change within 1e-7 (and the sung pitch, which is not compared) adds no state.
    m.notes[0].timeOffset += 5e-8;
    m.notes[0].sungPitch = 40.0f;
    m.pushUndo();
    EXPECT_EQ (m.historyIndex, 199);

    int undos = 0;
    while (m.undo())
        ++undos;
    EXPECT_EQ (undos, 199); // the analysis state itself was dropped
    EXPECT_NEAR (m.notes[0].targetPitch, 60.01f, 1e-5);
    EXPECT_EQ (m.primary, -1);

    ASSERT_TRUE (m.redo());
    m.selectOnly (1);
    m.nudgeSelected (true, false);
    EXPECT_FALSE (m.redo());
    EXPECT_EQ (m.notes[1].targetPitch, 66.0f);
    EXPECT_EQ (m.renderCountdown, 5);
}

TEST (NoteEditModel, EditsInABurstRenderOnceAfterTheLast)
{
    auto m = model();
    m.renderCountdown = -1;
    m.selectAll();
    std::vector<int> due;
    for (int tick = 0; tick < 20; ++tick)
    {
        if (tick == 0 || tick == 2) // two edits 66 ms apart
            m.nudgeSelected (true, true);
        if (m.tickRenderCountdown (tick >= 9 && tick < 12)) // a drag holds it for three ticks
            due.push_back (tick);
    }
    EXPECT_EQ (due, std::vector<int> { 6 });

    m.notesChanged();
    m.renderCountdown = 1; // a finished drag renders on the next tick
    EXPECT_FALSE (m.tickRenderCountdown (true));
    EXPECT_TRUE (m.tickRenderCountdown (false));
    EXPECT_FALSE (m.tickRenderCountdown (false));
}

TEST (NoteEditModel, PitchDragRowsShiftAndScaleSnap)
{
    struct Case { bool snap, shift; float start, rows, expected; };
    const Case cases[] = {
        { false, false, 60.0f, 1.0f, 61.0f },
        { false, true, 60.0f, 1.0f, 60.2f },
        { true, false, 60.0f, 1.4f, 62.0f },  // C major: 61.4 -> D
        { true, false, 60.0f, 1.0f, 60.0f },  // exactly C#: the lower of C and D
        { true, true, 60.0f, 1.0f, 60.2f },   // Shift drags free
        { false, false, 126.0f, 3.0f, 127.0f },
    };
    for (const auto& c : cases)
    {
        auto m = model ({ note (10.5, 11.0, 60.0f, c.start) });
        m.pitchLow = 52.0f;
        m.pitchHigh = 70.0f;
        m.root = 0;
        m.scale = 2;
        m.snapToNotes = c.snap;
        m.selectOnly (0);
        m.beginDrag ({ 300.0f, 400.0f });
        m.dragPitch ({ 300.0f, 400.0f - c.rows * 33.0f }, c.shift);
        EXPECT_NEAR (m.notes[0].targetPitch, c.expected, 1e-5) << c.rows << " " << c.snap << c.shift;
    }
}

TEST (NoteEditModel, MidiCandidatesAndTargets)
{
    auto m = model();
    const auto n = m.notes[0]; // 10.5 ... 11.0, sung 60
    int c[8];
    m.midiNotes = { { 10.0, 10.52, 64 } };
    EXPECT_EQ (m.midiCandidates (n, c), 0); // 0.02 s overlap
    m.midiNotes = { { 10.5, 10.7, 72 }, { 10.91, 11.2, 74 } };
    ASSERT_EQ (m.midiCandidates (n, c), 1); // 0.09 < half of 0.2
    EXPECT_EQ (c[0], 72);

    // A drag snaps to the MIDI pitch itself, an octave above the singer...
    m.useMidi = true;
    m.selectOnly (0);
    m.beginDrag ({ 300.0f, 400.0f });
    m.dragPitch ({ 300.0f, 367.0f }, false);
    EXPECT_EQ (m.notes[0].targetPitch, 72.0f);
    // ...while settling moves it into the singer's octave; notes without MIDI go to the scale.
    m.scale = 2;
    m.notes[2].sungPitch = 66.6f;
    m.snapNotes (true);
    EXPECT_EQ (m.notes[0].targetPitch, 60.0f);
    EXPECT_EQ (m.notes[2].targetPitch, 67.0f);
}

TEST (NoteEditModel, ScaleNotesAndTexts)
{
    NoteEditModel m;
    m.root = 9; // A minor
    m.scale = 1;
    EXPECT_EQ (m.nearestScaleNote (61.0f), 60.0f);
    EXPECT_EQ (m.nearestScaleNote (61.6f), 62.0f);
    EXPECT_EQ (m.scaleButtonText(), juce::String::fromUTF8 ("Stupnice: A Minor ▾"));
    m.root = -1;
    m.scale = 7;
    EXPECT_EQ (m.scaleButtonText(), juce::String::fromUTF8 ("Stupnice: H Vlastní ▾"));
    EXPECT_EQ (m.midiButtonText ("Klavír"), juce::String::fromUTF8 ("Přichytávat k tónům"));
    m.useMidi = true;
    EXPECT_EQ (m.scaleButtonText(), juce::String::fromUTF8 ("Cíl tónů: MIDI ▾"));
    EXPECT_EQ (m.midiButtonText (""), juce::String::fromUTF8 ("MIDI stopa ▾"));
}

TEST (NoteEditModel, SplitRefusesEdgesAndKeepsStretchedHalvesBackToBack)
{
    auto m = model();
    m.splitNote (1, 1.52); // 0.02 s after the start
    EXPECT_EQ (m.notes.size(), 3u);

    m.notes[1].lengthFactor = 2.0f;
    m.notesChanged();
    m.pushUndo();
    m.splitNote (1, 2.0); // edited 12.0 is source 11.75
    ASSERT_EQ (m.notes.size(), 4u);
    const auto &a = m.notes[1], &b = m.notes[2];
    EXPECT_NEAR (a.end, 11.75, 1e-9);
    EXPECT_NEAR (a.start + a.timeOffset + (a.end - a.start) * a.lengthFactor, b.start + b.timeOffset, 1e-9);
    // Each half measures its own sung pitch and keeps the correction (none here).
    EXPECT_EQ (a.sungPitch, 64.0f);
    EXPECT_EQ (b.sungPitch, 66.0f);
    EXPECT_EQ (b.targetPitch, 66.0f);
    EXPECT_EQ (m.primary, 2);
    EXPECT_EQ (m.selected.size(), 4u);
    EXPECT_TRUE (m.undo());
    EXPECT_EQ (m.notes.size(), 3u);
}

TEST (NoteEditModel, TimeDragStopsAtTwiceAndAtTheLargestValidStretch)
{
    struct Case { double thirdStart, factor; };
    // Room after the note: the factor stops at 2. A close neighbour: the 14 halvings find the
    // largest stretch whose map still gives the gap a quarter of its length (1.45).
    for (auto c : { Case { 13.0, 2.0 }, Case { 12.3, 1.45 } })
    {
        auto m = model (threeNotes (c.thirdStart));
        m.selectOnly (1);
        const auto right = m.noteBounds (1).getRight() - 1.0f;
        m.beginDrag ({ right, 300.0f });
        ASSERT_EQ (m.dragEdge, 2);
        m.dragTime (right + 800.0f, true);
        EXPECT_NEAR (m.notes[1].lengthFactor, c.factor, 0.01) << c.thirdStart;
        EXPECT_TRUE (brenvo::notes::timeMapValid (m.notes, 10.0, 14.0));
    }
}

TEST (NoteEditModel, TimeDragSnapsToUnselectedEdgesUnlessShift)
{
    // A legato pair: the second note dragged 0.015 s late (under the 6 units, 0.021 s, of this
    // zoom) is pulled back onto the first note's end; with Shift it stays where it was dropped.
    for (bool noSnap : { false, true })
    {
        auto m = model ({ note (10.5, 11.0, 60.0f), note (11.0, 11.5, 62.0f), note (13.0, 13.5, 67.0f) });
        m.selectOnly (1);
        const float x = (float) m.timeToX (1.25);
        m.beginDrag ({ x, 300.0f });
        ASSERT_EQ (m.dragEdge, 0);
        m.dragTime (x + (float) (0.015 / 4.0 * 1126.0), noSnap);
        EXPECT_NEAR (m.notes[1].timeOffset, noSnap ? 0.015 : 0.0, 1e-6) << noSnap;
    }
}

// A drag indexes the list captured at its press; undo, redo and select-all replace or widen what
// it would touch, so they end it first and its later steps change nothing, whatever the tool.
TEST (NoteEditModel, UndoRedoAndSelectAllEndADragFirst)
{
    for (int tool : { 0, 2, 5, 7 }) // pitch, time, vibrato, an inspector slider
    {
        auto m = model();
        m.snapToNotes = false;
        m.splitNote (1, 1.75);
        ASSERT_EQ (m.notes.size(), 4u);
        ASSERT_TRUE (m.undo()); // three notes; redo brings the fourth back
        m.selectOnly (0);
        const auto centre = m.noteBounds (0).getCentre();
        auto step = [&] (P p)
        {
            if (tool == 0)
                m.dragPitch (p, false);
            else if (tool == 2)
                m.dragTime (p.x, true);
            else if (tool == 7)
                m.setInspectorValue (0, 1315.0f + p.x - centre.x, false);
            else
            {
                m.tool = tool;
                m.dragParameter (p, false);
            }
        };
        if (tool == 7)
            m.setInspectorValue (0, 1315.0f, true); // the value it has: no edit yet
        else
            m.beginDrag (centre);

        ASSERT_TRUE (m.redo()) << tool; // pressed but not yet moved: nothing to keep, redo works
        m.selectAll();
        const auto afterKeys = m.notes;
        const auto states = m.history.size();
        step (centre + P (40.0f, -66.0f));
        step (centre + P (80.0f, -99.0f));
        EXPECT_TRUE (NoteEditModel::sameNotes (m.notes, afterKeys)) << tool;
        EXPECT_FALSE (m.endDrag()) << tool;
        EXPECT_EQ (m.history.size(), states) << tool;
    }

    // A drag that moved keeps its move as one step: the undo within it takes back just the drag.
    auto m = model();
    m.snapToNotes = false;
    m.selectOnly (1);
    const auto centre = m.noteBounds (1).getCentre();
    m.beginDrag (centre);
    m.dragPitch (centre + P (0.0f, -66.0f), false);
    EXPECT_FLOAT_EQ (m.notes[1].targetPitch, 67.0f);
    ASSERT_TRUE (m.undo());
    EXPECT_FLOAT_EQ (m.notes[1].targetPitch, 65.0f);
    m.dragPitch (centre + P (0.0f, -99.0f), false);
    EXPECT_FLOAT_EQ (m.notes[1].targetPitch, 65.0f);
    ASSERT_TRUE (m.redo());
    EXPECT_FLOAT_EQ (m.notes[1].targetPitch, 67.0f);
}

TEST (NoteEditModel, InspectorSliders)
{
    auto m = model();
    m.selectAll();
    m.primary = 1;
    m.notes[1].targetPitch = 65.5f;
    m.setInspectorValue (0, 1205.0f + 0.75f * 220.0f, true); // focused correction becomes +1
    EXPECT_NEAR (m.notes[1].targetPitch, 66.0f, 1e-5);
    EXPECT_NEAR (m.notes[0].targetPitch, 60.5f, 1e-5); // the others move by as much
    m.selectOnly (0);
    m.setInspectorValue (6, 1205.0f + 0.75f * 220.0f, true);
    EXPECT_EQ (m.notes[0].lengthFactor, 1.5f);
    m.setInspectorValue (4, 1000.0f, true);
    EXPECT_EQ (m.notes[0].formant, -4.0f);
    EXPECT_EQ (m.notes[1].formant, 0.0f);
}

TEST (NoteEditModel, PitchScrollAndZoomLimits)
{
    struct Scroll { float low, high, wheel, newLow; };
    for (auto c : { Scroll { 52, 70, 1.0f, 58 }, Scroll { 30, 48, -2.0f, 24 }, Scroll { 80, 98, 1.0f, 82 } })
    {
        NoteEditModel m;
        m.pitchLow = c.low;
        m.pitchHigh = c.high;
        m.scrollPitch (c.wheel);
        EXPECT_EQ (m.pitchLow, c.newLow);
        EXPECT_EQ (m.pitchHigh - m.pitchLow, c.high - c.low);
    }

    struct Zoom { double start, end, factor, anchor, newStart, newEnd; };
    const Zoom zooms[] = {
        { 0, 1, 0.1, 0.5, 0.35, 0.65 },     // never below 0.3 s
        { 2, 6, 5.0, 4.0, 0, 10 },          // never beyond the clip
        { 2, 6, 0.5, 3.0, 2.5, 4.5 },       // the anchor keeps its place
        { 8, 10, 1.5, 10.0, 7, 10 },        // clamped to the clip's end
    };
    for (const auto& z : zooms)
    {
        NoteEditModel m;
        m.setExcerpt (0.0, 10.0);
        m.viewStart = z.start;
        m.viewEnd = z.end;
        m.zoomTime (z.factor, z.anchor);
        EXPECT_NEAR (m.viewStart, z.newStart, 1e-9);
        EXPECT_NEAR (m.viewEnd, z.newEnd, 1e-9);
    }
}

TEST (NoteEditModel, ArrowKeysKeepTargetsInMidiRange)
{
    struct Case { float start; bool up, fine; float expected; };
    const Case cases[] = { { 60.4f, true, false, 61.0f }, { 60.5f, false, false, 59.0f }, { 60.0f, true, true, 60.1f },
                           { 126.6f, true, false, 127.0f }, { 127.0f, true, true, 127.0f }, { 0.4f, false, false, 0.0f } };
    for (const auto& c : cases)
    {
        auto m = model ({ note (10.5, 11.0, 60.0f, c.start) });
        m.selectAll();
        m.nudgeSelected (c.up, c.fine);
        EXPECT_NEAR (m.notes[0].targetPitch, c.expected, 1e-5) << c.start;
    }
}

TEST (NoteEditModel, HitTestCodes)
{
    struct Case { float x, y; bool focused, midi; int code; };
    const Case cases[] = {
        { 1141, 9, false, false, 1 },   { 1201, 37, false, false, 1 },  { 1202, 20, false, false, 0 },
        { 17, 60, false, false, 4 },    { 500, 60, false, false, 10 },  { 930, 60, false, false, 0 },
        { 930, 60, false, true, 30 },   { 1300, 200, false, false, 0 }, { 1300, 200, true, false, 18 },
        { 1300, 640, true, false, 31 }, { 64, 96, false, false, 28 },   { 63.9f, 96, false, false, 0 },
        { 500, 700, false, false, 29 }, { 1300, 800, false, false, 0 },
    };
    for (const auto& c : cases)
    {
        auto m = model();
        m.useMidi = c.midi;
        m.primary = c.focused ? 0 : -1;
        EXPECT_EQ (m.hitTest ({ c.x, c.y }), c.code) << c.x << "," << c.y;
    }

    // The note under a point: the one whose centre is nearest; the edges are the outer quarters.
    auto m = model();
    const auto b = m.noteBounds (1);
    EXPECT_EQ (m.noteAt ({ b.getCentreX(), b.getCentreY() + 3.0f }), 1);
    EXPECT_EQ (m.noteAt ({ b.getCentreX(), b.getBottom() + 20.0f }), -1);
    EXPECT_EQ (m.edgeAt (1, { b.getX() + 1.0f, b.getCentreY() }), 1);
    EXPECT_EQ (m.edgeAt (1, { b.getCentreX(), b.getCentreY() }), 0);
    EXPECT_EQ (m.edgeAt (1, { b.getRight() - 1.0f, b.getCentreY() }), 2);
}
