#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <array>
#include <cmath>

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

        // Antiderivative of tanh (v + bias) - offset.
        auto integral = [bias, offset] (float v) { return logCosh (v + bias) - v * offset; };

        float* channels[2] = { left, right };
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = channels[ch];
            float prev = prevInput[(size_t) ch];
            for (int n = 0; n < numSamples; ++n)
            {
                const float t = drive * x[n];
                const float delta = t - prev;
                // Nearly equal neighbours would divide noise by almost nothing: use the midpoint.
                const float w = std::fabs (delta) < 0.0001f
                                    ? std::tanh (0.5f * (t + prev) + bias) - offset
                                    : (integral (t) - integral (prev)) / delta;
                x[n] = toneFilter[(size_t) ch].process (dcBlock[(size_t) ch].process (w * makeUp));
                prev = t;
            }
            prevInput[(size_t) ch] = prev;
        }
    }

private:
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
