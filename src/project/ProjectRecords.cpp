/*
 * Finds or creates a track's automation lanes, holds var values in shared storage with an
 * estimated byte size, and orders markers by time.
 */
#include "project/ProjectRecords.h"

#include <algorithm>

namespace brenvo
{
std::vector<AutomationPoint>* Track::lanePoints (int target, int effectId, bool create)
{
    // Target 0 ignores effectId and create, so it never yields null.
    if (target == 0)
        return &autoVolume;

    for (auto& lane : autoLanes)
        if (lane.target == target && lane.effect == effectId)
            return &lane.points;

    if (! create)
        return nullptr;

    autoLanes.push_back ({ target, effectId, {} });
    // Points into autoLanes, so adding another lane later can reallocate the vector and invalidate
    // it.
    return &autoLanes.back().points;
}

SharedVar::SharedVar (const juce::var& value)
{
    if (value.isVoid())
        return;
    auto held = std::make_shared<Held>();
    // Cloning keeps later edits to the caller's array or object from making bytes stale.
    held->value = value.clone();
    held->bytes = varBytes (held->value);
    shared = std::move (held);
}

size_t varBytes (const juce::var& value)
{
    size_t bytes = sizeof (juce::var);
    if (value.isString())
    {
        bytes += value.toString().getNumBytesAsUTF8() + 1;
    }
    else if (const auto* array = value.getArray())
    {
        bytes += (size_t) array->size() * sizeof (juce::var);
        // The slots are already counted, so only each item's excess is added: two ints with
        // 16-byte vars give 16 + 32 + 0 = 48.
        for (const auto& item : *array)
            bytes += varBytes (item) - sizeof (juce::var);
    }
    else if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        bytes += sizeof (juce::DynamicObject);
        for (int i = 0; i < properties.size(); ++i)
            bytes += sizeof (juce::NamedValueSet::NamedValue) + varBytes (properties.getValueAt (i)) - sizeof (juce::var);
    }
    else if (const auto* block = value.getBinaryData())
    {
        bytes += block->getSize();
    }
    return bytes;
}

void sortMarkersByTime (std::vector<Marker>& markers)
{
    // Markers with equal times may swap order.
    std::sort (markers.begin(), markers.end(), [] (const Marker& a, const Marker& b) { return a.time < b.time; });
}
} // namespace brenvo
