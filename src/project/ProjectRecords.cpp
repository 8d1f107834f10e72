#include "project/ProjectRecords.h"

#include <algorithm>

namespace brenvo
{
std::vector<AutomationPoint>* Track::lanePoints (int target, int effectId, bool create)
{
    if (target == 0)
        return &autoVolume;

    for (auto& lane : autoLanes)
        if (lane.target == target && lane.effect == effectId)
            return &lane.points;

    if (! create)
        return nullptr;

    autoLanes.push_back ({ target, effectId, {} });
    return &autoLanes.back().points;
}

void sortMarkersByTime (std::vector<Marker>& markers)
{
    std::sort (markers.begin(), markers.end(), [] (const Marker& a, const Marker& b) { return a.time < b.time; });
}
} // namespace brenvo
