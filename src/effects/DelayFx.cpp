#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <array>
#include <cmath>

namespace brenvo
{
namespace
{
// Stereo echo. "Odskok" crosses the feedback between the lines: at 1 the mono sum enters
// the left line only and every repeat moves to the other side.
class DelayFx final : public EffectProcessor
{
public:
    DelayFx() : EffectProcessor (EffectType::delay) {}

    bool hasTail() const override { return true; }

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        delayLeft.resize ((int) (1.4 * fs));
        delayRight.resize ((int) (1.4 * fs));
        reset();
    }

    void reset() override
    {
        delayLeft.clear();
        delayRight.clear();
        for (auto& f : toneFilter)
            f.reset();
        for (auto& f : lowCutFilter)
            f.reset();
        lastTone = -1.0f;
        smoothedDelay = -1.0f;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float fs = (float) sampleRate;
        const float target = 30.0f * std::pow (40.0f, clamp01 (p[0])) * 0.001f * fs;
        const float feedback = clamp01 (p[1]) * 92.0f * 0.01f;
        const float tone = 800.0f * std::pow (17.5f, clamp01 (p[2]));
        const float m = p[3];

        if (smoothedDelay < 0.0f)
            smoothedDelay = target;

        if (tone != lastTone || std::isnan (lastTone))
        {
            lastTone = tone;
            const auto lowPass = designLowPass (sampleRate, std::min (0.45f * fs, tone), 0.707f);
            const auto highPass = designHighPass (sampleRate, std::min (0.45f * fs, 140.0f), 0.707f);
            for (auto& f : toneFilter)
                f.setCoeffs (lowPass);
            for (auto& f : lowCutFilter)
                f.setCoeffs (highPass);
        }

        for (int n = 0; n < numSamples; ++n)
        {
            // A time change glides (a pitch sweep) instead of jumping to another place in the line.
            smoothedDelay += (target - smoothedDelay) * 0.0006f;

            const float dL = delayLeft.read (smoothedDelay);
            const float dR = delayRight.read (smoothedDelay);
            // tanh keeps the loop bounded even at the highest feedback.
            const float fL = std::tanh (lowCutFilter[0].process (toneFilter[0].process (dL)));
            const float fR = std::tanh (lowCutFilter[1].process (toneFilter[1].process (dR)));

            const float inL = left[n], inR = right[n];
            delayLeft.write (flushDenormal ((fR * m + fL * (1.0f - m)) * feedback
                                            + 0.5f * (inL + inR) * m + (1.0f - m) * inL));
            delayRight.write (flushDenormal ((fR * (1.0f - m) + fL * m) * feedback + (1.0f - m) * inR));

            left[n] = dL;
            right[n] = dR;
        }
    }

private:
    static float clamp01 (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

    double sampleRate = 44100.0;
    float smoothedDelay = -1.0f;
    float lastTone = -1.0f;
    DelayLine delayLeft, delayRight;
    std::array<Biquad, 2> toneFilter, lowCutFilter;
};
} // namespace

std::shared_ptr<EffectProcessor> makeDelayFx()
{
    return std::make_shared<DelayFx>();
}
} // namespace brenvo
