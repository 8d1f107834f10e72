#include "effects/DspBlocks.h"
#include "effects/TanhLanes.h"

#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdint>
#include <vector>

// Eight lanes here are two SSE registers (no AVX in this file), never passed to a call.
#pragma GCC diagnostic ignored "-Wpsabi"

using namespace brenvo;
using namespace brenvo::test;

namespace
{
constexpr double rate = 48000.0;

// Noise plus a low and a high tone: exercises the filters across the whole band.
std::vector<float> testSignal()
{
    auto x = whiteNoise (24000, 0.1f, 3);
    const auto low = sine (97.0, rate, 24000, 0.1f);
    const auto high = sine (9100.0, rate, 24000, 0.05f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += low[i] + high[i];
    return x;
}

std::vector<float> filtered (const BiquadCoeffs& c, const std::vector<float>& x)
{
    Biquad b;
    b.setCoeffs (c);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = b.process (x[i]);
    return y;
}

// Runs sox with the given effect over x (as a float WAV) and returns its float output.
std::vector<float> soxFiltered (const std::vector<float>& x, const juce::StringArray& effect)
{
    const auto dir = freshFolder ("sox");
    const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
    juce::AudioBuffer<float> buffer (1, (int) x.size());
    buffer.copyFrom (0, 0, x.data(), (int) x.size());
    EXPECT_TRUE (writeWav (in, buffer, rate, 32));

    juce::StringArray args { "sox", in.getFullPathName(), "-e", "floating-point", "-b", "32", out.getFullPathName() };
    args.addArray (effect);
    const auto result = runTool (args);
    EXPECT_EQ (result.exitCode, 0) << result.output;

    juce::AudioBuffer<float> y;
    double fs = 0;
    EXPECT_TRUE (readWav (out, y, fs));
    if (y.getNumSamples() != (int) x.size())
        return {};
    return std::vector<float> (y.getReadPointer (0), y.getReadPointer (0) + y.getNumSamples());
}

float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, std::fabs (a[i] - b[i]));
    return d;
}

juce::String num (double v)
{
    return juce::String (v, 12);
}

struct DesignCase
{
    const char* name;
    BiquadCoeffs coeffs;
    juce::StringArray soxEffect; // sox's own cookbook filter with the same settings
};

std::vector<DesignCase> designCases()
{
    return {
        { "low shelf +9 dB at 120 Hz", designLowShelf (rate, 120.0f, 9.0f), { "bass", "9", "120", "1s" } },
        { "low shelf -12 dB at 400 Hz", designLowShelf (rate, 400.0f, -12.0f), { "bass", "-12", "400", "1s" } },
        { "high shelf +6 dB at 8 kHz", designHighShelf (rate, 8000.0f, 6.0f), { "treble", "6", "8000", "1s" } },
        { "peak +10 dB at 1 kHz, Q 2", designPeak (rate, 1000.0f, 2.0f, 10.0f), { "equalizer", "1000", "2q", "10" } },
        { "peak -8 dB at 300 Hz, Q 0.5", designPeak (rate, 300.0f, 0.5f, -8.0f), { "equalizer", "300", "0.5q", "-8" } },
        { "high-pass 90 Hz", designHighPass (rate, 90.0f, 0.707f), { "highpass", "-2", "90", "0.707q" } },
        { "high-pass above the limit", designHighPass (rate, 30000.0f, 0.707f), { "highpass", "-2", "21600", "0.707q" } },
        { "low-pass 5 kHz, Q 0.8", designLowPass (rate, 5000.0f, 0.8f), { "lowpass", "-2", "5000", "0.8q" } },
    };
}
} // namespace

// The transposed direct form must compute what sox's biquad computes with the same coefficients.
TEST (DspBlocks, BiquadProcessingMatchesSox)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const auto x = testSignal();
    for (const auto& c : designCases())
    {
        SCOPED_TRACE (c.name);
        const auto& k = c.coeffs;
        const auto ref = soxFiltered (x, { "biquad", num (k.b0), num (k.b1), num (k.b2), "1", num (k.a1), num (k.a2) });
        ASSERT_EQ (ref.size(), x.size());
        // Float state against sox's double precision: the error grows with the pole radius.
        const auto diff = maxDifference (filtered (k, x), ref);
        EXPECT_LT (diff, 1.0e-4f * peakOf (ref.data(), (int) ref.size()));
    }
}

// The designs must agree with sox's own cookbook filters (bass, treble, equalizer, high/low-pass).
TEST (DspBlocks, DesignsMatchSoxCookbookFilters)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const auto x = testSignal();
    for (const auto& c : designCases())
    {
        SCOPED_TRACE (c.name);
        const auto ref = soxFiltered (x, c.soxEffect);
        ASSERT_EQ (ref.size(), x.size());
        EXPECT_LT (maxDifference (filtered (c.coeffs, x), ref), 1.0e-4f);
    }
}

