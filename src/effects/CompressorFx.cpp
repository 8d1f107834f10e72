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

        // Four passes per stretch, so that no loop carries more than one recurrence and the work
        // between them vectorises: the detector filters, the level and knee (the knee's branches as
        // selects), the envelope, then the gain. The filters' z1 is kept unflushed and flushed
        // where it is added, so the flush's compare runs beside that addition instead of
        // lengthening the recurrence; the values are those of Biquad::process.
        const BiquadCoeffs c = detector[0].c;
        float lz1 = detector[0].z1, lz2 = detector[0].z2, rz1 = detector[1].z1, rz2 = detector[1].z2;
        float env = envelope;
        for (int start = 0; start < numSamples; start += stretch)
        {
            const int n = std::min (stretch, numSamples - start);
            float* const l = left + start;
            float* const r = right + start;

            for (int i = 0; i < n; ++i)
            {
                const float xl = l[i], xr = r[i];
                const float bl = c.b0 * xl, br = c.b0 * xr;
                const float yl = std::fabs (lz1) < 1.0e-20f ? bl + 0.0f : bl + lz1;
                const float yr = std::fabs (rz1) < 1.0e-20f ? br + 0.0f : br + rz1;
                lz1 = c.b1 * xl - c.a1 * yl + lz2;
                lz2 = flushDenormal (c.b2 * xl - c.a2 * yl);
                rz1 = c.b1 * xr - c.a1 * yr + rz2;
                rz2 = flushDenormal (c.b2 * xr - c.a2 * yr);
                work[i] = std::max (std::fabs (yl), std::fabs (yr));
            }

            for (int i = 0; i < n; ++i)
            {
                const float over = 6.0205999f * log2Fast (maxOf (work[i], 0.000001f)) - threshold;
                const float above = slope * over;
                const float inKnee = slope * (over + 4.0f) * (over + 4.0f) * (1.0f / 16.0f);
                work[i] = selectOf (over > 4.0f, above, selectOf (over > -4.0f, inKnee, 0.0f));
            }

            for (int i = 0; i < n; ++i)
            {
                const float target = work[i];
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
        detector[0].z1 = flushDenormal (lz1);
        detector[0].z2 = lz2;
        detector[1].z1 = flushDenormal (rz1);
        detector[1].z2 = rz2;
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
