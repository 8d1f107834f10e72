#include "FxSignalKit.h"

#include "effects/DspBlocks.h"
#include "effects/ParamValues.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using namespace brenvo;
using namespace brenvo::fxkit;

namespace
{
constexpr double fs = 48000.0;

Stereo impulse (int length, float left, float right)
{
    Stereo s ((size_t) length);
    s.l[0] = left;
    s.r[0] = right;
    return s;
}

// Decay time from the slope of the Schroeder backward integral between -5 and -35 dB,
// extrapolated to 60 dB (a T30 measurement, as room acoustics does it).
double schroederRt60 (const Stereo& ir, double sampleRate)
{
    const int n = ir.size();
    std::vector<double> remaining ((size_t) n + 1, 0.0);
    for (int i = n - 1; i >= 0; --i)
        remaining[(size_t) i] = remaining[(size_t) i + 1]
                                + (double) ir.l[(size_t) i] * ir.l[(size_t) i] + (double) ir.r[(size_t) i] * ir.r[(size_t) i];

    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const double db = 10.0 * std::log10 (remaining[(size_t) i] / remaining[0] + 1.0e-300);
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = i / sampleRate;
        sx += t; sy += db; sxx += t * t; sxy += t * db;
        ++count;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

int firstNonZero (const Stereo& s)
{
    for (int i = 0; i < s.size(); ++i)
        if (s.l[(size_t) i] != 0.0f || s.r[(size_t) i] != 0.0f)
            return i;
    return -1;
}

int lastNonZero (const Stereo& s)
{
    for (int i = s.size() - 1; i >= 0; --i)
        if (s.l[(size_t) i] != 0.0f || s.r[(size_t) i] != 0.0f)
            return i;
    return -1;
}

// The reverb as a plain loop, sample by sample and line by line, on DelayLine's own read and
// write: what the effect must give bit for bit however it splits and orders its work.
class PlainReverb
{
public:
    explicit PlainReverb (double rate) : fs ((float) rate)
    {
        for (auto& line : preDelay)
            line.resize ((int) (0.17 * rate));
        for (auto& channel : allpass)
            for (auto& stage : channel)
                stage.resize ((int) (0.012 * rate));
        for (auto& line : lines)
            line.resize ((int) (0.14 * rate));
        stageDelay[0] = (float) (0.0053 * rate);
        stageDelay[1] = (float) (0.0079 * rate);
        for (int j = 0; j < 8; ++j)
            phase[j] = (float) j / 8.0f;
    }

    void process (float* left, float* right, int n, const Params& p)
    {
        const auto clamp01 = [] (float x) { return std::min (std::max (x, 0.0f), 1.0f); };
        const float t60 = 0.3f * std::pow (33.333333f, clamp01 (p[0]));
        const float size = clamp01 (p[1]) + 0.5f;
        const float kd = 1.0f - std::exp (-6.28318530718f * (16000.0f * std::pow (0.09375f, p[2])) / fs);
        const float preDelaySamples = std::max (clamp01 (p[3]) * 150.0f * 0.001f * fs, 1.0f);
        const float decayLog2PerSample = -3.0f * 3.321928095f / (fs * t60);
        const float lengthsMs[8] = { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.9f };
        if (smoothedSize < 0.0f)
            smoothedSize = size;

        for (int i = 0; i < n; ++i)
        {
            smoothedSize += (size - smoothedSize) * 0.0004f;
            preDelay[0].write (left[i]);
            preDelay[1].write (right[i]);
            float x[2] = { preDelay[0].read (preDelaySamples), preDelay[1].read (preDelaySamples) };
            for (int stage = 0; stage < 2; ++stage)
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto& line = allpass[ch][stage];
                    const float d = line.read (stageDelay[stage]);
                    const float w = flushDenormal (x[ch] + 0.62f * d);
                    line.write (w);
                    x[ch] = d - 0.62f * w;
                }

            float o[8];
            float sum = 0.0f;
            for (int j = 0; j < 8; ++j)
            {
                phase[j] += (1.0f + 0.07f * (float) j) * (0.35f / fs);
                phase[j] = phase[j] >= 1.0f ? phase[j] - 1.0f : phase[j];
                const float delay = sinCycles (phase[j]) * (0.0008f * fs) + lengthsMs[j] * 0.001f * fs * smoothedSize;
                damping[j] = flushDenormal (damping[j] + (lines[j].read (delay) - damping[j]) * kd);
                o[j] = exp2Fast (delay * decayLog2PerSample) * damping[j];
                sum += o[j];
            }
            for (int j = 0; j < 8; ++j)
                lines[j].write (flushDenormal (o[j] - 0.25f * sum + x[j % 2] * 0.28f));

            const float wetL = 0.5f * (o[0] + o[2] + o[4] + o[6]);
            const float wetR = 0.5f * (o[1] + o[3] + o[5] + o[7]);
            const float side = 0.5f * (wetL - wetR) * p[4];
            const float mid = 0.5f * (wetL + wetR);
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

private:
    // sin (2 pi cycles) for cycles in 0 ... 1, by the series the effect uses.
    static float sinCycles (float cycles)
    {
        float c = cycles - ((cycles + 12582912.0f) - 12582912.0f);
        c = c > 0.25f ? 0.5f - c : (c < -0.25f ? -0.5f - c : c);
        const float c2 = c * c;
        return c * (6.283185307179586f + c2 * (-41.341702240399755f + c2 * (81.60524927607504f
                    + c2 * (-76.70585975306136f + c2 * (42.058693944897634f + c2 * (-15.094642576822984f
                    + c2 * 3.8199525848482803f))))));
    }

    float fs;
    float smoothedSize = -1.0f;
    DelayLine preDelay[2], allpass[2][2], lines[8];
    float stageDelay[2] {}, phase[8] {}, damping[8] {};
};

// The delay as a plain loop, sample by sample, on DelayLine's own read and write, Biquad and
// std::tanh: what the effect must give bit for bit however it splits and orders its work.
class PlainDelay
{
public:
    explicit PlainDelay (double rate) : fs (rate)
    {
        lines[0].resize ((int) (1.4 * rate));
        lines[1].resize ((int) (1.4 * rate));
    }

    void process (float* left, float* right, int n, const Params& p)
    {
        const auto clamp01 = [] (float x) { return std::min (std::max (x, 0.0f), 1.0f); };
        const float rate = (float) fs;
        const float target = 30.0f * std::pow (40.0f, clamp01 (p[0])) * 0.001f * rate;
        const float feedback = clamp01 (p[1]) * 92.0f * 0.01f;
        const float tone = 800.0f * std::pow (17.5f, clamp01 (p[2]));
        const float m = p[3];
        if (smoothed < 0.0f)
            smoothed = target;
        const auto lowPass = designLowPass (fs, std::min (0.45f * rate, tone), 0.707f);
        const auto highPass = designHighPass (fs, std::min (0.45f * rate, 140.0f), 0.707f);
        for (int ch = 0; ch < 2; ++ch)
        {
            toneFilter[ch].setCoeffs (lowPass);
            lowCut[ch].setCoeffs (highPass);
        }

        for (int i = 0; i < n; ++i)
        {
            smoothed += (target - smoothed) * 0.0006f;
            const float dL = lines[0].read (smoothed), dR = lines[1].read (smoothed);
            const float fL = std::tanh (lowCut[0].process (toneFilter[0].process (dL)));
            const float fR = std::tanh (lowCut[1].process (toneFilter[1].process (dR)));
            const float inL = left[i], inR = right[i];
            lines[0].write (flushDenormal ((fR * m + fL * (1.0f - m)) * feedback + 0.5f * (inL + inR) * m + (1.0f - m) * inL));
            lines[1].write (flushDenormal ((fR * (1.0f - m) + fL * m) * feedback + (1.0f - m) * inR));
            left[i] = dL;
            right[i] = dR;
        }
    }

private:
    double fs;
    float smoothed = -1.0f;
    DelayLine lines[2];
    Biquad toneFilter[2], lowCut[2];
};

// Normalised "Čas" value for a delay time in milliseconds (30 ... 1200 ms, logarithmic).
float delayTimeParam (double ms) { return (float) (std::log (ms / 30.0) / std::log (40.0)); }

// Both channels equal bit for bit, and the second half (after the change) still sounding.
void expectSameBits (const Stereo& out, const Stereo& expected, int n, double rate, int block)
{
    int differ = 0, first = -1;
    for (int i = 0; i < n; ++i)
        if (std::memcmp (&out.l[(size_t) i], &expected.l[(size_t) i], sizeof (float)) != 0
            || std::memcmp (&out.r[(size_t) i], &expected.r[(size_t) i], sizeof (float)) != 0)
            first = first < 0 ? i : first, ++differ;
    EXPECT_GT (test::peakOf (expected.l.data() + n / 2, n / 2), 0.001f);
    EXPECT_EQ (differ, 0) << rate << " Hz, blocks of " << block << ": first difference at sample " << first;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Reverb

// Reverberation time is judged in the 500 Hz octave band, as room acoustics reports it:
// there the damping low-pass and the interpolated reads lose next to nothing, so the decay
// is the per-line gain's alone. Allowed: 8 %. About 5 % is the smallest change of
// reverberation time a listener notices; the rest is for the shortest setting, whose
// decay curve has only a dozen loop passes in the fitted -5 ... -35 dB and ripples by a few
// percent. A wrong gain law (ms for s, size left out, 20 for 60 dB) misses by far more.
// The octave is cut by sox. Broadband, the high-frequency losses can only shorten it.
TEST (ReverbFx, ImpulseDecaysBySixtyDecibelsOverTheSetTime)
{
    BRENVO_REQUIRE_TOOL ("sox");
    struct Case { float decay, size, damping; };
    const Case cases[] = {
        { 0.2f, 0.5f, 0.0f },
        { 0.5f, 0.0f, 0.0f },
        { 0.5f, 1.0f, 0.0f },
        { 0.8f, 0.5f, 0.0f },
        { 0.5f, 0.5f, 0.4f }, // the defaults: about 1.7 s
    };
    const auto folder = test::freshFolder ("reverb-rt60");

    for (const auto& c : cases)
    {
        auto p = defaultsOf (EffectType::reverb);
        p[0] = c.decay;
        p[1] = c.size;
        p[2] = c.damping;
        const double expected = paramValue (EffectType::reverb, 0, c.decay);
        const auto ir = processed (EffectType::reverb, impulse ((int) ((2.0 * expected + 1.0) * fs), 1.0f, 1.0f), p, fs);

        const auto wide = folder.getChildFile ("ir.wav"), band = folder.getChildFile ("ir-500.wav");
        ASSERT_TRUE (test::writeWav (wide, toBuffer (ir), fs));
        ASSERT_EQ (test::runTool ({ "sox", wide.getFullPathName(), band.getFullPathName(), "sinc", "355-710" }).exitCode, 0);
        juce::AudioBuffer<float> banded;
        double rate = 0.0;
        ASSERT_TRUE (test::readWav (band, banded, rate));
        const Stereo bandIr ({ banded.getReadPointer (0), banded.getReadPointer (0) + banded.getNumSamples() },
                             { banded.getReadPointer (1), banded.getReadPointer (1) + banded.getNumSamples() });

        const double octave = schroederRt60 (bandIr, fs);
        const double broadband = schroederRt60 (ir, fs);
        SCOPED_TRACE (testing::Message() << "Doznívání " << c.decay << " (" << expected << " s), Velikost " << c.size
                                         << ", Tlumení " << c.damping << ": 500 Hz " << octave << " s, broadband " << broadband << " s");
        EXPECT_NEAR (octave / expected, 1.0, 0.08);
        EXPECT_LT (broadband, expected * 1.05);
        EXPECT_GT (broadband, expected * 0.7);
        std::printf ("[ figure ] reverb RT60 set %.3f s: 500 Hz octave %.3f s, broadband %.3f s (size %.2f, damping %.2f)\n",
                     expected, octave, broadband, c.size, c.damping);
    }
}

TEST (ReverbFx, TailEndsInExactSilenceWithoutDenormals)
{
    BRENVO_REQUIRE_TOOL ("sox");
    struct Case { float decay; double seconds; };
    const Case cases[] = { { 0.5f, 20.0 }, { 1.0f, 80.0 } }; // 1.7 s and 10 s of decay

    for (const auto& c : cases)
    {
        auto p = defaultsOf (EffectType::reverb);
        p[0] = c.decay;
        Stereo in ((size_t) (c.seconds * fs));
        const auto burst = test::programme (0.5, fs);
        std::copy_n (burst.getReadPointer (0), burst.getNumSamples(), in.l.begin());
        std::copy_n (burst.getReadPointer (1), burst.getNumSamples(), in.r.begin());
        const auto out = processed (EffectType::reverb, in, p, fs);

        const auto health = healthOf (out);
        const double lastSound = lastNonZero (out) / fs;
        SCOPED_TRACE (testing::Message() << "Doznívání " << c.decay << ": last non-zero sample at " << lastSound << " s");
        EXPECT_TRUE (health.finite);
        EXPECT_EQ (health.denormals, 0);
        EXPECT_LT (lastSound, c.seconds - 1.0);
        std::printf ("[ figure ] reverb decay %.1f s: last non-zero output sample at %.2f s\n",
                     (double) paramValue (EffectType::reverb, 0, c.decay), lastSound);

        const auto wav = test::freshFolder ("reverb-tail").getChildFile ("tail.wav");
        ASSERT_TRUE (test::writeWav (wav, toBuffer (out, out.size() - (int) fs), fs));
        EXPECT_EQ (soxStat (wav, "Pk lev dB"), -INFINITY);
    }
}

TEST (ReverbFx, WidthScalesOnlyTheStereoDifference)
{
    const auto prog = test::programme (2.0, fs);
    const Stereo in ({ prog.getReadPointer (0), prog.getReadPointer (0) + prog.getNumSamples() },
                     { prog.getReadPointer (1), prog.getReadPointer (1) + prog.getNumSamples() });

    auto sideAndMid = [&] (float width, std::vector<float>& side, std::vector<float>& mid)
    {
        auto p = defaultsOf (EffectType::reverb);
        p[4] = width;
        const auto out = processed (EffectType::reverb, in, p, fs);
        side.resize ((size_t) out.size());
        mid.resize ((size_t) out.size());
        for (size_t i = 0; i < side.size(); ++i)
        {
            side[i] = 0.5f * (out.l[i] - out.r[i]);
            mid[i] = 0.5f * (out.l[i] + out.r[i]);
        }
        return out;
    };

    std::vector<float> fullSide, fullMid;
    sideAndMid (1.0f, fullSide, fullMid);
    const double fullSideRms = rms (fullSide, 0, (int) fullSide.size());
    ASSERT_GT (test::toDb (fullSideRms / rms (fullMid, 0, (int) fullMid.size())), -20.0); // a real stereo tail

    for (const float width : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        std::vector<float> side, mid;
        const auto out = sideAndMid (width, side, mid);
        SCOPED_TRACE (testing::Message() << "Šířka " << width);
        EXPECT_NEAR (rms (side, 0, (int) side.size()) / fullSideRms, width, 1.0e-3);
        double midError = 0.0;
        for (size_t i = 0; i < mid.size(); ++i)
            midError = std::max (midError, (double) std::fabs (mid[i] - fullMid[i]));
        EXPECT_LT (midError, 1.0e-6);
        if (width == 0.0f)
        {
            EXPECT_EQ (out.l, out.r);
        }
    }
}

TEST (ReverbFx, PreDelayPostponesTheTailOnset)
{
    auto onsetWith = [] (float preDelay)
    {
        auto p = defaultsOf (EffectType::reverb);
        p[3] = preDelay;
        return firstNonZero (processed (EffectType::reverb, impulse ((int) fs, 1.0f, 1.0f), p, fs));
    };
    const int none = onsetWith (0.0f);
    const int longest = onsetWith (1.0f);
    const int middle = onsetWith (0.5f);
    ASSERT_GE (none, 0);
    // Without pre-delay the tail starts after the shortest line alone (29.7 ms at the default size).
    EXPECT_NEAR (none / fs * 1000.0, 29.7, 1.0);
    // The lines' slow modulation moves the onset by a few samples between runs.
    EXPECT_NEAR ((longest - none) / fs * 1000.0, 150.0, 0.5);
    EXPECT_NEAR ((middle - none) / fs * 1000.0, 75.0, 0.5);
    std::printf ("[ figure ] reverb onset: %.2f ms at pre-delay 0, %.2f ms at 75 ms, %.2f ms at 150 ms\n",
                 none / fs * 1000.0, middle / fs * 1000.0, longest / fs * 1000.0);
}

// A jump in line length would read from a different place of every line: a click.
TEST (ReverbFx, SizeChangeGlidesWithoutAClick)
{
    const int n = (int) (1.5 * fs), change = (int) fs;
    const auto tone = test::sine (100.0, fs, n, 0.5f);
    Stereo s (tone, tone);
    auto p = defaultsOf (EffectType::reverb);
    p[1] = 0.0f;
    auto fx = makeReverbFx();
    fx->prepare (fs, EffectProcessor::maxChunk);
    run (*fx, s, p, 0, change);
    p[1] = 1.0f;
    run (*fx, s, p, change, n);

    auto maxStep = [&] (int from, int to)
    {
        float m = 0.0f;
        for (int i = from; i < to; ++i)
            m = std::max ({ m, std::fabs (s.l[(size_t) i] - s.l[(size_t) i - 1]), std::fabs (s.r[(size_t) i] - s.r[(size_t) i - 1]) });
        return m;
    };
    const float before = maxStep (change / 2, change);
    const float after = maxStep (change, change + (int) (0.2 * fs));
    std::printf ("[ figure ] reverb size 0 -> 1: largest sample step %.4f before, %.4f after the change\n", before, after);
    EXPECT_LT (after, 3.0f * before);
}

// The reverb works out its lines' read positions and gains for a stretch of samples before the
// network runs over it, and takes its input stages four samples at a time where the delays allow,
// the rest of a block one by one: the output must not depend on where the blocks end, also while
// the size glides, at a low rate, and without pre-delay (one sample at a time throughout).
TEST (ReverbFx, OutputIsTheSameInAnyBlocks)
{
    const std::pair<double, float> cases[] = { { 48000.0, 0.1f }, { 8000.0, 0.1f }, { 48000.0, 0.0f } };
    for (const auto& [rate, preDelay] : cases)
    {
        const int n = (int) (1.3 * rate);
        Stereo in ((size_t) n);
        juce::Random random (11);
        for (int i = 0; i < n; ++i)
        {
            const float burst = i < (int) (0.2 * rate) ? 0.5f : 0.0f;
            in.l[(size_t) i] = burst * (random.nextFloat() - 0.5f) + 0.2f * (float) std::sin (0.03 * i);
            in.r[(size_t) i] = burst * (random.nextFloat() - 0.5f);
        }
        auto p = defaultsOf (EffectType::reverb);
        p[3] = preDelay;
        const auto render = [&] (int block) {
            auto fx = makeReverbFx();
            fx->prepare (rate, EffectProcessor::maxChunk);
            Stereo out = in;
            auto q = p;
            for (int i = 0; i < n;)
            {
                // The size glides from the middle on; a block ends there in every run.
                const int end = std::min (i + block, i < n / 2 ? n / 2 : n);
                q[1] = i < n / 2 ? 0.2f : 0.9f;
                fx->process (out.l.data() + i, out.r.data() + i, end - i, q.data());
                i = end;
            }
            return out;
        };
        const auto reference = render (512);
        EXPECT_GT (test::peakOf (reference.l.data() + n / 2, n / 2), 0.01f);
        for (int block : { 1, 7, 64, 100, 300, 1500 })
        {
            const auto out = render (block);
            int differ = 0;
            for (int i = 0; i < n; ++i)
                differ += std::memcmp (&out.l[(size_t) i], &reference.l[(size_t) i], sizeof (float)) != 0
                          || std::memcmp (&out.r[(size_t) i], &reference.r[(size_t) i], sizeof (float)) != 0;
            EXPECT_EQ (differ, 0) << "blocks of " << block << " at " << rate << " Hz, pre-delay " << preDelay;
        }
    }
}

// The effect splits its work into stretches, passes, four-sample groups and looked-up read
// positions; none of it may change a bit against the plain loop: not at a low rate (short
// stretches), not without pre-delay (read sample by sample), not while the size glides, not at the
// edges of blocks or where the lines wrap around.
TEST (ReverbFx, MatchesThePlainLoopBitForBit)
{
    struct Case { double rate; float decay, size, damping, preDelay, width; float sizeLater; int block; };
    const Case cases[] = {
        { 48000.0, 0.5f, 0.5f, 0.4f, 0.15f, 1.0f, 0.5f, 512 },
        { 44100.0, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 100 },
        { 96000.0, 1.0f, 0.2f, 0.0f, 1.0f, 0.8f, 0.9f, 7 },
        { 8000.0, 0.3f, 1.0f, 0.6f, 0.05f, 1.0f, 0.0f, 512 },
    };
    for (const auto& c : cases)
    {
        const int n = (int) (1.5 * c.rate);
        Stereo in ((size_t) n);
        juce::Random random (3);
        for (int i = 0; i < n; ++i)
        {
            const float burst = i < (int) (0.3 * c.rate) ? 0.5f : 0.0f;
            in.l[(size_t) i] = burst * (random.nextFloat() - 0.5f) + 0.1f * (float) std::sin (0.05 * i);
            in.r[(size_t) i] = burst * (random.nextFloat() - 0.5f);
        }
        Params p {};
        p[0] = c.decay;
        p[2] = c.damping;
        p[3] = c.preDelay;
        p[4] = c.width;

        auto fx = makeReverbFx();
        fx->prepare (c.rate, EffectProcessor::maxChunk);
        PlainReverb plain (c.rate);
        Stereo out = in, expected = in;
        for (int i = 0; i < n;)
        {
            const int end = std::min (i + c.block, i < n / 2 ? n / 2 : n);
            p[1] = i < n / 2 ? c.size : c.sizeLater;
            fx->process (out.l.data() + i, out.r.data() + i, end - i, p.data());
            plain.process (expected.l.data() + i, expected.r.data() + i, end - i, p);
            i = end;
        }

        expectSameBits (out, expected, n, c.rate, c.block);
    }
}

// ---------------------------------------------------------------------------------------
// Delay ("Ozvěna")

// Each row: which channel carries echo 1, 2, 3, 4 ('-' = nothing), at multiples of the set time.
TEST (DelayFx, EchoesArriveAtTheSetTimeOnTheExpectedSide)
{
    struct Case { float time, feedback, bounce; bool impulseLeft; std::string sides; };
    const Case cases[] = {
        { 0.5f, 0.55f, 1.0f, true, "LRLR" },  // ping-pong starts on the left ...
        { 0.0f, 0.55f, 1.0f, false, "LRLR" }, // ... whichever side the sound came from
        { 1.0f, 0.0f, 0.0f, true, "L---" },   // no feedback: one echo on its own side
        { 0.3f, 0.55f, 0.0f, false, "RRRR" }, // no bounce: repeats stay on their side
    };

    for (const auto& c : cases)
    {
        auto p = defaultsOf (EffectType::delay);
        p[0] = c.time;
        p[1] = c.feedback;
        p[3] = c.bounce;
        const double periodMs = paramValue (EffectType::delay, 0, c.time);
        const double period = periodMs * 0.001 * fs;
        const auto out = processed (EffectType::delay, impulse ((int) (period * 5.5), c.impulseLeft ? 1.0f : 0.0f, c.impulseLeft ? 0.0f : 1.0f), p, fs);

        std::string sides;
        double previousEnergy = 0.0;
        for (int k = 1; k <= 4; ++k)
        {
            const int from = (int) ((k - 0.5) * period), to = (int) ((k + 0.5) * period);
            const double eL = std::pow (rms (out.l, from, to), 2.0), eR = std::pow (rms (out.r, from, to), 2.0);
            const double louder = std::max (eL, eR), quieter = std::min (eL, eR);
            SCOPED_TRACE (testing::Message() << "time " << periodMs << " ms, bounce " << c.bounce << ", echo " << k);
            if (louder < 1.0e-12)
            {
                sides += '-';
                continue;
            }
            sides += eL > eR ? 'L' : 'R';
            EXPECT_LT (quieter, louder * 1.0e-5); // the other side is silent (< -50 dB)

            const auto& ch = eL > eR ? out.l : out.r;
            int peakAt = from;
            for (int i = from; i < to; ++i)
                if (std::fabs (ch[(size_t) i]) > std::fabs (ch[(size_t) peakAt]))
                    peakAt = i;
            // The first echo is the line itself; later ones pass the tone and low-cut filters.
            EXPECT_NEAR (peakAt, k * period, k == 1 ? 1.0 : 0.0005 * fs);

            const double fb = paramValue (EffectType::delay, 1, c.feedback) * 0.01;
            if (k > 1)
            {
                EXPECT_LT (louder, previousEnergy * fb * fb); // scaled by the feedback, softened further
            }
            previousEnergy = louder;
        }
        EXPECT_EQ (sides, c.sides) << "time " << periodMs << " ms, bounce " << c.bounce;
    }
}

// Highest "Opakování" with the tone wide open (the least loss in the loop) and a hot input
// that drives the loop into tanh: the repeats must die away, never build up.
TEST (DelayFx, HighestFeedbackDecaysOverAMinute)
{
    struct Case { float time, bounce; };
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 0.6f }, { 1.0f, 0.0f }, { 1.0f, 0.5f } };

    for (const auto& c : cases)
    {
        auto p = defaultsOf (EffectType::delay);
        p[0] = c.time;
        p[1] = 1.0f;
        p[2] = 1.0f;
        p[3] = c.bounce;
        const int window = (int) (2.4 * fs);
        Stereo in ((size_t) (window * 26));
        const auto noiseL = test::whiteNoise ((int) fs, 3.0f, 11), noiseR = test::whiteNoise ((int) fs, 3.0f, 12);
        std::copy (noiseL.begin(), noiseL.end(), in.l.begin());
        std::copy (noiseR.begin(), noiseR.end(), in.r.begin());
        const auto out = processed (EffectType::delay, in, p, fs);

        SCOPED_TRACE (testing::Message() << "time " << paramValue (EffectType::delay, 0, c.time) << " ms, bounce " << c.bounce);
        const auto health = healthOf (out);
        EXPECT_TRUE (health.finite);
        EXPECT_EQ (health.denormals, 0);
        EXPECT_LE (health.peak, 3.0f + 0.92f); // the input's peak plus one saturated repeat

        auto windowEnergy = [&] (int w) { return std::pow (rms (out.l, w * window, (w + 1) * window), 2.0)
                                                 + std::pow (rms (out.r, w * window, (w + 1) * window), 2.0); };
        const double first = windowEnergy (1); // the first window after the input has stopped
        double previous = first;
        for (int w = 2; w < 26; ++w)
        {
            const double e = windowEnergy (w);
            EXPECT_LE (e, previous) << "window " << w;
            previous = e;
        }
        const double dropDb = 10.0 * std::log10 (first / std::max (previous, 1.0e-300));
        std::printf ("[ figure ] delay %.0f ms, bounce %.1f, feedback 92 %%: peak %.2f, energy fell %.1f dB over %.1f s\n",
                     (double) paramValue (EffectType::delay, 0, c.time), c.bounce, health.peak, dropDb, 24 * 2.4);
        EXPECT_GT (dropDb, 30.0);
    }
}

// The effect reads, filters, saturates and writes a stretch at a time, the filters of both sides
// and both kinds in one vector and the saturation eight samples at once; none of it may change a
// bit against the plain loop: not at a low rate (short stretches, the shortest time at 8 kHz is
// 240 samples), not at the longest time, not while the time glides or the tone changes, not with
// a hot input that drives the loop far into tanh, not at odd block sizes or where the lines wrap.
TEST (DelayFx, MatchesThePlainLoopBitForBit)
{
    struct Case { double rate; float time, feedback, tone, bounce, timeLater, toneLater, level; int block; };
    const Case cases[] = {
        { 48000.0, 0.5f, 0.35f, 0.6f, 0.6f, 0.5f, 0.6f, 0.5f, 512 },
        { 44100.0, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 30.0f, 100 },
        { 8000.0, 0.0f, 0.9f, 0.3f, 0.0f, 0.2f, 0.9f, 4.0f, 512 },
        { 96000.0, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 200.0f, 7 },
        { 22050.0, 0.1f, 0.6f, 0.8f, 1.0f, 0.1f, 0.8f, 1.0f, 333 },
    };
    for (const auto& c : cases)
    {
        const int n = (int) (3.2 * c.rate); // past the longest line's length (1.4 s), twice over
        Stereo in ((size_t) n);
        juce::Random random (8);
        for (int i = 0; i < n; ++i)
        {
            const float burst = i % (int) (0.7 * c.rate) < (int) (0.05 * c.rate) ? c.level : 0.01f;
            in.l[(size_t) i] = burst * (random.nextFloat() - 0.5f) + 0.1f * (float) std::sin (0.031 * i);
            in.r[(size_t) i] = burst * (random.nextFloat() - 0.5f);
        }
        Params p {};
        p[1] = c.feedback;
        p[3] = c.bounce;

        auto fx = makeDelayFx();
        fx->prepare (c.rate, EffectProcessor::maxChunk);
        PlainDelay plain (c.rate);
        Stereo out = in, expected = in;
        for (int i = 0; i < n;)
        {
            const bool later = i >= n / 2;
            const int end = std::min (i + c.block, later ? n : n / 2);
            p[0] = later ? c.timeLater : c.time;
            p[2] = later ? c.toneLater : c.tone;
            fx->process (out.l.data() + i, out.r.data() + i, end - i, p.data());
            plain.process (expected.l.data() + i, expected.r.data() + i, end - i, p);
            i = end;
        }

        expectSameBits (out, expected, n, c.rate, c.block);
    }
}

// A time change glides: the read position sweeps through the line, so the echo of a steady
// tone is bent down in pitch for a moment instead of jumping to another place in the line.
TEST (DelayFx, TimeChangeGlidesAsAPitchSweep)
{
    const int change = (int) (1.5 * fs), n = change + (int) (1.6 * fs);
    const auto tone = test::sine (1000.0, fs, n, 0.5f);
    Stereo s (tone, tone);
    auto p = defaultsOf (EffectType::delay);
    p[0] = delayTimeParam (100.0);
    p[1] = 0.0f;
    p[3] = 0.0f;
    auto fx = makeDelayFx();
    fx->prepare (fs, EffectProcessor::maxChunk);
    run (*fx, s, p, 0, change);
    p[0] = delayTimeParam (1000.0);
    run (*fx, s, p, change, n);

    auto frequency = [&] (double fromS, double toS)
    {
        const int from = change + (int) (fromS * fs), to = change + (int) (toS * fs);
        int crossings = 0;
        for (int i = from + 1; i < to; ++i)
            crossings += (s.l[(size_t) i - 1] < 0.0f) != (s.l[(size_t) i] < 0.0f) ? 1 : 0;
        return crossings / 2.0 / (toS - fromS);
    };
    const double sweeping = frequency (0.12, 0.2), settled = frequency (1.3, 1.6);
    std::printf ("[ figure ] delay 100 -> 1000 ms: echo at %.0f Hz 120-200 ms after the change, %.0f Hz once settled\n", sweeping, settled);
    EXPECT_GT (sweeping, 300.0);
    EXPECT_LT (sweeping, 900.0);
    EXPECT_NEAR (settled, 1000.0, 5.0);
}

// ---------------------------------------------------------------------------------------
// Both through the block runner

// Switching a send effect off drops its tail at once: after switching back on, silence in
// gives silence out (every line, diffuser and filter was cleared, not just some).
TEST (SendFxTails, SwitchingOffClearsTheWholeTail)
{
    for (const int type : { (int) EffectType::reverb, (int) EffectType::delay })
    {
        auto fx = makeFx (type);
        EXPECT_TRUE (fx->hasTail());
        EffectParams params;
        const auto defaults = defaultsOf (type);
        for (int i = 0; i < numEffectParams; ++i)
            params.params[(size_t) i].store (defaults[(size_t) i]);
        params.params[1].store (1.0f); // longest tails: 10 s decay, 92 % feedback

        const auto prog = test::programme (1.0, fs);
        juce::AudioBuffer<float> block (prog);
        fx->runBlock (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples(), params, fs);

        juce::AudioBuffer<float> silence (2, (int) fs);
        silence.clear();
        fx->runBlock (silence.getWritePointer (0), silence.getWritePointer (1), 512, params, fs);
        EXPECT_GT (silence.getMagnitude (0, 512), 0.0f) << "the tail rings before switching off";

        params.on.store (false);
        fx->runBlock (silence.getWritePointer (0), silence.getWritePointer (1), 512, params, fs);
        params.on.store (true);
        silence.clear();
        fx->runBlock (silence.getWritePointer (0), silence.getWritePointer (1), silence.getNumSamples(), params, fs);
        EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f) << "type " << type;
    }
}
