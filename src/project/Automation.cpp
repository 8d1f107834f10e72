/*
 * Evaluates automation curves, sorts their points and finds a point again after the list has
 * changed. automationValueAt picks the two points around a time and leaves the curve between them
 * to automationValueBetween; it needs the points sorted by time. keyOfPoint and findPoint work as
 * a pair, matching by exact time and value.
 */
#include "project/Automation.h"
#include "project/PointKey.h"

#include <algorithm>
#include <cstdlib>

namespace brenvo
{
float automationValueAt (const std::vector<AutomationPoint>& points, double seconds) noexcept
{
    if (points.empty())
        return 1.0f;

    // Negated so that NaN takes the first value instead of poisoning the result.
    if (! (seconds > points.front().time))
        return points.front().value;
    if (seconds >= points.back().time)
        return points.back().value;

    // Lands on the last of several points with the same time, so a vertical step takes the later value.
    size_t lo = 0, hi = points.size() - 1;
    // Keeps points[lo].time <= seconds < points[hi].time. For times 0, 1, 1, 2 at second 1, lo
    // moves 0, 1, 2.
    while (hi - lo > 1)
    {
        const size_t mid = (lo + hi) / 2;
        if (seconds < points[mid].time)
            hi = mid;
        else
            lo = mid;
    }

    return automationValueBetween (points[lo], points[hi], seconds);
}

float automationValueBetween (const AutomationPoint& a, const AutomationPoint& b, double seconds) noexcept
{
    if (a.curve == 1)
        return a.value;

    const double span = b.time - a.time;
    // Points at practically the same time give u = 0, which avoids dividing by zero. Smoothstep
    // turns u = 0.25 into 2.5 * 0.0625 = 0.15625.
    const float u = span > 1e-9 ? (float) std::clamp ((seconds - a.time) / span, 0.0, 1.0) : 0.0f;
    const float w = a.curve == 2 ? (3.0f - 2.0f * u) * u * u : u;
    return a.value + (b.value - a.value) * w;
}

void sortAutomationPoints (std::vector<AutomationPoint>& points)
{
    std::sort (points.begin(), points.end(),
               [] (const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; });
}

void stableSortPoints (std::vector<AutomationPoint>& points)
{
    std::stable_sort (points.begin(), points.end(),
                      [] (const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; });
}

PointKey keyOfPoint (const std::vector<AutomationPoint>& points, int index) noexcept
{
    if (index < 0 || index >= (int) points.size())
        return {};
    return { points[(size_t) index].time, points[(size_t) index].value, index };
}

int findPoint (const std::vector<AutomationPoint>& points, const PointKey& key) noexcept
{
    if (key.index < 0)
        return -1;
    int best = -1;
    // Among equal points the one nearest the old index wins, the lower on a tie: matches at 2 and
    // 6 give 6 for index 5, but 2 for index 4.
    for (int i = 0; i < (int) points.size(); ++i)
        if (points[(size_t) i].time == key.time && points[(size_t) i].value == key.value
            && (best < 0 || std::abs (i - key.index) < std::abs (best - key.index)))
            best = i;
    return best;
}
} // namespace brenvo
