#include "effects/DspBlocks.h"
#include "effects/EffectFactory.h"

#include "FxSignalKit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace brenvo;
using namespace brenvo::fxkit;

namespace
{
constexpr double rate = 48000.0;

std::shared_ptr<EffectProcessor> prepared (int type, double fs = rate)
{
    auto fx = createEffect (type);
    fx->prepare (fs, 512);
    return fx;
}

Stereo processedBy (int type, const Stereo& in, const Params& p, double fs = rate)
{
    auto fx = prepared (type, fs);
    Stereo out = in;
    run (*fx, out, p);
    return out;
}

Stereo tone (double freq, double amplitude, int n, double fs = rate)
{
    auto x = test::sine (freq, fs, n, (float) amplitude);
    return Stereo (x, x);
}

double amplitudeDb (const std::vector<float>& x, int from, int to, double freq)
{
    return test::toDb (toneAmplitude (x, from, to, freq, rate));
}

double dbToAmp (double db) { return std::pow (10.0, db / 20.0); }

// The first sample index from which the 1 ms peak of x stays below the level.
int fallsBelowAt (const std::vector<float>& x, int from, double level)
{
    const int w = 48;
    for (int i = from; i + w <= (int) x.size(); i += w)
        if (test::peakOf (x.data() + i, w) < level)
            return i;
    return -1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Compressor

// Steady sines: after the attack settled, the gain change follows the soft-knee curve plus make-up.
TEST (Compressor, StaticCurve)
{
    struct Case
    {
        float threshold, ratio, makeup; // normalised
        double levelDb;                 // sine peak in dBFS
        double expectedGainDb;
    };
    // Threshold 0.6 = -18 dB; ratio 0.428 ~ 4:1; ratio 1 = 20:1; make-up 1/3 = +6 dB.
    const float ratio4 = std::log (4.0f / 1.2f) / std::log (16.666667f);
    const Case cases[] = {
        { 0.6f, ratio4, 0.0f, -8.0, (0.25 - 1.0) * 10.0 },            // 10 dB over
        { 0.6f, ratio4, 0.0f, -15.0, (0.25 - 1.0) * 49.0 / 16.0 },    // 3 dB over, in the knee
        { 0.6f, ratio4, 0.0f, -24.0, 0.0 },                           // below the knee
        { 0.6f, ratio4, 1.0f / 3.0f, -24.0, 6.0 },                    // make-up only
        { 0.2f, 1.0f, 1.0f / 3.0f, -16.0, (0.05 - 1.0) * 20.0 + 6.0 }, // -36 dB threshold, 20:1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "level " << c.levelDb << " threshold " << c.threshold);
        auto p = defaultsOf (EffectType::compressor);
        p[0] = c.threshold;
        p[1] = c.ratio;
        p[2] = 0.0f; // 0.3 ms attack
        p[3] = 1.0f; // 800 ms release: the envelope holds the peaks
        p[4] = c.makeup;
        const int n = 96000;
        const auto out = processedBy (EffectType::compressor, tone (1000.0, dbToAmp (c.levelDb), n), p);
        const double gain = amplitudeDb (out.l, n - 24000, n, 1000.0) - c.levelDb;
        EXPECT_NEAR (gain, c.expectedGainDb, 0.1);
        EXPECT_NEAR (amplitudeDb (out.r, n - 24000, n, 1000.0) - c.levelDb, gain, 1.0e-3);
    }
}

// One gain for both channels: a quiet channel is turned down as much as the loud one.
TEST (Compressor, StereoLinked)
{
    const int n = 96000;
    Stereo in (test::sine (1000.0, rate, n, 0.5f), test::sine (700.0, rate, n, 0.01f));
    const auto p = defaultsOf (EffectType::compressor);
    const auto out = processedBy (EffectType::compressor, in, p);
    const double left = amplitudeDb (out.l, n / 2, n, 1000.0) - test::toDb (0.5);
    const double right = amplitudeDb (out.r, n / 2, n, 700.0) - test::toDb (0.01);
    EXPECT_LT (left, -5.0);
    EXPECT_NEAR (right, left, 0.1);
}

// Attack and release follow their time constants: a level step down is recovered slowly.
TEST (Compressor, ReleaseIsSlowerThanAttack)
{
    auto p = defaultsOf (EffectType::compressor);
    p[2] = 0.0f; // 0.3 ms
    p[3] = 0.5f; // 126 ms
    p[4] = 0.0f;
    const int n = 96000;
    auto in = tone (1000.0, 0.5, n);
    for (int i = n / 2; i < n; ++i)
        in.l[(size_t) i] = in.r[(size_t) i] = in.l[(size_t) i] * 0.05f; // -26 dB, below threshold
    const auto out = processedBy (EffectType::compressor, in, p);

    const double loudGain = amplitudeDb (out.l, n / 2 - 4800, n / 2, 1000.0) - test::toDb (0.5);
    const double justAfter = amplitudeDb (out.l, n / 2 + 480, n / 2 + 960, 1000.0) - test::toDb (0.025);
    const double later = amplitudeDb (out.l, n - 4800, n, 1000.0) - test::toDb (0.025);
    EXPECT_LT (loudGain, -4.0);
    EXPECT_LT (justAfter, loudGain * 0.8); // still mostly reduced 10-20 ms later
    EXPECT_NEAR (later, 0.0, 0.1);        // recovered after several release times
}

// The compressor works in passes over stretches of the block; its output is that of the plain
// per-sample form, bit for bit, whatever the blocks: over a signal that crosses every part of the
// knee, then falls silent long enough for the detector's state to be flushed.
TEST (Compressor, MatchesThePlainFormInAnyBlocks)
{
    const int n = 60000;
    Stereo in (n);
    juce::Random random (7);
    for (int i = 0; i < 40000; ++i)
    {
        const float swell = 0.02f + 0.6f * (float) (i % 9000) / 9000.0f; // -34 ... -4 dBFS
        in.l[(size_t) i] = swell * (float) std::sin (0.05 * i) + 0.01f * (random.nextFloat() - 0.5f);
        in.r[(size_t) i] = 0.7f * in.l[(size_t) i];
    }
    auto p = defaultsOf (EffectType::compressor);
    p[0] = 0.6f; // -18 dB
    p[1] = 0.5f;
    p[2] = 0.2f;
    p[3] = 0.3f;
    p[4] = 0.25f;

    // The plain form: the detector, level, knee, envelope and gain of each sample in turn.
    Stereo plain = in;
    {
        const auto hp = designHighPass (rate, 90.0f, 0.707f);
        Biquad dl, dr;
        dl.setCoeffs (hp);
        dr.setCoeffs (hp);
        const float threshold = p[0] * 45.0f - 45.0f;
        const float slope = 1.0f / (1.2f * std::pow (16.666667f, p[1])) - 1.0f;
        const float attack = onePoleCoeff (rate, 0.3f * std::pow (266.66667f, p[2]));
        const float release = onePoleCoeff (rate, 20.0f * std::pow (40.0f, p[3]));
        const float makeup = p[4] * 18.0f;
        float env = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            float& l = plain.l[(size_t) i];
            float& r = plain.r[(size_t) i];
            const float over = gainToDbFast (std::max (std::fabs (dl.process (l)), std::fabs (dr.process (r)))) - threshold;
            float target = 0.0f;
            if (over > 4.0f)
                target = slope * over;
            else if (over > -4.0f)
                target = slope * (over + 4.0f) * (over + 4.0f) * (1.0f / 16.0f);
            env = flushDenormal (env + (target - env) * (target < env ? attack : release));
            const float gain = dbToGainFast (env + makeup);
            l *= gain;
            r *= gain;
        }
    }

    for (int block : { 1, 7, 64, 100, 256, 300, 512, 1500 })
    {
        auto fx = prepared (EffectType::compressor);
        Stereo out = in;
        for (int i = 0; i < n; i += block)
            fx->process (out.l.data() + i, out.r.data() + i, std::min (block, n - i), p.data());
        int differ = 0;
        for (int i = 0; i < n; ++i)
            differ += std::memcmp (&out.l[(size_t) i], &plain.l[(size_t) i], sizeof (float)) != 0
                      || std::memcmp (&out.r[(size_t) i], &plain.r[(size_t) i], sizeof (float)) != 0;
        EXPECT_EQ (differ, 0) << "blocks of " << block;
    }
}

// ---------------------------------------------------------------------------------------------
// Limiter

TEST (Limiter, NeverExceedsCeilingOnHotInput)
{
    auto hot = test::programme (10.0, rate);
    hot.applyGain (8.0f);
    Stereo in (std::vector<float> (hot.getReadPointer (0), hot.getReadPointer (0) + hot.getNumSamples()),
               std::vector<float> (hot.getReadPointer (1), hot.getReadPointer (1) + hot.getNumSamples()));
    // Single-sample clicks and a full-scale step.
    for (int i = 1000; i < in.size(); i += 7919)
        in.l[(size_t) i] = (i % 2 ? 8.0f : -8.0f);
    for (int i = in.size() / 2; i < in.size() / 2 + 4800; ++i)
        in.r[(size_t) i] = 8.0f;

    for (float ceiling : { 0.92f, 1.0f, 0.25f, 0.0f })
        for (float drive : { 0.2f, 1.0f })
        {
            auto p = defaultsOf (EffectType::limiter);
            p[0] = ceiling;
            p[1] = drive;
            const double ceilingGain = dbToAmp (ceiling * 12.0 - 12.0);
            const auto h = healthOf (processedBy (EffectType::limiter, in, p));
            EXPECT_TRUE (h.finite);
            EXPECT_LE (h.peak, ceilingGain * (1.0 + 1.0e-6)) << ceiling << " " << drive;
            EXPECT_GT (h.peak, ceilingGain * 0.9);
        }
}

// Gain reduction comes from the look-ahead envelope, not from the final clamp: a loud sine comes
// out as a clean sine at the ceiling.
TEST (Limiter, LimitsWithoutClipping)
{
    const auto p = defaultsOf (EffectType::limiter); // ceiling -0.96 dB, drive +3.6 dB
    const int n = 48000;
    const auto out = processedBy (EffectType::limiter, tone (1000.0, 1.0, n), p);
    const double amp = toneAmplitude (out.l, n / 2, n, 1000.0, rate);
    EXPECT_NEAR (test::toDb (amp), 0.92 * 12.0 - 12.0, 0.2);

    // Residual after removing the fitted 1 kHz sine: clipping would leave harmonics.
    double re = 0, im = 0;
    for (int i = n / 2; i < n; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate;
        re += out.l[(size_t) i] * std::cos (ph);
        im += out.l[(size_t) i] * std::sin (ph);
    }
    re *= 2.0 / (n / 2);
    im *= 2.0 / (n / 2);
    double residual = 0;
    for (int i = n / 2; i < n; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate;
        const double e = out.l[(size_t) i] - (re * std::cos (ph) + im * std::sin (ph));
        residual += e * e;
    }
    EXPECT_LT (test::toDb (std::sqrt (residual / (n / 2)) / amp), -40.0);
}

// The look-ahead L is 1.5 ms (at least 8 samples); quiet signals pass unchanged, delayed by
// L - 1 samples (the delay line is read after the current sample went in).
TEST (Limiter, LookaheadDelay)
{
    const std::pair<double, int> rates[] = { { 4000.0, 7 }, { 44100.0, 65 }, { 48000.0, 71 }, { 96000.0, 143 } };
    auto p = defaultsOf (EffectType::limiter);
    p[1] = 0.0f; // no drive
    for (auto [fs, expected] : rates)
    {
        Stereo in (1024);
        in.l[10] = 0.5f;
        in.r[10] = -0.25f;
        const auto out = processedBy (EffectType::limiter, in, p, fs);
        EXPECT_FLOAT_EQ (out.l[(size_t) (10 + expected)], 0.5f) << fs;
        EXPECT_FLOAT_EQ (out.r[(size_t) (10 + expected)], -0.25f) << fs;
        EXPECT_FLOAT_EQ (test::peakOf (out.l.data(), 1024), 0.5f) << fs;
    }
}

// The limiter carries its window, average and delay from one block to the next: cutting the
// audio into other blocks (a single sample, odd lengths, a lap of the window) changes nothing.
TEST (Limiter, BlockSizesDoNotChangeTheResult)
{
    const int n = 20000;
    auto in = tone (220.0, 0.7, n);
    for (int i = 300; i < n; i += 1237)
        in.l[(size_t) i] = (i % 2 ? 3.0f : -3.0f); // peaks for the window to hold
    auto p = defaultsOf (EffectType::limiter);
    p[1] = 1.0f;
    const auto whole = processedBy (EffectType::limiter, in, p);

    for (int block : { 1, 7, 72, 511 })
    {
        auto fx = prepared (EffectType::limiter, rate);
        Stereo out = in;
        for (int i = 0; i < n; i += block)
            fx->process (out.l.data() + i, out.r.data() + i, std::min (block, n - i), p.data());
        int differ = 0;
        for (int i = 0; i < n; ++i)
            differ += out.l[(size_t) i] != whole.l[(size_t) i] || out.r[(size_t) i] != whole.r[(size_t) i];
        EXPECT_EQ (differ, 0) << block;
    }
}

// ---------------------------------------------------------------------------------------------
// Gate

namespace
{
// 0.5 s of -60 dB hum, a 0.3 s burst at -20 dB, then the hum again; returns the processed hum.
Stereo gateRun (const Params& p)
{
    const int n = 96000;
    auto in = tone (1000.0, dbToAmp (-60.0), n);
    for (int i = 24000; i < 38400; ++i)
        in.l[(size_t) i] = in.r[(size_t) i] = in.l[(size_t) i] * 100.0f;
    return processedBy (EffectType::gate, in, p);
}
} // namespace

TEST (Gate, OpensFastAndFloorsTheNoise)
{
    const auto p = defaultsOf (EffectType::gate); // -43 dB, 64 dB attenuation, hold 50 ms
    const auto out = gateRun (p);
    // Closing from the start (gain 1, 74 ms release) before the burst.
    EXPECT_LT (amplitudeDb (out.l, 19200, 24000, 1000.0), -60.0 - 45.0);
    // Open within about a millisecond of the burst.
    EXPECT_GT (amplitudeDb (out.l, 24000 + 96, 24000 + 144, 1000.0), -20.5);
    // Closed again long after it: the hum sits 64 dB further down.
    EXPECT_NEAR (amplitudeDb (out.l, 91200, 96000, 1000.0), -60.0 - 64.0, 1.0);
}

// Hold keeps the gate open for its time after the envelope fell; then it releases with its time.
TEST (Gate, HoldThenRelease)
{
    auto noHold = defaultsOf (EffectType::gate);
    noHold[3] = 0.0f;
    const auto p = defaultsOf (EffectType::gate); // hold 0.2 = 50 ms, release 0.4 = 74 ms
    const double hum = dbToAmp (-60.0);

    const int closedAt = fallsBelowAt (gateRun (noHold).l, 38400, hum * 0.95);
    const int heldAt = fallsBelowAt (gateRun (p).l, 38400, hum * 0.95);
    ASSERT_GT (closedAt, 38400);
    EXPECT_NEAR ((heldAt - closedAt) / rate * 1000.0, 50.0, 1.5);

    // Release time constant: from 0 dB to 1/e (-8.7 dB) of the hum.
    const auto out = gateRun (p);
    const int eAt = fallsBelowAt (out.l, 38400, hum * std::exp (-1.0));
    const double releaseMs = 15.0 * std::pow (53.333333, 0.4);
    EXPECT_NEAR ((eAt - heldAt) / rate * 1000.0, releaseMs, releaseMs * 0.1);
}

// Between the threshold and 4 dB below it the gate keeps its state.
TEST (Gate, Hysteresis)
{
    auto p = defaultsOf (EffectType::gate);
    p[2] = 0.0f; // fastest release
    p[3] = 0.0f; // no hold
    const double t = p[0] * 60.0 - 70.0;

    auto alternating = [&] (double lowDb)
    {
        const int n = 96000, period = 9600;
        auto in = tone (1000.0, 1.0, n);
        for (int i = 0; i < n; ++i)
        {
            const bool high = (i % period) < period / 4;
            in.l[(size_t) i] = in.r[(size_t) i] = in.l[(size_t) i] * (float) dbToAmp (high ? t + 1.0 : lowDb);
        }
        const auto out = processedBy (EffectType::gate, in, p);
        double worst = 0.0; // least gain seen after the first opening, in dB
        for (int i = 4800; i + 480 <= n; i += 480)
        {
            const bool high = (i % period) < period / 4;
            const double expected = dbToAmp (high ? t + 1.0 : lowDb);
            worst = std::min (worst, test::toDb (test::peakOf (out.l.data() + i, 480) / expected));
        }
        return worst;
    };
    EXPECT_GT (alternating (t - 3.0), -0.1); // stays open
    EXPECT_LT (alternating (t - 6.0), -20.0); // below the band it closes
}

TEST (Gate, NoAttenuationIsIdentity)
{
    auto p = defaultsOf (EffectType::gate);
    p[1] = 0.0f;
    const auto in = tone (300.0, 0.001, 48000);
    const auto out = processedBy (EffectType::gate, in, p);
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
}

// ---------------------------------------------------------------------------------------------
// De-esser

TEST (DeEsser, ActsOnlyInItsBand)
{
    const auto p = defaultsOf (EffectType::deesser); // -30 dB, 5.8 kHz, up to 10.8 dB
    const int n = 48000;

    // A loud low tone alone is not touched at all.
    const auto low = tone (300.0, 0.5, n);
    EXPECT_EQ (processedBy (EffectType::deesser, low, p).l, low.l);

    // A sibilant tone is turned down, while a low tone beside it keeps its level.
    auto both = tone (300.0, 0.4, n);
    const auto ess = tone (7000.0, 0.4, n);
    for (int i = 0; i < n; ++i)
        both.l[(size_t) i] = both.r[(size_t) i] = both.l[(size_t) i] + ess.l[(size_t) i];
    const auto out = processedBy (EffectType::deesser, both, p);
    EXPECT_LT (amplitudeDb (out.l, n / 2, n, 7000.0) - test::toDb (0.4), -4.0);
    EXPECT_NEAR (amplitudeDb (out.l, n / 2, n, 300.0) - test::toDb (0.4), 0.0, 0.05);
}

// Whatever the reduction, no frequency comes out louder than it went in.
TEST (DeEsser, NeverBoosts)
{
    auto p = defaultsOf (EffectType::deesser);
    p[2] = 1.0f; // 18 dB
    const int n = 24000;
    for (double f : { 1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 5800.0, 7000.0, 10000.0, 16000.0 })
    {
        const auto out = processedBy (EffectType::deesser, tone (f, 0.5, n), p);
        EXPECT_LT (amplitudeDb (out.l, n / 2, n, f) - test::toDb (0.5), 0.01) << f;
    }
    // Well above the band the full reduction applies (a little more where the low band's
    // phase turns against the input).
    for (double f : { 12000.0, 16000.0 })
    {
        const auto out = processedBy (EffectType::deesser, tone (f, 0.5, n), p);
        const double gain = amplitudeDb (out.l, n / 2, n, f) - test::toDb (0.5);
        EXPECT_LT (gain, -17.0) << f;
        EXPECT_GT (gain, -25.0) << f;
    }
}

TEST (DeEsser, NoReductionIsIdentity)
{
    auto p = defaultsOf (EffectType::deesser);
    p[2] = 0.0f;
    const auto in = tone (7000.0, 0.7, 48000);
    EXPECT_EQ (processedBy (EffectType::deesser, in, p).l, in.l);
}

// ---------------------------------------------------------------------------------------------
// All five

namespace
{
const int dynamicsTypes[] = { EffectType::eq, EffectType::compressor, EffectType::limiter, EffectType::gate, EffectType::deesser };

// Defaults, and every parameter at each end of its range.
std::vector<Params> settingsOf (int type)
{
    std::vector<Params> out { defaultsOf (type) };
    for (float v : { 0.0f, 1.0f })
    {
        Params p {};
        p.fill (v);
        out.push_back (p);
    }
    return out;
}
} // namespace

TEST (Dynamics, SilenceGivesSilence)
{
    for (int type : dynamicsTypes)
        for (const auto& p : settingsOf (type))
        {
            const auto h = healthOf (processedBy (type, Stereo (48000), p));
            EXPECT_EQ (h.peak, 0.0f) << effectTypeInfo (type).id;
        }
}

// After loud material and long silence every output is exactly 0 or a normal number.
TEST (Dynamics, NoNaNOrDenormalsAfterLongSilence)
{
    auto hot = test::programme (2.0, rate);
    hot.applyGain (4.0f);
    const int loud = hot.getNumSamples(), n = loud + 48000 * 30;
    Stereo in (n);
    std::copy (hot.getReadPointer (0), hot.getReadPointer (0) + loud, in.l.begin());
    std::copy (hot.getReadPointer (1), hot.getReadPointer (1) + loud, in.r.begin());

    for (int type : dynamicsTypes)
        for (const auto& p : settingsOf (type))
        {
            const auto h = healthOf (processedBy (type, in, p));
            EXPECT_TRUE (h.finite) << effectTypeInfo (type).id;
            EXPECT_EQ (h.denormals, 0) << effectTypeInfo (type).id;
        }
}

// reset clears all history: after it the effect behaves as freshly prepared.
TEST (Dynamics, ResetForgetsHistory)
{
    const auto prog = test::programme (1.0, rate);
    Stereo in (std::vector<float> (prog.getReadPointer (0), prog.getReadPointer (0) + prog.getNumSamples()),
               std::vector<float> (prog.getReadPointer (1), prog.getReadPointer (1) + prog.getNumSamples()));
    for (int type : dynamicsTypes)
    {
        auto p = defaultsOf (type);
        const auto fresh = processedBy (type, in, p);

        auto fx = prepared (type);
        Stereo other = in;
        for (auto& x : other.l)
            x *= 3.0f;
        run (*fx, other, p);
        fx->reset();
        Stereo again = in;
        run (*fx, again, p);
        EXPECT_EQ (again.l, fresh.l) << effectTypeInfo (type).id;
        EXPECT_EQ (again.r, fresh.r) << effectTypeInfo (type).id;
    }
}

TEST (Dynamics, FactoryAndQueries)
{
    for (int type = 0; type <= 8; ++type)
    {
        auto fx = createEffect (type);
        ASSERT_NE (fx, nullptr) << type;
        EXPECT_EQ (fx->type, type);
        EXPECT_EQ (fx->preparedRate, 0.0);
    }
    EXPECT_EQ (createEffect (EffectType::plugin), nullptr);
    EXPECT_EQ (createEffect (-1), nullptr);
    EXPECT_EQ (createEffect (11), nullptr);

    for (int type : dynamicsTypes)
    {
        auto fx = createEffect (type);
        EXPECT_FALSE (fx->hasTail());
        EXPECT_EQ (fx->latencySamples(), 0);
        EXPECT_FALSE (fx->mixesItself());
        EXPECT_EQ (fx->getState().getSize(), 0u);
    }
}
