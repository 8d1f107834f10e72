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

// Turns the band above the chosen frequency down while it is loud. The detector listens through
// a Q 0.8 high-pass. The part removed from the signal is the complement of a Butterworth
// low-pass (input minus low band) rather than that high-pass itself: the high-pass's phase
// shift would make the subtraction boost the band's corner and the octave below it, whereas
// the complement blends between the input and its low band and never raises any frequency.
class DeEsserFx final : public EffectProcessor
{
public:
    DeEsserFx() : EffectProcessor (EffectType::deesser) {}

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        lastFreq = -1.0f;
        reset();
    }

    void reset() override
    {
        for (auto* set : { bandFilter, lowBand })
        {
            set[0].reset();
            set[1].reset();
        }
        gain = 1.0f;
        envelope = 0.0f;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float fs = (float) sampleRate;
        const float threshold = clamp01 (p[0]) * 50.0f - 50.0f;
        const float freq = 3000.0f * std::pow (3.3333333f, clamp01 (p[1]));
        const float maxReduction = clamp01 (p[2]) * 18.0f;

        if (freq != lastFreq || std::isnan (freq))
        {
            lastFreq = freq;
            const float f = std::min (0.45f * fs, freq);
            const auto band = designHighPass (sampleRate, f, 0.8f);
            const auto low = designLowPass (sampleRate, f, 0.707f);
            for (int ch = 0; ch < 2; ++ch)
            {
                bandFilter[ch].setCoeffs (band);
                lowBand[ch].setCoeffs (low);
            }
        }

        const float envAttack = 1.0f - std::exp (-1.0f / (fs * 0.0004f));
        const float envRelease = 1.0f - std::exp (-1.0f / (fs * 0.045f));
        const float gainAttack = 1.0f - std::exp (-1.0f / (fs * 0.0005f));
        const float gainRelease = 1.0f - std::exp (-1.0f / (fs * 0.06f));
        // Below this envelope the reduction is 0. Above it, 10^(-0.75 (dB(env) - T) / 20) is
        // env^-0.75 scaled, taken as one exp2 of a log2 instead of a log and a power.
        const float quiet = dbToGain (threshold);
        const float floorGain = dbToGain (-maxReduction);
        const float scaleLog2 = 0.75f * threshold * 0.16609640f;

        Biquad bl = bandFilter[0], br = bandFilter[1], ll = lowBand[0], lr = lowBand[1];
        float env = envelope, g = gain;
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i], r = right[i];
            const float peak = std::max (std::fabs (bl.process (l)), std::fabs (br.process (r)));
            env = flushDenormal (env + (peak - env) * (peak > env ? envAttack : envRelease));

            float target = 1.0f;
            if (env > quiet)
                target = std::max (floorGain, std::exp2 (scaleLog2 - 0.75f * std::log2 (env)));
            g = flushDenormal (g + (target - g) * (g > target ? gainAttack : gainRelease));

            const float cut = 1.0f - g;
            const float lowL = ll.process (l), lowR = lr.process (r);
            left[i] = l - cut * (l - lowL);
            right[i] = r - cut * (r - lowR);
        }
        bandFilter[0] = bl;
        bandFilter[1] = br;
        lowBand[0] = ll;
        lowBand[1] = lr;
        envelope = env;
        gain = g;
    }

private:
    double sampleRate = 44100.0;
    float lastFreq = -1.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
    Biquad bandFilter[2];
    Biquad lowBand[2];
};
} // namespace

std::shared_ptr<EffectProcessor> makeDeEsserFx()
{
    return std::make_shared<DeEsserFx>();
}
} // namespace brenvo
