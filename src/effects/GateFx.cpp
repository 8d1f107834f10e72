/*
 * Turns both channels down towards a floor gain when the louder one falls quiet. For each sample,
 * process updates a peak envelope, decides between open and closed, then glides one shared gain,
 * which keeps the stereo balance. Envelope, gain, hold counter and open flag carry over between
 * blocks until reset.
 */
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

// Noise gate with 4 dB hysteresis below the threshold, a hold time before closing, a fast
// fixed opening and an adjustable release towards the floor gain.
class GateFx final : public EffectProcessor
{
public:
    GateFx() : EffectProcessor (EffectType::gate) {}

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        reset();
    }

    void reset() override
    {
        envelope = 0.0f;
        // The gain starts at 1 although the gate counts as closed, so quiet input fades to the
        // floor at the release rate.
        gain = 1.0f;
        holdCounter = 0;
        open = false;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float fs = (float) sampleRate;
        // -70 ... -10 dB; 0.5 gives -40.
        const float threshold = clamp01 (p[0]) * 60.0f - 70.0f;
        const float floorGain = dbToGain (-clamp01 (p[1]) * 80.0f);
        const float releaseCoeff = onePoleCoeff (sampleRate, 15.0f * std::pow (53.333333f, clamp01 (p[2])));
        // Up to 250 ms in samples: 0.5 at 48 kHz is about 6000.
        const int hold = (int) (clamp01 (p[3]) * 250.0f * 0.001f * fs);
        const float openCoeff = 1.0f - std::exp (-1.0f / (fs * 0.0006f));
        const float envRelease = 1.0f - std::exp (-1.0f / (fs * 0.04f));
        // Compare linear envelope against the two thresholds instead of taking a log per sample.
        const float openAbove = dbToGain (threshold);
        const float closeBelow = dbToGain (threshold - 4.0f);

        float env = envelope, g = gain;
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i], r = right[i];
            const float peak = std::max (std::fabs (l), std::fabs (r));
            // Rises at once to a new peak and decays with a 40 ms time constant.
            env = peak > env ? peak : flushDenormal (env + (peak - env) * envRelease);

            if (env > openAbove)
            {
                open = true;
                holdCounter = hold;
            }
            else if (env < closeBelow)
            {
                if (holdCounter > 0)
                    --holdCounter;
                else
                    open = false;
            }

            const float target = open ? 1.0f : floorGain;
            // The coefficient follows the direction of travel, so rising gain uses the fast 0.6 ms
            // constant.
            g = flushDenormal (g + (target - g) * (target > g ? openCoeff : releaseCoeff));
            left[i] = l * g;
            right[i] = r * g;
        }
        envelope = env;
        gain = g;
    }

private:
    double sampleRate = 44100.0;
    float envelope = 0.0f;
    float gain = 1.0f;
    int holdCounter = 0;
    bool open = false;
};
} // namespace

std::shared_ptr<EffectProcessor> makeGateFx()
{
    return std::make_shared<GateFx>();
}
} // namespace brenvo
