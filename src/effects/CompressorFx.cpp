#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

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
        const float threshold = clamp01 (p[0]) * 45.0f - 45.0f;
        const float ratio = 1.2f * std::pow (16.666667f, clamp01 (p[1]));
        const float attack = onePoleCoeff (sampleRate, 0.3f * std::pow (266.66667f, clamp01 (p[2])));
        const float release = onePoleCoeff (sampleRate, 20.0f * std::pow (40.0f, clamp01 (p[3])));
        const float makeup = clamp01 (p[4]) * 18.0f;
        const float slope = 1.0f / ratio - 1.0f;

        // Two passes per stretch: the serial part (detector filters, level, knee, envelope) in one
        // loop, whose three independent recurrences overlap, then the gain with its exp, vectorised.
        Biquad dl = detector[0], dr = detector[1];
        float env = envelope;
        for (int start = 0; start < numSamples; start += stretch)
        {
            const int n = std::min (stretch, numSamples - start);
            float* const l = left + start;
            float* const r = right + start;

            for (int i = 0; i < n; ++i)
            {
                const float peak = std::max (std::fabs (dl.process (l[i])), std::fabs (dr.process (r[i])));
                const float over = gainToDbFast (peak) - threshold;

                float target = 0.0f;
                if (over > 4.0f)
                    target = slope * over;
                else if (over > -4.0f)
                    target = slope * (over + 4.0f) * (over + 4.0f) * (1.0f / 16.0f);

                env += (target - env) * (target < env ? attack : release);
                env = flushDenormal (env);
                work[i] = env;
            }

            for (int i = 0; i < n; ++i)
            {
                const float gain = dbToGainFast (work[i] + makeup);
                l[i] *= gain;
                r[i] *= gain;
            }
        }
        detector[0] = dl;
        detector[1] = dr;
        envelope = env;
    }

private:
    static constexpr int stretch = 256;

    double sampleRate = 44100.0;
    Biquad detector[2];
    float envelope = 0.0f;
    float work[stretch];
};
} // namespace

std::shared_ptr<EffectProcessor> makeCompressorFx()
{
    return std::make_shared<CompressorFx>();
}
} // namespace brenvo
