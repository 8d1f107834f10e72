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
// reads contiguous memory.
class Guide
{
public:
    Guide (const juce::AudioBuffer<float>& input, int frameLength)
        : n (input.getNumSamples()), length (frameLength), pad ((std::int64_t) frameLength + 8)
    {
        const int channels = input.getNumChannels();
        samples.assign ((size_t) (n + 2 * pad), 0.0);
        for (int c = 0; c < channels; ++c)
        {
            const float* in = input.getReadPointer (c);
            for (std::int64_t i = 0; i < n; ++i)
                samples[(size_t) (i + pad)] += in[i];
        }
        const double scale = 1.0 / std::max (1, channels);
        for (auto& s : samples)
            s *= scale;
        for (int phase = 0; phase < 3; ++phase)
            for (size_t i = (size_t) phase; i < samples.size(); i += 3)
                phases[phase].push_back (samples[i]);
        thirds = (length + 2) / 3;
    }

    // A frame starting at p, read every stride-th sample (1 or 3); null when it lies wholly in
    // the silence around the input.
    const double* frame (std::int64_t p, int stride) const
    {
        if (p < -pad || p > n + pad - length)
            return nullptr;
        const auto index = p + pad;
        if (stride == 1)
            return samples.data() + index;
        return phases[index % 3].data() + index / 3;
    }

    int count (int stride) const { return stride == 1 ? length : thirds; }

    static double energy (const double* x, int count)
    {
        double e = 0.0;
#pragma omp simd reduction(+ : e)
        for (int i = 0; i < count; ++i)
            e += x[i] * x[i];
        return e;
    }

    // Normalised correlation of the frame at p with the reference, -2 when either is silent.
    double score (std::int64_t p, const double* reference, double referenceEnergy, int stride) const
    {
        const double* x = frame (p, stride);
        if (x == nullptr || reference == nullptr)
            return -2.0;
        const int c = count (stride);
        double xy = 0.0, xx = 0.0;
#pragma omp simd reduction(+ : xy, xx)
        for (int i = 0; i < c; ++i)
        {
            xy += x[i] * reference[i];
            xx += x[i] * x[i];
        }
        if (xx < 1e-9 || referenceEnergy < 1e-9)
            return -2.0;
        return xy / std::sqrt (xx * referenceEnergy);
    }

private:
    std::int64_t n;
    int length;
    std::int64_t pad;
    int thirds = 0;
    std::vector<double> samples;
    std::vector<double> phases[3];
};
} // namespace

juce::AudioBuffer<float> warpTime (const juce::AudioBuffer<float>& input, double sampleRate, double startTime,
                                   const TimeMap& map, const ShouldStop& shouldStop)
{
    const int channels = input.getNumChannels();
    const int n = input.getNumSamples();
    juce::AudioBuffer<float> result (channels, n);
    if (map.identity || n == 0 || channels == 0 || ! (sampleRate > 0.0))
    {
        result.makeCopyOf (input);
        return result;
    }

    const double R = sampleRate, t0 = startTime;
    const int N = std::max (64, 2 * (int) std::nearbyint (0.015 * R));
    const int half = N / 2;
    const std::int64_t e = (std::int64_t) std::nearbyint (0.012 * R);
    std::vector<float> window ((size_t) N);
    for (int i = 0; i < N; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / N));

    const Guide guide (input, N);
    const std::int64_t accLength = (std::int64_t) n + 2 * N;
    juce::AudioBuffer<float> acc (channels, (int) accLength);
    acc.clear();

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
                const double* ref1 = guide.frame (J, 1);
                const double* ref3 = guide.frame (J, 3);
                const double energy1 = ref1 != nullptr ? Guide::energy (ref1, guide.count (1)) : 0.0;
                const double energy3 = ref3 != nullptr ? Guide::energy (ref3, guide.count (3)) : 0.0;

                double best = -3.0;
                std::int64_t bestPosition = D;
                for (std::int64_t p = D - e; p <= D + e; p += 3)
                {
                    const double s = guide.score (p, ref3, energy3, 3);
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
