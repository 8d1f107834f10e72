#include "engine/EngineTestKit.h"
#include "platform/UserFolders.h"
#include "support/FakeAudioDevice.h"
#include "support/JackToneClient.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sys/resource.h>
#include <thread>

using namespace enginetest;
using brenvo::test::FakeDeviceSpec;
using brenvo::test::stereoCard;
using brenvo::test::useFakeDevices;

namespace
{
juce::String cz (const char* text) { return juce::String::fromUTF8 (text); }

struct Take
{
    juce::File file;
    double start = 0.0, latency = 0.0;
    int trackId = 0;
};

// An engine on a made-up sound card, recording into a fresh folder and collecting what it hands over.
struct RecordRig : Rig
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    juce::File folder = brenvo::test::freshFolder ("takes");
    std::vector<Take> handed;
    juce::StringArray problems;

    explicit RecordRig (FakeDeviceSpec spec = stereoCard())
    {
        useFakeDevices (engine.deviceManager, { spec });
        engine.setRecordBits (24);
        juce::String error;
        engine.initialiseDevices (error);
        EXPECT_TRUE (error.isEmpty()) << error;
        engine.recordFolder = folder.getFullPathName();
        engine.onTakeRecorded = [this] (const juce::File& f, double start, double latency, int id) {
            handed.push_back ({ f, start, latency, id });
        };
        engine.onRecordingProblem = [this] (const juce::String& text) { problems.add (text); };
    }

    ~RecordRig() { engine.shutdown(); }

