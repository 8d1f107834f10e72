#include "FxSignalKit.h"

#include "effects/ParamValues.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace brenvo;
using namespace brenvo::fxkit;

namespace
{
constexpr double fs = 48000.0;

// Level left after the given tone is fitted and removed: how much of the signal is not
// that one sine (modulation sidebands, harmonics, noise).
double residualDb (const std::vector<float>& x, int from, int to, double freq, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * freq * i / sampleRate;
        re += x[(size_t) i] * std::cos (ph);
        im += x[(size_t) i] * std::sin (ph);
    }
    re *= 2.0 / (to - from);
    im *= 2.0 / (to - from);
    double rest = 0.0, all = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * freq * i / sampleRate;
        const double r = x[(size_t) i] - (re * std::cos (ph) + im * std::sin (ph));
        rest += r * r;
        all += (double) x[(size_t) i] * x[(size_t) i];
    }
    return 10.0 * std::log10 (rest / all + 1.0e-30);
}

Stereo mono (const std::vector<float>& x) { return Stereo (x, x); }
} // namespace

// ---------------------------------------------------------------------------------------
// Chorus

// Width 1 keeps the channels apart, so an impulse on the left shows each tap of its line.
TEST (ChorusFx, DepthZeroIsAFixedTwoTapDelay)
{
    for (const float delayParam : { 0.0f, 0.4f, 1.0f })
    {
        auto p = defaultsOf (EffectType::chorus);
        p[1] = 0.0f;
        p[2] = delayParam;
        p[3] = 1.0f;
        Stereo in ((size_t) (0.1 * fs));
        in.l[0] = 1.0f;
        const auto out = processed (EffectType::chorus, in, p, fs);

        const double a = paramValue (EffectType::chorus, 2, delayParam) * 0.001 * fs, b = 1.17 * a;
        const int split = (int) ((a + b) / 2.0);
        double firstSum = 0.0, firstMoment = 0.0, secondSum = 0.0, secondMoment = 0.0;
        for (int i = 0; i < out.size(); ++i)
        {
            const double v = out.l[(size_t) i];
            (i < split ? firstSum : secondSum) += v;
            (i < split ? firstMoment : secondMoment) += v * i;
        }
        SCOPED_TRACE (testing::Message() << "Zpoždění " << delayParam << " (" << a / fs * 1000.0 << " ms)");
        EXPECT_NEAR (firstSum, 0.5, 1.0e-4);
        EXPECT_NEAR (secondSum, 0.5, 1.0e-4);
        // The lines read after writing (a read delay of 1 is the sample just written), so
        // each tap comes one sample early: far below anything audible.
        EXPECT_NEAR (firstMoment / firstSum, a, 1.5);
        EXPECT_NEAR (secondMoment / secondSum, b, 1.5);
        EXPECT_EQ (healthOf (Stereo (out.r, out.r)).peak, 0.0f);
    }
}

TEST (ChorusFx, WidthScalesTheStereoDifferenceAndZeroKeepsMonoMono)
{
    const int n = (int) fs;
    const auto noise = test::whiteNoise (n, 0.5f, 3);

    // Depth 0 and a pure side signal: the wet difference is the input's, scaled by 0.6 W + 0.4.
    std::vector<float> negated (noise);
    for (auto& x : negated)
        x = -x;
    auto sideLevel = [&] (float width)
    {
        auto p = defaultsOf (EffectType::chorus);
        p[1] = 0.0f;
        p[3] = width;
        const auto out = processed (EffectType::chorus, Stereo (noise, negated), p, fs);
        std::vector<float> side ((size_t) n);
        for (int i = 0; i < n; ++i)
            side[(size_t) i] = 0.5f * (out.l[(size_t) i] - out.r[(size_t) i]);
        return rms (side, n / 10, n);
    };
    const double full = sideLevel (1.0f);
    for (const auto& [width, expected] : { std::pair { 0.0f, 0.4 }, { 0.5f, 0.7 }, { 1.0f, 1.0 } })
        EXPECT_NEAR (sideLevel (width) / full, expected, 1.0e-4) << "Šířka " << width;

    // Modulated, a mono input stays mono only at width 0; any width moves the right LFO.
    for (const float width : { 0.0f, 0.5f, 1.0f })
    {
        auto p = defaultsOf (EffectType::chorus);
        p[0] = 1.0f;
        p[1] = 1.0f;
        p[3] = width;
        const auto out = processed (EffectType::chorus, mono (noise), p, fs);
        std::vector<float> side ((size_t) n);
        for (int i = 0; i < n; ++i)
            side[(size_t) i] = 0.5f * (out.l[(size_t) i] - out.r[(size_t) i]);
        const double sideDb = test::toDb (rms (side, n / 10, n) / rms (out.l, n / 10, n));
        std::printf ("[ figure ] chorus mono in, width %.1f: side %.1f dB below the left channel\n", width, -sideDb);
        if (width == 0.0f)
        {
            EXPECT_EQ (out.l, out.r);
        }
        else
        {
            EXPECT_GT (sideDb, -15.0) << "Šířka " << width;
        }
    }
}

