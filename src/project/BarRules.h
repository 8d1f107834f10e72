#pragma once

#include "project/TempoMap.h"

#include <vector>

namespace brenvo
{
// Moves one effect value towards `value` in every `every`-th bar; the engine ramps inside the window.
struct BarRule
{
    int id = 0;
    bool on = true;
    int every = 4;      // 1 … 64, bars counted from 1
    int when = -1;      // 0 whole bar, -1 last beat, k >= 1 beat k
    int effect = 0;     // id of an effect of the same track
    int target = 2;     // 2 … 27, as for automation lanes
    float value = 0.8f; // 0 … 1
    int ramp = 0;       // 0 fast, 1 medium, 2 slow

    // Real-time safe. False (outputs untouched) when the rule does not fire in this bar.
    bool windowAt (const std::vector<TempoPoint>& map, int bar, double& start, double& length) const noexcept;
};
} // namespace brenvo
