#pragma once

#include <vector>

namespace brenvo
{
struct AutomationPoint
{
    double time = 0.0;  // seconds
    float value = 0.0f; // 0 … 1
    int curve = 0;      // towards the next point: 0 linear, 1 hold, 2 smoothstep
};

// Target 1 pan, 2 effect strength, 3 effect level, 4 + n effect parameter n. The track volume
// (target 0) has its own list on the track and never a lane.
struct AutomationLane
{
    int target = 1;
    int effect = 0; // id of the driven effect; 0 for pan
    std::vector<AutomationPoint> points;
};

// Real-time safe. An empty list gives 1; outside the points the nearest point's value holds.
float automationValueAt (const std::vector<AutomationPoint>& points, double seconds) noexcept;
// The value between two neighbouring points, for a caller that already knows which two they are.
float automationValueBetween (const AutomationPoint& a, const AutomationPoint& b, double seconds) noexcept;

// After loading: equal times may come out in any order.
void sortAutomationPoints (std::vector<AutomationPoint>& points);
// After a user edit: a point appended at an existing time stays after the points already there.
void stableSortPoints (std::vector<AutomationPoint>& points);
} // namespace brenvo