TEST (DspBlocks, FrequencyLimits)
{
    auto same = [] (const BiquadCoeffs& a, const BiquadCoeffs& b)
    { return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2; };

    EXPECT_TRUE (same (designHighPass (rate, 30000.0f, 0.707f), designHighPass (rate, 21600.0f, 0.707f)));
    EXPECT_TRUE (same (designLowPass (rate, 30000.0f, 0.707f), designLowPass (rate, 21600.0f, 0.707f)));
    EXPECT_TRUE (same (designPeak (rate, 30000.0f, 1.0f, 6.0f), designPeak (rate, 21600.0f, 1.0f, 6.0f)));
    EXPECT_TRUE (same (designHighShelf (rate, 30000.0f, 6.0f), designHighShelf (rate, 21600.0f, 6.0f)));
    EXPECT_FALSE (same (designLowShelf (rate, 30000.0f, 6.0f), designLowShelf (rate, 21600.0f, 6.0f)));
}

TEST (DspBlocks, NeutralFilters)
{
    const auto x = testSignal();
    EXPECT_EQ (maxDifference (filtered (BiquadCoeffs(), x), x), 0.0f);

    const auto flat = designPeak (rate, 1000.0f, 1.5f, 0.0f);
    EXPECT_EQ (flat.b0, 1.0f);
    EXPECT_EQ (flat.b1, flat.a1);
    EXPECT_EQ (flat.b2, flat.a2);
    EXPECT_LT (maxDifference (filtered (flat, x), x), 1.0e-6f);
}

// A decaying filter must end in exact zeros, never in denormals.
TEST (DspBlocks, FilterStateNeverGoesDenormal)
{
    Biquad b;
    b.setCoeffs (designLowPass (rate, 40.0f, 0.707f));
    b.process (1.0f);
    for (int i = 0; i < 48000 * 20; ++i)
    {
        const float y = b.process (0.0f);
        ASSERT_TRUE (y == 0.0f || std::isnormal (y)) << "at " << i;
    }
    EXPECT_EQ (b.z1, 0.0f);
    EXPECT_EQ (b.z2, 0.0f);

    b.process (0.5f);
    b.reset();
    EXPECT_EQ (b.process (0.0f), 0.0f);
}

TEST (DspBlocks, DelayLine)
{
    DelayLine d;
    EXPECT_EQ (d.size, 4);
    d.resize (100);
    EXPECT_EQ (d.size, 104);
    EXPECT_EQ (d.pos, 0);

    for (int i = 1; i <= 200; ++i)
        d.write ((float) i);
    // Position is the next write index, so delay 1 is the last sample written (200).
    EXPECT_EQ (d.read (1.0f), 200.0f);
    EXPECT_EQ (d.read (7.0f), 194.0f);
    EXPECT_EQ (d.read (200.0f), d.read (101.0f)); // limited to size - 3
    EXPECT_EQ (d.read (101.0f), 100.0f);
    EXPECT_EQ (d.read (0.5f), d.read (1.0f)); // at least 1
    EXPECT_FLOAT_EQ (d.read (3.25f), 197.75f);

    d.clear();
    EXPECT_EQ (d.size, 104);
    EXPECT_EQ (d.read (5.0f), 0.0f);

    DelayLine e;
    e.resize (10);
    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f })
        e.write (v);
    EXPECT_FLOAT_EQ (e.read (2.5f), 2.5f);

    // Interpolation across the wrap point of the circular buffer.
    DelayLine w;
    w.resize (4); // size 8
    for (int i = 1; i <= 9; ++i)
        w.write ((float) i);
    EXPECT_FLOAT_EQ (w.read (1.5f), 8.5f);
    EXPECT_FLOAT_EQ (w.read (2.0f), 8.0f);
}

// The synthesiser's filter takes expFast on pairs of samples: each lane must be what expFast gives
// for it, bit for bit, over the whole range and beyond its ends; expFast itself follows exp.
TEST (DspBlocks, ExpFastOnPairsIsExpFastInEachLane)
{
    int differ = 0, checked = 0;
    double worst = 0.0;
    for (double x = -760.0; x <= 760.0; x += 0.0371)
    {
        const double y = -x * 0.61 - 0.002;
        const DoublePair both = expFastPair (DoublePair { x, y });
        const double pair[2] = { both[0], both[1] }, single[2] = { expFast (x), expFast (y) };
        differ += std::memcmp (pair, single, sizeof (pair)) != 0;
        ++checked;
        if (std::abs (x) < 700.0)
            worst = std::max (worst, std::abs (expFast (x) / std::exp (x) - 1.0));
    }
    EXPECT_EQ (differ, 0) << "of " << checked;
    EXPECT_LT (worst, 1.0e-14);
}

