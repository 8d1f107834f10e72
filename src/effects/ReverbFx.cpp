#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <array>
#include <cmath>

namespace brenvo
{
namespace
{
// Eight-line feedback delay network with a lossless Householder matrix: the per-line gain
// alone sets the decay time, so RT60 follows "Doznívání" at every size.
class ReverbFx final : public EffectProcessor
{
public:
    ReverbFx() : EffectProcessor (EffectType::reverb) {}

    bool hasTail() const override { return true; }

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        for (auto& line : lines)
            line.resize ((int) (0.14 * fs));
        for (auto& line : preDelay)
            line.resize ((int) (0.17 * fs));
        for (auto& channel : allpass)
            for (auto& stage : channel)
                stage.resize ((int) (0.012 * fs));
        allpassDelayA = (float) (0.0053 * fs);
        allpassDelayB = (float) (0.0079 * fs);
        reset();
    }

    void reset() override
    {
        for (auto& line : lines)
            line.clear();
        for (auto& line : preDelay)
            line.clear();
        for (auto& channel : allpass)
            for (auto& stage : channel)
                stage.clear();
        damping.fill (0.0f);
        for (int j = 0; j < numLines; ++j)
            lfoPhase[(size_t) j] = (float) j / (float) numLines;
        smoothedSize = -1.0f;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float fs = (float) sampleRate;
        const float t60 = 0.3f * std::pow (33.333333f, clamp01 (p[0]));
        const float size = clamp01 (p[1]) + 0.5f;
        const float cornerHz = 16000.0f * std::pow (0.09375f, p[2]);
        const float kd = 1.0f - std::exp (-6.28318530718f * cornerHz / fs);
        const float preDelaySamples = std::max (clamp01 (p[3]) * 150.0f * 0.001f * fs, 1.0f);
        const float width = p[4];
        const float modDepth = 0.0008f * fs;
        const float phaseStep = 0.35f / fs;
        // 10^(-3 t / T60) with t = delay / fs, as exp (delay * decayPerSample).
        const float decayPerSample = -3.0f * 2.302585093f / (fs * t60);

        if (smoothedSize < 0.0f)
            smoothedSize = size;

        for (int n = 0; n < numSamples; ++n)
        {
            smoothedSize += (size - smoothedSize) * 0.0004f;

            preDelay[0].write (left[n]);
            preDelay[1].write (right[n]);
            const float iL = diffuse (allpass[0], preDelay[0].read (preDelaySamples));
            const float iR = diffuse (allpass[1], preDelay[1].read (preDelaySamples));

            std::array<float, numLines> o;
            float sum = 0.0f;
            for (int j = 0; j < numLines; ++j)
            {
                float& phase = lfoPhase[(size_t) j];
                phase += (1.0f + 0.07f * (float) j) * phaseStep;
                if (phase >= 1.0f)
                    phase -= 1.0f;

                const float delay = std::sin (6.28318530718f * phase) * modDepth
                                    + lineLengthsMs[(size_t) j] * 0.001f * fs * smoothedSize;
                const float r = lines[(size_t) j].read (delay);
                float& lp = damping[(size_t) j];
                lp = flushDenormal (lp + (r - lp) * kd);
                o[(size_t) j] = std::exp (delay * decayPerSample) * lp;
                sum += o[(size_t) j];
            }

            const float s = 0.25f * sum;
            for (int j = 0; j < numLines; ++j)
                lines[(size_t) j].write (flushDenormal (o[(size_t) j] - s + 0.28f * ((j & 1) == 0 ? iL : iR)));

            const float wetL = 0.5f * (o[0] + o[2] + o[4] + o[6]);
            const float wetR = 0.5f * (o[1] + o[3] + o[5] + o[7]);
            const float side = 0.5f * (wetL - wetR) * width;
            const float mid = 0.5f * (wetL + wetR);
            left[n] = mid + side;
            right[n] = mid - side;
        }
    }

private:
    static constexpr int numLines = 8;

    static float clamp01 (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

    // Two series all-pass stages. Their state is flushed too: with no input it decays
    // geometrically and would otherwise pass through the denormal range.
    float diffuse (std::array<DelayLine, 2>& stages, float x) noexcept
    {
        const float dA = stages[0].read (allpassDelayA);
        const float wA = flushDenormal (x + 0.62f * dA);
        stages[0].write (wA);
        const float y = dA - 0.62f * wA;

        const float dB = stages[1].read (allpassDelayB);
        const float wB = flushDenormal (y + 0.62f * dB);
        stages[1].write (wB);
        return dB - 0.62f * wB;
    }

    double sampleRate = 44100.0;
    float smoothedSize = -1.0f;
    std::array<float, numLines> lineLengthsMs { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.9f };
    std::array<DelayLine, numLines> lines;
    std::array<float, numLines> damping {};
    std::array<float, numLines> lfoPhase {};
    std::array<DelayLine, 2> preDelay;
    std::array<std::array<DelayLine, 2>, 2> allpass;
    float allpassDelayA = 200.0f, allpassDelayB = 300.0f;
};
} // namespace

std::shared_ptr<EffectProcessor> makeReverbFx()
{
    return std::make_shared<ReverbFx>();
}
} // namespace brenvo
