/*
 * Turns stereo samples into momentary, short-term and integrated loudness. process filters the
 * samples and sums their squares into 100 ms sub-blocks; completeSubBlock puts each mean into a
 * ring, derives the two sliding readings from it and files the 400 ms block in a histogram.
 * integrate then gates that histogram, so memory stays fixed however long the signal is. prepare
 * must run first, since it sets the filters and the sub-block length for the rate.
 */
#include "engine/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Equal to about -120.7 LUFS. Energies at or below it give noReading, which also keeps zero out of
// the logarithm.
constexpr double silenceEnergy = 1.0e-12;

double loudnessOf (double energy) { return -0.691 + 10.0 * std::log10 (energy); }
} // namespace

// Computes both K-weighting filters for the given rate, using tan to keep their corner frequencies
// in place, and then clears all measurements.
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
        // The numerator stays 1, -2, 1 and is not divided by a0, as in the BS.1770 filter; scaling
        // it would shift the readings.
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    // 100 ms in frames, such as 4410 at 44100 Hz.
    subBlockLength = (int) std::lround (rate / 10.0);
    reset();
}

// Starts a new measurement but keeps the filters and sub-block length from prepare.
void LoudnessMeter::reset()
{
    for (auto& channel : history)
        std::fill (std::begin (channel), std::end (channel), 0.0);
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
    // A length of zero would leave the loop below stepping by nothing forever.
    if (subBlockLength < 1)
        return;

    // Two stages in direct form I, both channels side by side in the two lanes of one vector, the
    // history in registers and no test inside the loop, which runs up to the next sub-block
    // boundary. In this form a sample waits on one multiply and one subtraction of each stage's
    // last output; the rest of the sum is ready before it. The high-pass's input history is the
    // shelf's output history.
    using D2 = double __attribute__ ((vector_size (16)));
    const auto both = [] (double v) { return D2 { v, v }; };
    const D2 s0 = both (shelf.b0), s1 = both (shelf.b1), s2 = both (shelf.b2), sa1 = both (shelf.a1), sa2 = both (shelf.a2);
    const D2 h0 = both (highPass.b0), h1 = both (highPass.b1), h2 = both (highPass.b2), ha1 = both (highPass.a1),
             ha2 = both (highPass.a2);
    const auto pair = [this] (int k) { return D2 { history[0][k], history[1][k] }; };
    D2 x1 = pair (0), x2 = pair (1), y1 = pair (2), y2 = pair (3), o1 = pair (4), o2 = pair (5);
    bool completed = false;

    for (int i = 0; i < count;)
    {
        // Stops at the end of the input or of the sub-block, whichever is nearer. With 4800 frames
        // per sub-block and 6000 given to an empty meter, the runs are 4800 and 1200, and the 1200
        // wait for the next call.
        const int end = i + std::min (count - i, subBlockLength - subBlockCount);
        double sum = subBlockSum;
        for (int k = i; k < end; ++k)
        {
            const D2 x { (double) left[k], (double) right[k] };
            const D2 y = ((s0 * x + s1 * x1 + s2 * x2) - sa2 * y2) - sa1 * y1;
            const D2 out = ((h0 * y + h1 * y1 + h2 * y2) - ha2 * o2) - ha1 * o1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            o2 = o1;
            o1 = out;
            const D2 squares = out * out;
            sum += squares[0] + squares[1];
        }
        subBlockSum = sum;
        subBlockCount += end - i;
        i = end;
        if (subBlockCount >= subBlockLength)
        {
            completeSubBlock();
            completed = true;
        }
    }

    // The filter history goes back into the members, so the next call continues as if the signal
    // had not been cut.
    const D2 kept[6] = { x1, x2, y1, y2, o1, o2 };
    for (int k = 0; k < 6; ++k)
    {
        history[0][k] = kept[k][0];
        history[1][k] = kept[k][1];
    }

    // The gated histogram is read only between calls: summed once per call, not per sub-block.
    if (completed && ringFilled >= 4)
        integrate();
}

void LoudnessMeter::completeSubBlock()
{
    // Mean square per frame with both channels added at equal weight.
    ring[(size_t) ringIndex] = subBlockSum / subBlockCount;
    ringIndex = (ringIndex + 1) % ringSize;
    ringFilled = std::min (ringFilled + 1, ringSize);

    if (ringFilled >= 4)
    {
        // A new 400 ms block ends at every sub-block, so neighbouring blocks share three quarters
        // of their signal.
        const double e4 = meanOfLast (4);
        momentary = e4 > silenceEnergy ? (float) loudnessOf (e4) : noReading;

        if (e4 > silenceEnergy)
        {
            const double blockLoudness = loudnessOf (e4);
            if (blockLoudness > -70.0)
            {
                // -23.05 gives 469.5 and so bin 469, which spans -23.1 to -23.0. Anything above
                // the top of the range, +20, lands in the last bin.
                const int bin = std::min ((int) ((blockLoudness + 70.0) * 10.0), bins - 1);
                binCounts[(size_t) bin] += 1;
                binEnergy[(size_t) bin] += e4;
            }
        }

        // Covers up to 3 seconds; before the ring is full, it averages what is there.
        const double eShort = meanOfLast (ringFilled);
        shortTerm = eShort > silenceEnergy ? (float) loudnessOf (eShort) : noReading;
    }

    subBlockSum = 0.0;
    subBlockCount = 0;
}

double LoudnessMeter::meanOfLast (int n) const
{
    n = std::clamp (n, 1, ringSize);
    double sum = 0.0;
    // ringIndex is the slot written next, so k = 1 is the newest entry. Adding ringSize keeps the
    // index from going negative: slot 2 minus 4 becomes 28.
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
        // Whole bins are kept or dropped by their lower edge. A mean of -14.05 puts the gate at
        // -24.05, so the bin from -24.0 stays and the one from -24.1 goes. The bins hold exact
        // energies, so only the gate is rounded, not the mean.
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