// The saturation of the delay's loop, eight and four lanes at a time, gives what std::tanh gives,
// bit for bit: across a dense, even spread of all float bit patterns of either sign (every range
// and branch of the library's code, denormals, infinities and NaN included) and at the edges
// between its branches.
TEST (DspBlocks, TanhOnLanesIsTheLibrarysTanhBitForBit)
{
    std::vector<float> values;
    for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 1021)
    {
        float v;
        const auto word = (std::uint32_t) bits;
        std::memcpy (&v, &word, sizeof (v));
        values.push_back (v);
    }
    // |x| at the branch edges: 2^-55, 2^-26, ln2 / 4, 0.52, 1, 22, and k = 23 and 56 of the reduction.
    for (const std::uint32_t edge : { 0x24000000u, 0x32800000u, 0x3e317218u, 0x3f051592u, 0x3f800000u, 0x41b00000u,
                                      0x40f98872u, 0x419ca6b9u })
        for (std::uint32_t near = edge - 64; near < edge + 64; ++near)
            for (const std::uint32_t sign : { 0u, 0x80000000u })
            {
                float v;
                const std::uint32_t word = near | sign;
                std::memcpy (&v, &word, sizeof (v));
                values.push_back (v);
            }
    while (values.size() % 8 != 0)
        values.push_back (0.0f);

    int differ = 0;
    for (size_t i = 0; i < values.size(); i += 8)
    {
        lanes::Float8 eight;
        lanes::Float4 four;
        std::memcpy (&eight, values.data() + i, sizeof (eight));
        std::memcpy (&four, values.data() + i, sizeof (four));
        eight = lanes::tanhLanes<lanes::Float8, lanes::Int8> (eight);
        four = lanes::tanhLanes<lanes::Float4, lanes::Int4> (four);
        for (int lane = 0; lane < 8; ++lane)
        {
            const float expected = std::tanh (values[i + (size_t) lane]);
            if (std::memcmp (&expected, &eight[lane], sizeof (float)) != 0
                || (lane < 4 && std::memcmp (&expected, &four[lane], sizeof (float)) != 0))
            {
                if (++differ <= 5)
                    ADD_FAILURE() << "tanh (" << values[i + (size_t) lane] << "): " << expected << " from the library, "
                                  << eight[lane] << " on lanes";
            }
        }
    }
    EXPECT_EQ (differ, 0) << "of " << values.size();
}

TEST (DspBlocks, SmallFunctions)
{
    EXPECT_EQ (onePoleCoeff (48000.0, 0.0f), onePoleCoeff (48000.0, 0.01f));
    // After one time constant a smoothed step has covered 1 - 1/e of the way.
    {
        const float k = onePoleCoeff (48000.0, 10.0f);
        float v = 0.0f;
        for (int i = 0; i < 480; ++i)
            v += (1.0f - v) * k;
        EXPECT_NEAR (v, 1.0f - std::exp (-1.0f), 1.0e-3f);
    }

    EXPECT_FLOAT_EQ (gainToDb (0.0f), -120.0f);
    EXPECT_NEAR (gainToDb (0.5f), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (dbToGain (-6.0f), 0.501f, 1.0e-3f);
    EXPECT_FLOAT_EQ (dbToGain (0.0f), 1.0f);

    EXPECT_EQ (flushDenormal (1.0e-21f), 0.0f);
    EXPECT_EQ (flushDenormal (-1.0e-21f), 0.0f);
    EXPECT_EQ (flushDenormal (1.0e-19f), 1.0e-19f);

    EXPECT_FLOAT_EQ (lfoSine (1.25f), 1.0f);
    EXPECT_FLOAT_EQ (lfoSine (0.25f), 1.0f);
    EXPECT_NEAR (lfoSine (-0.25f), -1.0f, 1.0e-6f);
    EXPECT_NEAR (lfoSine (1000.5f), 0.0f, 1.0e-4f);

    for (float x : { 0.0f, 0.3f, -1.7f, 5.0f })
        EXPECT_NEAR (logCosh (x), std::log (std::cosh ((double) x)), 1.0e-5) << x;
    // Where cosh overflows a float, the stable form still grows like |x| - ln 2.
    EXPECT_NEAR (logCosh (200.0f), 200.0f - 0.6931472f, 1.0e-3f);
    EXPECT_NEAR (logCosh (-200.0f), 200.0f - 0.6931472f, 1.0e-3f);
}