    // Feeds the input through the callback in real-time-like steps, so the writer keeps up.
    void feed (const juce::AudioBuffer<float>& input, int block = 480)
    {
        for (int done = 0; done < input.getNumSamples(); done += block)
        {
            const int n = std::min (block, input.getNumSamples() - done);
            juce::AudioBuffer<float> part (input.getNumChannels(), n);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                part.copyFrom (ch, 0, input, ch, done, n);
            run (n, n, 2, &part);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
};

juce::AudioBuffer<float> testInput (int samples)
{
    juce::AudioBuffer<float> in (2, samples);
    const auto tone = brenvo::test::sine (997.0, kRate, samples, 0.8f);
    const auto noise0 = brenvo::test::whiteNoise (samples, 0.15f, 3);
    const auto noise1 = brenvo::test::whiteNoise (samples, 0.6f, 4);
    for (int i = 0; i < samples; ++i)
    {
        in.setSample (0, i, tone[(size_t) i] + noise0[(size_t) i]);
        in.setSample (1, i, noise1[(size_t) i]);
    }
    // Full scale, beyond it and the smallest values, where quantisers go wrong.
    const float edges[] = { 1.0f, -1.0f, 1.5f, -1.5f, 0.999999f, -0.999999f, 1.0e-7f, -1.0e-7f, 0.5f / 32768.0f };
    for (int i = 0; i < (int) std::size (edges); ++i)
        in.setSample (0, i, edges[i]);
    return in;
}

// The value a perfect quantiser stores: the nearest step, clipped to the range; floats are kept.
float quantised (float x, int bits)
{
    if (bits == 32)
        return x;
    const double scale = std::ldexp (1.0, bits - 1);
    return (float) (juce::jlimit (-scale, scale - 1.0, std::nearbyint ((double) x * scale)) / scale);
}

// "Nahravka-" + local date and time + suffix + ".wav"
bool isTakeName (const juce::String& name, const std::string& suffix)
{
    const std::regex pattern ("Nahravka-[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}" + suffix + "\\.wav");
    return std::regex_match (name.toStdString(), pattern);
}

int countMismatches (const float* got, const float* sent, int n, int bits)
{
    int bad = 0;
    for (int i = 0; i < n; ++i)
        bad += got[i] != quantised (sent[i], bits) ? 1 : 0;
    return bad;
}
} // namespace

TEST (EngineRecording, TwoArmedTracksRecordTheirInputsSampleForSampleAtEveryBitDepth)
{
    for (const int bits : { 16, 24, 32 })
    {
        SCOPED_TRACE (bits);
        RecordRig rig;
        rig.engine.setRecordBits (bits);
        const auto input = testInput (48000);

        juce::String error;
        ASSERT_TRUE (rig.engine.startRecording ({ { 7, 0, true, "Bass" }, { 9, 1, false, "Vocals/Lead" } }, error)) << error;
        EXPECT_TRUE (rig.engine.recording.load());
        EXPECT_TRUE (rig.engine.playing.load());
        rig.feed (input);
        rig.engine.stopRecording();

        EXPECT_TRUE (rig.problems.isEmpty()) << rig.problems.joinIntoString ("\n");
        ASSERT_EQ (rig.handed.size(), 2u);
        EXPECT_EQ (rig.handed[0].trackId, 7);
        EXPECT_EQ (rig.handed[1].trackId, 9);

        const auto bass = rig.handed[0].file.getFileName(), vocals = rig.handed[1].file.getFileName();
        EXPECT_TRUE (isTakeName (bass, "-Bass")) << bass;
        EXPECT_EQ (vocals, bass.replace ("-Bass.wav", "-" + juce::File::createLegalFileName ("Vocals/Lead") + ".wav"));
        EXPECT_EQ (rig.handed[0].file.getParentDirectory(), rig.folder);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (rig.handed[0].file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, bits);
        EXPECT_EQ (reader->usesFloatingPointData, bits == 32);
        EXPECT_EQ (reader->sampleRate, kRate);

        juce::AudioBuffer<float> stereo, mono;
        double rate = 0.0;
        ASSERT_TRUE (brenvo::test::readWav (rig.handed[0].file, stereo, rate));
        ASSERT_TRUE (brenvo::test::readWav (rig.handed[1].file, mono, rate));
        ASSERT_EQ (stereo.getNumChannels(), 2);
        ASSERT_EQ (mono.getNumChannels(), 1);
        ASSERT_EQ (stereo.getNumSamples(), input.getNumSamples());
        ASSERT_EQ (mono.getNumSamples(), input.getNumSamples());

        const int n = input.getNumSamples();
        EXPECT_EQ (countMismatches (stereo.getReadPointer (0), input.getReadPointer (0), n, bits), 0);
        EXPECT_EQ (countMismatches (stereo.getReadPointer (1), input.getReadPointer (1), n, bits), 0);
        EXPECT_EQ (countMismatches (mono.getReadPointer (0), input.getReadPointer (1), n, bits), 0);
    }
}

TEST (EngineRecording, RefusalsSayWhyAndLeaveTheEngineIdle)
{
    const auto text = [] (const char* s) { return juce::String::fromUTF8 (s); };
    const auto noMic = text ("Nenašel jsem mikrofon. Zkontroluj zapojení a vyber ho v nastavení zvuku (ikona vedle červené tečky).");

    struct Case
    {
        const char* name;
        bool deafCard;
        std::function<void (RecordRig&)> setUp;
        std::vector<RecordingInput> inputs;
        std::function<juce::String (RecordRig&)> expected; // the whole text, or its start for a file
    };

    const std::vector<Case> cases {
        { "no device", false, [] (RecordRig& r) { r.engine.deviceManager.closeAudioDevice(); }, { { 1, 0, false, "A" } },
          [&] (RecordRig&) { return noMic; } },
        { "no inputs on the card", true, nullptr, { { 1, 0, false, "A" } }, [&] (RecordRig&) { return noMic; } },
        { "nothing armed", false, nullptr, {},
          [&] (RecordRig&) { return text ("Žádná stopa není připravená k nahrávání. Zapni R na stopě se vstupem."); } },
        { "stereo on the last channel", false, nullptr, { { 1, 0, false, cz ("Kytara") }, { 2, 1, true, cz ("Zpěv") } },
          [&] (RecordRig&) {
              return text ("Stopa „Zpěv“ má nastavený vstup 2, ale zvukovka má zapnutých jen 2 vstupů. "
                           "Změň vstup na stopě nebo zapni další kanály v nastavení zvuku.");
          } },
        { "negative channel", false, nullptr, { { 1, -1, false, cz ("Basa") } },
          [&] (RecordRig&) {
              return text ("Stopa „Basa“ má nastavený vstup 0, ale zvukovka má zapnutých jen 2 vstupů. "
                           "Změň vstup na stopě nebo zapni další kanály v nastavení zvuku.");
          } },
        { "folder under a file", false,
          [] (RecordRig& r) {
              r.folder.getChildFile ("soubor").replaceWithText ("x");
              r.engine.recordFolder = r.folder.getChildFile ("soubor/Zvuk").getFullPathName();
          },
          { { 1, 0, false, "A" } },
          [&] (RecordRig& r) {
              return text ("Nepodařilo se vytvořit složku pro nahrávky: ") + r.folder.getChildFile ("soubor/Zvuk").getFullPathName();
          } },
        { "file cannot be opened", false,
          [] (RecordRig& r) {
              // Every name the next seconds could give leads into a missing folder (works even for root).
              for (int s = 0; s < 5; ++s)
              {
                  const auto t = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (s);
                  juce::File ("/nonexistent-brenvo/x.wav")
                      .createSymbolicLink (r.folder.getChildFile ("Nahravka-" + t.formatted ("%Y-%m-%d_%H-%M-%S") + ".wav"), true);
              }
          },
          { { 1, 0, false, "A" } },
          [&] (RecordRig& r) { return text ("Nepodařilo se vytvořit soubor nahrávky: ") + r.folder.getFullPathName() + "/Nahravka-"; } },
        { "writer cannot be made", false, [] (RecordRig& r) { r.engine.recordBits.store (12); }, { { 1, 0, false, "A" } },
          [&] (RecordRig&) { return text ("Nepodařilo se připravit zápis zvuku."); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDeviceSpec card = stereoCard();
        if (c.deafCard)
            card.inputChannels = 0;
        RecordRig rig (card);
        rig.engine.position.store (1.5);
        if (c.setUp)
            c.setUp (rig);

        juce::String error;
        EXPECT_FALSE (rig.engine.startRecording (c.inputs, error));
        const auto expected = c.expected (rig);
        if (expected.endsWith ("/Nahravka-"))
            EXPECT_TRUE (error.startsWith (expected) && error.endsWith (".wav")) << error;
        else
            EXPECT_EQ (error, expected);
        EXPECT_FALSE (rig.engine.recording.load());
        EXPECT_FALSE (rig.engine.playing.load());
        EXPECT_EQ (rig.engine.position.load(), 1.5);
        rig.engine.stopRecording();
        EXPECT_TRUE (rig.handed.empty());
    }
}

TEST (EngineRecording, StartStopAndTheReportedTake)
{
    FakeDeviceSpec card = stereoCard();
    card.inputLatency = 256;
    card.outputLatency = 512;
    RecordRig rig (card);
    rig.engine.recordFolder = {}; // an unsaved project records into the documents folder
    rig.engine.position.store (3.0);

    juce::String error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 4, 1, false, cz ("Zpěv") } }, error)) << error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 5, 0, false, cz ("Jiná") } }, error)); // already running: nothing new
    EXPECT_TRUE (error.isEmpty());
    rig.engine.setPosition (0.0); // ignored while recording

    auto input = testInput (24000);
    rig.feed (input);
    EXPECT_NEAR (rig.engine.position.load(), 3.5, 1e-9); // no project end stops a recording
    rig.engine.stopRecording();
    rig.engine.stopRecording();
    EXPECT_FALSE (rig.engine.playing.load());

    ASSERT_EQ (rig.handed.size(), 1u);
    const auto& take = rig.handed[0];
    EXPECT_EQ (take.trackId, 4);
    EXPECT_DOUBLE_EQ (take.start, 3.0);
    EXPECT_DOUBLE_EQ (take.latency, 0.016);
    EXPECT_EQ (take.file.getParentDirectory(), brenvo::platform::appDocumentsFolder().getChildFile ("Nahravky"));
    EXPECT_TRUE (isTakeName (take.file.getFileName(), "")) << take.file.getFileName();
    EXPECT_EQ (take.file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);

    juce::AudioBuffer<float> got;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (take.file, got, rate));
    ASSERT_EQ (got.getNumSamples(), 24000);
    EXPECT_EQ (countMismatches (got.getReadPointer (0), input.getReadPointer (1), 24000, 24), 0);

    // A reported latency never exceeds a quarter of a second.
    FakeDeviceSpec slow = stereoCard();
    slow.inputLatency = slow.outputLatency = 48000;
    RecordRig late (slow);
    ASSERT_TRUE (late.engine.startRecording ({ { 1, 0, false, "A" } }, error)) << error;
    late.engine.stopRecording();
    ASSERT_EQ (late.handed.size(), 1u);
    EXPECT_DOUBLE_EQ (late.handed[0].latency, 0.25);
}

