#include "project/TempoMap.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace brenvo
{
std::vector<TempoPoint> defaultTempoMap()
{
    return { TempoPoint {} };
}

double secondsAtBar (const std::vector<TempoPoint>& map, int bar) noexcept
{
    double sum = 0.0;
    const auto count = map.size();

    for (size_t i = 0; i < count; ++i)
    {
        const bool last = i + 1 == count;
        const int next = last ? bar : map[i + 1].bar;
        const int end = std::min (next, bar);

        if (map[i].bar < end)
            sum += (double) (end - map[i].bar) * secondsPerBar (map[i]);

        if (bar <= next || last)
            break;
    }

    return sum;
}

int barAtTime (const std::vector<TempoPoint>& map, double seconds) noexcept
{
    // Written as a negation so that NaN lands in bar 0 as well.
    if (! (seconds > 0.0) || map.empty())
        return 0;

    size_t i = 0;
    double accumulated = 0.0;

    while (i + 1 < map.size())
    {
        const double segmentEnd = accumulated + (double) (map[i + 1].bar - map[i].bar) * secondsPerBar (map[i]);

        if (seconds < segmentEnd)
            break;

        accumulated = segmentEnd;
        ++i;
    }

    // The nudge puts a time lying on a bar line (up to rounding) into the bar that starts there.
    const double bar = (double) map[i].bar + std::floor ((seconds - accumulated) / secondsPerBar (map[i]) + 1e-9);

    // Casting an out-of-range double to int is undefined; a degenerate point (zero beats) or an
    // absurd time must still give a usable bar.
    if (! (bar < (double) INT_MAX))
        return INT_MAX;
    if (! (bar > (double) INT_MIN))
        return INT_MIN;
    return (int) bar;
}

const TempoPoint& tempoPointAt (const std::vector<TempoPoint>& map, int bar) noexcept
{
    const TempoPoint* found = &map.front();

    for (const auto& p : map)
        if (p.bar <= bar)
            found = &p;

    return *found;
}

const TempoPoint& tempoPointAtTime (const std::vector<TempoPoint>& map, double seconds) noexcept
{
    return tempoPointAt (map, barAtTime (map, seconds));
}

bool setTempoPoint (std::vector<TempoPoint>& map, const TempoPoint& point)
{
    auto p = point;
    p.bar = std::max (p.bar, 0);

    for (auto& existing : map)
    {
        if (existing.bar == p.bar)
        {
            existing = p;
            return true;
        }
    }

    if ((int) map.size() >= maxTempoPoints)
        return false;
    map.push_back (p);
    sortTempoMap (map);
    return true;
}

void sortTempoMap (std::vector<TempoPoint>& map)
{
    std::sort (map.begin(), map.end(), [] (const TempoPoint& a, const TempoPoint& b) { return a.bar < b.bar; });
}
} // namespace brenvo
