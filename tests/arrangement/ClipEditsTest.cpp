/*
 * Exercises the clip edits of the arrangement: resolving, targeting, splitting, duplicating,
 * copying, pasting, moving, deleting, muting and creating clips. Each test builds a small Song,
 * puts clips on its tracks directly, calls an edit with the song's project, and then checks the
 * clips left on the tracks. Edits that change the project also take the undo history, and several
 * take the selection by reference, so the tests check both along with the clips. A successful edit
 * is expected to add one undo step and a refused one none. Clips placed during setup bypass the
 * history, so the undo count reflects only the edits under test.
 */
#include "arrangement/ClipEdits.h"
#include "engine/synth/Instrument.h"
#include "project/Source.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
// Takes the next id from the project's own counter, so ids stay distinct from those the edits hand
// out later. The clip is only returned, not placed on a track; that is left to Song::add.
Clip makeClip (Project& p, double start, double length, double offset = 0.0, bool midi = false)
{
    Clip c;
    c.id = ++p.nextId;
    c.start = start;
    c.length = length;
    c.offset = offset;
    c.midi = midi;
    c.name = "c" + juce::String (c.id);
    if (midi)
        c.notes = { { 1, 0.0, 0.5, 60, 100 }, { 2, 1.0, 0.5, 64, 90 } };
    return c;
}

// Tracks of the given kinds (0 audio, 1 MIDI) and an empty history.
struct Song
{
    explicit Song (std::initializer_list<int> kinds)
    {
        // Drops whatever tracks a new Project starts with, so that track indexes in the tests
        // match the positions in kinds. Track numbers count from 1, indexes from 0.
        p.tracks.clear();
        int n = 1;
        for (int k : kinds)
            p.tracks.push_back (k == 1 ? p.createMidiTrack (n++, Instrument::synth) : p.createTrack (n++));
    }

    int add (int track, Clip c)
    {
        // Appends without sorting by time or cutting overlaps, so a test can set up overlapping
        // clips and knows the list order.
        p.tracks[(size_t) track].clips.push_back (c);
        return c.id;
    }

    // Looks the clip up afresh on each call. Don't hold the pointer across an edit or an undo,
    // since either may change the track's clip list.
    const Clip* clip (int track, int id) const { return resolveClip (p.tracks, { track, id }); }

    // Each clip of a track as start…end, in list order.
    std::vector<std::pair<double, double>> spans (int track) const
    {
        // The spans are compared exactly, with no tolerance, so tests using this should keep to
        // times that doubles add without rounding, such as whole seconds.
        std::vector<std::pair<double, double>> out;
        for (auto& c : p.tracks[(size_t) track].clips)
            out.push_back ({ c.start, c.start + c.length });
        return out;
    }

    Project p;
    UndoHistory h;
    int selectedTrack = 0;
    ClipRef selectedClip;
};

using Spans = std::vector<std::pair<double, double>>;
} // namespace

TEST (ClipEdits, ClipRefsResolveOnlyToExistingClips)
{
    Song s { 0, 0 };
    const int a = s.add (0, makeClip (s.p, 1.0, 2.0));

    EXPECT_NE (resolveClip (s.p.tracks, { 0, a }), nullptr);
    // In turn: a track without the clip, a track index one past the end, a negative track, a
    // negative id, and an id not yet issued, since a was the last one taken from the counter.
    for (ClipRef bad : { ClipRef { 1, a }, ClipRef { 2, a }, ClipRef { -1, a }, ClipRef { 0, -1 }, ClipRef { 0, a + 1 } })
        EXPECT_EQ (resolveClip (s.p.tracks, bad), nullptr) << bad.track << " " << bad.clip;
}

TEST (ClipEdits, TargetClipPrefersTheSelectionThenTheClipUnderThePlayhead)
{
    Song s { 0, 0 };
    const int a = s.add (0, makeClip (s.p, 0.0, 2.0));
    const int b = s.add (0, makeClip (s.p, 1.0, 2.0)); // overlaps a: the first in the list wins
    const int c = s.add (1, makeClip (s.p, 5.0, 1.0));

    struct Case { ClipRef selected; int track; double t; ClipRef expected; };
    // On track 0, a covers 0 to 2 and b covers 1 to 3. At 1.5 both match and a wins by list order;
    // at 2.5 only b is left.
    const Case cases[] = {
        { { 1, c }, 0, 1.5, { 1, c } },     // the selection, wherever the playhead is
        { {}, 0, 1.5, { 0, a } },
        { {}, 0, 2.5, { 0, b } },
        { {}, 0, 3.0, {} },                 // end is exclusive
        { { 0, 999 }, 0, 0.0, { 0, a } },   // a stale selection falls back to the playhead
        { {}, 5, 1.0, {} },                 // no such track
        { {}, -1, 1.0, {} },
    };
    for (const auto& k : cases)
        EXPECT_EQ (targetClip (s.p.tracks, k.selected, k.track, k.t), k.expected) << k.t;
}