// A stalled disk: blocks that no longer fit the writer's buffer are counted and the user is told
// how much is missing, while the take itself (intact up to the gap) is still placed.
TEST (EngineRecording, SamplesLostToAStalledWriterAreReported)
{
    RecordRig rig;
    juce::String error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 1, 0, false, cz ("Bicí") } }, error)) << error;
    rig.engine.writerThread.stopThread (2000);

    const auto input = testInput (94 * 512);
    rig.run (94 * 512, 512, 2, &input);
    rig.engine.stopRecording();

    ASSERT_EQ (rig.handed.size(), 1u);
    juce::AudioBuffer<float> got;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (rig.handed[0].file, got, rate));
    EXPECT_EQ (got.getNumSamples(), 63 * 512); // 32767 samples fit; whole blocks only
    EXPECT_EQ (countMismatches (got.getReadPointer (0), input.getReadPointer (0), got.getNumSamples(), 24), 0);

    ASSERT_EQ (rig.problems.size(), 1);
    // 31 blocks of 512 = 15872 samples = 0.33 s
    EXPECT_EQ (rig.problems[0], juce::String::fromUTF8 ("V nahrávce stopy „Bicí“ chybí 0,33 s zvuku: disk nestíhal zapisovat. "
                                                        "Nahrávka má v těch místech mezery."));
}

