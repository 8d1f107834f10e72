#pragma once

#include "project/Automation.h"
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

    bool firesInBar (int bar) const noexcept;
};

// The share of its window over which a rule ramps from the base to its value.
double barRuleRampShare (int ramp) noexcept;

// The one law of a rule's effect, used by the engine, the rule timeline and its preview alike:
// the value at timeline time t of a target whose value without the rule is `base`. Off rules and
// times outside the rule's window give `base`. Real-time safe.
float barRuleValueAt (const BarRule& rule, const std::vector<TempoPoint>& map, double t, float base) noexcept;

// The rule written out as automation points from time 0 through bar lastBar: the base, and in each
// window a ramp up to the value (at least 5 ms), a hold and a drop back in the window's last 5 ms.
// Equal times keep the order they were made in.
std::vector<AutomationPoint> barRulePoints (const BarRule& rule, const std::vector<TempoPoint>& map, float base,
                                            int lastBar);
} // namespace brenvo
