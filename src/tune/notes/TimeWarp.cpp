#include "tune/notes/TimeMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brenvo::notes
{
namespace
{
// Positions stay 64-bit and bounded, so a map that sends frames far outside the input (or
// gives a non-number) only reads silence.
std::int64_t safePosition (double x)
{
    constexpr double limit = 1.0e15;
    if (! (x > -limit))
        return (std::int64_t) -limit;
    if (! (x < limit))
        return (std::int64_t) limit;
    return (std::int64_t) std::nearbyint (x);
}

// The mono guide with silence either side, and its three stride-3 phases, so that every score
// reads contiguous memory. Scores are sums of float products in SIMD lanes: they only rank
// candidates, and the lanes make the search several times faster than double sums.
class Guide
{
public:
    // Built in blocks that poll the stop: a long excerpt's fresh memory is slow to touch, and a
    // closing editor waits for it. A stopped guide is unusable (`stopped`).
    Guide (const juce::AudioBuffer<float>& input, int frameLength, const ShouldStop& shouldStop)
        : n (input.getNumSamples()), length (frameLength), pad ((std::int64_t) frameLength + 8)
    {
        const int channels = input.getNumChannels();
        const float scale = 1.0f / (float) std::max (1, channels);
        samples.assign ((size_t) (n + 2 * pad), 0.0f);
        constexpr std::int64_t block = 1 << 17;
        for (std::int64_t from = 0; from < n; from += block)
        {
            if (shouldStop && shouldStop())
            {
                stopped = true;
                return;
            }
            const std::int64_t to = std::min (n, from + block);
            for (int c = 0; c < channels; ++c)
            {
                const float* in = input.getReadPointer (c);
                for (std::int64_t i = from; i < to; ++i)
                    samples[(size_t) (i + pad)] += in[i];
            }
            for (std::int64_t i = from; i < to; ++i)
                samples[(size_t) (i + pad)] *= scale;
        }
        for (int phase = 0; phase < 3; ++phase)
        {
            if (shouldStop && shouldStop())
            {
                stopped = true;
                return;
            }
            phases[phase].reserve (samples.size() / 3 + 1);
            for (size_t i = (size_t) phase; i < samples.size(); i += 3)
                phases[phase].push_back (samples[i]);
        }
        thirds = (length + 2) / 3;
    }

    bool stopped = false;

    // A frame starting at p, read every stride-th sample (1 or 3); null when it lies wholly in
    // the silence around the input.
    const float* frame (std::int64_t p, int stride) const
    {
        if (p < -pad || p > n + pad - length)
            return nullptr;
        const auto index = p + pad;
        if (stride == 1)
            return samples.data() + index;
        return phases[index % 3].data() + index / 3;
    }

    int count (int stride) const { return stride == 1 ? length : thirds; }

    static double energy (const float* x, int count) { return dot (x, x, count); }

    // Eight independent lanes: two SIMD registers of sums.
    static double dot (const float* x, const float* y, int count)
    {
        float lanes[8] = {};
        int i = 0;
        for (; i + 8 <= count; i += 8)
            for (int j = 0; j < 8; ++j)
                lanes[j] += x[i + j] * y[i + j];
        for (; i < count; ++i)
            lanes[0] += x[i] * y[i];
        double sum = 0.0;
        for (float lane : lanes)
            sum += lane;
        return sum;
    }

    static double normalised (double xy, double xx, double yy)
    {
        if (xx < 1e-9 || yy < 1e-9)
            return -2.0;
        return xy / std::sqrt (xx * yy);
    }

    // Normalised correlation of the frame at p with the reference, -2 when either is silent.
    double score (std::int64_t p, const float* reference, double referenceEnergy, int stride) const
    {
        const float* x = frame (p, stride);
        if (x == nullptr || reference == nullptr)
            return -2.0;
        return normalised (dot (x, reference, count (stride)), energy (x, count (stride)), referenceEnergy);
    }

private:
    std::int64_t n;
    int length;
    std::int64_t pad;
    int thirds = 0;
    std::vector<float> samples;
    std::vector<float> phases[3];
};
} // namespace

juce::AudioBuffer<float> warpTime (const juce::AudioBuffer<float>& input, double sampleRate, double startTime,
                                   const TimeMap& map, const ShouldStop& shouldStop)
{
    const int channels = input.getNumChannels();
    const int n = input.getNumSamples();
    juce::AudioBuffer<float> result;
    if (map.identity || n == 0 || channels == 0 || ! (sampleRate > 0.0))
    {
        result.makeCopyOf (input);
        return result;
    }
    result.setSize (channels, n);

    const double R = sampleRate, t0 = startTime;
    const int N = std::max (64, 2 * (int) std::nearbyint (0.015 * R));
    const int half = N / 2;
    const std::int64_t e = (std::int64_t) std::nearbyint (0.012 * R);
    std::vector<float> window ((size_t) N);
    for (int i = 0; i < N; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / N));

    const Guide guide (input, N, shouldStop);
    if (guide.stopped)
        return {};
    const std::int64_t accLength = (std::int64_t) n + 2 * N;
    juce::AudioBuffer<float> acc (channels, (int) accLength);
    // Cleared in blocks that poll the stop (fresh memory is slow to touch the first time).
    for (int from = 0; from < (int) accLength; from += 1 << 17)
    {
        if (shouldStop && shouldStop())
            return {};
        acc.clear (from, std::min (1 << 17, (int) accLength - from));
    }

    std::int64_t previous = 0;
    bool first = true;
    int frameIndex = 0;
    for (std::int64_t m = -half; m < (std::int64_t) n + half; m += half, ++frameIndex)
    {
        if (shouldStop && frameIndex % 256 == 0 && shouldStop())
            return {};

        const double c = (map.toSource (t0 + (double) (m + half) / R) - t0) * R - half;
        std::int64_t D = safePosition (c);
        const double span = (map.toSource (t0 + (double) (m + N) / R) - map.toSource (t0 + (double) m / R)) * R;
        if (! first && ! (std::abs (span - N) < 0.5))
        {
            const std::int64_t J = previous + half;
            if (std::abs (c - (double) J) < 0.5)
                D = J;
            else
            {
                const float* ref1 = guide.frame (J, 1);
                const float* ref3 = guide.frame (J, 3);
                const double energy1 = ref1 != nullptr ? Guide::energy (ref1, guide.count (1)) : 0.0;
                const double energy3 = ref3 != nullptr ? Guide::energy (ref3, guide.count (3)) : 0.0;

                double best = -3.0;
                std::int64_t bestPosition = D;
                // Coarse candidates share their stride-3 phase, so each window is the last one
                // moved by one sample of that phase: its energy slides instead of being summed.
                const int thirds = guide.count (3);
                double slidingEnergy = -1.0;
                const float* previousWindow = nullptr;
                for (std::int64_t p = D - e; p <= D + e; p += 3)
                {
                    const float* x = guide.frame (p, 3);
                    double s = -2.0;
                    if (x != nullptr && ref3 != nullptr)
                    {
                        if (previousWindow != nullptr && x == previousWindow + 1)
                            slidingEnergy = std::max (0.0, slidingEnergy - (double) previousWindow[0] * previousWindow[0]
                                                                         + (double) x[thirds - 1] * x[thirds - 1]);
                        else
                            slidingEnergy = Guide::energy (x, thirds);
                        previousWindow = x;
                        s = Guide::normalised (Guide::dot (x, ref3, thirds), slidingEnergy, energy3);
                    }
                    else
                        previousWindow = nullptr;
                    if (s > best)
                    {
                        best = s;
                        bestPosition = p;
                    }
                }
                for (std::int64_t p = bestPosition - 3; p <= bestPosition + 3; ++p)
                {
                    const double s = guide.score (p, ref1, energy1, 1);
                    if (s > best)
                    {
                        best = s;
                        bestPosition = p;
                    }
                }
                const double nominal = guide.score (D, ref1, energy1, 1);
                if (! (best <= -2.0 || nominal >= best - 0.03))
                    D = bestPosition;
            }
        }

        const std::int64_t lFrom = std::max<std::int64_t> (0, -D), lTo = std::min<std::int64_t> (N, (std::int64_t) n - D);
        const std::int64_t base = m + N;
        const std::int64_t from = std::max (lFrom, -base), to = std::min (lTo, accLength - base);
        for (int ch = 0; ch < channels && from < to; ++ch)
        {
            const float* in = input.getReadPointer (ch);
            float* out = acc.getWritePointer (ch);
            for (std::int64_t l = from; l < to; ++l)
                out[base + l] += in[D + l] * window[(size_t) l];
        }
        previous = D;
        first = false;
    }

    for (int ch = 0; ch < channels; ++ch)
        result.copyFrom (ch, 0, acc, ch, N, n);
    return result;
}
} // namespace brenvo::notes
