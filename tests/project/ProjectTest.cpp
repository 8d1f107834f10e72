/*
 * Checks the project model: its defaults, reset, id numbering, track colours, preset names, range
 * clearing and length. Each test builds its own Project, so ids count from a known value and no
 * state passes between tests. The model is driven directly through its public fields, and clips
 * come from one helper that fills in the same name and gain. Range clearing is checked twice,
 * first against a table of exact pieces and then by comparing the content heard before and after
 * the cut.
 */
#include "project/Project.h"

#include <gtest/gtest.h>

#include <thread>

using namespace brenvo;

namespace
{
// The fixed name and gain let the range tests see that both halves of a cut clip carry over fields
// that the cut itself does not touch.
Clip clipAt (int id, double start, double length, double offset, bool reversed = false)
{
    Clip c;
    c.id = id;
    c.start = start;
    c.length = length;
    c.offset = offset;
    c.reversed = reversed;
    c.name = "klip";
    c.gain = 0.5f;
    return c;
}
} // namespace

TEST (Project, DefaultProject)
{
    Project p;
    ASSERT_EQ (p.tracks.size(), 1u);
    const auto& t = p.tracks[0];
    EXPECT_EQ (t.name, "Stopa 1");
    EXPECT_EQ (t.uid, 1);
    EXPECT_EQ (t.kind, 0);
    EXPECT_EQ (t.volume, 0.8f);
    EXPECT_EQ (t.height, 76.0f);
    EXPECT_EQ (t.colour, 0xffa05cf2u);
    // nextId holds the last id drawn, not the next free one: the first track took 1, and callers
    // write ++nextId.
    EXPECT_EQ (p.nextId, 1);
    EXPECT_EQ (p.lastLink, 0);
    EXPECT_EQ (p.masterVolume.load(), 0.8f);
    EXPECT_TRUE (p.masterLimiter.load());
    EXPECT_EQ (p.stereoWidth.load(), 1.0f);
    EXPECT_EQ (p.masterPreset, 0);
    EXPECT_TRUE (p.masterChain.empty());
    ASSERT_EQ (p.tempoMap.size(), 1u);
    EXPECT_EQ (p.tempoMap[0].bpm, 120.0);
    EXPECT_TRUE (p.markers.empty());
    EXPECT_FALSE (p.loopOn);
    EXPECT_TRUE (p.layout.isVoid());
}

// Reset must not reuse ids or link numbers. Here the first track takes 1, the two created tracks 2
// and 3, the clip 4 and the marker 5, so the track made by reset gets 6.
TEST (Project, ResetRestoresTheDefaultsButKeepsIdsGrowingAndTheLayout)
{
    Project p;
    p.tracks.push_back (p.createTrack (2));
    p.tracks.push_back (p.createTrack (3));
    p.tracks[0].clips.push_back (clipAt (++p.nextId, 0.0, 4.0, 0.0));
    setTempoPoint (p.tempoMap, { 4, 90.0, 3, 4 });
    p.markers.push_back ({ ++p.nextId, 3.0, juce::String::fromUTF8 ("Refrén") });
    p.loopStart = 2.0;
    p.loopEnd = 8.0;
    p.loopOn = true;
    p.masterVolume = 0.3f;
    p.masterLimiter = false;
    p.stereoWidth = 1.5f;
    p.masterPreset = 2;
    p.lastLink = 4;
    p.layout = juce::JSON::parse ("{\"sirka\": 300}");
    // Read after the last draw above, as reset itself draws one more id for its new track.
    const int counter = p.nextId;

    p.reset();

    ASSERT_EQ (p.tracks.size(), 1u);
    EXPECT_EQ (p.tracks[0].uid, counter + 1);
    EXPECT_EQ (p.tracks[0].name, "Stopa 1");
    EXPECT_TRUE (p.tracks[0].clips.empty());
    EXPECT_EQ (p.nextId, counter + 1);
    EXPECT_EQ (p.lastLink, 4);
    ASSERT_EQ (p.tempoMap.size(), 1u);
    EXPECT_EQ (p.tempoMap[0].bar, 0);
    EXPECT_EQ (p.tempoMap[0].bpm, 120.0);
    EXPECT_TRUE (p.markers.empty());
    EXPECT_EQ (p.loopStart, 0.0);
    EXPECT_EQ (p.loopEnd, 0.0);
    EXPECT_FALSE (p.loopOn);
    EXPECT_EQ (p.masterVolume.load(), 0.8f);
    EXPECT_TRUE (p.masterLimiter.load());
    EXPECT_EQ (p.stereoWidth.load(), 1.0f);
    EXPECT_EQ (p.masterPreset, 0);
    EXPECT_TRUE (p.masterChain.empty());
    EXPECT_EQ ((int) p.layout["sirka"], 300);
}

