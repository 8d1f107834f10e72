// The encoder's streams checked by independent decoders: mpg123, ffmpeg and mp3val.
#include "engine/Mp3StreamKit.h"
#include "engine/mp3/Mp3Encoder.h"

#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace brenvo::test;
using namespace brenvo::test::mp3support;

// mpg123 puts out the input this many samples late: 576 for the MDCT's overlap and 481 for the
// analysis and synthesis filter banks.
constexpr int decoderDelay = 1057;

// Clamps before scaling, so an overshoot cannot wrap round. The scale is symmetric: -1.0 gives
// -32767, and -32768 is never produced. 0.5 scales to 16383.5 and rounds to 16384.
int16_t toPcm16 (float s)
{
    return (int16_t) std::nearbyint (juce::jlimit (-1.0f, 1.0f, s) * 32767.0f);
}

// Audio and rate come from the WAV file that mpg123 writes. Empty complaints mean that no tool
// objected.
struct Decoded
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String complaints; // whatever the checking tools reported
};

// Collects the findings of all tools as text instead of stopping at the first, so one failed test
// shows everything they reported. The name becomes a file name and must be usable as one.
Decoded checkAndDecode (const std::vector<unsigned char>& stream, const juce::String& name)
{
    Decoded result;
    const juce::File folder = freshFolder ("mp3");
    const juce::File mp3 = folder.getChildFile (name + ".mp3");
    const juce::File wav = folder.getChildFile (name + ".wav");
    mp3.replaceWithData (stream.data(), stream.size());

    // Not quiet: mpg123 reports a damaged stream only as notes and warnings while playing on.
    const auto test = runTool ({ "mpg123", "-t", mp3.getFullPathName() });
    if (test.exitCode != 0 || test.output.contains ("Note:") || test.output.containsIgnoreCase ("warning")
        || test.output.containsIgnoreCase ("error") || test.output.contains ("Illegal"))
        result.complaints << "mpg123 -t: " << test.output << "\n";
    // At this log level ffmpeg prints errors alone, so any text at all counts as a complaint, even
    // with exit code 0. The null output decodes everything and keeps nothing.
    const auto ffmpeg = runTool ({ "ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-err_detect", "crccheck+bitstream",
                                   "-i", mp3.getFullPathName(), "-f", "null", "-" });
    if (ffmpeg.exitCode != 0 || ffmpeg.output.trim().isNotEmpty())
        result.complaints << "ffmpeg: " << ffmpeg.output << "\n";
    // Optional, unlike mpg123 and ffmpeg, which the tests require before they get here.
    if (haveTool ("mp3val"))
    {
        const auto val = runTool ({ "mp3val", mp3.getFullPathName() });
        // mp3val only warns that a bare stream has no tags, which is as intended.
        for (const auto& line : juce::StringArray::fromLines (val.output))
            if ((line.startsWith ("WARNING") && ! line.contains ("No supported tags")) || line.startsWith ("ERROR"))
                result.complaints << "mp3val: " << line << "\n";
    }
    // A separate run, because the test mode above writes no audio. Quiet is fine here, as the
    // messages have already been examined.
    const auto decode = runTool ({ "mpg123", "-q", "-w", wav.getFullPathName(), mp3.getFullPathName() });
    if (decode.exitCode != 0 || ! readWav (wav, result.audio, result.rate))
        result.complaints << "mpg123 could not decode\n";
    return result;
}

// The lag (0…3000) at which the decoded channel matches the input's opening burst best.
int findDelay (const std::vector<float>& input, int burst, const float* decoded, int decodedLength)
{
    // Far above any sum of squares that these signals can reach, so the first lag tried always
    // replaces it.
    double best = 1.0e300;
    int bestLag = 0;
    // The second condition keeps the comparison inside the decoded data. If that is shorter than
    // the burst, the loop never runs and the result is 0, which fails the comparison with
    // decoderDelay.
    for (int lag = 0; lag <= 3000 && lag + burst <= decodedLength; ++lag)
    {
        double error = 0.0;
        for (int i = 0; i < burst; ++i)
        {
            const double d = (double) input[(size_t) i] - decoded[i + lag];
            error += d * d;
        }
        // Strictly less, so the smallest lag wins a tie.
        if (error < best)
        {
            best = error;
            bestLag = lag;
        }
    }
    return bestLag;
}

