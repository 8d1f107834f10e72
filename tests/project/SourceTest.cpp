#include "platform/Memory.h"
#include "project/AudioFormats.h"
#include "project/Source.h"

#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using brenvo::loadSource;
using brenvo::Source;
namespace bt = brenvo::test;

namespace
{
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        brenvo::registerAudioFormats (manager);
    return manager;
}

// Tones whose level steps every 0.1 s, different per channel, so every envelope block
// (and which channel wins it) is known from the samples.
juce::AudioBuffer<float> steppedTones (double rate, int channels, int samples)
{
    const float levels[2][5] = { { 0.1f, 0.8f, 0.3f, 0.05f, 0.6f }, { 0.5f, 0.2f, 0.7f, 0.4f, 0.02f } };
    juce::AudioBuffer<float> buffer (channels, samples);
    const int step = (int) (rate / 10.0);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, levels[ch][(i / step) % 5]
                                         * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 220.0 * ch) * i / rate));
    return buffer;
}

// Written independently of the code under test: one pass over the samples.
std::vector<float> referencePeaks (const juce::AudioBuffer<float>& buffer, int offset = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - offset;
    std::vector<float> peaks ((size_t) (length + 255) / 256, 0.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < length; ++i)
            peaks[(size_t) i / 256] = std::max (peaks[(size_t) i / 256], std::abs (buffer.getSample (ch, offset + i)));
    return peaks;
}