TEST (ClipEdits, SplitKeepsWhatEachPartPlays)
{
    struct Case { bool reversed; double leftOffset, rightOffset; };
    // The clip plays content seconds 2 to 6. Cut one second in, the forward parts play 2 to 3 and
    // 3 to 6, so the offsets are 2 and 3. Reversed, the left part plays 6 down to 5 and the right
    // 5 down to 2, so the offsets are 5 and 2.
    const Case cases[] = { { false, 2.0, 3.0 }, { true, 5.0, 2.0 } };

    for (const auto& k : cases)
    {
        Song s { 0 };
        Clip c = makeClip (s.p, 10.0, 4.0, 2.0);
        c.reversed = k.reversed;
        c.fadeIn = 0.3;
        c.fadeOut = 0.4;
        const int id = s.add (0, c);
        s.selectedClip = { 0, id };

        ASSERT_TRUE (splitClip (s.p, s.h, { 0, id }, 11.0));
        ASSERT_EQ (s.p.tracks[0].clips.size(), 2u);
        const Clip& left = s.p.tracks[0].clips[0];
        const Clip& right = s.p.tracks[0].clips[1];
        EXPECT_EQ (left.id, id);
        EXPECT_NE (right.id, id);
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ (s.spans (0), (Spans { { 10.0, 11.0 }, { 11.0, 14.0 } }));
        EXPECT_DOUBLE_EQ (left.offset, k.leftOffset) << k.reversed;
        EXPECT_DOUBLE_EQ (right.offset, k.rightOffset) << k.reversed;
        // The fades stay at the outer edges of the original clip; the two new edges at the cut get
        // none.
        EXPECT_EQ (left.fadeIn, 0.3);
        EXPECT_EQ (left.fadeOut, 0.0);
        EXPECT_EQ (right.fadeIn, 0.0);
        EXPECT_EQ (right.fadeOut, 0.4);
        EXPECT_EQ (s.h.undoCount(), 1u);
    }
}

TEST (ClipEdits, SplitRefusesNearTheEdgesAndOnLockedClips)
{
    Song s { 0 };
    const int id = s.add (0, makeClip (s.p, 10.0, 4.0));
    Clip locked = makeClip (s.p, 20.0, 4.0);
    locked.locked = true;
    const int lockedId = s.add (0, locked);

    // The clip spans 10 to 14. A cut 0.02 s from either edge is still refused, while 0.03 s in is
    // accepted below. The last two times lie outside the clip.
    for (double t : { 10.01, 10.02, 13.98, 13.995, 9.0, 15.0 })
        EXPECT_FALSE (splitClip (s.p, s.h, { 0, id }, t)) << t;
    EXPECT_FALSE (splitClip (s.p, s.h, { 0, lockedId }, 22.0));
    EXPECT_FALSE (splitClip (s.p, s.h, { 0, 999 }, 12.0));

    EXPECT_EQ (s.p.tracks[0].clips.size(), 2u);
    EXPECT_EQ (s.h.undoCount(), 0u); // refusals leave no empty undo steps

    EXPECT_TRUE (splitClip (s.p, s.h, { 0, id }, 10.03));
}

TEST (ClipEdits, SplitMidiClipKeepsAllNotesInBothParts)
{
    Song s { 1 };
    const int id = s.add (0, makeClip (s.p, 0.0, 4.0, 0.0, true));
    ASSERT_TRUE (splitClip (s.p, s.h, { 0, id }, 1.0));
    ASSERT_EQ (s.p.tracks[0].clips.size(), 2u);
    // The notes are not divided at the cut. The right part differs by its offset of 1.0, which is
    // where its playback enters the shared content.
    EXPECT_EQ (s.p.tracks[0].clips[0].notes.size(), 2u);
    EXPECT_EQ (s.p.tracks[0].clips[1].notes.size(), 2u);
    EXPECT_DOUBLE_EQ (s.p.tracks[0].clips[1].offset, 1.0);
}