// Frequency from interpolated rising zero crossings.
double frequencyOf (const float* x, int n, double rate)
{
    // Negative means that no crossing has been seen yet; real crossing times start at 0.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Places the crossing on the straight line between the two samples: -0.1 followed by
            // 0.3 crosses a quarter of a sample after the first. The divisor cannot be zero, since
            // the samples lie on different sides of the test.
            const double t = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    // The first crossing is not counted, so crossings is the number of whole periods between first
    // and last. Ten periods over 480 samples at 48000 Hz give 1000 Hz. Fewer than two crossings
    // give 0 instead of a division by zero.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

struct Config
{
    int rate, channels, kbps;
};

// Every export setting, mono where the encoder offers it, and a few of the lower rates.
const Config configs[] = {
    { 44100, 2, 320 }, { 44100, 2, 192 }, { 44100, 2, 128 },
    { 48000, 2, 320 }, { 48000, 2, 192 }, { 48000, 2, 128 },
    { 32000, 2, 320 }, { 32000, 2, 192 }, { 32000, 2, 128 },
    { 44100, 1, 320 }, { 48000, 1, 192 }, { 32000, 1, 128 },
    { 24000, 2, 96 }, { 22050, 1, 64 }, { 8000, 1, 24 },
};

TEST (Mp3Decoders, StreamsDecodeToTheInputAtEveryRate)
{
    BRENVO_REQUIRE_TOOL ("mpg123");
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    for (const auto& c : configs)
    {
        const juce::String name = juce::String (c.rate) + "_" + juce::String (c.channels) + "ch_" + juce::String (c.kbps);
        SCOPED_TRACE (name.toStdString());

        // Left: a sine at -6 dBFS; right: programme-like material. Each opens with a short noise
        // burst, which no periodic signal has, to find the delay by.
        const int length = c.rate * 3 / 2 + 123;
        // 50 ms: 2400 samples at 48000 Hz, 400 at 8000 Hz.
        const int burst = c.rate / 20;
        const double sineHz = c.rate >= 16000 ? 1000.0 : 440.0;
        const auto sineWave = sine (sineHz, c.rate, length, 0.5f);
        // The extra 10 ms leaves a margin, so that copying length samples below stays inside the
        // buffer even if the duration is rounded down.
        const auto prog = programme ((double) length / c.rate + 0.01, c.rate, 3);
        std::vector<std::vector<float>> inputs;
        inputs.push_back (sineWave);
        if (c.channels == 2)
            inputs.emplace_back (prog.getReadPointer (1), prog.getReadPointer (1) + length);
        for (size_t ch = 0; ch < inputs.size(); ++ch)
        {
            // Each channel gets its own seed, so a burst matches only its own channel and swapped
            // channels would show up.
            const auto noise = whiteNoise (burst, 0.3f, 40 + (int) ch);
            std::copy (noise.begin(), noise.end(), inputs[ch].begin());
        }
        std::vector<int16_t> pcm ((size_t) length * (size_t) c.channels);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                const int16_t s = toPcm16 (inputs[(size_t) ch][(size_t) i]);
                pcm[(size_t) i * (size_t) c.channels + (size_t) ch] = s;
                // The reference becomes what the encoder was really given, on the scale of decoded
                // 16-bit audio: 16384 turns into 0.5. The rounding to 16 bits therefore does not
                // count as a coding error.
                inputs[(size_t) ch][(size_t) i] = s / 32768.0f;
            }

        int calls = 0;
        const auto config = configFor (c.rate, c.channels, c.kbps);
        const auto stream = encodeAll (config, pcm, &calls);
        ASSERT_FALSE (stream.empty());

        std::string problem;
        const auto frames = walkFrames (stream, problem);
        ASSERT_TRUE (problem.empty()) << problem;
        const int perFrame = c.rate >= 32000 ? 1152 : 576;
        // One frame per encoding call plus those from the flush. The flush must push out the 1057
        // samples of delay: one frame of 1152 does that, but at the lower rates it takes two of
        // 576.
        ASSERT_EQ ((int) frames.size(), calls + (c.rate >= 32000 ? 1 : 2));

        const Decoded decoded = checkAndDecode (stream, name);
        EXPECT_TRUE (decoded.complaints.isEmpty()) << decoded.complaints;
        ASSERT_EQ (decoded.audio.getNumChannels(), c.channels);
        EXPECT_EQ ((int) decoded.rate, c.rate);
        const int decodedLength = decoded.audio.getNumSamples();
        // The decoder must not trim anything, or the fixed delay used below would no longer hold.
        EXPECT_EQ (decodedLength, (int) frames.size() * perFrame);
        // The whole input comes out, one constant delay late.
        EXPECT_GE (decodedLength, length + decoderDelay);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            SCOPED_TRACE (ch == 0 ? "sine" : "programme");
            const auto& in = inputs[(size_t) ch];
            const float* out = decoded.audio.getReadPointer (ch);
            EXPECT_EQ (findDelay (in, burst, out, decodedLength), decoderDelay);

            // Level after the burst up to the last 10 ms; the tail end proves the flush.
            const int edge = c.rate / 100;
            // Leaves 10 ms after the burst so that its smearing by the codec stays out of the
            // level. At 48000 Hz the input has 72123 samples, begin is 2880 and span is 68763.
            const int begin = burst + edge;
            const int span = length - edge - begin;
            const double inDb = toDb (rmsOf (in.data() + begin, span));
            // Adding the delay lines the output up with the same stretch of input.
            const double outDb = toDb (rmsOf (out + decoderDelay + begin, span));
            EXPECT_NEAR (outDb, inDb, 0.1);
            // The 10 ms window that ends 10 ms before the end of the input. It is so short that it
            // gets a wider tolerance than the main stretch.
            const double tailIn = toDb (rmsOf (in.data() + length - 2 * edge, edge));
            const double tailOut = toDb (rmsOf (out + decoderDelay + length - 2 * edge, edge));
            EXPECT_NEAR (tailOut, tailIn, 0.5);
            // Only channel 0 carries the sine; a zero-crossing count means nothing for the
            // programme.
            if (ch == 0)
            {
                EXPECT_NEAR (frequencyOf (out + decoderDelay + begin, span, c.rate), sineHz, 0.05);
            }
        }
    }
}

