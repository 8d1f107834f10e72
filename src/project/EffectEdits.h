#pragma once

#include "project/ProjectRecords.h"

#include <memory>
#include <vector>

// Edits of a track's effect chain as plain functions of the track list. Every effect that
// enters a chain is made first, processor included, outside the project lock: a plug-in's new
// instance can take far longer than the audio thread waits for the lock. The *Edit functions
// then only set link groups and change chain vectors, under the lock. Track indices out of range
// and ids that are in no chain change nothing.
namespace brenvo
{
// Copies of one effect (or all, effectId -1) of the source chain for the end of the target
// chain. Each considered effect takes a new id from nextId; a copy that could not be made (a
// plug-in missing from this computer) is left out without a word. Linked copies share their
// source's parameter block; their link group is given under the lock.
struct EffectCopies
{
    int targetTrack = -1, sourceTrack = -1;
    bool linked = false;
    std::vector<int> sourceIds;  // every source effect considered, in chain order
    std::vector<Effect> copies;  // the copies that have a processor
    std::vector<int> copiedFrom; // the source id of each copy
};

EffectCopies makeEffectCopies (const std::vector<Track>& tracks, int targetTrack, int sourceTrack, int effectId,
                               bool linked, int& nextId);

// Linked: every considered source effect without a group joins a new one (++lastLink), and
// each copy takes its source's group. Then the copies go to the end of the target chain.
// Source and target may be the same track.
void copyEffectsEdit (std::vector<Track>& tracks, EffectCopies copies, int& lastLink);

// An unlinked copy of the track's first effect with the id, under newId; without a processor
// when the effect is not there or its plug-in cannot be created again.
Effect makeDuplicate (const std::vector<Track>& tracks, int track, int effectId, int newId);
// Inserts the copy right after the first effect with the id, when the copy has a processor.
void duplicateEffectEdit (std::vector<Track>& tracks, int track, int effectId, Effect copy);

// A parameter block of its own holding the effect's current values; null when it is not there.
std::shared_ptr<EffectParams> ownParamsFor (const std::vector<Track>& tracks, int track, int effectId);
// The effect takes the block and leaves its link group; the rest of the group keeps the old block.
void unlinkEffectEdit (std::vector<Track>& tracks, int track, int effectId, std::shared_ptr<EffectParams> ownParams);

// Swaps the first effect with the id with its neighbour step places away (-1 earlier, +1
// later); false when there is none.
bool moveEffectEdit (std::vector<Track>& tracks, int track, int effectId, int step);

// Removes every effect with the id and hands them back, so that the caller lets them go after
// the lock (the last owner of a plug-in deletes its instance).
std::vector<Effect> removeEffectEdit (std::vector<Track>& tracks, int track, int effectId);
} // namespace brenvo
