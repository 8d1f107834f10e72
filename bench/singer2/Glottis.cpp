#include "Glottis.h"

#include <algorithm>
#include <cmath>

namespace singer2
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The flow gathered over the open phase for growth rate `alpha`, the pulse scaled so that its
// value at te is -1.
double openArea (double alpha, double tp, double te)
{
    const double w = pi / tp;
    const double e0 = -1.0 / (std::exp (alpha * te) * std::sin (w * te));
    return e0 * (std::exp (alpha * te) * (alpha * std::sin (w * te) - w * std::cos (w * te)) + w) / (alpha * alpha + w * w);
}
} // namespace

LfPulse LfPulse::fromRd (double rd)
{
    rd = std::clamp (rd, 0.3, 2.7);
    const double rap = (-1.0 + 4.8 * rd) / 100.0;
    const double rkp = (22.4 + 11.8 * rd) / 100.0;
    const double rgp = 0.25 * rkp / (0.11 * rd / (0.5 + 1.2 * rkp) - rap);

    LfPulse p;
    p.tp = 1.0 / (2.0 * rgp);
    p.te = std::min (p.tp * (1.0 + rkp), 0.97);
    p.ta = std::max (rap, 0.002);

    // The return phase's decay: epsilon * ta = 1 - exp(-epsilon * (1 - te)).
    const double rest = 1.0 - p.te;
    double eps = 1.0 / p.ta;
    for (int i = 0; i < 50; ++i)
    {
        const double e = std::exp (-eps * rest);
        const double g = eps * p.ta - 1.0 + e;
        const double slope = p.ta - rest * e;
        const double next = eps - g / slope;
        if (! (next > 0.0))
            break;
        if (std::abs (next - eps) < 1.0e-12 * eps)
        {
            eps = next;
            break;
        }
        eps = next;
    }
    p.epsilon = eps;
    p.returnFloor = std::exp (-eps * rest);

    // The flow lost over the return phase, which the open phase must have gathered.
    const double returnArea = -(1.0 / (eps * p.ta)) * ((1.0 - p.returnFloor) / eps - rest * p.returnFloor);
    auto balance = [&] (double alpha) { return openArea (alpha, p.tp, p.te) + returnArea; };

    double low = -20.0, high = 20.0;
    while (balance (high) > 0.0 && high < 1.0e4)
        high *= 2.0;
    while (balance (low) < 0.0 && low > -1.0e4)
        low *= 2.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (low + high);
        (balance (mid) > 0.0 ? low : high) = mid;
    }
    p.alpha = 0.5 * (low + high);
    p.e0 = -1.0 / (std::exp (p.alpha * p.te) * std::sin (pi / p.tp * p.te));
    return p;
}

double LfPulse::at (double phase) const
{
    if (phase < te)
        return e0 * std::exp (alpha * phase) * std::sin (pi / tp * phase);
    return -(std::exp (-epsilon * (phase - te)) - returnFloor) / (epsilon * ta);
}
} // namespace singer2
