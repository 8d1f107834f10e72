// Pitch-correction track groups: which values travel between members, who the source is, and
// what the editor is told about groups and MIDI tracks.

#include "effects/EffectSlots.h"
#include "project/TuneGroups.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brenvo;

namespace
{
constexpr int speed = 0, amount = 1, voice = 12, shift = 14, group = 20;

float groupValue (int g) { return (float) g / 4.0f; }

Track tuneTrack (const char* name, int id, int g)
{
    Track t;
    t.name = juce::String::fromUTF8 (name);
    t.effects.push_back (makeEffect (EffectType::tune, id));
    t.effects.back().params->params[group].store (groupValue (g));
    return t;
}

float value (const Track& t, int index, size_t effect = 0) { return t.effects[effect].params->params[(size_t) index].load(); }
void set (Track& t, int index, float v, size_t effect = 0) { t.effects[effect].params->params[(size_t) index].store (v); }
} // namespace

TEST (TuneGroups, GroupNumberIsTheRoundedQuarterOfTheValue)
{
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 0.124f, 0 }, { 0.125f, 1 }, { 0.25f, 1 }, { 0.5f, 2 },
                                            { 0.75f, 3 }, { 1.0f, 4 }, { 1.7f, 4 }, { -0.3f, 0 }, { NAN, 0 } };
    for (const auto& [v, g] : cases)
        EXPECT_EQ (tuneGroupOf (v), g) << v;
}

TEST (TuneGroups, SharedValuesTravelFromTheChangedMemberOnly)
{
    std::vector<Track> tracks { tuneTrack ("Zpěv", 1, 1), tuneTrack ("Vokály", 2, 1), tuneTrack ("Sbor", 3, 0) };
    TuneGroupSnapshots snapshots;

    // First step: nothing is known yet, so the first member gives its values to the second.
    set (tracks[1], amount, 0.2f);
    EXPECT_TRUE (syncTuneGroups (tracks, snapshots));
    EXPECT_EQ (value (tracks[1], amount), value (tracks[0], amount));
    EXPECT_FALSE (syncTuneGroups (tracks, snapshots)); // in step now

    // "Míra" changed on the second member reaches the first; "Posun" and "Hlas" stay apart.
    set (tracks[1], amount, 0.9f);
    set (tracks[1], shift, 0.8f);
    set (tracks[0], voice, 0.7f);
    const float shiftBefore = value (tracks[0], shift), voiceBefore = value (tracks[1], voice);
    EXPECT_TRUE (syncTuneGroups (tracks, snapshots));
    EXPECT_EQ (value (tracks[0], amount), 0.9f);
    EXPECT_EQ (value (tracks[0], shift), shiftBefore);
    EXPECT_EQ (value (tracks[1], voice), voiceBefore);
    EXPECT_NE (value (tracks[2], amount), 0.9f); // not in a group

    // A value that is no number counts as a change and is passed on like any other.
    set (tracks[0], speed, NAN);
    EXPECT_TRUE (syncTuneGroups (tracks, snapshots));
    EXPECT_TRUE (std::isnan (value (tracks[1], speed)));
}

TEST (TuneGroups, AJoiningMemberAdoptsTheGroupAndALinkedPairCountsOnce)
{
    // The joining effect stands first in track order, so only being new keeps it from the source's place.
    std::vector<Track> tracks { tuneTrack ("Sbor", 3, 0), tuneTrack ("Zpěv", 1, 2), tuneTrack ("Vokály", 2, 2) };
    TuneGroupSnapshots snapshots;
    syncTuneGroups (tracks, snapshots);
    const float groupAmount = value (tracks[1], amount);

    // The first effect, with its own values, joins group 2 and takes the group's.
    set (tracks[0], amount, groupAmount == 0.3f ? 0.4f : 0.3f);
    set (tracks[0], group, groupValue (2));
    EXPECT_TRUE (syncTuneGroups (tracks, snapshots));
    EXPECT_EQ (value (tracks[0], amount), groupAmount);
    EXPECT_EQ (value (tracks[1], amount), groupAmount);

    // The second track's block is shared by a linked copy on the third track, ahead of that
    // track's own effect: one member, whose change still wins as the one changed.
    tracks[2].effects.insert (tracks[2].effects.begin(), duplicateEffect (tracks[1].effects[0], 9, true));
    syncTuneGroups (tracks, snapshots);
    EXPECT_EQ (snapshots.size(), 3u);
    set (tracks[2], amount, 0.65f, 0); // through the linked copy
    EXPECT_TRUE (syncTuneGroups (tracks, snapshots));
    EXPECT_EQ (value (tracks[2], amount, 1), 0.65f);
    EXPECT_EQ (value (tracks[0], amount), 0.65f);

    // Leaving the group drops the block from the snapshots.
    set (tracks[0], group, 0.0f);
    syncTuneGroups (tracks, snapshots);
    EXPECT_EQ (snapshots.size(), 2u);
}

TEST (TuneGroups, EditorListsGroupMembersOnceAndTheMidiTracks)
{
    std::vector<Track> tracks { tuneTrack ("Zpěv", 1, 1), tuneTrack ("Vokály", 2, 3), tuneTrack ("Sbor", 3, 0) };
    tracks[0].effects.push_back (makeEffect (EffectType::tune, 4));
    tracks[0].effects.back().params->params[group].store (groupValue (1));
    tracks[2].effects.push_back (duplicateEffect (tracks[1].effects[0], 5, true));
    tracks[2].kind = 1;
    tracks[2].uid = 33;

    const auto members = tuneGroupMembers (tracks);
    EXPECT_TRUE (members[0].isEmpty());
    EXPECT_EQ (members[1].joinIntoString ("|"), juce::String::fromUTF8 ("Zpěv"));
    EXPECT_TRUE (members[2].isEmpty());
    EXPECT_EQ (members[3].joinIntoString ("|"), juce::String::fromUTF8 ("Vokály|Sbor"));

    const auto midi = midiTrackList (tracks);
    ASSERT_EQ (midi.size(), 1u);
    EXPECT_EQ (midi[0].first, 33);
    EXPECT_EQ (midi[0].second, "Sbor");
}