TEST (Mp3Decoders, SilenceAndFullScaleNoiseGiveValidFrames)
{
    BRENVO_REQUIRE_TOOL ("mpg123");
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    const int length = 48000;
    for (const int kind : { 0, 1 })
    {
        SCOPED_TRACE (kind == 0 ? "silence" : "full-scale noise");
        std::vector<int16_t> pcm ((size_t) length * 2, 0);
        if (kind == 1)
        {
            // The fixed seed repeats the same samples in every run. Each one sits at one of the
            // two extremes, so the input level is practically 0 dB.
            juce::Random random (17);
            for (auto& s : pcm)
                s = (int16_t) (random.nextBool() ? 32767 : -32768);
        }
        for (const int kbps : { 128, 320 })
        {
            SCOPED_TRACE (kbps);
            int calls = 0;
            const auto stream = encodeAll (configFor (48000, 2, kbps), pcm, &calls);
            std::string problem;
            const auto frames = walkFrames (stream, problem);
            ASSERT_TRUE (problem.empty()) << problem;
            EXPECT_EQ ((int) frames.size(), calls + 1);
            const Decoded decoded = checkAndDecode (stream, kind == 0 ? "silence" : "noise");
            EXPECT_TRUE (decoded.complaints.isEmpty()) << decoded.complaints;
            ASSERT_EQ (decoded.audio.getNumChannels(), 2);
            if (kind == 0)
            {
                // Exact comparison: with no spectral values in the stream, the decoder has nothing
                // to turn into sound.
                EXPECT_EQ (decoded.audio.getMagnitude (0, decoded.audio.getNumSamples()), 0.0f);
            }
            else
            {
                // More than the budget can carry: the top lines go, the bulk of the noise stays.
                const double outDb = toDb (rmsOf (decoded.audio.getReadPointer (0) + decoderDelay + 480, length - 960));
                // Against an input at about 0 dB, the lower bound allows roughly half the power to
                // be lost; the upper bound catches any gain in level.
                EXPECT_GT (outDb, -3.0);
                EXPECT_LT (outDb, 0.5);
            }
        }
    }
}
} // namespace