TEST (Project, ResetWaitsForTheLockAndWorksWhileTheCallerHoldsIt)
{
    Project p;
    {
        // The lock is re-entrant for its owner.
        const ScopedLock held (p.lock);
        // With a lock that its owner could not take again, this call would never return.
        p.reset();
    }

    // While another thread holds the lock, the reset waits rather than changing the tracks under it.
    p.lock.enter();
    // Atomic because the editor thread writes it while this thread reads it.
    std::atomic<bool> done { false };
    std::thread editor ([&] { p.reset(); done = true; });
    // Gives the editor thread time to reach the lock. If it starts late, done is still false, so
    // slow scheduling cannot fail the check below.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (done.load());
    // Must come before join: the editor cannot finish while this thread holds the lock.
    p.lock.exit();
    editor.join();
    EXPECT_TRUE (done.load());
}

// The constructor draws 1, the four created tracks 2 to 5 and reset 6. A created track uses up an
// id even though it is not added to the project.
TEST (Project, IdsAreDrawnFromOneCounter)
{
    Project p;
    std::vector<int> ids { p.tracks[0].uid };
    for (int n = 2; n < 6; ++n)
        ids.push_back (p.createTrack (n).uid);
    p.reset();
    ids.push_back (p.tracks[0].uid);
    EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3, 4, 5, 6 }));

    Project other;
    EXPECT_EQ (other.tracks[0].uid, 1); // each project counts on its own
}

// Track numbers start at 1 and the palette has six colours, so number n takes entry (n - 1) % 6: 7
// wraps to the first colour and 14, with 13 % 6 = 1, to the second.
TEST (Project, NewTracksTakeTheirNumberAndPaletteColour)
{
    struct Case { int n; juce::uint32 colour; };
    const Case cases[] = { { 1, 0xffa05cf2 }, { 2, 0xffcf6fe0 }, { 3, 0xff7d7af7 }, { 4, 0xff98a0c0 },
                           { 5, 0xffbda2ff }, { 6, 0xffe070b0 }, { 7, 0xffa05cf2 }, { 14, 0xffcf6fe0 } };
    Project p;
    for (const auto& c : cases)
    {
        const Track t = p.createTrack (c.n);
        EXPECT_EQ (t.name, "Stopa " + juce::String (c.n));
        EXPECT_EQ (t.colour, c.colour) << "n " << c.n;
        EXPECT_EQ (t.kind, 0);
        EXPECT_EQ (t.instrument, nullptr);
        EXPECT_EQ (t.volume, 0.8f);
        EXPECT_EQ (t.height, 76.0f);
    }
    EXPECT_EQ (p.tracks.size(), 1u); // not added
}

// The index here starts at 0. In C++ -1 % 6 is -1, so a plain remainder would read before the
// palette; negative indexes have to wrap to the end instead, -1 giving the last colour and -6 the
// first.
TEST (Project, TrackColourWrapsAndNeverReadsOutsideThePalette)
{
    EXPECT_EQ (trackColour (0), 0xffa05cf2u);
    EXPECT_EQ (trackColour (5), 0xffe070b0u);
    EXPECT_EQ (trackColour (6), 0xffa05cf2u);
    EXPECT_EQ (trackColour (-1), 0xffe070b0u);
    EXPECT_EQ (trackColour (-6), 0xffa05cf2u);
}

// Out-of-range presets still get a name: those below 1 read as off, those above 3 as the last
// preset.
TEST (Project, MasterPresetNames)
{
    struct Case { int preset; const char* name; };
    const Case cases[] = { { -1, "Vypnuto" }, { 0, "Vypnuto" }, { 1, "Spotify (vyvážený)" },
                           { 2, "Hlasitě (rap, klub)" }, { 3, "Jemně (bez komprese)" }, { 9, "Jemně (bez komprese)" } };
    for (const auto& c : cases)
        EXPECT_EQ (masterPresetName (c.preset), juce::String::fromUTF8 (c.name)) << c.preset;
}