TEST (ClipEdits, DuplicatePlacesTheCopyAfterTheClipAndClearsItsSpan)
{
    Song s { 0 };
    Clip original = makeClip (s.p, 2.0, 3.0);
    original.locked = true; // locked clips can still be duplicated
    const int id = s.add (0, original);
    s.add (0, makeClip (s.p, 6.0, 1.0));  // inside the copy's span: goes
    s.add (0, makeClip (s.p, 7.0, 3.0));  // overlaps its end: trimmed to 8…10

    ASSERT_TRUE (duplicateClip (s.p, s.h, { 0, id }, s.selectedClip));
    // The list is in insertion order, not time order: the copy at 5 to 8 is appended last, behind
    // the trimmed clip that now starts at 8.
    EXPECT_EQ (s.spans (0), (Spans { { 2.0, 5.0 }, { 8.0, 10.0 }, { 5.0, 8.0 } }));
    const Clip& copy = s.p.tracks[0].clips.back();
    EXPECT_NE (copy.id, id);
    EXPECT_EQ (s.selectedClip, (ClipRef { 0, copy.id }));
    EXPECT_EQ (s.h.undoCount(), 1u);

    EXPECT_FALSE (duplicateClip (s.p, s.h, { 0, 999 }, s.selectedClip));
    EXPECT_EQ (s.h.undoCount(), 1u);
}

TEST (ClipEdits, TheClipboardIsACopyTakenAtCopyTime)
{
    Song s { 1, 0 };
    const int id = s.add (0, makeClip (s.p, 1.0, 2.0, 0.0, true));
    Clip audio = makeClip (s.p, 0.0, 1.0);
    audio.source = std::make_shared<Source>();
    const int audioId = s.add (1, audio);

    std::unique_ptr<Clip> clipboard;
    EXPECT_FALSE (copyClip (s.p, { 0, 999 }, clipboard));
    EXPECT_EQ (clipboard, nullptr);
    ASSERT_TRUE (copyClip (s.p, { 0, id }, clipboard));
    // Alters the project's clip directly after the copy. A clipboard that still referred to this
    // clip would lose its notes and take the new name.
    s.p.tracks[0].clips[0].notes.clear();
    s.p.tracks[0].clips[0].name = "changed";
    EXPECT_EQ (clipboard->notes.size(), 2u);
    EXPECT_NE (clipboard->name, "changed");
    EXPECT_EQ (s.h.undoCount(), 0u);

    ASSERT_TRUE (copyClip (s.p, { 1, audioId }, clipboard));
    EXPECT_EQ (clipboard->source, audio.source); // audio is shared, not copied
}

TEST (ClipEdits, PasteGoesOnlyOnATrackOfTheClipsKind)
{
    Song s { 0, 1 };
    const Clip audio = makeClip (s.p, 0.0, 2.0);

    s.selectedTrack = 0;
    // The arguments after the clip are the paste time, the target track and the play position.
    // Here an audio clip is aimed at the MIDI track.
    auto r = pasteClip (s.p, s.h, &audio, 3.0, 1, 0.0, s.selectedTrack, s.selectedClip);
    EXPECT_FALSE (r.changed);
    EXPECT_EQ (r.messageTitle, juce::String::fromUTF8 ("Sem to nejde vložit"));
    EXPECT_EQ (r.messageText, juce::String::fromUTF8 ("Zvukové části patří na zvukové stopy a MIDI části na MIDI stopy."));
    EXPECT_EQ (s.selectedTrack, 1); // the named track is selected even when refused
    EXPECT_TRUE (s.p.tracks[1].clips.empty());
    EXPECT_EQ (s.h.undoCount(), 0u);

    const Clip midi = makeClip (s.p, 0.0, 2.0, 0.0, true);
    r = pasteClip (s.p, s.h, &midi, 3.0, 0, 0.0, s.selectedTrack, s.selectedClip);
    EXPECT_FALSE (r.messageTitle.isEmpty());
    EXPECT_TRUE (s.p.tracks[0].clips.empty());

    // Nothing to paste, or no track: nothing at all.
    r = pasteClip (s.p, s.h, nullptr, 3.0, 0, 0.0, s.selectedTrack, s.selectedClip);
    EXPECT_FALSE (r.changed);
    EXPECT_TRUE (r.messageTitle.isEmpty());
    // A track of -1 means the selected one, and 7 is past the end, so no target remains. This is
    // refused without a message, unlike a track of the wrong kind.
    s.selectedTrack = 7;
    r = pasteClip (s.p, s.h, &audio, 3.0, -1, 0.0, s.selectedTrack, s.selectedClip);
    EXPECT_FALSE (r.changed);
    EXPECT_EQ (s.h.undoCount(), 0u);
}

