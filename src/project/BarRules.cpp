/*
 * Works out when a bar rule acts and what value it gives. windowAt picks the affected stretch of a
 * firing bar; barRuleValueAt uses it for the value at one instant, barRulePoints for the whole
 * curve. Both take the ramp's length from barRuleRampShare, and nothing here keeps state between
 * calls.
 */
#include "project/BarRules.h"

#include <algorithm>

namespace brenvo
{
bool BarRule::firesInBar (int bar) const noexcept
{
    // Widened so that the last representable bar cannot overflow.
    return every >= 1 && ((long long) bar + 1) % every == 0;
}

bool BarRule::windowAt (const std::vector<TempoPoint>& map, int bar, double& start, double& length) const noexcept
{
    if (! firesInBar (bar) || map.empty())
        return false;

    const auto& p = tempoPointAt (map, bar);
    const double barStart = secondsAtBar (map, bar);

    if (when == 0)
    {
        start = barStart;
        length = secondsPerBar (p);
        return true;
    }

    // Beats past the end of the bar fall back to its last one: `when` 6 in a bar of 4 beats gives
    // beat 4.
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

double barRuleRampShare (int ramp) noexcept
{
    return ramp <= 0 ? 0.08 : (ramp == 1 ? 0.35 : 1.0);
}

float barRuleValueAt (const BarRule& rule, const std::vector<TempoPoint>& map, double t, float base) noexcept
{
    double start = 0.0, length = 0.0;
    if (! rule.on || map.empty() || ! rule.windowAt (map, barAtTime (map, t), start, length)
        || ! (start <= t && t < start + length))
        return base;

    // A fast ramp in a 0.5 s window lasts 0.04 s, so 0.02 s in, g is 0.5 and the value is halfway
    // from base.
    const double ramp = barRuleRampShare (rule.ramp) * length;
    const double g = ramp <= 1e-9 ? 1.0 : std::min ((t - start) / ramp, 1.0);
    return base + (rule.value - base) * (float) g;
}

std::vector<AutomationPoint> barRulePoints (const BarRule& rule, const std::vector<TempoPoint>& map, float base,
                                            int lastBar)
{
    constexpr double edge = 0.005;
    const double share = barRuleRampShare (rule.ramp);
    std::vector<AutomationPoint> points { { 0.0, base, 0 } };

    for (int bar = 0; bar <= lastBar && ! map.empty(); ++bar)
    {
        double s = 0.0, len = 0.0;
        if (! rule.windowAt (map, bar, s, len))
            continue;
        points.push_back ({ std::max (s - edge, 0.0), base, 0 });
        points.push_back ({ s, base, 0 });
        points.push_back ({ s + std::max (share * len, edge), rule.value, 0 });
        points.push_back ({ s + len - edge, rule.value, 0 });
        points.push_back ({ s + len, base, 0 });
    }

    // With a slow ramp the third point lies at s + len, after the fourth at s + len - edge, so the
    // points are not yet in time order.
    stableSortPoints (points);
    return points;
}
} // namespace brenvo
