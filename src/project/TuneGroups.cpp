/*
 * Keeps the pitch-correction blocks of one group equal in the parameters they share, and lists
 * tracks by group and by kind. syncTuneGroups compares each grouped block with the snapshot its
 * previous call left, copies the values of one block to the rest of its group and takes new
 * snapshots. The caller therefore has to pass the same snapshots object from call to call.
 */
#include "project/TuneGroups.h"

#include "effects/TuneParams.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace brenvo
{
namespace
{
// The parameter whose value, 0 to 1, picks the block's group; tuneGroupOf decodes it.
constexpr int groupParam = 20;
constexpr int numGroups = 4;

int groupOfBlock (const EffectParams& block) { return tuneGroupOf (block.params[groupParam].load()); }

// Every pitch-correction block of the song once, in track and chain order.
template <typename Visit>
void forEachTuneBlock (const std::vector<Track>& tracks, Visit&& visit)
{
    std::set<const EffectParams*> seen;
    for (const auto& track : tracks)
        for (const auto& effect : track.effects)
            if (effect.type == EffectType::tune && effect.params != nullptr && seen.insert (effect.params.get()).second)
                visit (track, effect.params);
}

// A NaN on either side counts as a difference, even against another NaN.
bool differs (float a, float b) { return std::isnan (a) || std::isnan (b) || a != b; }
} // namespace

// Group 0 means no group. The range is cut into quarters and rounded to the nearest: 0.1 gives 0,
// 0.3 gives 1 (1.2 rounded), 1 gives 4. NaN is turned into 0 first, as std::clamp would let it
// through.
int tuneGroupOf (float value)
{
    const float clamped = std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 1.0f);
    return std::min (numGroups, (int) std::lround (clamped * (float) numGroups));
}

bool syncTuneGroups (const std::vector<Track>& tracks, TuneGroupSnapshots& snapshots)
{
    struct Entry
    {
        std::shared_ptr<EffectParams> block;
        bool known = false, changed = false;
    };
    // Indexed by the group number itself, so slot 0 stays empty.
    std::array<std::vector<Entry>, numGroups + 1> groups;

    forEachTuneBlock (tracks, [&] (const Track&, const std::shared_ptr<EffectParams>& block) {
        const int g = groupOfBlock (*block);
        if (g == 0)
            return;
        Entry entry { block };
        const auto it = snapshots.find (block);
        // A block new to its group is not known, so its values never count as an edit and it takes
        // on those of the group.
        entry.known = it != snapshots.end() && it->second.group == g;
        if (entry.known)
            for (int i = 0; i < numEffectParams && ! entry.changed; ++i)
                entry.changed = isTuneParamShared (i) && differs (block->params[(size_t) i].load(), it->second.values[(size_t) i]);
        groups[(size_t) g].push_back (std::move (entry));
    });

    bool copied = false;
    TuneGroupSnapshots next;
    for (int g = 1; g <= numGroups; ++g)
    {
        auto& entries = groups[(size_t) g];
        if (entries.empty())
            continue;

        // The first edited block in track order leads; without an edit, the first one that was in
        // the group before; in a group of newcomers, simply the first. If two were edited since
        // the last call, the later one's shared values are overwritten.
        auto source = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.changed; });
        if (source == entries.end())
            source = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.known; });
        if (source == entries.end())
            source = entries.begin();

        for (auto& entry : entries)
        {
            if (entry.block != source->block)
                for (int i = 0; i < numEffectParams; ++i)
                {
                    const float wanted = source->block->params[(size_t) i].load();
                    if (isTuneParamShared (i) && differs (entry.block->params[(size_t) i].load(), wanted))
                    {
                        entry.block->params[(size_t) i].store (wanted);
                        copied = true;
                    }
                }
        }
        // Taken after the copying, or the copies would look like edits next time: A goes from 0.2
        // to 0.5, B receives 0.5, and both snapshots hold 0.5.
        for (auto& entry : entries)
        {
            TuneGroupSnapshot snapshot;
            snapshot.group = g;
            for (int i = 0; i < numEffectParams; ++i)
                snapshot.values[(size_t) i] = entry.block->params[(size_t) i].load();
            next[entry.block] = snapshot;
        }
    }
    // Replaced as a whole, so blocks that left their group or the song are forgotten and count as
    // new if they return.
    snapshots = std::move (next);
    return copied;
}

std::array<juce::StringArray, 5> tuneGroupMembers (const std::vector<Track>& tracks)
{
    std::array<juce::StringArray, 5> members;
    // Goes by tracks and not by distinct blocks, so a block used on two tracks lists both; a name
    // appears once per group, however many blocks carry it.
    for (const auto& track : tracks)
        for (const auto& effect : track.effects)
            if (effect.type == EffectType::tune && effect.params != nullptr)
                if (const int g = groupOfBlock (*effect.params); g >= 1 && ! members[(size_t) g].contains (track.name))
                    members[(size_t) g].add (track.name);
    return members;
}

std::vector<std::pair<int, juce::String>> midiTrackList (const std::vector<Track>& tracks)
{
    std::vector<std::pair<int, juce::String>> result;
    for (const auto& track : tracks)
        if (track.kind == 1)
            result.emplace_back (track.uid, track.name);
    return result;
}
} // namespace brenvo
