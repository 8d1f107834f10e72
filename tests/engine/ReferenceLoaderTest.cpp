// Loading and measuring a reference recording on its worker thread, checked against ffmpeg's
// ebur128 filter, and A/B playing it at the mix's loudness.
#include "engine/ReferenceLoader.h"
#include "EngineTestKit.h"

#include "project/AudioFormats.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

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

TEST (ReferenceLoader, ChunkedMeasureEqualsTheWholeFileAtOnce)
{
    // The band profile the engine computed in one pass before: the chunked one must agree.
    const auto noise = whiteNoise (48000 * 3 + 123, 0.3f);
    const auto source = enginetest::makeSource (noise, sine (220.0, 48000.0, (int) noise.size(), 0.4f));
    ReferenceMeasure measured;
    int reports = 0;
    ASSERT_TRUE (measureReference (*source, measured, [&reports] (double) { return ++reports > 0; }));
    EXPECT_GT (reports, 1);

    brenvo::Project project;
    AudioEngine engine (project);
    engine.setReference (source, -14.0f);
    for (size_t b = 0; b < measured.bands.size(); ++b)
        EXPECT_FLOAT_EQ (engine.referenceBandRms[b], measured.bands[b]) << b;

    EXPECT_FALSE (measureReference (*source, measured, [] (double) { return false; })) << "a cancel stops the measure";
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
    auto mixSource = brenvo::loadSource (formats.manager, mixFile);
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