// A delay swept by the LFO bends the pitch: a 100 Hz tone gains sidebands at the LFO rate
// (6 Hz here) that grow with the depth; at depth 0 the tone comes out pure.
TEST (ChorusFx, DepthBendsThePitchMoreAndMore)
{
    const int n = (int) (2.0 * fs);
    const auto tone = test::sine (100.0, fs, n, 0.5f);
    double previous = -1000.0;
    for (const float depth : { 0.0f, 0.05f, 0.2f, 0.5f })
    {
        auto p = defaultsOf (EffectType::chorus);
        p[0] = 1.0f;
        p[1] = depth;
        const auto out = processed (EffectType::chorus, mono (tone), p, fs);
        const double residual = residualDb (out.l, (int) (0.1 * fs), n, 100.0, fs);
        std::printf ("[ figure ] chorus depth %.0f %%: sidebands %.1f dB relative to the output\n", depth * 100.0, residual);
        if (depth == 0.0f)
        {
            EXPECT_LT (residual, -80.0);
        }
        else
        {
            EXPECT_GT (residual, previous + 3.0) << "Hloubka " << depth;
        }
        previous = residual;
    }
}

// An impulse every 50 ms meets the taps at every point of the LFO; its echoes must all lie
// between the shortest and the longest read, inside the 60 ms line.
TEST (ChorusFx, LargestSettingsReadInsideTheLine)
{
    for (const float depth : { 1.0f, 2.0f }) // depth is taken as given, even beyond 100 %
    {
        const Params p { 1.0f, depth, 1.0f, 1.0f };
        const int spacing = (int) (0.05 * fs);
        Stereo in ((size_t) fs);
        for (int i = 0; i < in.size(); i += spacing)
            in.l[(size_t) i] = in.r[(size_t) i] = 1.0f;
        const auto out = processed (EffectType::chorus, in, p, fs);

        const double shortest = (26.0 - 4.0 * depth) * 0.001 * fs - 2.0;
        const double longest = (26.0 * 1.17 + 4.0 * depth) * 0.001 * fs + 1.0;
        ASSERT_LT (longest, spacing);
        int earliest = spacing, latest = 0;
        for (int i = 0; i < out.size(); ++i)
            if (out.l[(size_t) i] != 0.0f || out.r[(size_t) i] != 0.0f)
            {
                earliest = std::min (earliest, i % spacing);
                latest = std::max (latest, i % spacing);
            }
        SCOPED_TRACE (testing::Message() << "Hloubka " << depth);
        EXPECT_GE (earliest, shortest);
        EXPECT_LE (latest, longest);
        std::printf ("[ figure ] chorus at its largest settings, depth %.0f %%: echoes %.2f ... %.2f ms after each impulse\n",
                     depth * 100.0, earliest / fs * 1000.0, latest / fs * 1000.0);
    }
}

// ---------------------------------------------------------------------------------------
// Saturation

TEST (SaturationFx, SilenceStaysExactlySilent)
{
    for (const float drive : { 0.0f, 1.0f })
        for (const float warmth : { 0.0f, 0.3f, 1.0f, 2.0f }) // warmth is taken as given
        {
            const Params p { drive, 0.8f, warmth };
            const auto out = processed (EffectType::saturation, Stereo ((size_t) fs), p, fs);
            EXPECT_EQ (healthOf (out).peak, 0.0f) << "Zkreslení " << drive << ", Teplo " << warmth;
        }
}

// No drive, no warmth, tone wide open: a quiet tone passes at unity (measured by sox).
TEST (SaturationFx, QuietSignalPassesAtUnityWithoutDrive)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const auto folder = test::freshFolder ("saturation-unity");
    const auto in = mono (test::sine (1000.0, fs, (int) (2.0 * fs), 0.01f));
    const auto out = processed (EffectType::saturation, in, { 0.0f, 1.0f, 0.0f }, fs);
    const int settled = (int) (0.2 * fs);
    ASSERT_TRUE (test::writeWav (folder.getChildFile ("in.wav"), toBuffer (in, settled), fs));
    ASSERT_TRUE (test::writeWav (folder.getChildFile ("out.wav"), toBuffer (out, settled), fs));
    const double gainDb = soxStat (folder.getChildFile ("out.wav"), "RMS lev dB") - soxStat (folder.getChildFile ("in.wav"), "RMS lev dB");
    std::printf ("[ figure ] saturation at 0 dB drive, -40 dBFS 1 kHz: gain %.3f dB (sox)\n", gainDb);
    EXPECT_NEAR (gainDb, 0.0, 0.1);
}

// The tone low-pass is -3 dB at its corner; measured against the wide-open tone so the drive
// and the anti-aliasing average cancel out.
TEST (SaturationFx, ToneSetsTheLowPassCorner)
{
    for (const float tone : { 0.0f, 0.3f, 0.5f })
    {
        const double corner = paramValue (EffectType::saturation, 1, tone);
        const auto in = mono (test::sine (corner, fs, (int) fs, 0.01f));
        const auto shaped = processed (EffectType::saturation, in, { 0.0f, tone, 0.0f }, fs);
        const auto open = processed (EffectType::saturation, in, { 0.0f, 1.0f, 0.0f }, fs);
        const int from = (int) (0.2 * fs);
        const double db = test::toDb (rms (shaped.l, from, in.size()) / rms (open.l, from, in.size()));
        EXPECT_NEAR (db, -3.0, 0.3) << "Tón " << corner << " Hz";
    }
}

