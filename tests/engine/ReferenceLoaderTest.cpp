// Loading and measuring a reference recording on its worker thread, checked against ffmpeg's
// ebur128 filter, and A/B playing it at the mix's loudness.
#include "engine/ReferenceLoader.h"
#include "EngineTestKit.h"

#include "project/AudioFormats.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace brenvo::test;

namespace
{
// ffmpeg's integrated loudness of a file, full precision; a mono file is heard on both speakers,
// so it is measured as the program plays it: the one channel on the left and on the right.
double ffmpegLufs (const juce::File& file, bool mono)
{
    const juce::String filter = juce::String (mono ? "pan=stereo|c0=c0|c1=c0," : "")
                              + "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-";
    const auto result = runTool ({ "ffmpeg", "-hide_banner", "-nostats", "-i", file.getFullPathName(), "-af", filter, "-f", "null", "-" });
    const auto lines = juce::StringArray::fromLines (result.output);
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("lavfi.r128.I="))
            return lines[i].fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
    ADD_FAILURE() << result.output;
    return 0.0;
}

// Waits for the worker, without sleeping longer than needed.
void waitFor (const ReferenceLoader& loader)
{
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    while (! loader.isFinished() && juce::Time::getMillisecondCounter() < until)
        std::this_thread::yield();
    ASSERT_TRUE (loader.isFinished());
}

struct Formats
{
    juce::AudioFormatManager manager;
    Formats() { brenvo::registerAudioFormats (manager); }
};
} // namespace

TEST (ReferenceLoader, LoudnessMatchesFfmpegForStereoMonoAndMp3)
{
    BRENVO_REQUIRE_TOOL ("sox");
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    const auto folder = freshFolder ("reference");
    struct Case { const char* name; juce::StringArray synth; bool mono; };
    const Case cases[] = {
        { "stereo.wav", { "-r", "44100", "-c", "2" }, false },
        { "mono.wav", { "-r", "48000", "-c", "1" }, true },
        { "stereo.flac", { "-r", "44100", "-c", "2" }, false },
    };
    Formats formats;
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        juce::StringArray args { "sox", "-n" };
        args.addArray (c.synth);
        args.addArray ({ file.getFullPathName(), "synth", "12", "pinknoise", "tremolo", "3", "60", "vol", "-9dB" });
        ASSERT_EQ (runTool (args).exitCode, 0) << c.name;

        ReferenceLoader loader (formats.manager, file);
        waitFor (loader);
        ASSERT_NE (loader.source, nullptr) << c.name << ": " << loader.error;
        EXPECT_NEAR (loader.measure.lufs, ffmpegLufs (file, c.mono), 0.1) << c.name;
        EXPECT_EQ (loader.getProgress(), 1.0);
    }

    // An MP3 made from the stereo file, measured against ffmpeg's own decoding of it.
    const auto mp3 = folder.getChildFile ("stereo.mp3");
    ASSERT_EQ (runTool ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-i", folder.getChildFile ("stereo.wav").getFullPathName(),
                          "-b:a", "192k", mp3.getFullPathName() }).exitCode, 0);
    ReferenceLoader loader (formats.manager, mp3);
    waitFor (loader);
    ASSERT_NE (loader.source, nullptr) << loader.error;
    EXPECT_NEAR (loader.measure.lufs, ffmpegLufs (mp3, false), 0.1);
}