// A disk that refuses the data (here: a file size limit, which the kernel enforces even for root):
// the take is not placed as a clip, and the user learns where the part that was written lies.
TEST (EngineRecording, ATakeThatCouldNotBeWrittenIsNotPlaced)
{
    RecordRig rig;
    juce::String error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 1, 0, false, cz ("Zpěv") }, { 2, 1, false, cz ("Klavír") } }, error)) << error;
    rig.engine.writerThread.stopThread (2000); // everything is written at the stop, under the limit

    const auto input = testInput (30000);
    rig.run (30000, 500, 2, &input);

    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 40000; // 30000 samples of 24-bit mono are 90 kB
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    rig.engine.stopRecording();
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_TRUE (rig.handed.empty());
    ASSERT_EQ (rig.problems.size(), 1);
    const auto lines = juce::StringArray::fromLines (rig.problems[0]);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith (juce::String::fromUTF8 ("Nahrávku stopy „Zpěv“ se nepodařilo celou zapsat na disk"))) << lines[0];
    EXPECT_TRUE (lines[1].contains (juce::String::fromUTF8 ("„Klavír“"))) << lines[1];
    const auto files = rig.folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 2);
    for (const auto& f : files)
        EXPECT_TRUE (rig.problems[0].contains (f.getFullPathName()));
}

TEST (EngineRecording, RecordsAToneThroughJack)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";

    const juce::ScopedJuceInitialiser_GUI messageThread;
    brenvo::Project project;
    project.tracks.clear();
    AudioEngine engine (project);
    const auto folder = brenvo::test::freshFolder ("jack-take");
    engine.recordFolder = folder.getFullPathName();
    std::vector<juce::File> takes;
    engine.onTakeRecorded = [&takes] (const juce::File& f, double, double, int) { takes.push_back (f); };

    auto& dm = engine.deviceManager;
    dm.getAvailableDeviceTypes();
    dm.setCurrentAudioDeviceType ("JACK", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    dm.getAudioDeviceSetup (setup);
    setup.outputDeviceName = setup.inputDeviceName = "system";
    setup.useDefaultOutputChannels = true;
    setup.useDefaultInputChannels = false; // the manager asks for no inputs unless told
    setup.inputChannels.setRange (0, 2, true);
    const auto deviceError = dm.setAudioDeviceSetup (setup, true);
    ASSERT_TRUE (deviceError.isEmpty()) << deviceError;
    ASSERT_GE (engine.activeInputCount(), 1);
    dm.addAudioCallback (&engine);

    brenvo::test::JackToneClient tone (1000.0, 0.5f);
    ASSERT_TRUE (tone.ready);
    ASSERT_GE (tone.connectToEngineInputs(), 1);
    juce::Thread::sleep (200);

    juce::String error;
    ASSERT_TRUE (engine.startRecording ({ { 3, 0, false, "Jack" } }, error)) << error;
    juce::Thread::sleep (1200);
    engine.stopRecording();
    dm.removeAudioCallback (&engine);
    engine.shutdown();

    ASSERT_EQ (takes.size(), 1u);
    juce::AudioBuffer<float> got;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (takes[0], got, rate));
    ASSERT_GT (got.getNumSamples(), (int) (0.8 * rate));

    // The last half second: level and pitch of the tone.
    const int n = (int) (0.5 * rate);
    const float* x = got.getReadPointer (0, got.getNumSamples() - n);
    EXPECT_NEAR (brenvo::test::rmsOf (x, n), 0.5 / std::sqrt (2.0), 0.01);
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings / 2.0 / 0.5, 1000.0, 4.0);
}
