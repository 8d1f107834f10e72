// Clip tempo and pitch changes on real files, measured with soxi and aubiopitch, and the stretch
// compared bit for bit with a plain build of its formula.
#include "engine/TempoPitch.h"

#include "engine/RenderedWav.h"

#include "project/AudioFormats.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>

using namespace brenvo::test;

namespace
{
// Checks the tempo and pitch renders from several sides: exact sample counts, measured pitch,
// bit-for-bit comparison with slow reference code, and what is left on disk after a refusal, a
// failed write or a cancel. Most tests write a generated signal as a WAV, load it as a source and
// render an excerpt of it into an "out" folder. The result is then compared with its file, with an
// outside tool's reading, or with the same steps done plainly here. The helpers hold the reference
// stretch, the test tone, the tool calls and the decoding of Czech messages.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

struct Formats
{
    juce::AudioFormatManager manager;
    Formats() { brenvo::registerAudioFormats (manager); }
};

// The stretch written straight from its formula: every candidate's similarity summed on its own.
juce::AudioBuffer<float> plainStretch (const juce::AudioBuffer<float>& x, double q, double rate)
{
    // Only channel 0 steers the search for positions; the other channels are cut at the places it
    // chooses.
    const int n = x.getNumSamples(), C = x.getNumChannels();
    const int N = rate >= 88000.0 ? 4096 : 2048, H = N / 2;
    // nearbyint rounds ties to even in the default rounding mode, so 4095.5 gives 4096 while
    // 4094.5 gives 4094. The floor of 1 keeps the output from being empty.
    const int L = std::max (1, (int) std::nearbyint (n * q));
    // Past this line n - N is at least N, so the clamps below have a valid range and a full window
    // can be read from any chosen position.
    if (n < 2 * N || std::abs (q - 1.0) < 0.0001)
        return x;
    std::vector<float> w ((size_t) N);
    // The divisor is N, not N - 1, so w[i] + w[i + H] comes to 1 apart from rounding. Frames
    // overlapping by half therefore add up to the original level without a division afterwards.
    // The first H output samples lie under one window alone and fade in from zero.
    for (int i = 0; i < N; ++i)
        w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / N));
    // The last frame starts before L but may reach beyond it; the N extra samples take that
    // overhang, and the final setSize cuts it off.
    juce::AudioBuffer<float> acc (C, L + N);
    acc.clear();
    const float* x0 = x.getReadPointer (0);
    // Rounded up, so a last partial hop still gets a frame: L = 10909 with H = 1024 needs 11
    // frames.
    const int F = (L + H - 1) / H;
    int prev = 0;
    for (int f = 0; f < F; ++f)
    {
        int p = 0;
        if (f > 0)
        {
            // The place in the input that output position f * H corresponds to. With q = 0.5 and H
            // = 1024, frame 1 aims at 2048, and the search runs from 1536 to 2560.
            const int t = (int) std::nearbyint (f * H / q);
            const int lo = std::clamp (t - N / 4, 0, n - N), hi = std::clamp (t + N / 4, 0, n - N);
            // The input that would naturally follow the previous frame, one hop after its start.
            // The candidate most like it joins the overlap with the least cancellation.
            const int c = prev + H;
            p = lo;
            // Near the end of the input there may be no full hop left to compare with; the frame
            // then stays at the lowest candidate.
            if (c + H <= n)
            {
                double best = -1.0e300;
                for (int k = lo; k <= hi; ++k)
                {
                    double s = 0.0;
                    // Every fourth sample, summed in double and in rising order. Floating-point
                    // sums depend on their order, so adding these terms differently could tip a
                    // near tie to another position and change the output.
                    for (int i = 0; i < H; i += 4)
                        s += (double) x0[c + i] * (double) x0[k + i];
                    // The first candidate is taken whatever its sum. After it the comparison is
                    // strict, so among equal sums, as in silence, the earliest position wins.
                    if (k == lo || s > best)
                    {
                        best = s;
                        p = k;
                    }
                }
            }
        }
        // The position actually chosen is kept, not the ideal t, because the next frame must
        // continue what was really laid down.
        prev = p;
        for (int ch = 0; ch < C; ++ch)
            for (int i = 0; i < N && f * H + i < L + N; ++i)
                acc.getWritePointer (ch)[f * H + i] += x.getReadPointer (ch)[p + i] * w[(size_t) i];
    }
    acc.setSize (C, L, true);
    return acc;
}