TEST (ReferenceLoader, NonAudioAndCancelledLoadsGiveNothing)
{
    const auto folder = freshFolder ("reference");
    Formats formats;

    const auto text = folder.getChildFile ("song.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    ReferenceLoader bad (formats.manager, text);
    waitFor (bad);
    EXPECT_EQ (bad.source, nullptr);
    EXPECT_FALSE (bad.cancelled);
    EXPECT_TRUE (bad.error.isNotEmpty());

    const auto longFile = folder.getChildFile ("long.wav");
    juce::AudioBuffer<float> buffer (2, 48000 * 120);
    buffer.clear();
    ASSERT_TRUE (writeWav (longFile, buffer, 48000.0, 16));
    ReferenceLoader cancelled (formats.manager, longFile);
    cancelled.cancel();
    waitFor (cancelled);
    EXPECT_TRUE (cancelled.cancelled);
    EXPECT_EQ (cancelled.source, nullptr);
}

TEST (ReferenceLoader, MeasureInAnySplitEqualsOnePassOverTheWholeSignal)
{
    const int n = 48000 * 3 + 123;
    const auto source = enginetest::makeSource (whiteNoise (n, 0.3f), sine (220.0, 48000.0, n, 0.4f));
    const float* l = source->buffer.getReadPointer (0);
    const float* r = source->buffer.getReadPointer (1);

    // The definition in one pass: the loudness of the whole, the band energies summed per
    // 512-sample block from the start, their RMS over every sample.
    LoudnessMeter loudness;
    loudness.prepare (48000.0);
    loudness.process (l, r, n);
    BandMeter bands;
    bands.prepare (48000.0);
    double sums[BandMeter::numBands] = {};
    for (int offset = 0; offset < n; offset += 512)
    {
        float energies[BandMeter::numBands] = {};
        bands.process (l + offset, r + offset, std::min (512, n - offset), energies);
        for (int b = 0; b < BandMeter::numBands; ++b)
            sums[b] += energies[b];
    }
    std::array<float, BandMeter::numBands> expectedBands {};
    for (size_t b = 0; b < expectedBands.size(); ++b)
        expectedBands[b] = (float) std::sqrt (sums[b] / n);

    ReferenceMeasure chunked;
    int reports = 0;
    ASSERT_TRUE (measureReference (*source, chunked, [&reports] (double) { return ++reports > 0; }));
    EXPECT_GT (reports, 1);
    EXPECT_EQ (chunked.lufs, loudness.integrated);
    EXPECT_EQ (chunked.bands, expectedBands);

    // Blocks of odd sizes, none a multiple of the band meter's block, as a decoder may hand them.
    ReferenceMeasurer ragged (48000.0);
    const int steps[] = { 1, 511, 513, 1000, 7, 4096 };
    for (int at = 0, k = 0; at < n; ++k)
    {
        const int count = std::min (steps[k % 6], n - at);
        ragged.add (l + at, r + at, count);
        at += count;
    }
    EXPECT_EQ (ragged.result().lufs, loudness.integrated);
    EXPECT_EQ (ragged.result().bands, expectedBands);

    // The engine keeps the profile it is given.
    brenvo::Project project;
    AudioEngine engine (project);
    engine.setReference (source, -14.0f);
    for (size_t b = 0; b < expectedBands.size(); ++b)
        EXPECT_FLOAT_EQ (engine.referenceBandRms[b], expectedBands[b]) << b;

    EXPECT_FALSE (measureReference (*source, chunked, [] (double) { return false; })) << "a cancel stops the measure";
}

TEST (ReferenceLoader, AbPlaysTheReferenceAtTheMixLoudness)
{
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    const auto folder = freshFolder ("ab");
    enginetest::Rig rig;

    // A programme for the mix, scaled to -20 LUFS; the reference the same material at -14 LUFS.
    const auto material = programme (12.0, enginetest::kRate);
    const auto scaled = [&] (const juce::String& name, double target) {
        const auto file = folder.getChildFile (name);
        writeWav (file, material, enginetest::kRate, 32);
        const double gain = std::pow (10.0, (target - ffmpegLufs (file, false)) / 20.0);
        juce::AudioBuffer<float> copy (material);
        copy.applyGain ((float) gain);
        writeWav (file, copy, enginetest::kRate, 32);
        return file;
    };
    const auto mixFile = scaled ("mix.wav", -20.0), referenceFile = scaled ("reference.wav", -14.0);

    Formats formats;
    auto mixSource = brenvo::loadSource (formats.manager, brenvo::BytePath::of (mixFile));
    ASSERT_NE (mixSource, nullptr);
    rig.addAudioTrack (1.0f).clips.push_back (enginetest::audioClip (mixSource, 0.0, mixSource->getLengthSeconds()));
    rig.project.masterLimiter.store (false);
    rig.playFrom (0.0, 12.0);
    EXPECT_NEAR (rig.engine.integratedLufs.load(), -20.0f, 0.15f);

    ReferenceLoader loader (formats.manager, referenceFile);
    waitFor (loader);
    ASSERT_NE (loader.source, nullptr);
    ASSERT_TRUE (rig.engine.setReference (loader.source, loader.storedLoudness(), loader.measure.bands));
    rig.engine.setReferenceActive (true);
    EXPECT_NEAR (20.0 * std::log10 (rig.engine.referenceGain.load()), -6.0, 0.15);

    const auto out = rig.playFrom (0.0, 12.0);
    const auto heard = folder.getChildFile ("heard.wav");
    ASSERT_TRUE (writeWav (heard, out, enginetest::kRate, 32));
    EXPECT_NEAR (ffmpegLufs (heard, false), -20.0, 0.2) << "the reference plays 6 dB down, as loud as the mix";

    rig.engine.setReferenceActive (false);
    EXPECT_FALSE (rig.engine.abActive.load());
}

// The reference the engine plays is the file's audio bit for bit (a WAV and an MP3, as JUCE's own
// reader decodes them in one go), and the measure taken while decoding equals one taken over the
// loaded samples afterwards.
TEST (ReferenceLoader, PlaysTheFileBitForBitAndMeasuresItWhileDecoding)
{
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    const auto folder = freshFolder ("reference-bits");
    Formats formats;
    const auto wav = folder.getChildFile ("song.wav"), mp3 = folder.getChildFile ("song.mp3");
    ASSERT_TRUE (writeWav (wav, programme (7.3, 44100.0), 44100.0, 16));
    ASSERT_EQ (runTool ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-i", wav.getFullPathName(), "-b:a", "192k",
                          mp3.getFullPathName() }).exitCode, 0);

    for (const auto& file : { wav, mp3 })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ReferenceLoader loader (formats.manager, file);
        waitFor (loader);
        ASSERT_NE (loader.source, nullptr) << loader.error;
        const auto& loaded = loader.source->buffer;

        std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (loaded.getNumSamples(), (int) reader->lengthInSamples);
        juce::AudioBuffer<float> decoded (2, loaded.getNumSamples());
        ASSERT_TRUE (reader->read (decoded.getArrayOfWritePointers(), 2, 0, decoded.getNumSamples()));
        ASSERT_EQ (loaded.getNumChannels(), 2);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (loaded.getReadPointer (ch), decoded.getReadPointer (ch), sizeof (float) * (size_t) loaded.getNumSamples()), 0)
                << "channel " << ch;

        ReferenceMeasure afterwards;
        ASSERT_TRUE (measureReference (*loader.source, afterwards));
        EXPECT_EQ (loader.measure.lufs, afterwards.lufs);
        EXPECT_EQ (loader.measure.bands, afterwards.bands);
    }
}
