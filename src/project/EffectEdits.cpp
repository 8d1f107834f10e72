/*
 * Copies, duplicates, unlinks, moves and removes effects in track chains. Work comes in pairs:
 * makeEffectCopies feeds copyEffectsEdit, makeDuplicate feeds duplicateEffectEdit, and
 * ownParamsFor feeds unlinkEffectEdit. The second half of each pair looks tracks and effects up
 * again by index and id instead of keeping pointers from the first, so a chain that changed in
 * between is handled.
 */
#include "project/EffectEdits.h"

#include "effects/EffectSlots.h"

#include <algorithm>

namespace brenvo
{
namespace
{
bool hasTrack (const std::vector<Track>& tracks, int track)
{
    return track >= 0 && track < (int) tracks.size();
}

Effect* findEffect (std::vector<Track>& tracks, int track, int effectId)
{
    if (! hasTrack (tracks, track))
        return nullptr;
    auto& chain = tracks[(size_t) track].effects;
    const auto it = std::find_if (chain.begin(), chain.end(), [effectId] (const Effect& e) { return e.id == effectId; });
    return it == chain.end() ? nullptr : &*it;
}

const Effect* findEffect (const std::vector<Track>& tracks, int track, int effectId)
{
    // The cast only shares the lookup: the other overload changes nothing, and the result is const
    // again for the caller.
    return findEffect (const_cast<std::vector<Track>&> (tracks), track, effectId);
}

int indexOf (const std::vector<Effect>& chain, int effectId)
{
    const auto it = std::find_if (chain.begin(), chain.end(), [effectId] (const Effect& e) { return e.id == effectId; });
    return it == chain.end() ? -1 : (int) (it - chain.begin());
}
} // namespace

EffectCopies makeEffectCopies (const std::vector<Track>& tracks, int targetTrack, int sourceTrack, int effectId,
                               bool linked, int& nextId)
{
    EffectCopies result;
    result.targetTrack = targetTrack;
    result.sourceTrack = sourceTrack;
    result.linked = linked;
    if (! hasTrack (tracks, targetTrack) || ! hasTrack (tracks, sourceTrack))
        return result;

    for (const auto& effect : tracks[(size_t) sourceTrack].effects)
    {
        if (effectId >= 0 && effect.id != effectId)
            continue;
        // Recorded before the copy is attempted, so sourceIds may be longer than copies. An id is
        // spent on a failed copy too: from nextId 10, three effects of which the second fails give
        // copies 11 and 13.
        result.sourceIds.push_back (effect.id);
        auto copy = duplicateEffect (effect, ++nextId, linked);
        if (copy.processor == nullptr)
            continue;
        // These two lists grow together; copyEffectsEdit relies on copiedFrom[i] being the source
        // of copies[i].
        result.copies.push_back (std::move (copy));
        result.copiedFrom.push_back (effect.id);
    }
    return result;
}

void copyEffectsEdit (std::vector<Track>& tracks, EffectCopies copies, int& lastLink)
{
    if (! hasTrack (tracks, copies.targetTrack) || ! hasTrack (tracks, copies.sourceTrack))
        return;

    if (copies.linked)
    {
        // Sources that already have a group keep it: with lastLink 4, links 0, 2, 0 become 5, 2,
        // 6. A source whose copy failed gets a group as well.
        for (const int id : copies.sourceIds)
            if (auto* source = findEffect (tracks, copies.sourceTrack, id); source != nullptr && source->link == 0)
                source->link = ++lastLink;

        // The groups must be settled first, since each copy reads its source's link here, and this
        // must precede the moves below, which empty the copies.
        for (size_t i = 0; i < copies.copies.size(); ++i)
            if (const auto* source = findEffect (tracks, copies.sourceTrack, copies.copiedFrom[i]))
                copies.copies[i].link = source->link;
    }

    auto& target = tracks[(size_t) copies.targetTrack].effects;
    for (auto& copy : copies.copies)
        target.push_back (std::move (copy));
}

Effect makeDuplicate (const std::vector<Track>& tracks, int track, int effectId, int newId)
{
    if (const auto* effect = findEffect (tracks, track, effectId))
        return duplicateEffect (*effect, newId, false);
    return {};
}

void duplicateEffectEdit (std::vector<Track>& tracks, int track, int effectId, Effect copy)
{
    if (! hasTrack (tracks, track) || copy.processor == nullptr)
        return;
    auto& chain = tracks[(size_t) track].effects;
    const int i = indexOf (chain, effectId);
    // For the last effect i + 1 is the end of the chain, so the copy is appended.
    if (i >= 0)
        chain.insert (chain.begin() + i + 1, std::move (copy));
}

std::shared_ptr<EffectParams> ownParamsFor (const std::vector<Track>& tracks, int track, int effectId)
{
    const auto* effect = findEffect (tracks, track, effectId);
    if (effect == nullptr)
        return {};

    // Values are carried over one at a time into a fresh block, so later changes to the shared one
    // do not reach it. An effect without a block yields one with default values.
    auto own = std::make_shared<EffectParams>();
    if (const auto& shared = effect->params)
    {
        own->on.store (shared->on.load());
        own->strength.store (shared->strength.load());
        own->level.store (shared->level.load());
        for (size_t i = 0; i < own->params.size(); ++i)
            own->params[i].store (shared->params[i].load());
    }
    return own;
}

void unlinkEffectEdit (std::vector<Track>& tracks, int track, int effectId, std::shared_ptr<EffectParams> ownParams)
{
    if (! hasTrack (tracks, track) || ownParams == nullptr)
        return;
    for (auto& effect : tracks[(size_t) track].effects)
        if (effect.id == effectId)
        {
            // Only this effect's pointer is replaced; the old block itself is not written to.
            effect.params = ownParams;
            effect.link = 0;
        }
}

bool moveEffectEdit (std::vector<Track>& tracks, int track, int effectId, int step)
{
    if (! hasTrack (tracks, track))
        return false;
    auto& chain = tracks[(size_t) track].effects;
    const int i = indexOf (chain, effectId);
    const int j = i + step;
    // The check on i is needed by itself: a missing effect gives i = -1, and step 1 would then
    // make j a valid 0.
    if (i < 0 || j < 0 || j >= (int) chain.size() || j == i)
        return false;
    std::swap (chain[(size_t) i], chain[(size_t) j]);
    return true;
}

std::vector<Effect> removeEffectEdit (std::vector<Track>& tracks, int track, int effectId)
{
    std::vector<Effect> removed;
    if (! hasTrack (tracks, track))
        return removed;
    auto& chain = tracks[(size_t) track].effects;
    for (auto it = chain.begin(); it != chain.end();)
    {
        if (it->id == effectId)
        {
            // Moved out before the erase, so the effect lives on in the returned list. erase gives
            // the next position, hence no increment on this branch.
            removed.push_back (std::move (*it));
            it = chain.erase (it);
        }
        else
        {
            ++it;
        }
    }
    return removed;
}
} // namespace brenvo
