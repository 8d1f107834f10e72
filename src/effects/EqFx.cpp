#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"
#include "effects/EqResponse.h"

#include <complex>

namespace brenvo
{
namespace
{
float clamp01 (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; // NaN lands on 0
}

struct EqDesign
{
    BiquadCoeffs lowShelf, peak, highShelf, lowCut;
    bool lowCutOn = false;
};

EqDesign designEq (double fs, const float* p) noexcept
{
    EqDesign d;
    d.lowShelf = designLowShelf (fs, 120.0f, clamp01 (p[0]) * 24.0f - 12.0f);
    d.peak = designPeak (fs, 200.0f * std::pow (25.0f, clamp01 (p[3])), 0.4f * std::pow (10.0f, clamp01 (p[4])),
                         clamp01 (p[1]) * 24.0f - 12.0f);
    d.highShelf = designHighShelf (fs, 8000.0f, clamp01 (p[2]) * 24.0f - 12.0f);
    d.lowCutOn = p[5] > 0.02f;
    if (d.lowCutOn)
        d.lowCut = designHighPass (fs, 20.0f * std::pow (15.0f, clamp01 (p[5])), 0.707f);
    return d;
}

class EqFx final : public EffectProcessor
{
public:
    EqFx() : EffectProcessor (EffectType::eq) {}

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        lastKey = -1.0f;
        reset();
    }

    void reset() override
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.reset();
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float key = p[0] + 7.0f * p[1] + 49.0f * p[2] + 343.0f * p[3] + 2401.0f * p[4] + 16807.0f * p[5];
        if (key != lastKey || std::isnan (key))
        {
            lastKey = key;
            const auto d = designEq (sampleRate, p);
            // A low cut that was idle holds stale state; start it clean instead of with a click.
            const bool switchedOn = d.lowCutOn && ! lowCutOn;
            lowCutOn = d.lowCutOn;
            for (auto& channel : sections)
            {
                channel[0].setCoeffs (d.lowShelf);
                channel[1].setCoeffs (d.peak);
                channel[2].setCoeffs (d.highShelf);
                channel[3].setCoeffs (d.lowCut);
                if (switchedOn)
                    channel[3].reset();
            }
        }

        processChannel (sections[0], left, numSamples);
        processChannel (sections[1], right, numSamples);
    }

private:
    void processChannel (Biquad* s, float* data, int n) noexcept
    {
        Biquad a = s[0], b = s[1], c = s[2];
        if (lowCutOn)
        {
            Biquad d = s[3];
            for (int i = 0; i < n; ++i)
                data[i] = d.process (c.process (b.process (a.process (data[i]))));
            s[3] = d;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                data[i] = c.process (b.process (a.process (data[i])));
        }
        s[0] = a;
        s[1] = b;
        s[2] = c;
    }

    double sampleRate = 44100.0;
    float lastKey = -1.0f;
    bool lowCutOn = false;
    Biquad sections[2][4];
};

double magnitudeDb (const BiquadCoeffs& c, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    const double mag = std::abs ((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2)
                     / std::abs (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2);
    return 20.0 * std::log10 (std::max (mag, 0.000000001));
}
} // namespace

std::shared_ptr<EffectProcessor> makeEqFx()
{
    return std::make_shared<EqFx>();
}

float eqResponseDb (const float* params, float frequencyHz)
{
    constexpr double fs = 48000.0;
    const auto d = designEq (fs, params);
    const double w = 2.0 * 3.141592653589793 * (double) frequencyHz / fs;
    double db = magnitudeDb (d.lowShelf, w) + magnitudeDb (d.peak, w) + magnitudeDb (d.highShelf, w);
    if (d.lowCutOn)
        db += magnitudeDb (d.lowCut, w);
    return (float) db;
}
} // namespace brenvo
