/*
 * Checks the default values, copy, move and lookup behaviour of the project records with
 * GoogleTest. The copy and move tests start from one filled track, so a field that is wrongly
 * shared or lost shows up as a changed value. Copies are tested by writing to the copy and then
 * reading the original, except for effect parameters and audio sources, which must stay shared.
 * Each test builds its own records, so the order in which they run does not matter.
 */
#include "project/ProjectRecords.h"
#include "project/Source.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
// A track with something in every list, one effect and a shared audio source.
Track filledTrack()
{
    Track t;
    t.uid = 5;
    // The name has a non-ASCII letter, so it goes through fromUTF8; the plain char constructor of
    // juce::String expects ASCII.
    t.name = juce::String::fromUTF8 ("Vokály");
    t.autoVolume = { { 0.0, 0.5f, 0 }, { 4.0, 1.0f, 0 } };
    t.autoLanes.push_back ({ 4, 9, { { 1.0, 0.3f, 2 } } });
    // Left at its defaults: the copy test later expects the value 0.8 from this entry.
    t.barRules.push_back ({});
    t.effects.push_back ({});
    t.effects[0].id = 9;
    // The copy test writes through this pointer, so it must be allocated here.
    t.effects[0].params = std::make_shared<EffectParams>();

    Clip c;
    c.id = 7;
    c.source = std::make_shared<Source>();
    c.tuneSource = std::make_shared<Source>();
    c.tuneEdits = juce::Array<juce::var> { 1, 2, 3 };
    c.notes.push_back ({ 8, 0.5, 0.25, 64, 90 });
    t.clips.push_back (c);
    return t;
}
} // namespace

TEST (ProjectRecords, DefaultsOfTheRecords)
{
    const Track t;
    EXPECT_EQ (t.uid, 0);
    EXPECT_TRUE (t.name.isEmpty());
    EXPECT_EQ (t.colour, 0u);
    EXPECT_EQ (t.volume, 0.8f);
    EXPECT_EQ (t.height, 76.0f);
    EXPECT_EQ (t.input, 0);
    EXPECT_EQ (t.kind, 0);
    EXPECT_EQ (t.instrument, nullptr);

    const Clip c;
    EXPECT_EQ (c.gain, 1.0f);
    EXPECT_EQ (c.colour, 0);
    EXPECT_TRUE (c.tuneEdits.isVoid());

    const TempoPoint p;
    EXPECT_EQ (p.bpm, 120.0);
    EXPECT_EQ (p.numerator, 4);
}

TEST (ProjectRecords, TrackCopySharesEffectsAndSourcesButCopiesEverythingElse)
{
    Track original = filledTrack();
    Track copy = original;

    copy.name = "Kopie";
    copy.autoVolume[1].value = 0.1f;
    copy.autoLanes[0].points[0].value = 0.9f;
    copy.barRules[0].value = 0.1f;
    copy.clips[0].start = 10.0;
    // Notes are written through edit(); the original must still read pitch 64 afterwards.
    copy.clips[0].notes.edit()[0].pitch = 30;
    copy.clips[0].tuneEdits = juce::Array<juce::var> { 99, 2, 3 };
    copy.effects[0].name = juce::String::fromUTF8 ("Jiný");

    EXPECT_EQ (original.name, juce::String::fromUTF8 ("Vokály"));
    EXPECT_EQ (original.autoVolume[1].value, 1.0f);
    EXPECT_EQ (original.autoLanes[0].points[0].value, 0.3f);
    EXPECT_EQ (original.barRules[0].value, 0.8f);
    EXPECT_EQ (original.clips[0].start, 0.0);
    EXPECT_EQ (original.clips[0].notes[0].pitch, 64);
    EXPECT_EQ (original.clips[0].tuneEdits.get()[0], juce::var (1)) << "replacing a copy's note edits changed the original's";
    EXPECT_EQ (copy.clips[0].tuneEdits.get()[0], juce::var (99));
    // Only the parameter block is shared between the copies. The effect entry itself, with its
    // name, belongs to each track.
    EXPECT_TRUE (original.effects[0].name.isEmpty());

    // Effect parameter values and audio are live state, shared with the snapshot.
    copy.effects[0].params->params[3].store (0.125f);
    EXPECT_EQ (original.effects[0].params->params[3].load(), 0.125f);
    EXPECT_EQ (copy.clips[0].source, original.clips[0].source);
    EXPECT_EQ (copy.clips[0].tuneSource, original.clips[0].tuneSource);
}