// A voice-like 220 Hz tone: five harmonics falling off, so a detector can lock onto its fundamental.
juce::AudioBuffer<float> harmonicTone (double frequency, double rate, double seconds, int channels = 1)
{
    // The amplitudes 0.3/h add up to at most 0.3 * (1 + 1/2 + 1/3 + 1/4 + 1/5) = 0.685, so the
    // tone cannot clip when it is written as a WAV.
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> b (channels, n);
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += 0.3 / h * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * h * i / rate);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, (float) v);
    }
    return b;
}

// The source holds what was decoded from a 24-bit file, not the floats passed in, so comparisons
// must start from its buffer. EXPECT is used because gtest's ASSERT cannot return from a function
// with a result; callers check the pointer for null.
std::shared_ptr<brenvo::Source> sourceFile (Formats& formats, const juce::File& file, const juce::AudioBuffer<float>& audio,
                                            double rate)
{
    EXPECT_TRUE (writeWav (file, audio, rate, 24));
    return brenvo::loadSource (formats.manager, brenvo::BytePath::of (file));
}

// Counts samples per channel, so a stereo file gives the same number as a mono one of equal
// length. It is a reading independent of the code that wrote the file.
juce::int64 soxiSamples (const juce::File& file)
{
    const auto r = runTool ({ "soxi", "-s", file.getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    return r.output.trim().getLargeIntValue();
}

// aubiopitch's median over the voiced frames, the first and last quarter second left out.
double medianPitch (const juce::File& file)
{
    const auto r = runTool ({ "aubiopitch", "-i", file.getFullPathName(), "-p", "yin" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    std::vector<double> values;
    std::vector<double> times;
    for (const auto& line : juce::StringArray::fromLines (r.output))
    {
        // Lines with fewer than two columns are passed over; the others give a time and a pitch in
        // Hz.
        const auto parts = juce::StringArray::fromTokens (line, " \t", "");
        if (parts.size() >= 2)
            times.push_back (parts[0].getDoubleValue()), values.push_back (parts[1].getDoubleValue());
    }
    const double end = times.empty() ? 0.0 : times.back();
    std::vector<double> voiced;
    // Frames without a pitch are reported as 0 and must not pull the median down. The edges are
    // dropped because the signal starts and stops there.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] > 0.0 && times[i] > 0.25 && times[i] < end - 0.25)
            voiced.push_back (values[i]);
    // Zero makes cents() return minus infinity, so a file with no detected pitch fails the
    // tolerance check instead of passing unnoticed.
    if (voiced.empty())
        return 0.0;
    // A partial sort is enough for the middle value. With an even count this is the upper of the
    // two middle ones: the third smallest of four.
    std::nth_element (voiced.begin(), voiced.begin() + (long) voiced.size() / 2, voiced.end());
    return voiced[voiced.size() / 2];
}

// An octave is 1200 cents, so 440 against 220 gives 1200, and 220.25 against 220 about 2. The sign
// tells sharp from flat.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }
} // namespace

TEST (TempoPitch, StretchEqualsThePlainFormulaBitForBit)
{
    struct Case { double rate; double ratio; double seconds; };
    // The ratio is output length over input length, the inverse of tempo: 0.5 plays twice as fast.
    // The 96 kHz case takes the 4096-sample window, the others 2048.
    const Case cases[] = { { 44100.0, 0.5, 1.5 }, { 44100.0, 0.75, 1.5 }, { 44100.0, 4.0 / 3.0, 1.5 },
                           { 44100.0, 2.0, 1.2 }, { 96000.0, 1.5, 1.0 }, { 48000.0, 1.0 / 1.1, 0.25 } };
    for (const auto& c : cases)
    {
        // Noise over a tone in stereo: the channels differ, so they must follow channel 0's positions.
        auto input = programme (c.seconds, c.rate, 11);
        const auto tone = harmonicTone (187.0, c.rate, c.seconds, 2);
        for (int ch = 0; ch < 2; ++ch)
            input.addFrom (ch, 0, tone, ch, 0, std::min (input.getNumSamples(), tone.getNumSamples()), ch == 0 ? 1.0f : 0.5f);

        const auto fast = brenvo::timeStretch (input, c.ratio, c.rate);
        const auto plain = plainStretch (input, c.ratio, c.rate);
        // The lengths must agree before the memcmp below, which would otherwise read past the
        // shorter buffer.
        ASSERT_EQ (fast.getNumSamples(), plain.getNumSamples()) << c.rate << " " << c.ratio;
        ASSERT_EQ (fast.getNumChannels(), 2);
        // Comparing bytes also tells 0.0 from -0.0, which == would treat as equal.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (fast.getReadPointer (ch), plain.getReadPointer (ch), sizeof (float) * (size_t) fast.getNumSamples()), 0)
                << c.rate << " " << c.ratio << " channel " << ch;
    }
}

TEST (TempoPitch, StretchCopiesShortInputsAndRatiosNearOne)
{
    const auto input = programme (0.5, 44100.0, 3);
    const auto n = input.getNumSamples();
    // The ratio is 0.00005 away from one, under the 0.0001 threshold. A real stretch of 22050
    // samples would give 22051, so the unchanged count shows that the input was copied.
    EXPECT_EQ (brenvo::timeStretch (input, 1.00005, 44100.0).getNumSamples(), n);
    // 8191 samples at 96 kHz hold less than two 4096-sample windows; at 44.1 kHz 4096 are enough.
    juce::AudioBuffer<float> shortInput (1, 8191);
    shortInput.copyFrom (0, 0, input, 0, 0, 8191);
    EXPECT_EQ (brenvo::timeStretch (shortInput, 0.5, 96000.0).getNumSamples(), 8191);
    EXPECT_EQ (brenvo::timeStretch (shortInput, 0.5, 44100.0).getNumSamples(), 4096); // 4095.5 ties to even
}

TEST (TempoPitch, ResampleReadsLinearlyAndPadsPastTheEnd)
{
    juce::AudioBuffer<float> in (1, 4);
    const float values[] = { 0.0f, 1.0f, 3.0f, -1.0f };
    for (int i = 0; i < 4; ++i)
        in.setSample (0, i, values[i]);
    // Output sample j is read at position j * 0.75. Position 1.5 lies midway between 1 and 3 and
    // gives 2; position 2.25 gives 3 + 0.25 * (-1 - 3) = 2.
    const auto out = brenvo::resampleLinear (in, 0.75, 7);
    // Positions 0, .75, 1.5, 2.25, 3 (last sample: b = a), 3.75, 4.5 (beyond: 0).
    const float expected[] = { 0.0f, 0.75f, 2.0f, 2.0f, -1.0f, -1.0f, 0.0f };
    ASSERT_EQ (out.getNumSamples(), 7);
    for (int j = 0; j < 7; ++j)
        EXPECT_FLOAT_EQ (out.getSample (0, j), expected[j]) << j;
}

TEST (TempoPitch, LengthsOfRealFilesMeasuredBySoxi)
{
    BRENVO_REQUIRE_TOOL ("soxi");
    Formats formats;
    const auto folder = freshFolder ("retime-lengths");
    const auto out = folder.getChildFile ("out");
    const auto source = sourceFile (formats, folder.getChildFile ("ten.wav"), programme (10.0, 44100.0, 5), 44100.0);
    ASSERT_NE (source, nullptr);
    const auto n = (juce::int64) source->getNumSamples();

    struct Case { double tempo, semitones; juce::int64 expected; };
    // Tempo divides the length, while a pitch change alone keeps it. The last case changes nothing
    // and still has to write a file of full length.
    const Case cases[] = { { 2.0, 0.0, (juce::int64) std::nearbyint (n / 2.0) }, { 0.5, 0.0, 2 * n },
                           { 1.0, 12.0, n }, { 1.0, -12.0, n }, { 1.0, 0.0, n } };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto result = brenvo::renderTempoPitchChange (formats.manager, *source, 0.0, 10.0, c.tempo, c.semitones, out, error);
        ASSERT_NE (result, nullptr) << error;
        EXPECT_TRUE (error.isEmpty());
        // The file on disk and the source returned in memory are counted separately, as either
        // could be wrong alone.
        EXPECT_EQ (soxiSamples (result->file.frameworkFile()), c.expected) << c.tempo << " " << c.semitones;
        EXPECT_EQ ((juce::int64) result->getNumSamples(), c.expected);
        EXPECT_EQ (runTool ({ "soxi", "-b", result->file.displayText() }).output.trim(), "24");
    }
    // Each render beside the earlier ones, numbered as copies are.
    EXPECT_TRUE (out.getChildFile ("ten_upraveno.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("ten_upraveno(2).wav").existsAsFile());
    // Five cases make five files, the first without a number, so "(5)" exists only if no render
    // replaced an earlier one.
    EXPECT_TRUE (out.getChildFile ("ten_upraveno(5).wav").existsAsFile());
}

TEST (TempoPitch, ShortestExcerptsAndHighRates)
{
    Formats formats;
    const auto folder = freshFolder ("retime-short");
    const auto out = folder.getChildFile ("out");
    const auto source = sourceFile (formats, folder.getChildFile ("s.wav"), programme (1.0, 44100.0, 9), 44100.0);
    ASSERT_NE (source, nullptr);

    juce::String error;
    // 4095 samples: refused with the message, nothing written.
    EXPECT_EQ (brenvo::renderTempoPitchChange (formats.manager, *source, 0.0, 4095.5 / 44100.0, 1.25, 0.0, out, error), nullptr);
    EXPECT_EQ (error, cz ("Část je moc krátká na změnu tempa nebo výšky."));
    // The refusal has to come before the output folder is created.
    EXPECT_FALSE (out.exists());
    // 4096 samples, from the middle of the source.
    auto done = brenvo::renderTempoPitchChange (formats.manager, *source, 0.5, 4096.5 / 44100.0, 1.25, 0.0, out, error);
    ASSERT_NE (done, nullptr) << error;
    EXPECT_EQ (done->getNumSamples(), 3277); // 4096 / 1.25 = 3276.8

    // 96 kHz, 6000 samples: shorter than two windows, so tempo keeps the length; pitch keeps it too.
    const auto high = sourceFile (formats, folder.getChildFile ("h.wav"), programme (6000.0 / 96000.0, 96000.0, 4), 96000.0);
    ASSERT_NE (high, nullptr);
    ASSERT_EQ (high->getNumSamples(), 6000);
    for (const auto& [tempo, semitones] : { std::pair { 2.0, 0.0 }, std::pair { 1.0, 5.0 } })
    {
        // One second is asked of a source lasting 0.0625 s; the excerpt ends where the source
        // does, hence 6000 samples.
        auto r = brenvo::renderTempoPitchChange (formats.manager, *high, 0.0, 1.0, tempo, semitones, out, error);
        ASSERT_NE (r, nullptr) << error;
        EXPECT_EQ (r->getNumSamples(), 6000);
        EXPECT_DOUBLE_EQ (r->sampleRate, 96000.0);
    }
}

TEST (TempoPitch, PitchMeasuredByAubio)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    Formats formats;
    const auto folder = freshFolder ("retime-pitch");
    const auto out = folder.getChildFile ("out");
    const auto source = sourceFile (formats, folder.getChildFile ("tone.wav"), harmonicTone (220.0, 44100.0, 3.0, 2), 44100.0);
    ASSERT_NE (source, nullptr);

    struct Case { double tempo, semitones, hz; };
    // The expected pitch is 220 * 2^(semitones / 12): five semitones up give 293.665 Hz, five down
    // 164.814 Hz. Tempo changes alone must leave 220 Hz where it is.
    const Case cases[] = { { 1.0, 5.0, 293.665 }, { 1.0, 12.0, 440.0 }, { 1.0, -5.0, 164.814 }, { 1.5, 0.0, 220.0 }, { 0.75, 0.0, 220.0 } };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto result = brenvo::renderTempoPitchChange (formats.manager, *source, 0.0, 3.0, c.tempo, c.semitones, out, error);
        ASSERT_NE (result, nullptr) << error;
        const double measured = medianPitch (result->file.frameworkFile());
        // Two cents are about half a hertz at 440 Hz.
        EXPECT_NEAR (cents (measured, c.hz), 0.0, 2.0) << c.tempo << " " << c.semitones << ": " << measured << " Hz";
    }
}

TEST (RenderedWav, BytesEqualJucesOwnWriter)
{
    // Noise with the values where a faster conversion could part from JUCE's: zeros of both signs,
    // ±1 and beyond, half steps of the 32-bit scale, the smallest floats and a NaN, scattered so
    // that both the four-at-a-time and the one-at-a-time paths meet them, over more than one block.
    const int n = 40001;
    juce::AudioBuffer<float> audio (2, n);
    juce::Random random (3);
    const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -3.0f, 0.99999994f, -0.99999994f,
                              (float) (0.5 / 2147483647.0), (float) (-2.5 / 2147483647.0), 1.0e-30f, -1.0e-38f,
                              std::numeric_limits<float>::quiet_NaN(), 0.5f, -0.5f, 3.0f / 8388608.0f };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            audio.setSample (ch, i, i % 97 < 16 ? special[(i % 97 + ch) % 16] : 2.0f * random.nextFloat() - 1.0f);

    const auto folder = freshFolder ("rendered-wav");
    for (const int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> input (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            input.copyFrom (ch, 0, audio, ch, 0, n);

        const auto ours = folder.getChildFile ("ours" + juce::String (channels) + ".wav");
        juce::String error;
        // Fewer samples than the buffer holds, so the writer must obey the count it is given.
        // 39998 also leaves two samples over after groups of four.
        ASSERT_TRUE (writeRenderedWav (input, n - 3, 48000.0, ours, error)) << error;

        juce::MemoryBlock theirs;
        {
            // The writer has to be destroyed before the bytes are compared: it owns the stream,
            // and closing both completes the header and trims the memory block to its true size.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                new juce::MemoryOutputStream (theirs, false), 48000.0,
                channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromFloatArrays (input.getArrayOfReadPointers(), channels, n - 3));
        }
        juce::MemoryBlock written;
        ASSERT_TRUE (ours.loadFileAsData (written));
        ASSERT_EQ (written.getSize(), theirs.getSize()) << channels;
        EXPECT_EQ (written, theirs) << channels << " channels";
    }
}

TEST (TempoPitch, ReturnedSourceEqualsItsFileLoadedAgain)
{
    // The result is decoded into the render's own memory; it must hold what a fresh load of the
    // written file gives, to the last bit, for stretches that grow, shrink and resample.
    Formats formats;
    const auto folder = freshFolder ("retime-reload");
    const auto out = folder.getChildFile ("out");
    const auto source = sourceFile (formats, folder.getChildFile ("p.wav"), programme (2.0, 44100.0, 4), 44100.0);
    ASSERT_NE (source, nullptr);
    struct Case { double tempo, semitones; };
    for (const auto& c : { Case { 0.75, 0.0 }, Case { 2.0, 0.0 }, Case { 1.0, 12.0 }, Case { 1.0, -5.0 }, Case { 1.3, 3.0 }, Case { 1.0, 0.0 } })
    {
        juce::String error;
        // The excerpt starts at 0.1 s and lasts 1.8 s, so it begins inside the source rather than
        // at its first sample.
        const auto result = brenvo::renderTempoPitchChange (formats.manager, *source, 0.1, 1.8, c.tempo, c.semitones, out, error);
        ASSERT_NE (result, nullptr) << error;
        const auto again = brenvo::loadSource (formats.manager, result->file);
        ASSERT_NE (again, nullptr);
        ASSERT_EQ (result->buffer.getNumChannels(), again->buffer.getNumChannels());
        ASSERT_EQ (result->getNumSamples(), again->getNumSamples());
        for (int ch = 0; ch < again->buffer.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (result->buffer.getReadPointer (ch), again->buffer.getReadPointer (ch),
                                    sizeof (float) * (size_t) again->getNumSamples()), 0)
                << c.tempo << " " << c.semitones << " channel " << ch;
        // The peaks are compared too, so a returned source and a reloaded one carry the same
        // overview of the audio.
        EXPECT_EQ (result->peaks, again->peaks);
    }
}

TEST (TempoPitch, RenderEqualsThePlainStepsBitForBit)
{
    // The render resamples its pitch stretch while it runs, through a small window that these
    // excerpts' stretches overrun several times, then stretches again by the tempo; its samples
    // must be those of the plain steps: a stretch by the pitch ratio, the linear resampling back to
    // the excerpt's length, then a stretch by the tempo.
    Formats formats;
    const auto folder = freshFolder ("retime-steps");
    const auto out = folder.getChildFile ("out");
    const auto source = sourceFile (formats, folder.getChildFile ("s.wav"), programme (2.0, 44100.0, 6), 44100.0);
    ASSERT_NE (source, nullptr);
    // The excerpt's end is rounded down as a position in the source and the start then taken off:
    // 79380 - 4410 = 74970 samples. Rounding the length by itself could differ by one and shift
    // the whole comparison.
    const int first = 4410, count = (int) std::floor ((0.1 + 1.7) * 44100.0) - first;
    juce::AudioBuffer<float> excerpt (2, count);
    for (int ch = 0; ch < 2; ++ch)
        excerpt.copyFrom (ch, 0, source->buffer, ch, first, count);

    struct Case { double tempo, semitones; };
    for (const auto& c : { Case { 1.0, -12.0 }, Case { 1.0, -5.0 }, Case { 1.0, 7.0 }, Case { 1.0, 12.0 }, Case { 0.8, -3.0 },
                            Case { 1.3, 3.0 } })
    {
        // Twelve semitones give 2: the stretch doubles the excerpt to 149940 samples, and reading
        // every second one returns 74970 at twice the pitch. At -12 the ratio is 0.5 and the
        // reading goes in half steps.
        const double ratio = std::pow (2.0, c.semitones / 12.0);
        auto expected = brenvo::resampleLinear (brenvo::timeStretch (excerpt, ratio, 44100.0), ratio, count);
        if (c.tempo != 1.0)
            expected = brenvo::timeStretch (expected, 1.0 / c.tempo, 44100.0);

        juce::String error;
        const auto result = brenvo::renderTempoPitchChange (formats.manager, *source, 0.1, 1.7, c.tempo, c.semitones, out, error);
        ASSERT_NE (result, nullptr) << error;
        const auto plainFile = folder.getChildFile ("plain.wav");
        // The expected samples pass through the same 24-bit writer, so any difference between the
        // files comes from the processing. The file lies outside "out", where it cannot affect the
        // names of the renders.
        ASSERT_TRUE (writeRenderedWav (expected, expected.getNumSamples(), 44100.0, plainFile, error)) << error;
        juce::MemoryBlock ours, plain;
        ASSERT_TRUE (result->file.frameworkFile().loadFileAsData (ours));
        ASSERT_TRUE (plainFile.loadFileAsData (plain));
        EXPECT_TRUE (ours == plain) << "tempo " << c.tempo << ", semitones " << c.semitones;
    }
}

TEST (TempoPitch, FailedWritesLeaveNoFile)
{
    Formats formats;
    const auto folder = freshFolder ("retime-fail");
    const auto source = sourceFile (formats, folder.getChildFile ("long.wav"), programme (4.0, 44100.0, 2), 44100.0);
    ASSERT_NE (source, nullptr);
    juce::String error;

    // The folder's place is taken by a file: the output cannot be created.
    const auto blocked = folder.getChildFile ("blocked");
    // A plain file now has the path that is passed as the output folder.
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    EXPECT_EQ (brenvo::renderTempoPitchChange (formats.manager, *source, 0.0, 4.0, 2.0, 0.0, blocked, error), nullptr);
    EXPECT_TRUE (error.startsWith (cz ("Soubor se nepodařilo vytvořit: ") + blocked.getFullPathName())) << error;

    // A full disk part way through: reported, and no short file is left to be loaded.
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with an error that the render can report.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // At tempo 0.75 four seconds become 235200 stereo frames of 6 bytes, about 1.4 MB, so the
    // limit is met part way through the write. Lowering just the soft limit lets the process raise
    // it again without special rights.
    limited.rlim_cur = 200000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    const auto result = brenvo::renderTempoPitchChange (formats.manager, *source, 0.0, 4.0, 0.75, 0.0, out, error);
    // Both settings hold for the whole process, so they are put back before any check on the
    // result. An ASSERT placed before this point could return early and leave later tests under
    // the limit.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);
    EXPECT_EQ (result, nullptr);
    EXPECT_TRUE (error.startsWith (cz ("Nepodařilo se zapsat WAV."))) << error;
    EXPECT_TRUE (error.contains (cz ("příliš velký"))) << error; // the reason, from the file itself
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    // Hidden files are counted here as well, so a partial file under a hidden name would also be
    // found.
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST (TempoPitch, CancelledRenderLeavesNothing)
{
    Formats formats;
    const auto folder = freshFolder ("retime-cancel");
    const auto out = folder.getChildFile ("out");
    const auto source = sourceFile (formats, folder.getChildFile ("c.wav"), programme (6.0, 44100.0, 2), 44100.0);
    ASSERT_NE (source, nullptr);
    juce::String error;
    double seen = 0.0;
    // The callback records the progress and asks for a stop once it reaches 0.3 by returning
    // false.
    const auto result = brenvo::renderTempoPitchChange (formats.manager, *source, 0.0, 6.0, 1.0, 12.0, out, error,
                                                        [&] (double done) { seen = done; return done < 0.3; });
    EXPECT_EQ (result, nullptr);
    // An empty error is how a caller tells a cancelled render from a failed one, as both return
    // null.
    EXPECT_TRUE (error.isEmpty());
    EXPECT_GE (seen, 0.3);
    // The last value seen is the one that asked for the stop. Staying under 0.5 shows that the
    // render did not run on, and that progress is reported in reasonably small steps.
    EXPECT_LT (seen, 0.5);
    // The folder itself may or may not have been created by then; either is accepted as long as
    // nothing is in it.
    EXPECT_FALSE (out.exists() && out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") > 0);
}