// Where the samples of a WAV written by JUCE start (it puts a JUNK chunk before "data").
size_t wavDataOffset (const juce::MemoryBlock& bytes)
{
    const auto* p = static_cast<const char*> (bytes.getData());
    for (size_t at = 12; at + 8 <= bytes.getSize(); ++at)
        if (std::memcmp (p + at, "data", 4) == 0)
            return at + 8;
    ADD_FAILURE() << "no data chunk";
    return 0;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = a.size() == b.size() ? 0.0f : 1.0e9f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

// sox's own decode of a file, as a float WAV read back into a buffer.
juce::AudioBuffer<float> decodeWithSox (const juce::File& file, double& rate)
{
    const auto ref = file.getSiblingFile (file.getFileNameWithoutExtension() + "_ref.wav");
    const auto r = bt::runTool ({ "sox", file.getFullPathName(), "-e", "floating-point", "-b", "32", ref.getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    juce::AudioBuffer<float> buffer;
    EXPECT_TRUE (bt::readWav (ref, buffer, rate));
    return buffer;
}

std::shared_ptr<Source> load (const juce::File& file, juce::String& error)
{
    return loadSource (formats(), brenvo::BytePath::of (file), error);
}
} // namespace

// Every format the program reads, produced by sox from a known signal, loads with the
// channel count, rate and length sox itself decodes, and an envelope matching sox's samples.
TEST (SourceLoad, FormatsMatchIndependentDecode)
{
    BRENVO_REQUIRE_TOOL ("sox");

    struct Case
    {
        const char* name;
        double rate;
        int channels;
        juce::StringArray soxOutputArgs; // options before the output file
        const char* extension;
        float tolerance;
    };

    const Case cases[] = {
        { "wav16", 48000.0, 2, { "-b", "16" }, "wav", 1.0e-6f },
        { "wav24", 44100.0, 1, { "-b", "24" }, "wav", 1.0e-6f },
        { "wavfloat", 48000.0, 2, { "-e", "floating-point", "-b", "32" }, "wav", 0.0f },
        { "aiff16", 44100.0, 2, { "-b", "16" }, "aiff", 1.0e-6f },
        { "flac24", 44100.0, 2, { "-b", "24" }, "flac", 1.0e-6f },
        { "flac16mono", 48000.0, 1, { "-b", "16" }, "flac", 1.0e-6f },
        { "ogg", 48000.0, 2, { "-C", "5" }, "ogg", 1.0e-3f },
    };

    const auto dir = bt::freshFolder ("formats");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int samples = (int) (c.rate * 0.5) + 77; // not a whole number of blocks
        const auto master = dir.getChildFile (juce::String (c.name) + "_master.wav");
        ASSERT_TRUE (bt::writeWav (master, steppedTones (c.rate, c.channels, samples), c.rate, 32));

        const auto file = dir.getChildFile (juce::String (c.name) + "." + c.extension);
        juce::StringArray args { "sox", master.getFullPathName() };
        args.addArray (c.soxOutputArgs);
        args.add (file.getFullPathName());
        const auto r = bt::runTool (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;

        double refRate = 0.0;
        const auto reference = decodeWithSox (file, refRate);

        juce::String error;
        const auto source = load (file, error);
        ASSERT_NE (source, nullptr) << error;
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (source->file, brenvo::BytePath::of (file));
        EXPECT_EQ (source->buffer.getNumChannels(), c.channels);
        EXPECT_EQ (source->sampleRate, c.rate);
        EXPECT_EQ (refRate, c.rate);
        EXPECT_EQ (source->getNumSamples(), reference.getNumSamples());
        EXPECT_EQ (source->getNumSamples(), samples);
        EXPECT_EQ (source->peaks.size(), (size_t) (samples + 255) / 256);
        EXPECT_LE (largestDifference (source->peaks, referencePeaks (reference)), c.tolerance);
        // The levels of the signal show through: the loudest block is the 0.8 step.
        EXPECT_NEAR (*std::max_element (source->peaks.begin(), source->peaks.end()), 0.8f, 0.03f);
    }
}

// JUCE's MP3 reader keeps the encoder delay and padding that mpg123 strips with the LAME
// tag; the source is mpg123's audio shifted by that delay, and no more than two frames longer.
TEST (SourceLoad, Mp3AgreesWithMpg123AfterEncoderDelay)
{
    BRENVO_REQUIRE_TOOL ("lame");
    BRENVO_REQUIRE_TOOL ("mpg123");

    const double rate = 44100.0;
    const int samples = (int) rate; // 1 s
    const auto dir = bt::freshFolder ("mp3");
    const auto master = dir.getChildFile ("master.wav");
    ASSERT_TRUE (bt::writeWav (master, steppedTones (rate, 2, samples), rate, 16));

    const auto mp3 = dir.getChildFile ("tones.mp3");
    auto r = bt::runTool ({ "lame", "--quiet", "-b", "192", master.getFullPathName(), mp3.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto decoded = dir.getChildFile ("decoded.wav");
    r = bt::runTool ({ "mpg123", "-q", "-w", decoded.getFullPathName(), mp3.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    juce::AudioBuffer<float> reference;
    double refRate = 0.0;
    ASSERT_TRUE (bt::readWav (decoded, reference, refRate));
    ASSERT_EQ (reference.getNumSamples(), samples); // gapless: mpg123 gives the original length

    juce::String error;
    const auto source = load (mp3, error);
    ASSERT_NE (source, nullptr) << error;
    EXPECT_EQ (source->buffer.getNumChannels(), 2);
    EXPECT_EQ (source->sampleRate, rate);
    EXPECT_GE (source->getNumSamples(), samples);
    EXPECT_LE (source->getNumSamples(), samples + 2 * 1152 + 1152); // delay + padding, whole frames

    // The lag that lines the two decodes up best.
    int bestLag = -1;
    double bestError = 1.0e30;
    for (int lag = 0; lag <= 3000; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < 4096; ++i)
        {
            const double d = source->buffer.getSample (0, 8000 + lag + i) - reference.getSample (0, 8000 + i);
            sum += d * d;
        }
        if (sum < bestError)
            bestError = sum, bestLag = lag;
    }
    // LAME's 576 samples plus the decoder's 529.
    EXPECT_EQ (bestLag, 1105);
    EXPECT_LT (std::sqrt (bestError / 4096.0), 1.0e-3);

    // Envelope of the source's blocks that fall on whole blocks of the reference.
    juce::AudioBuffer<float> shifted (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        shifted.copyFrom (ch, 0, source->buffer, ch, bestLag, samples);
    EXPECT_LE (largestDifference (referencePeaks (shifted), referencePeaks (reference)), 2.0e-3f);
}

// The sample-exact cases: block boundaries, the per-channel maximum and extra channels.
TEST (SourceLoad, EnvelopeBlocksAndChannels)
{
    const auto dir = bt::freshFolder ("envelope");
    juce::String error;

    {
        // 1000 mono samples at 48 kHz: 4 blocks, the last one covering 768 ... 999.
        juce::AudioBuffer<float> b (1, 1000);
        b.clear();
        b.setSample (0, 767, 0.25f);
        b.setSample (0, 768, -0.5f);
        b.setSample (0, 999, 0.75f);
        const auto f = dir.getChildFile ("mono1000.wav");
        ASSERT_TRUE (bt::writeWav (f, b, 48000.0, 32));
        const auto s = load (f, error);
        ASSERT_NE (s, nullptr) << error;
        EXPECT_EQ (s->buffer.getNumChannels(), 1);
        EXPECT_EQ (s->sampleRate, 48000.0);
        EXPECT_EQ (s->getNumSamples(), 1000);
        EXPECT_EQ (s->peaks, (std::vector<float> { 0.0f, 0.0f, 0.25f, 0.75f }));
    }
    {
        // Exactly 512 samples: two blocks, no empty third one. Left -0.8 ... 0.3 and right
        // -0.1 ... 0.5 in the second block give 0.8.
        juce::AudioBuffer<float> b (2, 512);
        b.clear();
        b.setSample (0, 300, -0.8f);
        b.setSample (0, 301, 0.3f);
        b.setSample (1, 400, -0.1f);
        b.setSample (1, 401, 0.5f);
        b.setSample (1, 10, -0.4f);
        const auto f = dir.getChildFile ("stereo512.wav");
        ASSERT_TRUE (bt::writeWav (f, b, 44100.0, 32));
        const auto s = load (f, error);
        ASSERT_NE (s, nullptr) << error;
        EXPECT_EQ (s->peaks, (std::vector<float> { 0.4f, 0.8f }));
    }
    {
        // Six channels: the source holds the first two.
        juce::AudioBuffer<float> b (6, 600);
        for (int ch = 0; ch < 6; ++ch)
        {
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.01f * (float) (ch + 1), 600);
            b.setSample (ch, 0, 0.1f * (float) (ch + 1));
        }
        const auto f = dir.getChildFile ("six.wav");
        ASSERT_TRUE (bt::writeWav (f, b, 48000.0, 32));
        const auto s = load (f, error);
        ASSERT_NE (s, nullptr) << error;
        ASSERT_EQ (s->buffer.getNumChannels(), 2);
        EXPECT_FLOAT_EQ (s->buffer.getSample (0, 0), 0.1f);
        EXPECT_FLOAT_EQ (s->buffer.getSample (1, 0), 0.2f);
        EXPECT_FLOAT_EQ (s->buffer.getSample (1, 599), 0.02f);
        EXPECT_FLOAT_EQ (s->peaks[0], 0.2f); // channels 3 ... 6 are louder but not part of the source
    }
    {
        // A float file carrying NaN and infinity loads them as silence.
        juce::AudioBuffer<float> b (1, 300);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.25f, 300);
        b.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
        b.setSample (0, 6, std::numeric_limits<float>::infinity());
        b.setSample (0, 290, -std::numeric_limits<float>::infinity());
        const auto f = dir.getChildFile ("nan.wav");
        ASSERT_TRUE (bt::writeWav (f, b, 48000.0, 32));
        const auto s = load (f, error);
        ASSERT_NE (s, nullptr) << error;
        EXPECT_EQ (s->buffer.getSample (0, 5), 0.0f);
        EXPECT_EQ (s->buffer.getSample (0, 6), 0.0f);
        EXPECT_EQ (s->buffer.getSample (0, 290), 0.0f);
        EXPECT_EQ (s->peaks, (std::vector<float> { 0.25f, 0.25f }));
    }
}

// A WAV whose data chunk claims more than the file holds (a cut-off copy, a recording that
// stopped abruptly, a streamed header) loads the frames that are there, not padded silence.
TEST (SourceLoad, CutOffWavKeepsTheFramesPresent)
{
    const auto dir = bt::freshFolder ("cut");
    const auto whole = dir.getChildFile ("whole.wav");
    const auto tones = steppedTones (48000.0, 2, 20000);
    ASSERT_TRUE (bt::writeWav (whole, tones, 48000.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const size_t start = wavDataOffset (bytes);
    ASSERT_EQ (bytes.getSize(), start + 20000u * 4u);

    struct Case
    {
        const char* name;
        size_t keepBytes;
        juce::uint32 dataSizeField; // 0 = as written
        int expectedFrames;
    };
    const Case cases[] = {
        { "cut mid-data", start + 7000 * 4 + 3, 0, 7000 }, // the partial last frame is dropped
        { "streamed header", bytes.getSize(), 0xffffffffu, 20000 },
        { "cut and streamed", start + 1234 * 4, 0xffffffffu, 1234 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock cut (bytes.getData(), c.keepBytes);
        if (c.dataSizeField != 0)
            for (int i = 0; i < 4; ++i)
                static_cast<juce::uint8*> (cut.getData())[start - 4 + (size_t) i] = (juce::uint8) (c.dataSizeField >> (8 * i));
        const auto f = dir.getChildFile ("cut.wav");
        ASSERT_TRUE (f.replaceWithData (cut.getData(), cut.getSize()));

        juce::String error;
        const auto s = load (f, error);
        ASSERT_NE (s, nullptr) << error;
        ASSERT_EQ (s->getNumSamples(), c.expectedFrames);
        EXPECT_EQ (s->peaks.size(), (size_t) (c.expectedFrames + 255) / 256);
        EXPECT_LE (largestDifference (s->peaks, referencePeaks (tones, 0, c.expectedFrames)), 1.0f / 32768.0f);
    }
}

// A cut-off file is reported with how much of how much loaded, while a whole file, or one
// written into a pipe (its header holds a placeholder size, not a length), gives no warning. A
// header that names no data at all (a writer killed before it wrote its sizes) still gives the
// audio the file holds, said to be unfinished.
TEST (SourceLoad, CutOffFileWarnsWithBothLengths)
{
    const auto dir = bt::freshFolder ("warn");
    const auto tones = steppedTones (48000.0, 2, 4 * 48000);
    const auto whole = dir.getChildFile ("whole.wav");
    ASSERT_TRUE (bt::writeWav (whole, tones, 48000.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const size_t start = wavDataOffset (bytes);

    struct Case
    {
        const char* name;
        int keepFrames;                            // -1 = all
        std::optional<juce::uint32> dataSizeField; // none = as written
        const char* warning;
    };
    const Case cases[] = {
        { "whole", -1, {}, "" },
        { "first 0.16 s", 7680, {}, "Soubor „nahrávka.wav“ je zkrácený: načetlo se jen 0,16 s z 4,00 s." },
        { "one frame short", 7000, 7001 * 4, "Soubor „nahrávka.wav“ je zkrácený: načetlo se jen 0,1458 s z 0,1459 s." },
        { "piped by ffmpeg", 7680, 0xffffffffu, "" },
        { "piped by sox", 7680, 0x7ffff000u, "" },
        { "no data named", 7680, 0u,
          "Soubor „nahrávka.wav“ nebyl dopsaný (jeho hlavička neuvádí délku zvuku): načetlo se 0,16 s, které v něm jsou." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock cut (bytes.getData(), c.keepFrames < 0 ? bytes.getSize() : start + (size_t) c.keepFrames * 4);
        if (c.dataSizeField)
            for (int i = 0; i < 4; ++i)
                static_cast<juce::uint8*> (cut.getData())[start - 4 + (size_t) i] = (juce::uint8) (*c.dataSizeField >> (8 * i));
        const auto f = dir.getChildFile (juce::String::fromUTF8 ("nahrávka.wav"));
        ASSERT_TRUE (f.replaceWithData (cut.getData(), cut.getSize()));

        juce::String error, warning = "stale";
        const auto s = loadSource (formats(), brenvo::BytePath::of (f), error, warning);
        ASSERT_NE (s, nullptr) << error;
        EXPECT_EQ (s->getNumSamples(), c.keepFrames < 0 ? tones.getNumSamples() : c.keepFrames);
        EXPECT_EQ (warning, juce::String::fromUTF8 (c.warning));
        EXPECT_LE (largestDifference (s->peaks, referencePeaks (tones, 0, s->getNumSamples())), 1.0f / 32768.0f);
    }

    // AIFF readers pad a cut-off file the same way.
    const auto aiff = dir.getChildFile ("cut.aiff");
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::AiffAudioFormat().createWriterFor (
            new juce::FileOutputStream (aiff), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tones, 0, tones.getNumSamples()));
    }
    juce::MemoryBlock aiffBytes;
    ASSERT_TRUE (aiff.loadFileAsData (aiffBytes));
    const auto* p = static_cast<const char*> (aiffBytes.getData());
    size_t ssnd = 12;
    while (ssnd + 16 <= aiffBytes.getSize() && std::memcmp (p + ssnd, "SSND", 4) != 0)
        ++ssnd;
    ASSERT_LT (ssnd + 16, aiffBytes.getSize());
    ASSERT_TRUE (aiff.replaceWithData (aiffBytes.getData(), ssnd + 16 + 48000 * 4));
    juce::String error, warning;
    const auto s = loadSource (formats(), brenvo::BytePath::of (aiff), error, warning);
    ASSERT_NE (s, nullptr) << error;
    EXPECT_EQ (s->getNumSamples(), 48000);
    EXPECT_EQ (warning, juce::String::fromUTF8 ("Soubor „cut.aiff“ je zkrácený: načetlo se jen 1,00 s z 4,00 s."));

    // A failed load leaves no stale warning.
    EXPECT_EQ (loadSource (formats(), brenvo::BytePath::of (dir.getChildFile ("missing.wav")), error, warning), nullptr);
    EXPECT_TRUE (warning.isEmpty());
    EXPECT_FALSE (error.isEmpty());
}

// What is not loadable audio gives no source and a reason, quickly.
TEST (SourceLoad, BadInputGivesNoSourceAndAReason)
{
    const auto dir = bt::freshFolder ("bad");

    juce::AudioBuffer<float> good (2, 4000);
    good.clear();
    const auto goodWav = dir.getChildFile ("good.wav");
    ASSERT_TRUE (bt::writeWav (goodWav, good, 48000.0, 16));
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (goodWav.loadFileAsData (goodBytes));

    juce::AudioBuffer<float> one (1, 1);
    one.setSample (0, 0, 0.5f);
    ASSERT_TRUE (bt::writeWav (dir.getChildFile ("one.wav"), one, 48000.0, 16));

    const auto text = juce::String::repeatedString (juce::String::fromUTF8 ("Tohle není zvuk, jen text.\n"), 200);
    for (auto name : { "text.wav", "text.mp3", "text.flac", "text.ogg", "text.aiff" })
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText (text));

    juce::MemoryBlock noise;
    juce::Random random (3);
    for (int i = 0; i < 200000; ++i)
    {
        auto byte = (juce::uint8) random.nextInt (256);
        noise.append (&byte, 1);
    }
    for (auto name : { "noise.wav", "noise.flac", "noise.ogg", "noise.mp3", "noise.aiff" })
        ASSERT_TRUE (dir.getChildFile (name).replaceWithData (noise.getData(), noise.getSize()));

    ASSERT_TRUE (dir.getChildFile ("empty.wav").create());
    ASSERT_TRUE (dir.getChildFile ("header-only.wav").replaceWithData (goodBytes.getData(), wavDataOffset (goodBytes)));
    ASSERT_TRUE (dir.getChildFile ("half-header.wav").replaceWithData (goodBytes.getData(), 30));
    ASSERT_TRUE (dir.getChildFile ("folder.wav").createDirectory());
    ASSERT_TRUE (dir.getChildFile ("good.txt").replaceWithData (goodBytes.getData(), goodBytes.getSize()));

    // A FLAC whose header claims about 4 billion samples: more than a source may hold.
    bool haveFlac = false;
    if (bt::haveTool ("sox"))
    {
        const auto flac = dir.getChildFile ("huge.flac");
        ASSERT_EQ (bt::runTool ({ "sox", goodWav.getFullPathName(), flac.getFullPathName() }).exitCode, 0);
        juce::MemoryBlock data;
        ASSERT_TRUE (flac.loadFileAsData (data));
        haveFlac = true;
        // STREAMINFO's total sample count: the low 36 bits of the 8 bytes at offset 18.
        auto* p = static_cast<juce::uint8*> (data.getData()) + 18;
        p[3] = (juce::uint8) ((p[3] & 0xf0) | 0x0f);
        p[4] = p[5] = p[6] = p[7] = 0xf0;
        ASSERT_TRUE (flac.replaceWithData (data.getData(), data.getSize()));
    }

    const char* names[] = { "text.wav", "text.mp3", "text.flac", "text.ogg", "text.aiff",
                            "noise.wav", "noise.flac", "noise.ogg", "noise.mp3", "noise.aiff",
                            "empty.wav", "one.wav", "header-only.wav", "half-header.wav",
                            "folder.wav", "missing.wav", "good.txt", "huge.flac" };

    for (auto name : names)
    {
        SCOPED_TRACE (name);
        if (juce::String (name) == "huge.flac" && ! haveFlac)
            continue;
        juce::String error = "stale";
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto s = load (dir.getChildFile (name), error);
        EXPECT_EQ (s, nullptr);
        EXPECT_TRUE (error.isNotEmpty() && error != "stale");
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
        EXPECT_EQ (loadSource (formats(), brenvo::BytePath::of (dir.getChildFile (name))), nullptr);
    }

    // The reasons the user sees for the common cases.
    juce::String error;
    load (dir.getChildFile ("missing.wav"), error);
    EXPECT_EQ (error, juce::String::fromUTF8 ("Soubor neexistuje."));
    load (dir.getChildFile ("empty.wav"), error);
    EXPECT_EQ (error, juce::String::fromUTF8 ("Soubor je prázdný."));
    load (dir.getChildFile ("folder.wav"), error);
    EXPECT_EQ (error, juce::String::fromUTF8 ("Je to složka, ne zvukový soubor."));
    load (dir.getChildFile ("header-only.wav"), error);
    EXPECT_EQ (error, juce::String::fromUTF8 ("Soubor neobsahuje žádný zvuk."));
    if (haveFlac)
    {
        load (dir.getChildFile ("huge.flac"), error);
        // 2^31 - 1 samples at the file's 48 kHz.
        EXPECT_EQ (error, juce::String::fromUTF8 ("Zvuk je příliš dlouhý: ze souboru jde načíst nejvýš 12 h 25 min "
                                                  "(2 147 483 647 vzorků na kanál)."));
    }

    // The good file itself loads, and a failed load leaves no stale reason behind.
    EXPECT_NE (load (goodWav, error), nullptr);
    EXPECT_TRUE (error.isEmpty());
}

namespace
{
// The memory the loader believes the system can give, for one test.
struct ObtainableMemory
{
    explicit ObtainableMemory (juce::int64 bytes) { brenvo::platform::setObtainableMemoryForTesting (bytes); }
    ~ObtainableMemory() { brenvo::platform::setObtainableMemoryForTesting (-1); }
};
} // namespace

// Length is limited only by the memory the system can give: a file that needs more is refused
// with both figures, one that fits exactly loads, however large it is beside the old 2 GiB cap.
TEST (SourceLoad, MemoryTheSystemCannotGiveIsRefusedWithTheSizes)
{
    const auto dir = bt::freshFolder ("memory");
    const auto file = dir.getChildFile ("stereo.wav");
    ASSERT_TRUE (bt::writeWav (file, steppedTones (48000.0, 2, 48000), 48000.0, 16));
    const auto needed = brenvo::sourceBytesNeeded (2, 48000);
    EXPECT_GE (needed, 2 * 48000 * 4);
    EXPECT_LT (needed, 2 * 48000 * 4 + 4096);

    juce::String error;
    {
        const ObtainableMemory limit (needed + brenvo::sourceMemoryReserve - 1);
        EXPECT_EQ (load (file, error), nullptr);
        EXPECT_TRUE (error.startsWith (juce::String::fromUTF8 ("Na zvuk není dost paměti: potřebuje 0,4 MB, volných je jen ")))
            << error;
    }
    {
        const ObtainableMemory limit (needed + brenvo::sourceMemoryReserve);
        const auto s = load (file, error);
        ASSERT_NE (s, nullptr) << error;
        EXPECT_EQ (s->getNumSamples(), 48000);
    }
    {
        // A FLAC whose header claims 10^9 stereo samples: far beyond what the figure allows.
        const auto flac = dir.getChildFile ("claims.flac");
        {
            juce::FlacAudioFormat format;
            auto stream = flac.createOutputStream();
            ASSERT_NE (stream, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            const auto tones = steppedTones (48000.0, 2, 4800);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tones, 0, tones.getNumSamples()));
        }
        juce::MemoryBlock data;
        ASSERT_TRUE (flac.loadFileAsData (data));
        auto* p = static_cast<juce::uint8*> (data.getData()) + 18; // STREAMINFO's 36-bit sample count
        p[3] = (juce::uint8) (p[3] & 0xf0);
        p[4] = 0x3b, p[5] = 0x9a, p[6] = 0xca, p[7] = 0x00;
        ASSERT_TRUE (flac.replaceWithData (data.getData(), data.getSize()));

        const ObtainableMemory limit (3LL << 30);
        EXPECT_EQ (load (flac, error), nullptr);
        EXPECT_EQ (error, juce::String::fromUTF8 ("Na zvuk není dost paměti: potřebuje 7,5 GB, volných je jen 2,9 GB."));
    }
    {
        // The system's own figure: whatever it is, a small file fits.
        EXPECT_NE (load (file, error), nullptr) << error;
        EXPECT_GT (brenvo::platform::obtainableMemoryBytes(), 0);
    }
}

// In a child process: caps the address space at what is mapped already plus room for the reader
// but not for the samples, loads, and exits 0 when the load was refused with the expected reason.
[[noreturn]] void loadUnderAddressLimit (const juce::File& file)
{
    long pages = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    const auto limit = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + (rlim_t) (48 << 20);
    const rlimit cap { limit, limit };
    ::setrlimit (RLIMIT_AS, &cap);

    juce::String error;
    const auto s = load (file, error);
    std::fprintf (stderr, "%s\n", error.toRawUTF8());
    std::exit (s == nullptr && error == juce::String::fromUTF8 ("Na zvuk není dost paměti: potřebuje 92 MB.") ? 0 : 1);
}

// When the system refuses the allocation itself (here an address-space limit, as a container's
// memory limit would), the load ends with the reason instead of the program.
TEST (SourceLoad, FailedAllocationIsRefusedWithTheSize)
{
    const auto dir = bt::freshFolder ("allocation");
    const auto file = dir.getChildFile ("long.wav");
    // 8-bit mono keeps the file at a quarter of its decoded size: 24 MB on disk, 96 MB decoded.
    {
        juce::AudioBuffer<float> quiet (1, 24000000);
        quiet.clear();
        ASSERT_TRUE (bt::writeWav (file, quiet, 48000.0, 8));
    }

    EXPECT_EXIT (loadUnderAddressLimit (file), ::testing::ExitedWithCode (0), "");
}

namespace
{
// A canonical 44-byte-header WAV of the given raw frames, written without JUCE.
bool writeRawWav (const juce::File& file, int channels, int bits, bool isFloat, const juce::MemoryBlock& frames)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) frames.getSize();
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (isFloat ? 3 : 1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    out.write (frames.getData(), frames.getSize());
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// Sample `index` of the raw little-endian frames as a float: an integer over its full scale, or
// the float as it stands.
float rawSample (const juce::MemoryBlock& frames, int bits, bool isFloat, size_t index)
{
    const auto* b = static_cast<const unsigned char*> (frames.getData()) + index * (size_t) (bits / 8);
    if (isFloat)
    {
        float f;
        std::memcpy (&f, b, 4);
        return f;
    }
    std::int64_t v = 0;
    for (int k = bits / 8; --k >= 0;)
        v = v * 256 + b[k];
    if (v >= (std::int64_t) 1 << (bits - 1))
        v -= (std::int64_t) 1 << bits;
    return (float) ((double) v / (double) ((std::int64_t) 1 << (bits - 1)));
}
} // namespace

// The samples a WAV loads to are the file's own numbers, bit for bit, and JUCE's reader gives the
// same: every integer width, float, mono, stereo and extra channels, over several decoding blocks
// with a ragged end, with the extremes and random values.
TEST (SourceLoad, WavSamplesLoadBitForBit)
{
    const auto dir = bt::freshFolder ("bits");
    struct Case { int channels, bits; bool isFloat; };
    const Case cases[] = { { 2, 16, false }, { 1, 16, false }, { 3, 16, false }, { 1, 24, false }, { 2, 24, false },
                           { 2, 32, false }, { 1, 32, false }, { 2, 32, true }, { 1, 32, true }, { 4, 32, true } };
    const int frames = 40000 + 7;
    juce::Random random (23);

    for (const auto& c : cases)
    {
        const juce::String name = juce::String (c.channels) + "ch" + juce::String (c.bits) + (c.isFloat ? "f" : "i");
        SCOPED_TRACE (name);
        juce::MemoryBlock raw ((size_t) frames * (size_t) (c.channels * c.bits / 8));
        auto* bytes = static_cast<unsigned char*> (raw.getData());
        for (size_t i = 0; i < raw.getSize(); ++i)
            bytes[i] = (unsigned char) random.nextInt (256);
        if (c.isFloat)
            for (size_t i = 0; i < (size_t) frames * (size_t) c.channels; ++i)
            {
                const float f = 2.0f * random.nextFloat() - 1.0f;
                std::memcpy (bytes + 4 * i, &f, 4);
            }
        else
        {
            // The first frame at the lowest value, the second at the highest.
            std::memset (bytes, 0, (size_t) (c.channels * c.bits / 8));
            for (int ch = 0; ch < c.channels; ++ch)
                bytes[(ch + 1) * c.bits / 8 - 1] = 0x80;
            std::memset (bytes + c.channels * c.bits / 8, 0xff, (size_t) (c.channels * c.bits / 8));
            for (int ch = 0; ch < c.channels; ++ch)
                bytes[c.channels * c.bits / 8 + (ch + 1) * c.bits / 8 - 1] = 0x7f;
        }
        const auto file = dir.getChildFile (name + ".wav");
        ASSERT_TRUE (writeRawWav (file, c.channels, c.bits, c.isFloat, raw));

        juce::String error;
        const auto source = load (file, error);
        ASSERT_NE (source, nullptr) << error;
        const int kept = std::min (c.channels, 2);
        ASSERT_EQ (source->buffer.getNumChannels(), kept);
        ASSERT_EQ (source->getNumSamples(), frames);

        std::unique_ptr<juce::AudioFormatReader> juceReader (formats().createReaderFor (file));
        ASSERT_NE (juceReader, nullptr);
        juce::AudioBuffer<float> juceDecode (kept, frames);
        ASSERT_TRUE (juceReader->read (juceDecode.getArrayOfWritePointers(), kept, 0, frames));

        int mismatches = 0;
        for (int ch = 0; ch < kept; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const float expected = rawSample (raw, c.bits, c.isFloat, (size_t) i * (size_t) c.channels + (size_t) ch);
                const float loaded = source->buffer.getSample (ch, i);
                if (std::memcmp (&loaded, &expected, 4) != 0 || std::memcmp (&loaded, juceDecode.getReadPointer (ch) + i, 4) != 0)
                    if (++mismatches <= 3)
                        ADD_FAILURE() << "channel " << ch << ", frame " << i << ": loaded " << loaded << ", file " << expected
                                      << ", JUCE " << juceDecode.getSample (ch, i);
            }
        EXPECT_EQ (mismatches, 0);
        if (! c.isFloat)
        {
            EXPECT_EQ (source->buffer.getSample (0, 0), -1.0f);
            EXPECT_EQ (source->buffer.getSample (kept - 1, 1), 1.0f - std::ldexp (1.0f, 1 - c.bits));
        }
        EXPECT_EQ (source->peaks, referencePeaks (source->buffer));
    }
}
