/*
 * Runs stereo audio in place through a low shelf, a peak, a high shelf and an optional low cut,
 * and also computes that chain's level in dB at one frequency. designEq maps six normalised values
 * to coefficients for both uses, so sound and computed response share one mapping. process
 * redesigns when a value changes or after prepare, then runs the sections that would alter the
 * signal. Coefficients, filter states and the last values persist between blocks.
 */
#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"
#include "effects/EqResponse.h"

#include <algorithm>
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

// Gains map 0 ... 1 to -12 ... +12 dB, so 0.5 is flat: 0.5 * 24 - 12 = 0.
EqDesign designEq (double fs, const float* p) noexcept
{
    EqDesign d;
    d.lowShelf = designLowShelf (fs, 120.0f, clamp01 (p[0]) * 24.0f - 12.0f);
    // Exponential mapping makes equal knob steps equal ratios: p[3] = 0.5 gives 200 * 5 = 1000,
    // and p[3] = 1 gives 5000.
    d.peak = designPeak (fs, 200.0f * std::pow (25.0f, clamp01 (p[3])), 0.4f * std::pow (10.0f, clamp01 (p[4])),
                         clamp01 (p[1]) * 24.0f - 12.0f);
    d.highShelf = designHighShelf (fs, 8000.0f, clamp01 (p[2]) * 24.0f - 12.0f);
    // At or below 0.02 (or NaN) the low cut is off and its coefficients keep their defaults; above
    // it the corner runs up to 20 * 15 = 300.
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
        // The same six values need other coefficients at another sample rate, so the cache is
        // dropped.
        designed = false;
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
        // The six values themselves are the cache key: any folded sum of them lets some changes
        // cancel out or vanish in its rounding. A NaN never compares equal, so it redesigns.
        bool changed = ! designed;
        for (int i = 0; i < 6; ++i)
            changed = changed || ! (p[i] == lastParams[i]);
        if (changed)
        {
            designed = true;
            std::copy (p, p + 6, lastParams);
            const auto d = designEq (sampleRate, p);
            // A low cut that was idle holds stale state; start it clean instead of with a click.
            const bool switchedOn = d.lowCutOn && ! lowCutOn;
            // Overwritten only after switchedOn has compared it with the new state.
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

        // A band at 0 dB whose state has died out returns its input exactly, so it is skipped;
        // the bands left run both channels in one loop, which keeps the two chains side by side.
        int active[4];
        // With the low cut off and only the peak altering the signal, active[0] is 1 and count is
        // 1, so run<1> handles section 1 alone.
        int count = 0;
        for (int k = 0; k < (lowCutOn ? 4 : 3); ++k)
            if (! passesUnchanged (k))
                active[count++] = k;

        switch (count)
        {
            case 1: run<1> (active, left, right, numSamples); break;
            case 2: run<2> (active, left, right, numSamples); break;
            case 3: run<3> (active, left, right, numSamples); break;
            case 4: run<4> (active, left, right, numSamples); break;
            // No section is active: the buffers already hold the right output.
            default: break;
        }
    }

private:
    // Equal numerator and denominator coefficients cancel to a gain of 1. The states must be zero
    // too, or skipping would cut off a ringing tail. Both channels get the same coefficients, so
    // the left one's suffice.
    bool passesUnchanged (int k) const noexcept
    {
        const auto& l = sections[0][k];
        const auto& r = sections[1][k];
        const auto& c = l.c;
        return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2
               && l.z1 == 0.0f && l.z2 == 0.0f && r.z1 == 0.0f && r.z2 == 0.0f;
    }

    // N is a template argument so the inner loop has a fixed length. The sections are worked on as
    // local copies, in ascending order of their index.
    template <int N>
    void run (const int* active, float* left, float* right, int n) noexcept
    {
        Biquad l[N], r[N];
        for (int k = 0; k < N; ++k)
        {
            l[k] = sections[0][active[k]];
            r[k] = sections[1][active[k]];
        }
        for (int i = 0; i < n; ++i)
        {
            float x = left[i], y = right[i];
            for (int k = 0; k < N; ++k)
            {
                x = l[k].process (x);
                y = r[k].process (y);
            }
            left[i] = x;
            right[i] = y;
        }
        for (int k = 0; k < N; ++k)
        {
            // Without this copy back, the next block would start from stale filter state.
            sections[0][active[k]] = l[k];
            sections[1][active[k]] = r[k];
        }
    }

    double sampleRate = 44100.0;
    // Means something only while designed is true.
    float lastParams[6] {};
    bool designed = false;
    bool lowCutOn = false;
    // First index is the channel, second the section in processing order, low cut last.
    Biquad sections[2][4];
};

// Evaluates the transfer function on the unit circle, w in radians per sample and a0 taken as 1.
// The floor of 1e-9 limits the result to -180 dB and keeps log10 away from zero.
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
    // For example, 12000 Hz gives pi / 2. Sections in series multiply their gains, so their dB
    // values add.
    const double w = 2.0 * 3.141592653589793 * (double) frequencyHz / fs;
    double db = magnitudeDb (d.lowShelf, w) + magnitudeDb (d.peak, w) + magnitudeDb (d.highShelf, w);
    if (d.lowCutOn)
        db += magnitudeDb (d.lowCut, w);
    return (float) db;
}
} // namespace brenvo
