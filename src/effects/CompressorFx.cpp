#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <cstdint>

namespace brenvo
{
namespace
{
float clamp01 (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Stereo-linked feed-forward compressor with an 8 dB soft knee; the side chain ignores the
// lowest bass so rumble does not pump the gain.
class CompressorFx final : public EffectProcessor
{
public:
    CompressorFx() : EffectProcessor (EffectType::compressor) {}

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        const auto hp = designHighPass (fs, std::min (0.45f * (float) fs, 90.0f), 0.707f);
        detector[0].setCoeffs (hp);
        detector[1].setCoeffs (hp);
        reset();
    }

    void reset() override
    {
        detector[0].reset();
        detector[1].reset();
        envelope = 0.0f;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        Settings k;
        k.threshold = clamp01 (p[0]) * 45.0f - 45.0f;
        k.slope = 1.0f / (1.2f * std::pow (16.666667f, clamp01 (p[1]))) - 1.0f;
        k.attack = onePoleCoeff (sampleRate, 0.3f * std::pow (266.66667f, clamp01 (p[2])));
        k.release = onePoleCoeff (sampleRate, 20.0f * std::pow (40.0f, clamp01 (p[3])));
        k.makeup = clamp01 (p[4]) * 18.0f;
        for (int start = 0; start < numSamples; start += span)
            processSpan (left + start, right + start, std::min (span, numSamples - start), k);
    }

private:
    static constexpr int span = 512;
    static constexpr int stretch = 64;

    using F4 = float __attribute__ ((vector_size (16)));
    using I4 = std::int32_t __attribute__ ((vector_size (16)));

    struct Settings
    {
        float threshold = 0.0f, slope = 0.0f, attack = 0.0f, release = 0.0f, makeup = 0.0f;
    };

    // The work is split so that no loop carries more than one recurrence and the rest vectorises:
    // the detector filters, the level and knee (the knee's branches as selects), the envelope,
    // then the gain. The detector and the envelope are each a chain of dependent steps that keeps
    // the processor waiting, so the detector of one stretch runs in the same loop as the envelope
    // of the stretch before and the two chains overlap. The filters work on both channels in the
    // lanes of one vector. Their states and the envelope are flushed once per stretch instead of
    // at every sample, which keeps the flush off both chains: in 64 samples nothing decays from
    // 1e-20 into the denormals, and a state below 1e-20 changes no sample of the output (the
    // level is floored at 1e-6, and a sound's first sample rounds such a state away). Every value
    // is that of Biquad::process and of a plain loop over the samples.
    void processSpan (float* l, float* r, int n, const Settings& k) noexcept
    {
        const BiquadCoeffs c = detector[0].c;
        const F4 b0 = F4 {} + c.b0, b1 = F4 {} + c.b1, b2 = F4 {} + c.b2, a1 = F4 {} + c.a1, a2 = F4 {} + c.a2;
        F4 z1 { detector[0].z1, detector[1].z1, 0.0f, 0.0f }, z2 { detector[0].z2, detector[1].z2, 0.0f, 0.0f };
        // The envelope in a vector register too: its attack or release choice is then a blend,
        // not a branch the processor mispredicts at every turn of the signal.
        F4 env = F4 {} + envelope;
        const F4 attack = F4 {} + k.attack, release = F4 {} + k.release;

        const auto detect = [&] (int i) noexcept {
            const F4 x { l[i], r[i], 0.0f, 0.0f };
            const F4 y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            level[i] = std::max (std::fabs (y[0]), std::fabs (y[1]));
        };
        const auto flushDetector = [&] () noexcept {
            z1 = (F4) ((I4) z1 & ~((F4) ((I4) z1 & 0x7fffffff) < 1.0e-20f));
            z2 = (F4) ((I4) z2 & ~((F4) ((I4) z2 & 0x7fffffff) < 1.0e-20f));
        };
        const auto follow = [&] (int i) noexcept {
            const F4 target = F4 {} + level[i];
            env += (target - env) * (target < env ? attack : release);
            level[i] = env[0];
        };
        const auto knee = [&] (int from, int count) noexcept {
            for (int i = from; i < from + count; ++i)
            {
                const float over = 6.0205999f * log2Fast (maxOf (level[i], 0.000001f)) - k.threshold;
                const float above = k.slope * over;
                const float inKnee = k.slope * (over + 4.0f) * (over + 4.0f) * (1.0f / 16.0f);
                level[i] = selectOf (over > 4.0f, above, selectOf (over > -4.0f, inKnee, 0.0f));
            }
        };

        int detected = std::min (stretch, n);
        for (int i = 0; i < detected; ++i)
            detect (i);
        flushDetector();
        knee (0, detected);

        for (int from = 0; from < n; from += stretch)
        {
            const int count = std::min (stretch, n - from);
            const int ahead = std::min (stretch, n - detected); // never more than count
            for (int j = 0; j < ahead; ++j)
            {
                detect (detected + j);
                follow (from + j);
            }
            for (int j = ahead; j < count; ++j)
                follow (from + j);
            flushDetector();
            env = F4 {} + flushDenormal (env[0]);
            knee (detected, ahead);
            detected += ahead;

            for (int i = from; i < from + count; ++i)
            {
                const float gain = dbToGainFast (level[i] + k.makeup);
                l[i] *= gain;
                r[i] *= gain;
            }
        }

        detector[0].z1 = z1[0];
        detector[0].z2 = z2[0];
        detector[1].z1 = z1[1];
        detector[1].z2 = z2[1];
        envelope = env[0];
    }

    double sampleRate = 44100.0;
    Biquad detector[2];
    float envelope = 0.0f;
    float level[span];
};
} // namespace

std::shared_ptr<EffectProcessor> makeCompressorFx()
{
    return std::make_shared<CompressorFx>();
}
} // namespace brenvo
