#include "arrangement/ClipEdits.h"
#include "arrangement/DragMath.h"
#include "arrangement/TimelinePainter.h"
#include "engine/synth/Instrument.h"
#include "project/Source.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
// A timeline at x 300…1300, y 100…900, 100 px per second from 0 s; the lanes start at y 162 and
// every row is 100 px high, so track i spans y 162 + 100 i … 262 + 100 i.
struct Board
{
    explicit Board (std::initializer_list<int> kinds) : geo (p)
    {
        p.tracks.clear();
        int n = 1;
        for (int k : kinds)
        {
            p.tracks.push_back (k == 1 ? p.createMidiTrack (n++, Instrument::synth) : p.createTrack (n++));
            p.tracks.back().height = 100.0f;
        }
        geo.timelineRect = { 300.0f, 100.0f, 1000.0f, 800.0f };
        geo.view.pixelsPerSecond = 100.0;
        geo.view.snap = snapOff;
    }

    // An audio clip on a source of the given seconds (or MIDI).
    int addClip (int track, double start, double length, double offset, double sourceSeconds, bool midi = false)
    {
        Clip c;
        c.id = ++p.nextId;
        c.start = start;
        c.length = length;
        c.offset = offset;
        c.midi = midi;
        if (! midi && sourceSeconds > 0.0)
        {
            c.source = std::make_shared<Source>();
            c.source->sampleRate = 1000.0;
            c.source->buffer.setSize (1, (int) std::lround (sourceSeconds * 1000.0));
        }
        p.tracks[(size_t) track].clips.push_back (c);
        return c.id;
    }

    float x (double t) const { return geo.timeToX (t); }
    float rowY (int track) const { return 162.0f + 100.0f * (float) track + 50.0f; }

    DragState press (int track, int id, float px, float py)
    {
        const ClipRef ref { track, id };
        const Clip* c = resolveClip (p.tracks, ref);
        return beginClipDrag (p.tracks, ref, geo.clipBounds (*c, track), { px, py }, geo.xToTime (px));
    }

    // Press at a time inside the clip, drag by dx px, and release.
    ClipDrop dragAndDrop (DragState& d, juce::Point<float> to)
    {
        updateClipDrag (d, geo, to);
        return finishClipDrag (d, p, h, selectedTrack, selectedClip);
    }

    const Clip& clip (int track, int id) const { return *resolveClip (p.tracks, { track, id }); }

    Project p;
    TimelineGeometry geo;
    UndoHistory h;
    int selectedTrack = 0;
    ClipRef selectedClip;
};
} // namespace

TEST (DragMath, PressModesDependOnTheEdgeAndTheClipWidth)
{
    struct Case { float width, dx; int mode; };
    const Case cases[] = {
        { 24.0f, 0.0f, dragTrimStart },  { 24.0f, 7.0f, dragTrimStart }, { 24.0f, 8.0f, dragMoveClip },
        { 24.0f, 16.5f, dragMoveClip },  { 24.0f, 17.0f, dragTrimEnd },  { 24.0f, 23.9f, dragTrimEnd },
        { 23.0f, 0.0f, dragMoveClip },   { 23.0f, 22.0f, dragMoveClip }, { 200.0f, 100.0f, dragMoveClip },
    };
    for (const auto& c : cases)
        EXPECT_EQ (clipEdgeMode ({ 50.0f, 10.0f, c.width, 40.0f }, 50.0f + c.dx), c.mode) << c.width << " " << c.dx;

    // A locked clip can be selected but starts no drag.
    Board b { 0 };
    const int id = b.addClip (0, 1.0, 2.0, 0.0, 10.0);
    b.p.tracks[0].clips[0].locked = true;
    EXPECT_EQ (b.press (0, id, b.x (2.0), b.rowY (0)).mode, dragNone);
}

