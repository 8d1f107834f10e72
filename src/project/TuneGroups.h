#pragma once

#include "project/ProjectRecords.h"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Pitch-correction effects that share a track group (1 … 4) keep their shared settings equal;
// what the main component's timer and the pitch-correction editor need of that, on plain track
// lists. Message thread; values are read and written with atomics, without the project lock.
namespace brenvo
{
// The group of a pitch-correction block's "Skupina" value: 0 (none) … 4.
int tuneGroupOf (float value);

struct TuneGroupSnapshot
{
    int group = 0;
    std::array<float, numEffectParams> values {};
};
// Keyed by the block itself, which the snapshot keeps alive, so a new block can never be taken
// for a gone one at the same address.
using TuneGroupSnapshots = std::map<std::shared_ptr<EffectParams>, TuneGroupSnapshot>;

// One step: in each group the member changed since the last step (else one already known, else
// the first) passes its shared values to the others. True when any value was copied.
bool syncTuneGroups (const std::vector<Track>& tracks, TuneGroupSnapshots& snapshots);

// The names of the tracks in each group 1 … 4, once per track; list 0 stays empty.
std::array<juce::StringArray, 5> tuneGroupMembers (const std::vector<Track>& tracks);

// The MIDI tracks as (uid, name), in track order.
std::vector<std::pair<int, juce::String>> midiTrackList (const std::vector<Track>& tracks);
} // namespace brenvo
