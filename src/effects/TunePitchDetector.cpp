// The pitch correction's pitch search: YIN on the decimated signal, refined on the full-rate
// mono ring. Runs on the audio thread once per hop, over arrays sized in prepare.

#include "effects/TuneFx.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
// One parabola through three neighbouring values; the offset of its vertex, within +-0.5.
double parabolicOffset (double before, double at, double after, double threshold) noexcept
{
    const double denominator = before - 2.0 * at + after;
    if (std::abs (denominator) <= threshold)
        return 0.0;
    return juce::jlimit (-0.5, 0.5, 0.5 * (before - after) / denominator);
}

// Sum over j < n of (x[j] - x[j + lag])^2, with independent partial sums so the loop pipelines.
float squaredDifference (const float* x, int lag, int n) noexcept
{
    float acc[8] = {};
    const float* y = x + lag;
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k)
        {
            const float diff = x[j + k] - y[j + k];
            acc[k] += diff * diff;
        }
    float sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (; j < n; ++j)
    {
        const float diff = x[j] - y[j];
        sum += diff * diff;
    }
    return sum;
}
} // namespace

TuneFx::Pitch TuneFx::detectPitch() noexcept
{
    Pitch result;
    const int window = maxLag;
    const int lowestPeriod = (int) (rate / fmin);
    const int excerptLength = 2 * window + 2;

    if (decimatedCount < excerptLength || counter < 4 * (int64_t) lowestPeriod)
        return result;

    double energy = 0.0;
    for (int64_t n = counter - lowestPeriod + 1; n <= counter; ++n)
    {
        const double v = inMono[(size_t) (n & ringMask)];
        energy += v * v;
    }
    result.level = (float) std::sqrt (energy / lowestPeriod);

    float* x = excerpt.data();
    const int64_t first = decimatedCount - excerptLength;
    for (int i = 0; i < excerptLength; ++i)
        x[i] = decimated[(size_t) ((first + i) & (decimatedSize - 1))];

    // Cumulative-mean-normalised difference.
    float* dn = difference.data();
    dn[0] = 1.0f;
    double total = 0.0;
    for (int tau = 1; tau <= window; ++tau)
    {
        const float d = squaredDifference (x, tau, window);
        total += d;
        dn[tau] = total > 0.0 ? (float) (tau * (double) d / total) : 1.0f;
    }

    const int start = std::max (2, minLag);
    int tau = -1;
    for (int t = start; t < window; ++t)
        if (dn[t] < 0.12f)
        {
            tau = t;
            while (tau + 1 < window && dn[tau + 1] < dn[tau])
                ++tau;
            break;
        }

    if (tau < 0)
    {
        for (int t = start; t < window; ++t)
            if (tau < 0 || dn[t] < dn[tau])
                tau = t;
        if (tau < 0 || dn[tau] > 0.3f)
            return result;
    }

    if (tau < 2 || tau >= window)
        return result;

    const double t = tau + parabolicOffset (dn[tau - 1], dn[tau], dn[tau + 1], 1.0e-9);

    // The decimated lag is only a few full-rate samples exact; search around it at full rate.
    const double w = decimation * t;
    const int lo = std::max (2, (int) std::floor (w - decimation - 1));
    const int hi = std::min (lo + 63, (int) std::ceil (w + decimation + 1));
    const int span = std::max (8, (int) w);

    double sums[64];
    int best = 0;
    for (int lag = lo; lag <= hi; ++lag)
    {
        double sum = 0.0;
        for (int64_t n = counter - span + 1; n <= counter; ++n)
        {
            const double diff = (double) inMono[(size_t) (n & ringMask)] - (double) inMono[(size_t) ((n - lag) & ringMask)];
            sum += diff * diff;
        }
        sums[lag - lo] = sum;
        if (sum < sums[best])
            best = lag - lo;
    }

    double period = w;
    if (best > 0 && best < hi - lo)
        period = lo + best + parabolicOffset (sums[best - 1], sums[best], sums[best + 1], 1.0e-12);

    result.period = (float) period;
    result.voiced = true;
    return result;
}
} // namespace brenvo