// The corner is held below Nyquist: a wide-open tone at any device rate stays a stable
// low-pass instead of a filter designed past half the sample rate.
TEST (SaturationFx, WideOpenToneIsStableAtEveryRate)
{
    for (const double rate : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        const int n = (int) rate;
        const auto low = processed (EffectType::saturation, mono (test::sine (1000.0, rate, n, 0.01f)), { 0.0f, 1.0f, 0.0f }, rate);
        const auto noise = processed (EffectType::saturation, mono (test::whiteNoise (n, 0.9f, 5)), { 1.0f, 1.0f, 1.0f }, rate);
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        EXPECT_NEAR (test::toDb (rms (low.l, n / 5, n) / (0.01 / std::sqrt (2.0))), 0.0, 0.1);
        const auto health = healthOf (noise);
        EXPECT_TRUE (health.finite);
        EXPECT_LT (health.peak, 1.0f);
    }
}

// Drive adds odd harmonics (measured as the third) and the make-up keeps the level in check.
// The shaper itself stays within ±1; the DC blocker and the tone low-pass may overshoot a
// little on a squared-off wave, hence the bound of 1.5 even for a +12 dBFS input.
TEST (SaturationFx, DriveAddsHarmonicsWithABoundedOutput)
{
    const int n = (int) fs;
    double previousH3 = -1000.0;
    for (const float drive : { 0.0f, 0.35f, 0.7f, 1.0f })
    {
        for (const float amplitude : { 0.5f, 4.0f }) // -6 dBFS and a hot +12 dBFS input
        {
            const auto out = processed (EffectType::saturation, mono (test::sine (200.0, fs, n, amplitude)), { drive, 1.0f, 0.0f }, fs);
            const auto health = healthOf (out);
            SCOPED_TRACE (testing::Message() << "Zkreslení " << drive << ", amplitude " << amplitude);
            EXPECT_TRUE (health.finite);
            EXPECT_LT (health.peak, 1.5f);
            if (amplitude != 0.5f)
                continue;
            const double h1 = toneAmplitude (out.l, n / 5, n, 200.0, fs);
            const double h3 = test::toDb (toneAmplitude (out.l, n / 5, n, 600.0, fs) / h1);
            std::printf ("[ figure ] saturation drive %.1f dB at -6 dBFS: third harmonic %.1f dB, output peak %.3f\n",
                         drive * 30.0, h3, health.peak);
            EXPECT_GT (h3, previousH3); // towards the square wave's -9.5 dB
            previousH3 = h3;
        }
    }
}

// "Teplo" bends the curve asymmetrically: even harmonics appear only with warmth.
TEST (SaturationFx, WarmthAddsEvenHarmonics)
{
    const int n = (int) fs;
    double previous = -1000.0;
    for (const float warmth : { 0.0f, 0.3f, 1.0f })
    {
        const auto out = processed (EffectType::saturation, mono (test::sine (200.0, fs, n, 0.5f)), { 0.35f, 1.0f, warmth }, fs);
        const double h2 = test::toDb (toneAmplitude (out.l, n / 5, n, 400.0, fs) / toneAmplitude (out.l, n / 5, n, 200.0, fs));
        std::printf ("[ figure ] saturation warmth %.0f %%: second harmonic %.1f dB\n", warmth * 100.0, h2);
        if (warmth == 0.0f)
        {
            EXPECT_LT (h2, -90.0);
        }
        else
        {
            EXPECT_GT (h2, previous + 6.0) << "Teplo " << warmth;
        }
        previous = h2;
    }
}

// A constant input takes the midpoint branch (no division by a zero step) and the DC
// blocker removes what the asymmetric curve leaves of DC; measured by sox.
TEST (SaturationFx, DcIsBlocked)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const int n = (int) (2.0 * fs);
    const auto folder = test::freshFolder ("saturation-dc");

    const auto constant = processed (EffectType::saturation, mono (std::vector<float> ((size_t) n, 0.5f)), { 1.0f, 0.8f, 1.0f }, fs);
    EXPECT_TRUE (healthOf (constant).finite);
    EXPECT_LT (healthOf (constant, n / 2).peak, 1.0e-4f);

    const auto loud = processed (EffectType::saturation, mono (test::sine (100.0, fs, n, 0.9f)), { 1.0f, 0.8f, 2.0f }, fs);
    const auto wav = folder.getChildFile ("loud.wav");
    ASSERT_TRUE (test::writeWav (wav, toBuffer (loud, n / 2), fs));
    const double dc = soxStat (wav, "DC offset"), rmsDb = soxStat (wav, "RMS lev dB");
    std::printf ("[ figure ] saturation at 30 dB drive and warmth 200 %%: DC offset %.6f at %.1f dBFS RMS (sox)\n", dc, rmsDb);
    EXPECT_LT (std::fabs (dc), 1.0e-3);
}