TEST (DragMath, ASmallWiggleSelectsWithoutChangingAnything)
{
    Board b { 0 };
    const int id = b.addClip (0, 1.0, 2.0, 0.0, 10.0);
    auto d = b.press (0, id, b.x (2.0), b.rowY (0));
    ASSERT_EQ (d.mode, dragMoveClip);

    EXPECT_FALSE (updateClipDrag (d, b.geo, d.press + juce::Point<float> (2.0f, 1.0f))); // rounds to 2 px
    EXPECT_FALSE (d.moved);
    EXPECT_EQ (finishClipDrag (d, b.p, b.h, b.selectedTrack, b.selectedClip), ClipDrop::unmoved);
    EXPECT_EQ (b.h.undoCount(), 0u);
    EXPECT_EQ (b.clip (0, id).start, 1.0);

    // 3 px starts the preview; the project changes only on release, in one undo step.
    EXPECT_TRUE (updateClipDrag (d, b.geo, d.press + juce::Point<float> (3.0f, 0.0f)));
    EXPECT_TRUE (d.moved);
    EXPECT_NEAR (d.preview.start, 1.03, 1e-6);
    EXPECT_EQ (b.clip (0, id).start, 1.0);
    for (float dx : { 10.0f, 25.0f, 50.0f })
        updateClipDrag (d, b.geo, d.press + juce::Point<float> (dx, 0.0f));
    EXPECT_EQ (b.h.undoCount(), 0u);
    EXPECT_EQ (finishClipDrag (d, b.p, b.h, b.selectedTrack, b.selectedClip), ClipDrop::committed);
    EXPECT_NEAR (b.clip (0, id).start, 1.5, 1e-6);
    EXPECT_EQ (b.h.undoCount(), 1u);
    EXPECT_EQ (b.selectedClip, (ClipRef { 0, id }));
}