// Copies share the note editor's data until one replaces it: a copy costs nothing for the data,
// and the var it was given stays the caller's to change.
TEST (ProjectRecords, ClipCopiesShareNoteEditsUntilOneReplacesThem)
{
    juce::var given (juce::Array<juce::var> { 1, 2, 3 });
    Clip original = filledTrack().clips[0];
    original.tuneEdits = given;
    // Copying a juce::var that holds an array shares that array. If the clip simply kept such a
    // copy, these two changes would make it read 42, 2, 3, 4 instead of 1, 2, 3.
    given.getArray()->set (0, 42);
    given.append (4);
    EXPECT_EQ (original.tuneEdits.get(), juce::var (juce::Array<juce::var> { 1, 2, 3 })) << "the clip reads the caller's var";
    EXPECT_GE (original.tuneEdits.storageBytes(), 4 * sizeof (juce::var));

    // Taken as a baseline so that the checks below are relative: one more user while the copy
    // lives, and the same number again once the scope has ended.
    const auto sourceUsers = original.source.use_count();
    {
        Clip copy (original);
        EXPECT_EQ (original.source.use_count(), sourceUsers + 1);
        EXPECT_EQ (copy.tuneEdits.storage(), original.tuneEdits.storage());
        // Equal array addresses prove sharing; comparing the contents would also pass for a deep
        // copy.
        EXPECT_EQ (copy.tuneEdits.get().getArray(), original.tuneEdits.get().getArray()) << "the copy copied the edits";
        copy.notes.clear();
        // Assigning a void var drops the copy's storage altogether, so storage() is null, while
        // the original keeps its edits.
        copy.tuneEdits = juce::var();
        EXPECT_TRUE (copy.tuneEdits.isVoid());
        EXPECT_EQ (copy.tuneEdits.storage(), nullptr);

        // Copy assignment is a separate path from the copy constructor above and has to share the
        // storage too.
        Clip assigned;
        assigned = original;
        EXPECT_EQ (assigned.tuneEdits.storage(), original.tuneEdits.storage());
        assigned.tuneEdits = juce::Array<juce::var> { 7 };
        EXPECT_NE (assigned.tuneEdits.storage(), original.tuneEdits.storage());
    }
    EXPECT_EQ (original.source.use_count(), sourceUsers);
    EXPECT_EQ (original.notes.size(), 1u);
    EXPECT_EQ (original.tuneEdits.get(), juce::var (juce::Array<juce::var> { 1, 2, 3 }));
}

TEST (ProjectRecords, MovingATrackLeavesTheSourceEmpty)
{
    Track from = filledTrack();
    // Fetched before the move, because from.clips is empty afterwards and must not be indexed.
    const auto source = from.clips[0].source;
    Track to (std::move (from));

    EXPECT_TRUE (from.name.isEmpty());
    EXPECT_TRUE (from.autoVolume.empty());
    EXPECT_TRUE (from.autoLanes.empty());
    EXPECT_TRUE (from.barRules.empty());
    EXPECT_TRUE (from.clips.empty());
    EXPECT_TRUE (from.effects.empty());

    EXPECT_EQ (to.name, juce::String::fromUTF8 ("Vokály"));
    // ASSERT stops the test here if no clip arrived, before clips[0] is read.
    ASSERT_EQ (to.clips.size(), 1u);
    EXPECT_EQ (to.clips[0].source, source);
    EXPECT_EQ (to.effects.size(), 1u);
}

TEST (ProjectRecords, LanePoints)
{
    Track t;
    // Target 0 means the track's own volume points, whatever the effect id or the create flag, and
    // adds no lane.
    EXPECT_EQ (t.lanePoints (0, 17, false), &t.autoVolume);
    EXPECT_EQ (t.lanePoints (0, 0, true), &t.autoVolume);
    EXPECT_TRUE (t.autoLanes.empty());

    // Without the create flag, a missing lane gives null and the list stays as it was.
    EXPECT_EQ (t.lanePoints (3, 17, false), nullptr);
    EXPECT_TRUE (t.autoLanes.empty());

    auto* created = t.lanePoints (3, 17, true);
    ASSERT_NE (created, nullptr);
    ASSERT_EQ (t.autoLanes.size(), 1u);
    EXPECT_EQ (t.autoLanes[0].target, 3);
    EXPECT_EQ (t.autoLanes[0].effect, 17);
    EXPECT_EQ (t.lanePoints (3, 17, true), created);
    EXPECT_EQ (t.autoLanes.size(), 1u);

    // Same target on another effect, and another target on the same effect, are lanes of their own.
    EXPECT_EQ (t.lanePoints (3, 18, false), nullptr);
    EXPECT_EQ (t.lanePoints (4, 17, false), nullptr);
    EXPECT_NE (t.lanePoints (1, 0, true), created);
    // The two lanes are (3, 17) and (1, 0); the lookups for (3, 18) and (4, 17) did not create
    // any.
    EXPECT_EQ (t.autoLanes.size(), 2u);
}

TEST (ProjectRecords, SortMarkersByTime)
{
    // Times 5.0, 0.5 and 2.0 are out of order, so sorting in place must give A, B, C.
    std::vector<Marker> markers { { 1, 5.0, "C" }, { 2, 0.5, "A" }, { 3, 2.0, "B" } };
    sortMarkersByTime (markers);
    EXPECT_EQ (markers[0].name, "A");
    EXPECT_EQ (markers[1].name, "B");
    EXPECT_EQ (markers[2].name, "C");
}
