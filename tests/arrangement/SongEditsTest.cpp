// Markers, loop edges and gaps on the project, without a window.
#include "ArrangementTestKit.h"
#include "arrangement/SongEdits.h"

#include <gtest/gtest.h>

using namespace brenvo;
using brenvo::test::TimelineFixture;

TEST (SongEdits, MarkersAreNumberedByCountKeptInTimeOrderAndRenamedOnlyToRealNames)
{
    Project p;
    const int a = addMarker (p, 4.0);
    const int b = addMarker (p, -3.0); // before the song: at 0
    ASSERT_EQ (p.markers.size(), 2u);
    EXPECT_EQ (p.markers[0].id, b);
    EXPECT_EQ (p.markers[0].time, 0.0);
    EXPECT_EQ (p.markers[0].name, juce::String::fromUTF8 ("Značka 2"));
    EXPECT_EQ (p.markers[1].name, juce::String::fromUTF8 ("Značka 1"));

    deleteMarker (p, a);
    const int c = addMarker (p, 1.0);
    EXPECT_EQ (findMarker (p, c)->name, juce::String::fromUTF8 ("Značka 2")); // counts markers, not ids
    EXPECT_GT (c, b);

    EXPECT_FALSE (renameMarker (p, c, "   "));
    EXPECT_EQ (findMarker (p, c)->name, juce::String::fromUTF8 ("Značka 2"));
    EXPECT_TRUE (renameMarker (p, c, "  Refren "));
    EXPECT_EQ (findMarker (p, c)->name, "Refren");
    EXPECT_TRUE (renameMarker (p, 999, "Nikdo")); // gone meanwhile: nothing renamed, still a change
    EXPECT_EQ (findMarker (p, 999), nullptr);
}

TEST (SongEdits, LoopEdgesMakeRoomForEachOther)
{
    // 120 BPM 4/4: a bar is 2 s.
    struct Case { double start, end; bool startEdge; double time, wantStart, wantEnd; };
    const Case cases[] = {
        { 0.0, 8.0, true, 2.0, 2.0, 8.0 },    // room enough: only the start moves
        { 0.0, 8.0, true, 7.96, 7.96, 14.0 }, // within 0.05 s of the end: end = bar 3 + 4 = 14 s
        { 0.0, 8.0, true, 9.0, 9.0, 16.0 },   // past the end
        { 4.0, 8.0, false, 10.0, 4.0, 10.0 },
        { 4.0, 8.0, false, 4.04, 0.0, 4.04 }, // end at the start: start four bars earlier, clamped to 0
        { 4.0, 8.0, false, 13.0, 4.0, 13.0 },
        { 12.0, 20.0, false, 11.0, 2.0, 11.0 },
        { 4.0, 8.0, false, 0.0, 0.0, 0.0 },   // an end at 0 leaves no range
        { 4.0, 8.0, true, -5.0, 0.0, 8.0 },
    };
    for (auto& c : cases)
    {
        Project p;
        p.loopStart = c.start;
        p.loopEnd = c.end;
        setLoopEdge (p, c.startEdge, c.time);
        EXPECT_DOUBLE_EQ (p.loopStart, c.wantStart) << c.time;
        EXPECT_DOUBLE_EQ (p.loopEnd, c.wantEnd) << c.time;
        EXPECT_TRUE (p.loopOn);
    }
}

TEST (SongEdits, LoopSwitchFirstLoopsTheSelectedClipOrTheFirstFourBars)
{
    TimelineFixture f;
    f.addClip (1, 3.0, 2.5, 40);
    auto& p = f.project;

    toggleLoop (p, { 1, 40 });
    EXPECT_TRUE (p.loopOn);
    EXPECT_EQ (p.loopStart, 3.0);
    EXPECT_EQ (p.loopEnd, 5.5);
    toggleLoop (p, { 1, 40 });
    EXPECT_FALSE (p.loopOn);
    EXPECT_EQ (p.loopEnd, 5.5); // a usable range stays

    p.loopStart = p.loopEnd = 7.0;
    toggleLoop (p, {});
    EXPECT_EQ (p.loopStart, 0.0);
    EXPECT_EQ (p.loopEnd, 8.0);
    EXPECT_TRUE (p.loopOn);
}

