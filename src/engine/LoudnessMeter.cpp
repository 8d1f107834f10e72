#include "engine/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double silenceEnergy = 1.0e-12;

double loudnessOf (double energy) { return -0.691 + 10.0 * std::log10 (energy); }

// Transposed direct form II; z holds the two state values of one stage.
inline double runStage (double x, double b0, double b1, double b2, double a1, double a2, double* z)
{
    const double y = b0 * x + z[0];
    z[0] = b1 * x - a1 * y + z[1];
    z[1] = b2 * x - a2 * y;
    return y;
}
} // namespace

void LoudnessMeter::prepare (double sampleRate)
{
    rate = sampleRate;
    const double pi = 3.14159265358979323846;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (pi * f0 / rate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    subBlockLength = (int) std::lround (rate / 10.0);
    reset();
}

void LoudnessMeter::reset()
{
    for (auto& channel : state)
        for (auto& stage : channel)
            stage[0] = stage[1] = 0.0;
    subBlockSum = 0.0;
    subBlockCount = 0;
    ring.fill (0.0);
    ringIndex = 0;
    ringFilled = 0;
    binCounts.fill (0);
    binEnergy.fill (0.0);
    momentary = shortTerm = integrated = noReading;
}

void LoudnessMeter::process (const float* left, const float* right, int count)
{
    if (subBlockLength < 1)
        return;

    const float* channels[2] = { left, right };
    for (int i = 0; i < count; ++i)
    {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
        {
            double y = runStage (channels[c][i], shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2, state[c][0]);
            y = runStage (y, highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2, state[c][1]);
            sum += y * y;
        }
        subBlockSum += sum;
        if (++subBlockCount >= subBlockLength)
            completeSubBlock();
    }
}

void LoudnessMeter::completeSubBlock()
{
    ring[(size_t) ringIndex] = subBlockSum / subBlockCount;
    ringIndex = (ringIndex + 1) % ringSize;
    ringFilled = std::min (ringFilled + 1, ringSize);

    if (ringFilled >= 4)
    {
        const double e4 = meanOfLast (4);
        momentary = e4 > silenceEnergy ? (float) loudnessOf (e4) : noReading;

        if (e4 > silenceEnergy)
        {
            const double blockLoudness = loudnessOf (e4);
            if (blockLoudness > -70.0)
            {
                const int bin = std::min ((int) ((blockLoudness + 70.0) * 10.0), bins - 1);
                binCounts[(size_t) bin] += 1;
                binEnergy[(size_t) bin] += e4;
            }
        }

        const double eShort = meanOfLast (ringFilled);
        shortTerm = eShort > silenceEnergy ? (float) loudnessOf (eShort) : noReading;
        integrate();
    }

    subBlockSum = 0.0;
    subBlockCount = 0;
}

double LoudnessMeter::meanOfLast (int n) const
{
    n = std::clamp (n, 1, ringSize);
    double sum = 0.0;
    for (int k = 1; k <= n; ++k)
        sum += ring[(size_t) ((ringIndex - k + ringSize) % ringSize)];
    return sum / n;
}

void LoudnessMeter::integrate()
{
    std::int64_t total = 0;
    double energy = 0.0;
    for (int b = 0; b < bins; ++b)
    {
        total += binCounts[(size_t) b];
        energy += binEnergy[(size_t) b];
    }
    if (total == 0)
    {
        integrated = noReading;
        return;
    }
    const double meanAll = energy / (double) total;
    const double absoluteGated = meanAll > silenceEnergy ? loudnessOf (meanAll) : noReading;
    const double gate = absoluteGated - 10.0;

    std::int64_t gatedCount = 0;
    double gatedEnergy = 0.0;
    for (int b = 0; b < bins; ++b)
    {
        if (-70.0 + b / 10.0 >= gate)
        {
            gatedCount += binCounts[(size_t) b];
            gatedEnergy += binEnergy[(size_t) b];
        }
    }
    integrated = (gatedCount > 0 && gatedEnergy / (double) gatedCount > silenceEnergy)
                     ? (float) loudnessOf (gatedEnergy / (double) gatedCount)
                     : noReading;
}
