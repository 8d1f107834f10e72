#pragma once

#include "project/Automation.h"

namespace brenvo
{
// A point held across edits that shift its list (touch recording inserts points while the mouse
// drags one or a prompt is open): found again by its exact time and value, the index only
// choosing among equal points.
struct PointKey
{
    double time = 0.0;
    float value = 0.0f;
    int index = -1;
};

// The key of the point at the index; index -1 when there is none.
PointKey keyOfPoint (const std::vector<AutomationPoint>& points, int index) noexcept;
// The point's index now; -1 when it is gone.
int findPoint (const std::vector<AutomationPoint>& points, const PointKey& key) noexcept;
} // namespace brenvo
