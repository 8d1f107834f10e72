#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace brenvo
{
namespace
{
// tanh waveshaper with first-order antiderivative anti-aliasing. "Teplo" shifts the curve
// for even harmonics; the shift is subtracted again so that silence stays silence.
class SaturationFx final : public EffectProcessor
{
public:
    SaturationFx() : EffectProcessor (EffectType::saturation) {}

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        const auto dc = designHighPass (fs, std::min (0.45f * (float) fs, 22.0f), 0.707f);
        for (auto& f : dcBlock)
            f.setCoeffs (dc);
        lastTone = -1.0f;
        reset();
    }

    void reset() override
    {
        for (auto& f : dcBlock)
            f.reset();
        for (auto& f : toneFilter)
            f.reset();
        prevInput = { 0.0f, 0.0f };
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float drive = dbToGain (clamp01 (p[0]) * 30.0f);
        const float makeUp = 1.0f / std::pow (drive, 0.4f);
        const float tone = 1500.0f * std::pow (13.333333f, clamp01 (p[1]));
        const float bias = 0.6f * p[2];
        const float offset = std::tanh (bias);

        if (tone != lastTone || std::isnan (lastTone))
        {
            lastTone = tone;
            const auto lowPass = designLowPass (sampleRate, std::min (0.45f * (float) sampleRate, tone), 0.707f);
            for (auto& f : toneFilter)
                f.setCoeffs (lowPass);
        }

        // Both channels' filters share their coefficients; their states live in locals meanwhile.
        const BiquadCoeffs dc = dcBlock[0].c, lp = toneFilter[0].c;
        float dcL1 = dcBlock[0].z1, dcL2 = dcBlock[0].z2, dcR1 = dcBlock[1].z1, dcR2 = dcBlock[1].z2;
        float lpL1 = toneFilter[0].z1, lpL2 = toneFilter[0].z2, lpR1 = toneFilter[1].z1, lpR2 = toneFilter[1].z2;

        // Slice by slice: first the shaper for each channel in stages, then both channels'
        // filters together, whose recursions overlap.
        float* channels[2] = { left, right };
        for (int start = 0; start < numSamples; start += slice)
        {
            const int count = std::min (slice, numSamples - start);
            float shaped[2][slice];
            for (size_t ch = 0; ch < 2; ++ch)
            {
                // Index 0 holds the previous sample: the anti-aliasing quotient needs its
                // integral, evaluated anew each slice as the bias may have changed.
                float driven[slice + 1];
                const float* x = channels[ch] + start;
                driven[0] = prevInput[ch];
                for (int n = 0; n < count; ++n)
                    driven[n + 1] = drive * x[n];
                prevInput[ch] = driven[count];

                // Nearly equal neighbours would divide noise by almost nothing: those samples
                // take the midpoint instead of the quotient. Quiet passages and silence are made
                // of them, so each path computes only what its samples need.
                int close[slice]; // 0 or 1: as wide as a float, so the loops stay vectorisable
                int closeCount = 0;
                for (int n = 0; n < count; ++n)
                {
                    close[n] = std::isless (std::fabs (driven[n + 1] - driven[n]), 0.0001f) ? 1 : 0;
                    closeCount += close[n];
                }

                // Packing the needed integrals pays only once many are not.
                float* w = shaped[ch];
                if (closeCount < count)
                    quotients (driven, close, count, closeCount * 4 <= count, bias, offset, w);
                if (closeCount > 0)
                    midpoints (driven, close, count, bias, offset, w);
            }

            // Biquad::process, DC blocker then tone filter, spelt out on the local states.
            float* outL = left + start;
            float* outR = right + start;
            for (int n = 0; n < count; ++n)
            {
                const float uL = shaped[0][n] * makeUp;
                const float uR = shaped[1][n] * makeUp;
                const float dL = dc.b0 * uL + dcL1;
                const float dR = dc.b0 * uR + dcR1;
                dcL1 = flushDenormal (dc.b1 * uL - dc.a1 * dL + dcL2);
                dcR1 = flushDenormal (dc.b1 * uR - dc.a1 * dR + dcR2);
                dcL2 = flushDenormal (dc.b2 * uL - dc.a2 * dL);
                dcR2 = flushDenormal (dc.b2 * uR - dc.a2 * dR);
                const float yL = lp.b0 * dL + lpL1;
                const float yR = lp.b0 * dR + lpR1;
                lpL1 = flushDenormal (lp.b1 * dL - lp.a1 * yL + lpL2);
                lpR1 = flushDenormal (lp.b1 * dR - lp.a1 * yR + lpR2);
                lpL2 = flushDenormal (lp.b2 * dL - lp.a2 * yL);
                lpR2 = flushDenormal (lp.b2 * dR - lp.a2 * yR);
                outL[n] = yL;
                outR[n] = yR;
            }
        }

        dcBlock[0].z1 = dcL1;
        dcBlock[0].z2 = dcL2;
        dcBlock[1].z1 = dcR1;
        dcBlock[1].z2 = dcR2;
        toneFilter[0].z1 = lpL1;
        toneFilter[0].z2 = lpL2;
        toneFilter[1].z1 = lpR1;
        toneFilter[1].z2 = lpR2;
    }

private:
    static constexpr int slice = 128;

    // Anti-aliased samples (F (t) - F (prev)) / (t - prev) with F (v) = logCosh (v + bias) -
    // v * offset, the integral of tanh (v + bias) - offset. logCosh is spelt out in the same
    // operations (keep them in step) with its two library calls each in a loop of its own,
    // which makes it a third faster; the rest are plain loops the compiler vectorises. Only
    // the integrals some quotient uses are evaluated; samples marked close are left for
    // midpoints().
    static void quotients (const float* driven, const int* close, int count, bool computeAll, float bias,
                           float offset, float* w) noexcept
    {
        // With all integrals wanted they come straight from the driven samples; otherwise only
        // the needed ones, packed together first and spread out afterwards.
        float integrals[slice + 1] {};
        float packed[slice + 1], packedIntegrals[slice + 1];
        int used[slice + 1];
        const float* v = driven;
        float* result = integrals;
        int numUsed = count + 1;
        if (! computeAll)
        {
            numUsed = 0;
            for (int k = 0; k <= count; ++k)
            {
                used[numUsed] = k;
                numUsed += (k > 0 && close[k - 1] == 0) || (k < count && close[k] == 0) ? 1 : 0;
            }
            for (int j = 0; j < numUsed; ++j)
                packed[j] = driven[used[j]];
            v = packed;
            result = packedIntegrals;
        }

        float reach[slice + 1], decay[slice + 1];
        for (int j = 0; j < numUsed; ++j)
            reach[j] = std::fabs (v[j] + bias);
        for (int j = 0; j < numUsed; ++j)
            decay[j] = std::exp (-2.0f * reach[j]);
        for (int j = 0; j < numUsed; ++j)
            decay[j] = std::log1p (decay[j]);
        for (int j = 0; j < numUsed; ++j)
            result[j] = (reach[j] + decay[j] - 0.6931472f) - v[j] * offset;

        if (! computeAll)
            for (int j = 0; j < numUsed; ++j)
                integrals[used[j]] = packedIntegrals[j];

        for (int n = 0; n < count; ++n)
        {
            // A safe divisor for the close ones, whose result midpoints() replaces; written as
            // a sum, which the vectoriser does not turn back into a branch.
            const float delta = driven[n + 1] - driven[n];
            const float safe = delta + (float) close[n];
            w[n] = (integrals[n + 1] - integrals[n]) / safe;
        }
    }

    // tanh at the midpoint for the samples marked close. Runs of them (silence, held values)
    // repeat the same argument, whose value is reused rather than computed again.
    static void midpoints (const float* driven, const int* close, int count, float bias, float offset,
                           float* w) noexcept
    {
        float lastArgument = std::numeric_limits<float>::quiet_NaN(), lastValue = 0.0f;
        for (int n = 0; n < count; ++n)
            if (close[n] != 0)
            {
                const float argument = 0.5f * (driven[n + 1] + driven[n]) + bias;
                if (argument != lastArgument)
                {
                    lastArgument = argument;
                    lastValue = std::tanh (argument);
                }
                w[n] = lastValue - offset;
            }
    }

    static float clamp01 (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

    double sampleRate = 44100.0;
    float lastTone = -1.0f;
    std::array<float, 2> prevInput {};
    std::array<Biquad, 2> dcBlock, toneFilter;
};
} // namespace

std::shared_ptr<EffectProcessor> makeSaturationFx()
{
    return std::make_shared<SaturationFx>();
}
} // namespace brenvo
