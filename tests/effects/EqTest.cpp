#include "effects/EffectFactory.h"
#include "effects/EqResponse.h"

#include "FxSignalKit.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::fxkit;

namespace
{
constexpr double rate = 48000.0;

// Gain in dB of the equaliser at one frequency, measured with a steady sine after the filters
// settled; the instance is reused so that parameter changes must take effect on their own.
double measuredDb (EffectProcessor& fx, const Params& p, double freq)
{
    const int n = 48000, from = 24000; // the last half second holds whole cycles of every test tone
    Stereo s (test::sine (freq, rate, n, 0.25f), test::sine (freq, rate, n, 0.25f));
    run (fx, s, p);
    return test::toDb (toneAmplitude (s.l, from, n, freq, rate) / 0.25);
}
} // namespace

TEST (Eq, DefaultsAreTransparent)
{
    auto fx = createEffect (EffectType::eq);
    ASSERT_NE (fx, nullptr);
    fx->prepare (rate, 512);
    auto in = toBuffer (Stereo (test::whiteNoise (96000, 0.5f, 11), test::whiteNoise (96000, 0.5f, 12)));
    auto out = in;
    const auto p = defaultsOf (EffectType::eq);
    for (int i = 0; i < out.getNumSamples(); i += 512)
        fx->process (out.getWritePointer (0, i), out.getWritePointer (1, i), std::min (512, out.getNumSamples() - i), p.data());

    out.addFrom (0, 0, in, 0, 0, in.getNumSamples(), -1.0f);
    out.addFrom (1, 0, in, 1, 0, in.getNumSamples(), -1.0f);
    EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 1.0e-5f); // null within float rounding

    for (float f : { 20.0f, 120.0f, 1000.0f, 8000.0f, 20000.0f })
        EXPECT_NEAR (eqResponseDb (p.data(), f), 0.0f, 1.0e-4f) << f;
}

// The curve drawn for the user must be what the effect does to the signal.
TEST (Eq, MeasuredResponseMatchesCurve)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<int, float>> values;
    };
    const std::vector<Setting> settings {
        { "bass +12", { { 0, 1.0f } } },
        { "treble -12", { { 2, 0.0f } } },
        { "mid +9 at 1.3 kHz, narrow", { { 1, 0.875f }, { 3, 0.58f }, { 4, 1.0f } } },
        { "mid -12 at 200 Hz, wide, bass -6", { { 1, 0.0f }, { 3, 0.0f }, { 4, 0.0f }, { 0, 0.25f } } },
        { "low cut 77 Hz, treble +6", { { 5, 0.5f }, { 2, 0.75f } } },
        { "low cut 300 Hz, everything moved", { { 5, 1.0f }, { 0, 0.8f }, { 1, 0.3f }, { 2, 0.6f }, { 3, 0.9f }, { 4, 0.2f } } },
    };
    const double freqs[] = { 20, 40, 80, 120, 200, 400, 800, 1300, 2500, 5000, 8000, 12000, 16000, 20000 };

    auto fx = createEffect (EffectType::eq);
    fx->prepare (rate, 512);
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        auto p = defaultsOf (EffectType::eq);
        for (auto [index, value] : s.values)
            p[(size_t) index] = value;
        double largest = 0.0;
        for (double f : freqs)
        {
            const double expected = eqResponseDb (p.data(), (float) f);
            largest = std::max (largest, std::abs (expected));
            EXPECT_NEAR (measuredDb (*fx, p, f), expected, 0.02) << f << " Hz";
        }
        EXPECT_GT (largest, 5.0); // each setting really moves the response
    }

    auto bass = defaultsOf (EffectType::eq);
    bass[0] = 1.0f;
    EXPECT_NEAR (eqResponseDb (bass.data(), 20.0f), 12.0f, 0.3f);
}

TEST (Eq, LowCutSwitchesOnAbove002)
{
    auto p = defaultsOf (EffectType::eq);
    p[5] = 0.02f;
    EXPECT_NEAR (eqResponseDb (p.data(), 20.0f), 0.0f, 1.0e-4f);

    auto fx = createEffect (EffectType::eq);
    fx->prepare (rate, 512);
    EXPECT_NEAR (measuredDb (*fx, p, 20.0), 0.0, 0.01);

    p[5] = 0.021f; // about 21 Hz, Butterworth: -3 dB at the corner
    const float corner = 20.0f * std::pow (15.0f, 0.021f);
    EXPECT_NEAR (eqResponseDb (p.data(), corner), -3.0f, 0.05f);
    EXPECT_NEAR (measuredDb (*fx, p, 20.0), eqResponseDb (p.data(), 20.0f), 0.02);
    EXPECT_LT (measuredDb (*fx, p, 20.0), -2.5);
}