TEST (SongEdits, GapSplitsSpanningClipsAndMovesEverythingAfterIt)
{
    TimelineFixture f ({ 76.0f, 76.0f });
    auto& p = f.project;
    p.nextId = 100;
    auto& spanning = f.addClip (0, 1.0, 4.0, 1);  // 1 … 5 spans 3
    spanning.offset = 0.5;
    spanning.fadeIn = 0.2;
    spanning.fadeOut = 0.3;
    f.addClip (0, 3.0, 1.0, 2);                   // starts at 3: moves unsplit
    f.addClip (0, 0.0, 3.0, 3);                   // ends at 3: stays
    f.addClip (1, 2.995, 1.0, 4);                 // within 0.01 s before 3: neither cut nor moved
    auto& reversed = f.addClip (1, 2.0, 2.0, 5);  // 2 … 4, reversed
    reversed.reversed = true;
    reversed.offset = 1.0;
    reversed.locked = true;                       // locked clips are cut like others
    p.tracks[1].autoVolume = { { 1.0, 0.2f, 0 }, { 3.0, 0.4f, 1 }, { 6.0, 0.6f, 0 } };
    p.tracks[1].autoLanes = { { 1, 0, { { 2.9, 0.1f, 0 }, { 3.5, 0.9f, 0 } } } };

    const auto splits = gapSplits (p, 3.0);
    ASSERT_EQ (splits.size(), 2u);
    EXPECT_EQ (splits[0].clipId, 1);
    EXPECT_EQ (splits[0].newId, 101);
    EXPECT_EQ (splits[1].clipId, 5);
    EXPECT_EQ (splits[1].newId, 102);

    insertGapEdit (p, splits, 3.0, 2.0);

    const auto clip = [&] (int track, int id) -> const Clip&
    {
        for (auto& c : p.tracks[(size_t) track].clips)
            if (c.id == id)
                return c;
        ADD_FAILURE() << "no clip " << id;
        return p.tracks[0].clips[0];
    };
    struct Want { int track, id; double start, length, offset, fadeIn, fadeOut; };
    const Want wants[] = {
        { 0, 1, 1.0, 2.0, 0.5, 0.2, 0.0 },   // left part: keeps its start, loses its fade-out
        { 0, 101, 5.0, 2.0, 2.5, 0.0, 0.3 }, // right part: 3 + 2, content moved by 2
        { 0, 2, 5.0, 1.0, 0.0, 0.0, 0.0 },
        { 0, 3, 0.0, 3.0, 0.0, 0.0, 0.0 },
        { 1, 4, 2.995, 1.0, 0.0, 0.0, 0.0 },   // starts before the gap, too close to cut: stays
        { 1, 5, 2.0, 1.0, 2.0, 0.0, 0.0 },   // reversed: the left part's content start moves by the right part
        { 1, 102, 5.0, 1.0, 1.0, 0.0, 0.0 }, // ... and the right part keeps the old offset
    };
    for (auto& w : wants)
    {
        const auto& c = clip (w.track, w.id);
        EXPECT_DOUBLE_EQ (c.start, w.start) << w.id;
        EXPECT_DOUBLE_EQ (c.length, w.length) << w.id;
        EXPECT_DOUBLE_EQ (c.offset, w.offset) << w.id;
        EXPECT_DOUBLE_EQ (c.fadeIn, w.fadeIn) << w.id;
        EXPECT_DOUBLE_EQ (c.fadeOut, w.fadeOut) << w.id;
    }
    EXPECT_TRUE (clip (1, 102).locked && clip (1, 102).reversed);

    const auto& volume = p.tracks[1].autoVolume;
    EXPECT_EQ (volume[0].time, 1.0);
    EXPECT_EQ (volume[1].time, 5.0); // a point exactly at the gap moves
    EXPECT_EQ (volume[2].time, 8.0);
    EXPECT_EQ (p.tracks[1].autoLanes[0].points[0].time, 2.9);
    EXPECT_EQ (p.tracks[1].autoLanes[0].points[1].time, 5.5);
}

TEST (SongEdits, GapMovesMarkersAndLoopEdgesAtOrAfterIt)
{
    Project p;
    addMarker (p, 1.0);
    addMarker (p, 3.0);
    addMarker (p, 5.0);
    p.loopStart = 2.0;
    p.loopEnd = 3.0;
    shiftMarkersAndLoop (p, 3.0, 2.0);
    EXPECT_EQ (p.markers[0].time, 1.0);
    EXPECT_EQ (p.markers[1].time, 5.0);
    EXPECT_EQ (p.markers[2].time, 7.0);
    EXPECT_EQ (p.loopStart, 2.0);
    EXPECT_EQ (p.loopEnd, 5.0);

    shiftMarkersAndLoop (p, 2.0, 1.0); // at the loop start: both edges move
    EXPECT_EQ (p.loopStart, 3.0);
    EXPECT_EQ (p.loopEnd, 6.0);
}

TEST (SongEdits, GapOfBarsFollowsTheTempoMapOfTheBar)
{
    Project p;
    EXPECT_DOUBLE_EQ (gapOfBars (p.tempoMap, 5.0, 1), 2.0); // inside the third bar at 120 BPM 4/4
    EXPECT_DOUBLE_EQ (gapOfBars (p.tempoMap, 5.0, 4), 8.0);
    setTempoPoint (p.tempoMap, { 2, 90.0, 6, 8 });
    EXPECT_DOUBLE_EQ (gapOfBars (p.tempoMap, 5.0, 1), 2.0); // 6 × (60 / 90) × (4 / 8)
    EXPECT_DOUBLE_EQ (gapOfBars (p.tempoMap, 1.0, 2), 4.0); // bars 1 and 2, both at 120 BPM
}
