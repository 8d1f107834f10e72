#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <array>
#include <cmath>

namespace brenvo
{
namespace
{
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

        for (int n = 0; n < numSamples; ++n)
        {
            lines[0].write (left[n]);
            lines[1].write (right[n]);

            const float wetL = 0.5f * (lines[0].read (baseA + depth * lfoSine (phase))
                                       + lines[0].read (baseB + depth * lfoSine (phase + 0.5f)));
            const float wetR = 0.5f * (lines[1].read (baseA + depth * lfoSine (phase + rightOffset))
                                       + lines[1].read (baseB + depth * lfoSine (phase + 0.5f + rightOffset)));

            const float side = 0.5f * (wetL - wetR) * stereo;
            const float mid = 0.5f * (wetL + wetR);
            left[n] = mid + side;
            right[n] = mid - side;

            phase += phaseStep;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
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