TEST (DragMath, MovesSnapToTheTempoMap)
{
    struct Case { int snap; double dragBy, start; };
    const Case cases[] = {
        { snapOff, 0.3, 1.3 },
        { snapBeat, 0.3, 1.5 },   // 120 BPM: beats every 0.5 s
        { snapBeat, 0.2, 1.0 },
        { snapBar, 0.3, 2.0 },    // 1.3 is nearer the bar line at 2.0 than at 0
        { snapBeat, -5.0, 0.0 },  // never before 0
        { snapOff, -5.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        Board b { 0 };
        b.geo.view.snap = c.snap;
        const int id = b.addClip (0, 1.0, 2.0, 0.0, 10.0);
        auto d = b.press (0, id, b.x (2.0), b.rowY (0));
        updateClipDrag (d, b.geo, { b.x (2.0 + c.dragBy), b.rowY (0) });
        EXPECT_NEAR (d.preview.start, c.start, 1e-9) << c.snap << " " << c.dragBy;
        EXPECT_EQ (d.preview.length, 2.0);
        EXPECT_EQ (d.preview.offset, 0.0);
    }

    // A tempo change moves the grid with it: 60 BPM from bar 1 (2 s) makes beats 1 s long there.
    Board b { 0 };
    b.geo.view.snap = snapBeat;
    setTempoPoint (b.p.tempoMap, { 1, 60.0, 4, 4 });
    const int id = b.addClip (0, 1.0, 2.0, 0.0, 10.0);
    auto d = b.press (0, id, b.x (2.0), b.rowY (0));
    updateClipDrag (d, b.geo, { b.x (3.4), b.rowY (0) }); // start 2.4 → the beat at 2.0
    EXPECT_NEAR (d.preview.start, 2.0, 1e-9);
    updateClipDrag (d, b.geo, { b.x (3.6), b.rowY (0) }); // start 2.6 → the beat at 3.0
    EXPECT_NEAR (d.preview.start, 3.0, 1e-9);
}

TEST (DragMath, MoveTargetsFollowThePointerButKeepTheKind)
{
    Board b { 0, 1, 0, 0 };
    const int id = b.addClip (2, 1.0, 2.0, 0.0, 10.0);

    struct Case { float y; int target; };
    const Case cases[] = {
        { 212.0f, 0 },   // row 0
        { 312.0f, 2 },   // a MIDI row: stays on its own track
        { 420.0f, 2 },
        { 530.0f, 3 },
        { 120.0f, 0 },   // above the lanes: the first track
        { 161.9f, 0 },
        { 700.0f, 3 },   // below the last row: the last
        { 2000.0f, 3 },
    };
    for (const auto& c : cases)
    {
        auto d = b.press (2, id, b.x (2.0), b.rowY (2));
        updateClipDrag (d, b.geo, { b.x (2.0), c.y });
        EXPECT_EQ (d.target.resolve (b.p.tracks), c.target) << c.y;

        ArrangementPaintState state;
        describeClipDrag (d, b.p.tracks, state);
        EXPECT_EQ (state.dragPreviewTrack, c.target);
        EXPECT_EQ (state.draggedClip, (ClipRef { 2, id }));
        EXPECT_TRUE (state.dragPreview);
    }
}

TEST (DragMath, DroppingCutsWhatTheClipNowCoversOnTheTarget)
{
    Board b { 0, 0 };
    const int id = b.addClip (0, 0.0, 2.0, 0.0, 10.0);
    const int under = b.addClip (1, 2.0, 4.0, 1.0, 10.0);

    auto d = b.press (0, id, b.x (1.0), b.rowY (0));
    ASSERT_EQ (b.dragAndDrop (d, { b.x (4.0), b.rowY (1) }), ClipDrop::committed); // lands at 3…5

    EXPECT_TRUE (b.p.tracks[0].clips.empty());
    const auto& clips = b.p.tracks[1].clips;
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_EQ (clips[0].id, under); // the left piece keeps the id
    EXPECT_DOUBLE_EQ (clips[0].start + clips[0].length, 3.0);
    EXPECT_NE (clips[1].id, under);
    EXPECT_DOUBLE_EQ (clips[1].start, 5.0);
    EXPECT_DOUBLE_EQ (clips[1].offset, 4.0); // still plays what it played there
    EXPECT_EQ (clips[2].id, id);
    EXPECT_DOUBLE_EQ (clips[2].start, 3.0);
    EXPECT_EQ (b.selectedTrack, 1);
    EXPECT_EQ (b.selectedClip, (ClipRef { 1, id }));

    // One undo step restores both tracks.
    int sel = 0;
    ClipRef none;
    ASSERT_TRUE (b.h.undo (b.p, sel, none));
    EXPECT_EQ (b.p.tracks[0].clips.size(), 1u);
    EXPECT_EQ (b.p.tracks[1].clips.size(), 1u);
}

TEST (DragMath, TrimsStopAtTheSourceAndTheMinimumLength)
{
    // s, o, n at the press; S the content's seconds; the edge asked for; the result.
    struct Case { bool start, reversed; double s, o, n, S, a; ClipSpan out; };
    const Case cases[] = {
        // Forward start: the source's beginning, 0.05 s before the end.
        { true, false, 10, 2, 4, 10, 9.0, { 9.0, 1.0, 5.0 } },
        { true, false, 10, 2, 4, 10, 7.0, { 8.0, 0.0, 6.0 } },
        { true, false, 10, 2, 4, 10, 13.99, { 13.95, 5.95, 0.05 } },
        { true, false, 1, 3, 4, 10, -2.0, { 0.0, 2.0, 5.0 } },        // and never before 0 s
        // Forward end: the source's end, 0.05 s after the start.
        { false, false, 10, 2, 4, 10, 15.0, { 10.0, 2.0, 5.0 } },
        { false, false, 10, 2, 4, 10, 19.0, { 10.0, 2.0, 8.0 } },
        { false, false, 10, 2, 4, 10, 10.01, { 10.0, 2.0, 0.05 } },
        { false, false, 10, 2, 4, 1.0e9, 500.0, { 10.0, 2.0, 490.0 } }, // MIDI: no source limit
        // Reversed start: more content lies after offset + length.
        { true, true, 10, 2, 4, 10, 9.0, { 9.0, 2.0, 5.0 } },
        { true, true, 10, 2, 4, 10, 5.0, { 6.0, 2.0, 8.0 } },
        { true, true, 10, 2, 4, 10, 14.5, { 13.95, 2.0, 0.05 } },
        // Reversed end: the offset shrinks as the end grows.
        { false, true, 10, 2, 4, 10, 15.0, { 10.0, 1.0, 5.0 } },
        { false, true, 10, 2, 4, 10, 19.0, { 10.0, 0.0, 6.0 } },
        { false, true, 10, 2, 4, 10, 12.0, { 10.0, 4.0, 2.0 } },
        // Clips shorter than the minimum (split pieces can be 0.02 s) neither flip nor reach
        // before their content.
        { true, false, 1.0, 0.0, 0.03, 10, 2.0, { 1.0, 0.0, 0.03 } },
        { true, false, 1.0, 0.01, 0.03, 10, 1.02, { 0.99, 0.0, 0.04 } },
        { false, true, 1.0, 0.0, 0.03, 10, 0.5, { 1.0, 0.0, 0.03 } },
        { false, false, 1.0, 0.0, 0.03, 0.0, 5.0, { 1.0, 0.0, 0.03 } },  // a source without samples
        { true, true, 1.0, 0.0, 4.0, 0.0, 0.5, { 4.95, 0.0, 0.05 } },    // ...reversed
    };
    for (const auto& c : cases)
    {
        const ClipSpan p { c.s, c.o, c.n };
        const auto r = c.start ? trimStartSpan (p, c.S, c.reversed, c.a) : trimEndSpan (p, c.S, c.reversed, c.a);
        const auto label = juce::String (c.start ? "start " : "end ") + (c.reversed ? "reversed " : "") + juce::String (c.a);
        EXPECT_NEAR (r.start, c.out.start, 1e-9) << label;
        EXPECT_NEAR (r.offset, c.out.offset, 1e-9) << label;
        EXPECT_NEAR (r.length, c.out.length, 1e-9) << label;
        EXPECT_GT (r.length, 0.0) << label;
        EXPECT_GE (r.offset, 0.0) << label;
    }
}

// Audio missing on disk: the trims may uncover nothing but the part of the file the clip is known
// to cover (from 0 to its offset + length), and never shorten a clip they were not asked to.
TEST (DragMath, MissingAudioTrimsWithinWhatTheClipCovers)
{
    Board b { 0 };
    const int id = b.addClip (0, 1.0, 2.0, 1.5, 0.0); // no source: offset 1.5, length 2
    auto& clip = b.p.tracks[0].clips.back();
    clip.kept = std::make_shared<KeptClipRecord>();
    EXPECT_DOUBLE_EQ (sourceSeconds (clip, 2.0), 3.5);

    // The end held in place does not move; dragged out it stops at the known content.
    auto d = b.press (0, id, b.x (3.0) - 2.0f, b.rowY (0));
    ASSERT_EQ (d.mode, dragTrimEnd);
    b.dragAndDrop (d, { b.x (6.0), b.rowY (0) });
    EXPECT_NEAR (b.clip (0, id).length, 2.0, 1e-6);
    EXPECT_NEAR (b.clip (0, id).offset, 1.5, 1e-6);

    // The start reaches back over the offset to the file's beginning.
    d = b.press (0, id, b.x (1.0) + 1.0f, b.rowY (0));
    ASSERT_EQ (d.mode, dragTrimStart);
    ASSERT_EQ (b.dragAndDrop (d, { b.x (0.0), b.rowY (0) }), ClipDrop::committed);
    EXPECT_NEAR (b.clip (0, id).start, 0.0, 1e-3);
    EXPECT_NEAR (b.clip (0, id).offset, 0.5, 1e-3);
    EXPECT_NEAR (b.clip (0, id).length, 3.0, 1e-3);
}

TEST (DragMath, ATrimCommitsOnReleaseAndCutsWhatItCovers)
{
    Board b { 0, 1 };
    const int id = b.addClip (0, 1.0, 2.0, 0.0, 10.0);
    const int next = b.addClip (0, 4.0, 2.0, 0.0, 10.0);
    const int midi = b.addClip (1, 1.0, 2.0, 0.0, 0.0, true);

    // Trim the end from 3 s to 5 s: the next clip loses its first second (its rest is a new piece).
    auto d = b.press (0, id, b.x (3.0) - 2.0f, b.rowY (0));
    ASSERT_EQ (d.mode, dragTrimEnd);
    ASSERT_EQ (b.dragAndDrop (d, { b.x (5.0) - 2.0f, b.rowY (0) }), ClipDrop::committed);
    const auto& clips = b.p.tracks[0].clips;
    ASSERT_EQ (clips.size(), 2u);
    EXPECT_EQ (clips[0].id, id);
    EXPECT_NEAR (clips[0].length, 4.0, 1e-6);
    EXPECT_NE (clips[1].id, next);
    EXPECT_NEAR (clips[1].start, 5.0, 1e-6);
    EXPECT_NEAR (clips[1].length, 1.0, 1e-6);
    EXPECT_NEAR (clips[1].offset, 1.0, 1e-6);
    EXPECT_EQ (b.h.undoCount(), 1u);

    // A MIDI clip's end has no source limit; the trim start keeps the offset in step.
    d = b.press (1, midi, b.x (3.0) - 1.0f, b.rowY (1));
    ASSERT_EQ (b.dragAndDrop (d, { b.x (300.0) - 1.0f, b.rowY (1) }), ClipDrop::committed);
    EXPECT_NEAR (b.clip (1, midi).length, 299.0, 1e-3);

    d = b.press (1, midi, b.x (1.0) + 1.0f, b.rowY (1));
    ASSERT_EQ (d.mode, dragTrimStart);
    ASSERT_EQ (b.dragAndDrop (d, { b.x (2.0), b.rowY (0) }), ClipDrop::committed); // y plays no part
    EXPECT_NEAR (b.clip (1, midi).start, 1.99, 1e-3);
    EXPECT_NEAR (b.clip (1, midi).offset, 0.99, 1e-3);
    EXPECT_EQ (b.h.undoCount(), 3u);
}

// Key commands run while the button is held: the gesture must land on the track and clip it
// started with, or nowhere.
TEST (DragMath, AGestureFollowsItsTrackThroughReorderAndEndsWhenItsTrackGoes)
{
    enum Change { reorder, deleteOwnTrack, deleteClip, deleteTarget };
    struct Case { Change change; ClipDrop result; };
    const Case cases[] = {
        { reorder, ClipDrop::committed },
        { deleteOwnTrack, ClipDrop::gone },
        { deleteClip, ClipDrop::gone },
        { deleteTarget, ClipDrop::gone },
    };

    for (const auto& c : cases)
    {
        Board b { 0, 0, 0 };
        const int id = b.addClip (0, 1.0, 2.0, 0.0, 10.0);
        const int ownUid = b.p.tracks[0].uid, targetUid = b.p.tracks[2].uid;

        auto d = b.press (0, id, b.x (2.0), b.rowY (0));
        updateClipDrag (d, b.geo, { b.x (3.0), b.rowY (2) }); // towards track 2, 1 s later
        ASSERT_EQ (d.target.resolve (b.p.tracks), 2);

        switch (c.change)
        {
            case reorder: std::reverse (b.p.tracks.begin(), b.p.tracks.end()); break; // own 2, target 0
            case deleteOwnTrack: b.p.tracks.erase (b.p.tracks.begin()); break;
            case deleteClip: b.p.tracks[0].clips.clear(); break;
            case deleteTarget: b.p.tracks.erase (b.p.tracks.begin() + 2); break;
        }
        const auto tracksBefore = b.p.tracks.size();

        ArrangementPaintState state;
        describeClipDrag (d, b.p.tracks, state);

        EXPECT_EQ (finishClipDrag (d, b.p, b.h, b.selectedTrack, b.selectedClip), c.result) << (int) c.change;
        if (c.result == ClipDrop::gone)
        {
            EXPECT_EQ (b.h.undoCount(), 0u);
            EXPECT_TRUE (state.draggedClip.isNone());
            EXPECT_FALSE (state.dragPreview);
            EXPECT_EQ (b.p.tracks.size(), tracksBefore);
            continue;
        }

        // The clip left the track it was pressed on and reached the one it was dragged to, by uid.
        EXPECT_EQ (state.draggedClip, (ClipRef { 2, id }));
        EXPECT_EQ (state.dragPreviewTrack, 0);
        EXPECT_EQ (b.p.tracks[2].uid, ownUid);
        EXPECT_TRUE (b.p.tracks[2].clips.empty());
        EXPECT_EQ (b.p.tracks[0].uid, targetUid);
        ASSERT_EQ (b.p.tracks[0].clips.size(), 1u);
        EXPECT_EQ (b.p.tracks[0].clips[0].id, id);
        EXPECT_NEAR (b.p.tracks[0].clips[0].start, 2.0, 1e-6);
        EXPECT_EQ (b.selectedTrack, 0);
        EXPECT_EQ (b.selectedClip, (ClipRef { 0, id }));
    }

    // A drag event after the clip went does nothing.
    Board b { 0 };
    const int id = b.addClip (0, 1.0, 2.0, 0.0, 10.0);
    auto d = b.press (0, id, b.x (2.0), b.rowY (0));
    updateClipDrag (d, b.geo, { b.x (2.5), b.rowY (0) });
    b.p.tracks[0].clips.clear();
    EXPECT_FALSE (updateClipDrag (d, b.geo, { b.x (4.0), b.rowY (0) }));
    EXPECT_NEAR (d.preview.start, 1.5, 1e-6);
}

TEST (DragMath, VolumeAndHeightDragsClampAndFollowTheirTrack)
{
    struct VolumeCase { float x; float volume; };
    const VolumeCase volumes[] = { { 55.0f, 0.0f }, { 40.0f, 0.0f }, { 105.0f, 0.5f }, { 155.0f, 1.0f }, { 400.0f, 1.0f } };
    for (const auto& v : volumes)
        EXPECT_FLOAT_EQ (volumeAtX (8.0f + v.x, 8.0f), v.volume) << v.x;

    struct HeightCase { float dy; float height; };
    const HeightCase heights[] = { { 0.0f, 76.0f }, { 30.0f, 106.0f }, { -24.0f, 52.0f }, { -100.0f, 52.0f }, { 524.0f, 600.0f }, { 900.0f, 600.0f } };
    for (const auto& h : heights)
        EXPECT_FLOAT_EQ (trackHeightAt (300.0f + h.dy, 300.0f, 76.0f), h.height) << h.dy;

    Board b { 0, 0, 0 };
    const int uid1 = b.p.tracks[1].uid;

    // The volume press takes the gesture's one undo step and sets the value at once.
    auto d = beginTrackVolumeDrag (b.p, b.h, 1, { 8.0f + 80.0f, 300.0f }, 8.0f);
    EXPECT_EQ (d.mode, dragTrackVolume);
    EXPECT_FLOAT_EQ (b.p.tracks[1].volume, 0.25f);
    EXPECT_EQ (b.h.undoCount(), 1u);

    // A key command moves the track mid-drag: the drag keeps changing the same track.
    std::swap (b.p.tracks[0], b.p.tracks[1]);
    EXPECT_TRUE (updateTrackVolumeDrag (d, b.p, 8.0f + 125.0f, 8.0f));
    EXPECT_FLOAT_EQ (b.p.tracks[0].volume, 0.7f);
    EXPECT_EQ (b.p.tracks[0].uid, uid1);
    EXPECT_FLOAT_EQ (b.p.tracks[1].volume, 0.8f);
    EXPECT_EQ (b.h.undoCount(), 1u);

    auto hd = beginTrackHeightDrag (b.p.tracks, 0, { 10.0f, 400.0f });
    std::swap (b.p.tracks[0], b.p.tracks[2]);
    EXPECT_TRUE (updateTrackHeightDrag (hd, b.p, 700.0f));
    EXPECT_FLOAT_EQ (b.p.tracks[2].height, 400.0f);
    EXPECT_EQ (b.h.undoCount(), 1u); // height drags take none

    // Deleted mid-drag: nothing changes.
    b.p.tracks.erase (b.p.tracks.begin() + 2);
    EXPECT_FALSE (updateTrackHeightDrag (hd, b.p, 500.0f));
    EXPECT_FALSE (updateTrackVolumeDrag (hd, b.p, 500.0f, 8.0f)); // another gesture's record
}

TEST (DragMath, ReorderMovesOneRowPerMiddleCrossedWithOneUndoStep)
{
    Board b { 0, 0, 0, 0 };
    const int uid0 = b.p.tracks[0].uid;
    int undoTaken = 0, moves = 0;
    const auto moveTrack = [&] (int from, int to)
    {
        const ScopedLock sl (b.p.lock);
        std::swap (b.p.tracks[(size_t) from], b.p.tracks[(size_t) to]);
        ++moves;
    };
    const auto pushUndo = [&] { ++undoTaken; b.h.push (b.p.tracks); };

    EXPECT_EQ (beginTrackReorder ({ b.p.tracks[0] }, 0, { 10.0f, 200.0f }).mode, dragNone);

    auto d = beginTrackReorder (b.p.tracks, 0, { 10.0f, 200.0f });
    ASSERT_EQ (d.mode, dragTrackReorder);

    EXPECT_FALSE (updateTrackReorder (d, b.geo, 204.0f, moveTrack, pushUndo)); // under 5 px
    EXPECT_FALSE (d.moved);
    EXPECT_FALSE (updateTrackReorder (d, b.geo, 205.0f, moveTrack, pushUndo)); // moved, but no middle crossed
    EXPECT_TRUE (d.moved);
    EXPECT_EQ (undoTaken, 0);

    // Row 1's middle is at 312, row 2's at 412, row 3's at 512: y 450 crosses two.
    EXPECT_TRUE (updateTrackReorder (d, b.geo, 450.0f, moveTrack, pushUndo));
    EXPECT_EQ (b.p.tracks[2].uid, uid0);
    EXPECT_EQ (moves, 2);
    EXPECT_TRUE (updateTrackReorder (d, b.geo, 600.0f, moveTrack, pushUndo));
    EXPECT_EQ (b.p.tracks[3].uid, uid0);
    EXPECT_TRUE (updateTrackReorder (d, b.geo, 150.0f, moveTrack, pushUndo)); // above the lanes: first
    EXPECT_EQ (b.p.tracks[0].uid, uid0);
    EXPECT_EQ (moves, 6);
    EXPECT_EQ (undoTaken, 1);

    // A track deleted by a key mid-drag: the dragged one is still found by its uid.
    b.p.tracks.erase (b.p.tracks.begin() + 3);
    EXPECT_TRUE (updateTrackReorder (d, b.geo, 330.0f, moveTrack, pushUndo));
    EXPECT_EQ (b.p.tracks[1].uid, uid0);
    b.p.tracks.erase (b.p.tracks.begin() + 1);
    EXPECT_FALSE (updateTrackReorder (d, b.geo, 500.0f, moveTrack, pushUndo));
    EXPECT_EQ (undoTaken, 1);
}

TEST (DragMath, SplitterTransportScrubAndEnvelopeClamps)
{
    struct SplitCase { float y, height, ratio; };
    const SplitCase splits[] = {
        { 72.0f + 410.0f, 900.0f, 0.5f }, { 0.0f, 900.0f, 0.2f }, { 2000.0f, 900.0f, 0.85f },
        { 300.0f, 80.0f, 0.2f }, { 300.0f, 10.0f, 0.2f }, // a window too low to divide
    };
    for (const auto& s : splits)
        EXPECT_FLOAT_EQ (splitterRatio (s.y, 64.0f, s.height), s.ratio) << s.y << " " << s.height;

    EXPECT_EQ (transportDragPosition ({ 700.6f, 40.0f }, { 20.0f, 10.0f }), juce::Point<int> (681, 30));
    EXPECT_TRUE (transportDocks (47.9f, 56.0f));
    EXPECT_FALSE (transportDocks (48.0f, 56.0f));

    Board b { 0 };
    b.geo.view.viewStart = 2.0;
    EXPECT_DOUBLE_EQ (scrubTime (b.geo, 400.0f), 3.0);
    EXPECT_DOUBLE_EQ (scrubTime (b.geo, 5000.0f), 12.0); // held at the right edge
    EXPECT_DOUBLE_EQ (scrubTime (b.geo, 0.0f), 2.0);
    b.geo.view.viewStart = 0.0;
    EXPECT_DOUBLE_EQ (scrubTime (b.geo, 0.0f), 0.0);

    const std::vector<AutomationPoint> points { { 1.0, 0.5f, 0 }, { 2.0, 0.5f, 0 }, { 2.0005, 0.5f, 0 },
                                                { 2.001, 0.5f, 0 }, { 4.0, 0.5f, 0 } };
    struct EnvCase { int index; double t, out; };
    const EnvCase env[] = {
        { 0, -3.0, 0.0 }, { 0, 5.0, 1.999 }, { 1, 0.5, 1.001 }, { 1, 3.0, 1.9995 },
        { 2, 0.0, 2.001 }, { 2, 9.0, 2.001 }, // neighbours too close: the lower bound wins
        { 3, 3.0, 3.0 }, { 4, 9.0, 9.0 }, { 4, 1.0, 2.002 },
    };
    for (const auto& e : env)
        EXPECT_NEAR (envelopeDragTime (e.t, points, e.index), e.out, 1e-12) << e.index << " " << e.t;
}