TEST (ClipEdits, PastingTwiceAtOneTimeLeavesOneClipThere)
{
    Song s { 0, 0 };
    const Clip clipboard = makeClip (s.p, 0.0, 2.0, 0.5);

    s.selectedTrack = 1;
    auto r = pasteClip (s.p, s.h, &clipboard, 4.0, -1, 9.0, s.selectedTrack, s.selectedClip);
    ASSERT_TRUE (r.changed);
    const int first = s.selectedClip.clip;
    r = pasteClip (s.p, s.h, &clipboard, 4.0, -1, 9.0, s.selectedTrack, s.selectedClip);
    ASSERT_TRUE (r.changed);

    // The second paste covers exactly 4 to 6 and so removes the first one. The span alone would
    // look the same if the second paste had done nothing; the changed id below shows that the clip
    // was replaced.
    EXPECT_EQ (s.spans (1), (Spans { { 4.0, 6.0 } }));
    EXPECT_NE (s.selectedClip.clip, first);
    EXPECT_NE (s.selectedClip.clip, clipboard.id);
    EXPECT_EQ (s.selectedClip.track, 1);
    EXPECT_EQ (s.p.tracks[1].clips[0].offset, 0.5);

    // A negative time pastes at the play position.
    r = pasteClip (s.p, s.h, &clipboard, -1.0, 0, 9.0, s.selectedTrack, s.selectedClip);
    EXPECT_EQ (s.selectedTrack, 0);
    EXPECT_EQ (s.spans (0), (Spans { { 9.0, 11.0 } }));
    EXPECT_EQ (s.h.undoCount(), 3u);
}

TEST (ClipEdits, MoveToTheNeighbouringTrackSkipsTracksOfTheOtherKind)
{
    Song s { 0, 1, 0 };
    const int id = s.add (0, makeClip (s.p, 1.0, 2.0));
    s.add (2, makeClip (s.p, 0.0, 2.0)); // cut to 0…1 by the arriving clip

    s.selectedClip = { 0, id };
    // There is no track above track 0, so the move is refused and the selection stays as it was.
    EXPECT_FALSE (moveClipToTrack (s.p, s.h, -1, s.selectedTrack, s.selectedClip));
    EXPECT_EQ (s.selectedClip, (ClipRef { 0, id }));
    EXPECT_EQ (s.h.undoCount(), 0u);

    // One step down passes over the MIDI track at index 1 and lands on the audio track at index 2.
    // The clip keeps its id, unlike a paste or a duplicate.
    ASSERT_TRUE (moveClipToTrack (s.p, s.h, +1, s.selectedTrack, s.selectedClip));
    EXPECT_TRUE (s.p.tracks[0].clips.empty());
    EXPECT_EQ (s.spans (2), (Spans { { 0.0, 1.0 }, { 1.0, 3.0 } }));
    EXPECT_EQ (s.p.tracks[2].clips.back().id, id);
    EXPECT_EQ (s.selectedClip, (ClipRef { 2, id }));
    EXPECT_EQ (s.selectedTrack, 2);
    EXPECT_EQ (s.h.undoCount(), 1u);

    EXPECT_FALSE (moveClipToTrack (s.p, s.h, +1, s.selectedTrack, s.selectedClip));

    // Track 0 is an audio track and could take the clip, so only the lock can cause this refusal.
    s.p.tracks[2].clips.back().locked = true;
    EXPECT_FALSE (moveClipToTrack (s.p, s.h, -1, s.selectedTrack, s.selectedClip));
    EXPECT_EQ (s.h.undoCount(), 1u);
}

TEST (ClipEdits, DeleteAndCutLeaveLockedClipsInPlace)
{
    Song s { 0 };
    Clip locked = makeClip (s.p, 0.0, 1.0);
    locked.locked = true;
    const int lockedId = s.add (0, locked);
    const int plain = s.add (0, makeClip (s.p, 2.0, 1.0));

    s.selectedClip = { 0, lockedId };
    EXPECT_FALSE (deleteClip (s.p, s.h, { 0, lockedId }, s.selectedClip));
    EXPECT_EQ (s.selectedClip, (ClipRef { 0, lockedId }));

    std::unique_ptr<Clip> clipboard;
    // The result tells whether the clip was removed, not whether it was copied: the clipboard is
    // filled although the cut returns false.
    EXPECT_FALSE (cutClip (s.p, s.h, { 0, lockedId }, clipboard, s.selectedClip));
    ASSERT_NE (clipboard, nullptr); // copied all the same
    EXPECT_EQ (clipboard->id, lockedId);
    EXPECT_EQ (s.p.tracks[0].clips.size(), 2u);
    EXPECT_EQ (s.h.undoCount(), 0u);

    EXPECT_TRUE (cutClip (s.p, s.h, { 0, plain }, clipboard, s.selectedClip));
    EXPECT_EQ (clipboard->id, plain);
    // The selection still named the locked clip before this cut. Cutting a different clip clears
    // it all the same.
    EXPECT_TRUE (s.selectedClip.isNone());
    EXPECT_EQ (s.spans (0), (Spans { { 0.0, 1.0 } }));
    EXPECT_EQ (s.h.undoCount(), 1u);

    // Mute works on a locked clip and can be undone.
    EXPECT_TRUE (toggleClipMute (s.p, s.h, { 0, lockedId }));
    EXPECT_TRUE (s.clip (0, lockedId)->muted);
    int sel = 0;
    // Takes back only the mute, the latest step; the cut before it stays in effect.
    ASSERT_TRUE (s.h.undo (s.p, sel, s.selectedClip));
    EXPECT_FALSE (s.clip (0, lockedId)->muted);
}