TEST (Project, ClearRange)
{
    // One clip at 2 … 6 s with offset 1, id 1; the next id drawn is 101.
    struct Piece { int id; double start, length, offset; };
    // keep is the id of a clip to leave alone; -1 matches no clip here.
    struct Case { const char* what; bool reversed; double from, to; int keep; std::vector<Piece> pieces; };
    // The piece before the range keeps the id, the piece after it draws a new one, even when it is
    // the only one left. Forwards, cutting 3 to 4 moves the right piece's offset to 1 + (4 - 2) =
    // 3. Reversed, the content runs from the end, so the left piece moves to 1 + (6 - 3) = 4 and
    // the right keeps 1. Remainders under 0.01 s are dropped, as with 2 to 2.009.
    const Case cases[] = {
        { "middle", false, 3.0, 4.0, -1, { { 1, 2.0, 1.0, 1.0 }, { 101, 4.0, 2.0, 3.0 } } },
        { "middle reversed", true, 3.0, 4.0, -1, { { 1, 2.0, 1.0, 4.0 }, { 101, 4.0, 2.0, 1.0 } } },
        { "covers it", false, 1.995, 6.005, -1, {} },
        { "within 0.01 of both edges", false, 2.009, 5.991, -1, {} },
        { "left part", false, 1.0, 3.5, -1, { { 101, 3.5, 2.5, 2.5 } } },
        { "right part", false, 5.0, 9.0, -1, { { 1, 2.0, 3.0, 1.0 } } },
        { "right part reversed", true, 5.0, 9.0, -1, { { 1, 2.0, 3.0, 2.0 } } },
        { "after the end", false, 6.0, 8.0, -1, { { 1, 2.0, 4.0, 1.0 } } },
        { "before the start", false, 0.0, 2.0, -1, { { 1, 2.0, 4.0, 1.0 } } },
        { "kept", false, 3.0, 4.0, 1, { { 1, 2.0, 4.0, 1.0 } } },
        { "backwards range", false, 5.0, 3.0, -1, { { 1, 2.0, 4.0, 1.0 } } },
    };
    for (const auto& c : cases)
    {
        Project p;
        p.nextId = 100;
        Track t;
        t.clips.push_back (clipAt (1, 2.0, 4.0, 1.0, c.reversed));
        p.clearRange (t, c.from, c.to, c.keep);

        // Stops here on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ (t.clips.size(), c.pieces.size()) << c.what;
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            const auto& got = t.clips[i];
            const auto& want = c.pieces[i];
            EXPECT_EQ (got.id, want.id) << c.what;
            EXPECT_DOUBLE_EQ (got.start, want.start) << c.what;
            EXPECT_DOUBLE_EQ (got.length, want.length) << c.what;
            EXPECT_DOUBLE_EQ (got.offset, want.offset) << c.what;
            EXPECT_EQ (got.reversed, c.reversed) << c.what;
            EXPECT_EQ (got.name, "klip") << c.what;
            EXPECT_EQ (got.gain, 0.5f) << c.what;
        }
    }
}

// Cutting 3 to 4.5 leaves 2 to 3 and 4.5 to 6. For the reversed clip at x = 5 the original plays 1
// + (6 - 5) = 2, and the right piece, with offset 1 and end 6, must give 2 as well.
TEST (Project, ClearRangeKeepsEveryPiecePlayingWhatItPlayedBefore)
{
    // Content time heard at timeline time x: offset + (x - start) forwards,
    // offset + (start + length - x) backwards.
    auto contentAt = [] (const Clip& c, double x) {
        return c.reversed ? c.offset + (c.start + c.length - x) : c.offset + (x - c.start);
    };
    for (bool reversed : { false, true })
    {
        Project p;
        Track t;
        t.clips.push_back (clipAt (1, 2.0, 4.0, 1.0, reversed));
        t.clips[0].notes.push_back ({ 5, 1.5, 0.5, 60, 100 });
        t.clips[0].midi = true;
        // A copy, because clearRange changes the clips in the track.
        const Clip before = t.clips[0];
        p.clearRange (t, 3.0, 4.5, -1);
        ASSERT_EQ (t.clips.size(), 2u);
        for (const auto& piece : t.clips)
        {
            // 0.125 is exact in binary, so the steps gather no rounding error and the end of each
            // piece is tested too.
            for (double x = piece.start; x <= piece.start + piece.length; x += 0.125)
                EXPECT_NEAR (contentAt (piece, x), contentAt (before, x), 1e-12);
            EXPECT_TRUE (piece.midi);
            // Both pieces carry the note: the cut does not share the notes out between them.
            EXPECT_EQ (piece.notes.size(), 1u);
        }
    }
}

// Clip 1 ends exactly where the range begins and clip 3 starts exactly where it ends. Touching is
// not overlapping, so only clip 2 goes.
TEST (Project, ClearRangeLeavesOtherClipsInOrder)
{
    Project p;
    Track t;
    t.clips = { clipAt (1, 0.0, 1.0, 0.0), clipAt (2, 2.0, 4.0, 0.0), clipAt (3, 10.0, 1.0, 0.0) };
    p.clearRange (t, 1.0, 10.0, -1);
    ASSERT_EQ (t.clips.size(), 2u);
    EXPECT_EQ (t.clips[0].id, 1);
    EXPECT_EQ (t.clips[1].id, 3);
}

TEST (Project, LengthIsTheEndOfTheLastClip)
{
    Project p;
    EXPECT_EQ (p.getLength(), 0.0);

    p.tracks[0].clips.push_back (clipAt (2, 10.0, 5.0, 0.0));
    EXPECT_EQ (p.getLength(), 15.0);

    p.tracks.push_back (p.createTrack (2));
    // Ends at 12 + 8 = 20, past the 15 of the first track: muted clips count towards the length,
    // and so do all tracks.
    auto muted = clipAt (3, 12.0, 8.0, 0.0);
    muted.muted = true;
    p.tracks[1].clips.push_back (muted);
    // Added last but ending at 2, so the length has to come from the latest end, not from the last
    // clip in the list.
    p.tracks[0].clips.push_back (clipAt (4, 1.0, 1.0, 0.0));
    EXPECT_EQ (p.getLength(), 20.0);
}
