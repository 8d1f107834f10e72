#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brenvo
{
namespace
{
// Sine of a phase in cycles as a polynomial (within 2e-7 of the library sine), so whole
// blocks of LFO values vectorise instead of costing a library call per tap and sample.
inline float cycleSine (float phase) noexcept
{
    // Only truncations, min and sign copies, so that the vectoriser (which will not speculate
    // a conditional add under trapping maths) keeps the loops branch-free.
    const float x = phase - (float) (int) phase;             // -1 ... 1, exact
    const float w = x - (float) ((int) (x + 1.5f) - 1);      // nearest whole cycle removed
    // sin (2 pi w) = sin (pi z) with z in -1 ... 1, folded into -0.5 ... 0.5.
    const float z = 2.0f * w;
    const float a = std::fabs (z);
    const float f = std::copysign (std::min (a, 1.0f - a), z);
    const float u = f * f;
    return f * (3.141592640f + u * (-5.167710077f + u * (2.550077387f + u * (-0.5982904113f + u * 0.07765591228f))));
}

// One modulated tap's read points for a slice: DelayLine::read with the per-sample work that
// does not need the freshly written sample done ahead, for the whole slice at once.
struct Tap
{
    static constexpr int maxSlice = 128;
    int first[maxSlice], second[maxSlice];
    float frac[maxSlice];

    void plan (const float* phases, int count, float offset, float base, float depth, float maxDelay,
               int pos, int size, float sizeF) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            // The write position after this sample's write, as DelayLine::read sees it.
            int at = pos + n + 1;
            at -= at >= size ? size : 0;
            const float delay = base + depth * cycleSine (phases[n] + offset);
            const float d = std::max (std::min (delay, maxDelay), 1.0f);
            float p = (float) at - d;
            // Quiet comparisons selecting values: under trapping maths the vectoriser keeps
            // these branch-free, where plain comparisons would stop it.
            p += std::isless (p, 0.0f) ? sizeF : 0.0f;
            // Only p + size rounding up to size itself reaches the end; it wraps to 0.
            p = std::isless (p, sizeF) ? p : 0.0f;
            const int i = std::min (std::max ((int) p, 0), size - 1);
            first[n] = i;
            second[n] = i + 1 >= size ? 0 : i + 1;
            frac[n] = std::min (std::max (p - (float) i, 0.0f), 1.0f);
        }
    }

    float read (const float* buffer, int n) const noexcept
    {
        const float a = buffer[first[n]];
        return a + (buffer[second[n]] - a) * frac[n];
    }
};

// Four voices: two modulated taps per channel, the second tap 17 % further back and in
// opposite LFO phase so the pair never sweeps together.
class ChorusFx final : public EffectProcessor
{
public:
    ChorusFx() : EffectProcessor (EffectType::chorus) {}

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        // Longest read: 26 ms x 1.17 + 4 ms of depth, about 34.4 ms.
        for (auto& line : lines)
            line.resize ((int) (0.06 * fs));
        reset();
    }

    void reset() override
    {
        for (auto& line : lines)
            line.clear();
        phase = 0.0f;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float fs = (float) sampleRate;
        const float phaseStep = 0.05f * std::pow (120.0f, clamp01 (p[0])) / fs;
        const float depth = p[1] * 0.004f * fs;
        const float baseA = (clamp01 (p[2]) * 20.0f + 6.0f) * 0.001f * fs;
        const float baseB = 1.17f * baseA;
        const float width = p[3];
        const float stereo = 0.6f * width + 0.4f;
        const float rightOffset = 0.25f * width;

        // Both lines are always written together, so they share size and write position.
        auto& lineL = lines[0];
        auto& lineR = lines[1];
        const int size = lineL.size;
        const float sizeF = (float) size;
        const float maxDelay = (float) (size - 3);
        float* bufL = lineL.buffer.data();
        float* bufR = lineR.buffer.data();
        int pos = lineL.pos;

        // Work in slices no longer than the line, so a write position needs at most one wrap.
        // Per slice: the LFO phases in order, then the four taps' read points for every sample
        // (simple loops the compiler vectorises), then the writes and interpolated reads.
        constexpr int slice = Tap::maxSlice;
        float phases[slice];
        Tap taps[4];
        for (int start = 0; start < numSamples;)
        {
            const int count = std::min ({ slice, numSamples - start, size });

            for (int n = 0; n < count; ++n)
            {
                phases[n] = phase;
                phase += phaseStep;
                if (phase >= 1.0f)
                    phase -= 1.0f;
            }

            const float offsets[4] = { 0.0f, 0.5f, rightOffset, 0.5f + rightOffset };
            const float bases[4] = { baseA, baseB, baseA, baseB };
            for (int k = 0; k < 4; ++k)
                taps[k].plan (phases, count, offsets[k], bases[k], depth, maxDelay, pos, size, sizeF);

            for (int n = 0; n < count; ++n)
            {
                bufL[pos] = left[start + n];
                bufR[pos] = right[start + n];
                if (++pos >= size)
                    pos = 0;

                const float wetL = 0.5f * (taps[0].read (bufL, n) + taps[1].read (bufL, n));
                const float wetR = 0.5f * (taps[2].read (bufR, n) + taps[3].read (bufR, n));

                const float side = 0.5f * (wetL - wetR) * stereo;
                const float mid = 0.5f * (wetL + wetR);
                left[start + n] = mid + side;
                right[start + n] = mid - side;
            }
            start += count;
        }
        lineL.pos = pos;
        lineR.pos = pos;
    }

private:
    static float clamp01 (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

    double sampleRate = 44100.0;
    float phase = 0.0f;
    std::array<DelayLine, 2> lines;
};
} // namespace

std::shared_ptr<EffectProcessor> makeChorusFx()
{
    return std::make_shared<ChorusFx>();
}
} // namespace brenvo