TEST (ClipEdits, RemoveTakesEveryClipWithTheIdAndKeepsTheOrder)
{
    Song s { 0 };
    const int a = s.add (0, makeClip (s.p, 0.0, 1.0));
    Clip twin = makeClip (s.p, 5.0, 1.0);
    // The list now holds a at 0, a clip at 2, the twin at 5 and a clip at 3. Both clips with the
    // shared id must go, and the other two keep their order.
    twin.id = a; // a damaged file may repeat an id
    s.add (0, makeClip (s.p, 2.0, 1.0));
    s.add (0, twin);
    s.add (0, makeClip (s.p, 3.0, 1.0));

    EXPECT_TRUE (removeClip (s.p, s.h, { 0, a }));
    EXPECT_EQ (s.spans (0), (Spans { { 2.0, 3.0 }, { 3.0, 4.0 } }));
    EXPECT_FALSE (removeClip (s.p, s.h, { 3, a }));
}

TEST (ClipEdits, NewMidiClipFillsBarsFromTheClickedBar)
{
    Song s { 1, 1, 0 };
    s.p.tracks[1] = s.p.createMidiTrack (2, Instrument::drums);

    struct Case { int track; double t; bool made; double start, end; const char* name; int tab; };
    // Bars last 2 s here, so 3.2 falls in the bar starting at 2.0. The drum track gets one bar, 2
    // to 4, and the synth track two, 2 to 6. A negative time counts as the first bar. A tab of -1
    // goes with a refusal.
    const Case cases[] = {
        { 1, 3.2, true, 2.0, 4.0, "Bicí vzorek", 2 },
        { 0, 3.2, true, 2.0, 6.0, "MIDI část", 1 },
        { 0, -5.0, true, 0.0, 4.0, "MIDI část", 1 },
        { 2, 3.2, false, 0, 0, "", -1 }, // audio track
        { 9, 3.2, false, 0, 0, "", -1 },
    };
    for (const auto& k : cases)
    {
        for (auto& t : s.p.tracks)
            t.clips.clear();
        // Resets the selection so that a correct value afterwards can only come from newClip. The
        // new clip is then looked up through that selection.
        s.selectedTrack = -1;
        s.selectedClip = {};
        const auto r = newClip (s.p, s.h, k.track, k.t, s.selectedTrack, s.selectedClip);
        EXPECT_EQ (r.changed, k.made) << k.track;
        EXPECT_EQ (r.bottomTab, k.tab);
        if (! k.made)
            continue;
        const Clip* c = s.clip (k.track, s.selectedClip.clip);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (s.selectedTrack, k.track);
        EXPECT_TRUE (c->midi);
        EXPECT_TRUE (c->notes.empty());
        EXPECT_DOUBLE_EQ (c->start, k.start);
        EXPECT_DOUBLE_EQ (c->start + c->length, k.end);
        EXPECT_EQ (c->name, juce::String::fromUTF8 (k.name));
        EXPECT_EQ (c->gain, 1.0f);
    }
}

TEST (ClipEdits, IdsKeepCountingAcrossUndo)
{
    Song s { 0 };
    const int id = s.add (0, makeClip (s.p, 0.0, 4.0));
    ASSERT_TRUE (splitClip (s.p, s.h, { 0, id }, 2.0));
    const int rightId = s.p.tracks[0].clips[1].id;

    int sel = 0;
    // Undo restores the clips but must not wind back the id counter. Otherwise the second split
    // would issue rightId again, and a reference kept from before the undo would name a different
    // clip.
    ASSERT_TRUE (s.h.undo (s.p, sel, s.selectedClip));
    ASSERT_TRUE (splitClip (s.p, s.h, { 0, id }, 1.0));
    EXPECT_GT (s.p.tracks[0].clips[1].id, rightId); // never the undone clip's id again
}
