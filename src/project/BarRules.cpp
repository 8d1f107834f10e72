#include "project/BarRules.h"

#include <algorithm>

namespace brenvo
{
bool BarRule::windowAt (const std::vector<TempoPoint>& map, int bar, double& start, double& length) const noexcept
{
    // Widened so that the last representable bar cannot overflow.
    if (every < 1 || ((long long) bar + 1) % every != 0 || map.empty())
        return false;

    const auto& p = tempoPointAt (map, bar);
    const double barStart = secondsAtBar (map, bar);

    if (when == 0)
    {
        start = barStart;
        length = secondsPerBar (p);
        return true;
    }

    int beatNumber = 1;
    if (when == -1)
        beatNumber = p.numerator;
    else if (when >= 1)
        beatNumber = std::min (when, p.numerator);

    const double beat = secondsPerBeat (p);
    start = barStart + (beatNumber - 1) * beat;
    length = beat;
    return true;
}
} // namespace brenvo
