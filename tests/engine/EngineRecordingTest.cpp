#include "engine/EngineTestKit.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"
#include "project/UnfinishedWav.h"
#include "support/FakeAudioDevice.h"
#include "support/JackToneClient.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/JackServerLock.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <optional>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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
        engine.onTakeRecorded = [this] (const juce::File& f, double start, double latency, int id, auto&) {
            handed.push_back ({ f, start, latency, id });
        };
        engine.onRecordingProblem = [this] (const juce::String& text) { problems.add (text); };
    }

    ~RecordRig() { engine.shutdown(); }

    // Feeds the input through the callback at a device's pace, a block no sooner than its time
    // comes, so the writer has what a real take gives it (its FIFO's 0.68 s) however busy the
    // machine: ten times faster, a writer held up for 70 ms lost blocks on a loaded machine.
    void feed (const juce::AudioBuffer<float>& input, int block = 480)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < input.getNumSamples(); done += block)
        {
            const int n = std::min (block, input.getNumSamples() - done);
            juce::AudioBuffer<float> part (input.getNumChannels(), n);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                part.copyFrom (ch, 0, input, ch, done, n);
            run (n, n, 2, &part);
            std::this_thread::sleep_until (start + std::chrono::microseconds ((juce::int64) ((done + n) * 1.0e6 / kRate)));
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

namespace
{
// Blocks the writer thread until released, as a disk that stops answering would.
struct WriterStall : juce::TimeSliceClient
{
    juce::WaitableEvent entered, released;
    int useTimeSlice() override
    {
        entered.signal();
        released.wait();
        return -1; // once
    }
};

// Signals once the writer thread has come round to it, i.e. after the take writer's next drain.
struct WriterPass : juce::TimeSliceClient
{
    juce::WaitableEvent passed;
    int useTimeSlice() override
    {
        passed.signal();
        return -1;
    }
};

// Noise that is never near zero, so silence in a take can only be a gap.
juce::AudioBuffer<float> neverSilent (int samples)
{
    juce::AudioBuffer<float> in (2, samples);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto noise = brenvo::test::whiteNoise (samples, 0.5f, 11 + ch);
        for (int i = 0; i < samples; ++i)
            in.setSample (ch, i, std::copysign (0.05f + std::abs (noise[(size_t) i]), noise[(size_t) i]));
    }
    return in;
}

// One device block of `input` from sample `at`, with only the first numInputs channels present,
// delivered at `hostTimeNs` on the device's clock when given.
void feedBlock (RecordRig& rig, const juce::AudioBuffer<float>& input, int at, int n, int numInputs,
                std::optional<std::uint64_t> hostTimeNs = {})
{
    const float* ins[2] = { input.getReadPointer (0, at), input.getReadPointer (1, at) };
    float left[1024] {}, right[1024] {};
    float* outs[2] = { left, right };
    juce::AudioIODeviceCallbackContext context;
    if (hostTimeNs)
        context.hostTimeNs = &*hostTimeNs;
    rig.engine.audioDeviceIOCallbackWithContext (ins, numInputs, outs, 2, n, context);
}

// The lag at which take[at + i] best matches input[at + i + lag], over a window, by cross-correlation.
int bestLag (const float* take, int takeLength, const float* input, int inputLength, int at, int window, int maxLag)
{
    int best = 0;
    double bestSum = -1.0e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        if (at + lag < 0 || at + lag + window > inputLength || at + window > takeLength)
            continue;
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) take[at + i] * input[at + lag + i];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// The runs of exact zeros in a take, as (start, length).
std::vector<std::pair<int, int>> silentRuns (const float* x, int n)
{
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < n; ++i)
    {
        if (x[i] != 0.0f)
            continue;
        int j = i;
        while (j < n && x[j] == 0.0f)
            ++j;
        runs.push_back ({ i, j - i });
        i = j;
    }
    return runs;
}

juce::String endedText (double seconds)
{
    return cz ("Zvukové zařízení se během nahrávání zastavilo nebo změnilo nastavení (třeba vzorkovací frekvenci), "
               "proto nahrávání skončilo po ")
           + juce::String (seconds, 2).replaceCharacter ('.', ',') + cz (" s. Co se nahrálo do té chvíle, zůstalo zachované.");
}

juce::String missingText (const char* track, int samples, const char* reason)
{
    return cz ("V nahrávce stopy „") + cz (track) + cz ("“ chybí ")
           + juce::String ((double) samples / kRate, 2).replaceCharacter ('.', ',') + cz (" s zvuku: ") + cz (reason)
           + cz (". Na těch místech je ticho.");
}
} // namespace

// A writer thread that stalls mid-take: the blocks that no longer fit its buffer become silence of
// their exact length, so the audio after the gap stays at its time on the timeline, and the user
// is told how much is missing.
TEST (EngineRecording, BlocksLostToAStalledWriterBecomeSilenceInTheirPlace)
{
    RecordRig rig;
    juce::String error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 1, 0, false, cz ("Bicí") } }, error)) << error;

    constexpr int block = 512, before = 20, stalled = 100, after = 20, total = before + stalled + after;
    const auto input = neverSilent (total * block);
    int b = 0;
    const auto paced = [&] (int blocks)
    {
        for (const int end = b + blocks; b < end; ++b)
        {
            feedBlock (rig, input, b * block, block, 2);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };

    paced (before);
    WriterStall stall;
    rig.engine.writerThread.addTimeSliceClient (&stall);
    ASSERT_TRUE (stall.entered.wait (30000)) << "the writer to stall";
    for (const int end = b + stalled; b < end; ++b)
        feedBlock (rig, input, b * block, block, 2);
    stall.released.signal();
    // The full buffer drains before the recording goes on: on a busy machine the writer may
    // otherwise not run before the next blocks arrive, and a second, genuine gap would follow.
    // The pass is due later than the writer's next turn (it asks for one every few ms), so the
    // writer drains first even when the stall lasted less than its interval.
    WriterPass pass;
    rig.engine.writerThread.addTimeSliceClient (&pass, 50);
    ASSERT_TRUE (pass.passed.wait (30000)) << "the writer to drain";
    rig.engine.writerThread.removeTimeSliceClient (&pass);
    paced (after);
    rig.engine.stopRecording();
    rig.engine.writerThread.removeTimeSliceClient (&stall);

    ASSERT_EQ (rig.handed.size(), 1u);
    juce::AudioBuffer<float> got;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (rig.handed[0].file, got, rate));
    const int n = got.getNumSamples();
    EXPECT_EQ (n, total * block); // the take lasts as long as the recording
    const float* take = got.getReadPointer (0);
    const float* sent = input.getReadPointer (0);

    // Offset 0 before the stall and at the end of the take, after the gap.
    EXPECT_EQ (bestLag (take, n, sent, total * block, before * block - 4096, 2048, stalled * block), 0);
    EXPECT_EQ (bestLag (take, n, sent, total * block, n - 4096, 2048, stalled * block), 0);

    // One gap of whole blocks inside the stall, exact silence.
    const auto runs = silentRuns (take, n);
    ASSERT_EQ (runs.size(), 1u);
    const auto [gapStart, gapLength] = runs[0];
    EXPECT_EQ (gapStart % block, 0);
    EXPECT_EQ (gapLength % block, 0);
    EXPECT_GT (gapStart, before * block);
    EXPECT_LE (gapStart + gapLength, (before + stalled + 4) * block); // the writer needs a moment after the stall
    EXPECT_GT (gapLength, (stalled - 93) * block); // the buffer holds 64 blocks and 0.3 s held back at the most

    // Every sample outside it as sent.
    EXPECT_EQ (countMismatches (take, sent, gapStart, 24), 0);
    EXPECT_EQ (countMismatches (take + gapStart + gapLength, sent + gapStart + gapLength, n - gapStart - gapLength, 24), 0);

    ASSERT_EQ (rig.problems.size(), 1);
    EXPECT_EQ (rig.problems[0], missingText ("Bicí", gapLength, "disk nestíhal zapisovat"));
}

// An input that is missing from some device blocks: those blocks are counted and become silence,
// and the take keeps its time.
TEST (EngineRecording, BlocksOfAMissingInputBecomeCountedSilence)
{
    RecordRig rig;
    juce::String error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 1, 1, false, cz ("Zpěv") } }, error)) << error;

    constexpr int block = 480;
    const auto input = neverSilent (30 * block);
    for (int b = 0; b < 30; ++b)
    {
        feedBlock (rig, input, b * block, block, b >= 10 && b < 17 ? 1 : 2); // channel 2 gone for 7 blocks
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    rig.engine.stopRecording();

    ASSERT_EQ (rig.handed.size(), 1u);
    juce::AudioBuffer<float> got;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (rig.handed[0].file, got, rate));
    ASSERT_EQ (got.getNumSamples(), 30 * block);
    const float* take = got.getReadPointer (0);
    const float* sent = input.getReadPointer (1);
    EXPECT_EQ (silentRuns (take, 30 * block), (std::vector<std::pair<int, int>> { { 10 * block, 7 * block } }));
    EXPECT_EQ (countMismatches (take, sent, 10 * block, 24), 0);
    EXPECT_EQ (countMismatches (take + 17 * block, sent + 17 * block, 13 * block, 24), 0);

    ASSERT_EQ (rig.problems.size(), 1);
    EXPECT_EQ (rig.problems[0], missingText ("Zpěv", 7 * block, "vstup 2 zvukovky chvíli nedodával zvuk"));
}

// A disk that refuses the data (here: a file size limit, which the kernel enforces even for root):
// the take is not placed as a clip, the user learns where the part that was written lies, and its
// header names only what reached the file.
TEST (EngineRecording, ATakeThatCouldNotBeWrittenIsNotPlaced)
{
    RecordRig rig;
    juce::String error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 1, 0, false, cz ("Zpěv") }, { 2, 1, false, cz ("Klavír") } }, error)) << error;
    rig.engine.writerThread.stopThread (30000); // everything is written at the stop, under the limit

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
    {
        EXPECT_TRUE (rig.problems[0].contains (f.getFullPathName()));
        const auto layout = brenvo::wav::inspect (f);
        ASSERT_TRUE (layout.has_value());
        EXPECT_GT (layout->presentBytes, 0);
        EXPECT_EQ (layout->claimedBytes, layout->presentBytes) << f.getFileName();
    }
}

// The device stops or restarts under a running take (another rate, other channels, or it is gone):
// the take ends where the old device stopped, keeps its own rate, and the user learns why.
TEST (EngineRecording, ADeviceRestartEndsTheTakeWhereItHappened)
{
    using Setup = juce::AudioDeviceManager::AudioDeviceSetup;
    const auto changeSetup = [] (juce::AudioDeviceManager& dm, const std::function<void (Setup&)>& change)
    {
        Setup setup = dm.getAudioDeviceSetup();
        change (setup);
        const auto failure = dm.setAudioDeviceSetup (setup, true);
        EXPECT_TRUE (failure.isEmpty()) << failure;
    };

    struct Case
    {
        const char* name;
        std::function<void (juce::AudioDeviceManager&)> change;
    };
    const Case cases[] = {
        { "another rate", [&] (auto& dm) { changeSetup (dm, [] (Setup& s) { s.sampleRate = 96000.0; }); } },
        { "one input less", [&] (auto& dm) { changeSetup (dm, [] (Setup& s) {
              s.useDefaultInputChannels = false;
              s.inputChannels.clear();
              s.inputChannels.setBit (0);
          }); } },
        { "closed", [] (auto& dm) { dm.closeAudioDevice(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioEngine::deviceStateFile().deleteFile(); // no case starts on the rate the last one left
        FakeDeviceSpec card = stereoCard();
        card.rates = { 48000.0, 96000.0 };
        RecordRig rig (card);
        ASSERT_EQ (rig.engine.sampleRate.load(), 48000.0);
        juce::String error;
        ASSERT_TRUE (rig.engine.startRecording ({ { 6, 0, false, "Kytara" } }, error)) << error;

        constexpr int block = 512;
        const auto input = neverSilent (30 * block);
        for (int b = 0; b < 30; ++b)
        {
            if (b == 20)
                c.change (rig.engine.deviceManager);
            feedBlock (rig, input, b * block, block, 2); // after the change: the restarted device's blocks
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        ASSERT_TRUE (pumpUntil ([&] { return ! rig.engine.recording.load(); }));
        EXPECT_FALSE (rig.engine.playing.load());
        ASSERT_EQ (rig.handed.size(), 1u);
        EXPECT_EQ (rig.handed[0].trackId, 6);
        juce::AudioBuffer<float> got;
        double rate = 0.0;
        ASSERT_TRUE (brenvo::test::readWav (rig.handed[0].file, got, rate));
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (got.getNumSamples(), 20 * block);
        EXPECT_EQ (countMismatches (got.getReadPointer (0), input.getReadPointer (0), 20 * block, 24), 0);
        ASSERT_EQ (rig.problems.size(), 1);
        EXPECT_EQ (rig.problems[0], endedText (20 * block / kRate));
    }
    AudioEngine::deviceStateFile().deleteFile();
}

TEST (EngineRecording, RecordsAToneThroughJack)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";
    const brenvo::test::JackServerLock serverToItself;

    const juce::ScopedJuceInitialiser_GUI messageThread;
    brenvo::Project project;
    project.tracks.clear();
    AudioEngine engine (project);
    const auto folder = brenvo::test::freshFolder ("jack-take");
    engine.recordFolder = folder.getFullPathName();
    std::vector<juce::File> takes;
    juce::StringArray problems;
    engine.onTakeRecorded = [&takes] (const juce::File& f, double, double, int, auto&) { takes.push_back (f); };
    engine.onRecordingProblem = [&problems] (const juce::String& text) { problems.add (text); };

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
    // The device counts its connected inputs as it opens and again, on the message thread, when
    // the server tells it of a connection, which a busy machine may do late.
    ASSERT_TRUE (pumpUntil ([&] { return engine.activeInputCount() >= 1; })) << "the device's inputs connected";
    dm.addAudioCallback (&engine);

    brenvo::test::JackToneClient tone (1000.0, 0.5f);
    ASSERT_TRUE (tone.ready);
    ASSERT_GE (tone.connectToEngineInputs(), 1);
    juce::Thread::sleep (200);

    juce::String error;
    ASSERT_TRUE (engine.startRecording ({ { 3, 0, false, "Jack" } }, error)) << error;
    EXPECT_TRUE (waitUntil ([&] { return engine.position.load() - engine.recordStart >= 1.2; })) << "1.2 s of the take";
    engine.stopRecording();
    dm.removeAudioCallback (&engine);
    engine.shutdown();

    ASSERT_EQ (takes.size(), 1u);
    juce::AudioBuffer<float> got;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (takes[0], got, rate));
    ASSERT_GT (got.getNumSamples(), (int) (0.8 * rate));

    // The last half second: level and pitch of the tone. On a busy machine the tone's client may
    // miss cycles the take does not (the device then reports xruns), or the take may lose blocks
    // (it tells of them): exact silence then stands in the take, which is left out of the measure.
    const int n = (int) (0.5 * rate);
    const float* x = got.getReadPointer (0, got.getNumSamples() - n);
    const auto heard = brenvo::test::measureToneAroundGaps (x, n, rate);
    if (heard.gaps > 0)
    {
        EXPECT_FALSE (problems.isEmpty()) << "silence in a take that told of no xrun and no lost block";
    }
    ASSERT_GT (heard.seconds, 0.25);
    EXPECT_NEAR (heard.rms, 0.5 / std::sqrt (2.0), 0.01);
    EXPECT_NEAR (heard.hz, 1000.0, 4.0 + heard.joinTolerance);
}

// A patchbay connects something to an unused input of the program's JACK client while a take runs:
// the client restarts with other active channels, so the take ends there, holding only the tone.
TEST (EngineRecording, AJackRestartFromOutsideEndsTheTake)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";
    const brenvo::test::JackServerLock serverToItself;

    const juce::ScopedJuceInitialiser_GUI messageThread;
    brenvo::Project project;
    project.tracks.clear();
    AudioEngine engine (project);
    engine.recordFolder = brenvo::test::freshFolder ("jack-restart").getFullPathName();
    std::vector<juce::File> takes;
    juce::StringArray problems;
    engine.onTakeRecorded = [&takes] (const juce::File& f, double, double, int, auto&) { takes.push_back (f); };
    engine.onRecordingProblem = [&problems] (const juce::String& text) { problems.add (text); };

    auto& dm = engine.deviceManager;
    dm.getAvailableDeviceTypes();
    dm.setCurrentAudioDeviceType ("JACK", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    dm.getAudioDeviceSetup (setup);
    setup.outputDeviceName = setup.inputDeviceName = "system";
    setup.useDefaultOutputChannels = true;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setBit (0); // the second input stays unconnected
    const auto deviceError = dm.setAudioDeviceSetup (setup, true);
    ASSERT_TRUE (deviceError.isEmpty()) << deviceError;
    ASSERT_TRUE (pumpUntil ([&] { return engine.activeInputCount() >= 1; })) << "the device's input connected";
    ASSERT_EQ (engine.activeInputCount(), 1);
    dm.addAudioCallback (&engine);

    brenvo::test::JackToneClient tone (1000.0, 0.5f, "brenvo-restart-tone");
    ASSERT_TRUE (tone.ready);
    ASSERT_GE (tone.connectToEngineInputs(), 1);
    juce::Thread::sleep (200);

    juce::String error;
    ASSERT_TRUE (engine.startRecording ({ { 3, 0, false, "Jack" } }, error)) << error;
    EXPECT_TRUE (waitUntil ([&] { return engine.position.load() - engine.recordStart >= 0.7; })) << "0.7 s of the take";
    ASSERT_GE (tone.connectToEngineInputs (2, true), 1);
    const bool ended = pumpUntil ([&] { return ! engine.recording.load(); });
    const int inputsAfter = engine.activeInputCount();
    engine.stopRecording();
    dm.removeAudioCallback (&engine);
    engine.shutdown();

    ASSERT_TRUE (ended);
    EXPECT_EQ (inputsAfter, 2);
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].startsWith (cz ("Zvukové zařízení se během nahrávání zastavilo"))) << problems[0];
    ASSERT_EQ (takes.size(), 1u);
    juce::AudioBuffer<float> got;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (takes[0], got, rate));
    EXPECT_NEAR (got.getNumSamples(), (engine.cutPosition.load() - engine.recordStart) * rate, 2048.0);
    ASSERT_GT (got.getNumSamples(), (int) (0.5 * rate));

    // The tone to the last sample: nothing from after the restart was appended.
    const int n = (int) (0.05 * rate);
    const float* x = got.getReadPointer (0, got.getNumSamples() - n);
    EXPECT_NEAR (brenvo::test::rmsOf (x, n), 0.5 / std::sqrt (2.0), 0.02);
}

// Each take's record is on disk before the take's file appears, naming the file's device and
// inode: a run killed the moment R was pressed leaves a file that is provably its take (removed at
// the next start with its record, having no audio), never a file no record names.
TEST (EngineRecording, ATakesRecordIsThereBeforeItsFile)
{
    struct Case
    {
        const char* name;
        std::vector<RecordingInput> inputs;
    };
    const Case cases[] = {
        { "one armed track", { { 5, 0, false, cz ("Zpěv") } } },
        { "three armed tracks", { { 1, 0, false, "A" }, { 2, 1, false, "B" }, { 3, 0, true, "C" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordRig rig;
        const auto records = rig.folder.getChildFile ("zaznamy");
        ASSERT_TRUE (records.createDirectory().wasOk());
        rig.engine.takeRecordFolder = records;

        // The order things appear in both folders, as the kernel saw it.
        const int watch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE (watch, 0);
        const int takesWatch = ::inotify_add_watch (watch, rig.folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MOVED_TO);
        const int recordsWatch = ::inotify_add_watch (watch, records.getFullPathName().toRawUTF8(), IN_CREATE | IN_MOVED_TO);
        ASSERT_TRUE (takesWatch >= 0 && recordsWatch >= 0);

        juce::String error;
        ASSERT_TRUE (rig.engine.startRecording (c.inputs, error)) << error;
        std::vector<std::pair<bool, juce::String>> appeared; // in the records' folder, name
        alignas (inotify_event) char events[64 * 1024];
        for (ssize_t n; (n = ::read (watch, events, sizeof (events))) > 0;)
            for (char* at = events; at < events + n;)
            {
                const auto* e = reinterpret_cast<const inotify_event*> (at);
                if (e->len > 0)
                    appeared.push_back ({ e->wd == recordsWatch, juce::String::fromUTF8 (e->name) });
                at += sizeof (inotify_event) + e->len;
            }
        ::close (watch);

        ASSERT_EQ (rig.engine.takes.size(), c.inputs.size());
        for (const auto& take : rig.engine.takes)
        {
            SCOPED_TRACE (take.file.getFileName());
            ASSERT_NE (take.record, nullptr);
            const auto recordName = take.record->getFile().getFileName();
            const auto at = [&appeared] (bool inRecords, const juce::String& name) {
                const auto it = std::find (appeared.begin(), appeared.end(), std::make_pair (inRecords, name));
                return it == appeared.end() ? -1 : (int) (it - appeared.begin());
            };
            const int recordAt = at (true, recordName), fileAt = at (false, take.file.getFileName());
            ASSERT_GE (recordAt, 0);
            ASSERT_GE (fileAt, 0);
            EXPECT_LT (recordAt, fileAt) << "the take's file appeared before its record";

            juce::var value;
            juce::String readError;
            ASSERT_TRUE (brenvo::readJsonFile (take.record->getFile(), value, readError, 65536)) << readError;
            brenvo::takes::Record record;
            ASSERT_TRUE (brenvo::takes::fromVar (value, record));
            EXPECT_EQ (record.take, take.file);
            EXPECT_TRUE (record.identity.has_value() && record.identity == brenvo::wav::identityOf (take.file));
        }
        rig.engine.stopRecording();
    }
}

// While a take runs, its file on disk reads as a whole WAV up to its last moments (what a kill
// would leave), and a record names where the take goes until the take is handed over.
TEST (EngineRecording, ARunningTakeReadsFromDiskAndLeavesARecordUntilItIsPlaced)
{
    RecordRig rig;
    const auto records = rig.folder.getChildFile ("zaznamy");
    rig.engine.takeRecordFolder = records;
    rig.engine.takeSong = "/home/zpevak/Skladba/Skladba.brenvo";
    rig.engine.position.store (12.5);
    juce::String error;
    ASSERT_TRUE (rig.engine.startRecording ({ { 5, 0, false, cz ("Zpěv") } }, error)) << error;

    const auto input = neverSilent (96000);
    rig.feed (input, 512);
    const auto file = rig.engine.takes[0].file;

    // The running take's record: found by no later run while its writer lives.
    const auto listed = records.findChildFiles (juce::File::findFiles, false, "*.json");
    ASSERT_EQ (listed.size(), 1);
    juce::var value;
    ASSERT_TRUE (juce::JSON::parse (listed[0].loadFileAsString(), value).wasOk());
    brenvo::takes::Record record;
    ASSERT_TRUE (brenvo::takes::fromVar (value, record));
    EXPECT_EQ (record.take, file);
    EXPECT_EQ (record.song, "/home/zpevak/Skladba/Skladba.brenvo");
    EXPECT_EQ (record.trackUid, 5);
    EXPECT_EQ (record.trackName, cz ("Zpěv"));
    EXPECT_DOUBLE_EQ (record.start, 12.5);
    EXPECT_TRUE (brenvo::takes::findLeft (records).empty());

    // All but the last moments are on disk under a header that names them.
    const int heldAtMost = (int) (0.3 * kRate) + 512;
    juce::int64 named = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    juce::WavAudioFormat wav;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        named = reader != nullptr ? reader->lengthInSamples : 0;
        if (named >= input.getNumSamples() - heldAtMost)
            break;
        juce::Thread::sleep (20);
    }
    ASSERT_GE (named, input.getNumSamples() - heldAtMost);
    juce::AudioBuffer<float> onDisk;
    double rate = 0.0;
    ASSERT_TRUE (brenvo::test::readWav (file, onDisk, rate));
    ASSERT_GE (onDisk.getNumSamples(), named);
    EXPECT_EQ (countMismatches (onDisk.getReadPointer (0), input.getReadPointer (0), (int) named, 24), 0);

    rig.engine.stopRecording();
    ASSERT_EQ (rig.handed.size(), 1u);
    EXPECT_TRUE (records.findChildFiles (juce::File::findFiles, false).isEmpty()); // record and lock gone
}

// A take is in song time: its sample at song position p is what came in while the song played p.
// A cycle the device never ran was played by neither, so nothing goes into the take for it, however
// late the next block comes or whatever the device reports; the stop says how many xruns the device
// reported during the take and that the sound may have a gap there, and claims nothing more.
TEST (EngineRecording, ATakeHoldsWhatCameInWhileTheSongPlayedAndTellsTheDevicesXruns)
{
    constexpr int block = 512, blocks = 160, late = 80, lost = 30;
    const double period = block / kRate * 1.0e9;
    struct Case
    {
        const char* name;
        std::vector<int> reportsAt; // the blocks before which the device's xrun count rises
        bool late;                  // the blocks from `late` on come `lost` cycles later for good
        bool caughtUp;              // they come late, then at once until the clock is met again
        const char* told;
    };
    const char* once = "Zvukové zařízení během nahrávání 1× ohlásilo výpadek zpracování zvuku (xrun). Na těch místech "
                       "může ve zvuku nahrávky být mezera.";
    const Case cases[] = {
        { "late, reported with the late block", { late }, true, false, once },
        { "late, reported a block after it", { late + 1 }, true, false, once },
        { "late and caught up, not reported", {}, false, true, "" },
        { "reported, never late", { 40 }, false, false, once },
        { "reported three times", { 20, 90, 91 }, true, false,
          "Zvukové zařízení během nahrávání 3× ohlásilo výpadek zpracování zvuku (xrun). Na těch místech může ve zvuku "
          "nahrávky být mezera." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordRig rig;
        auto* device = dynamic_cast<brenvo::test::FakeDevice*> (rig.engine.deviceManager.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        device->xruns.store (3); // xruns before the take are not its own
        rig.engine.position.store (2.0);
        juce::String error;
        ASSERT_TRUE (rig.engine.startRecording ({ { 1, 0, false, cz ("Zpěv") }, { 2, 1, false, cz ("Kytara") } }, error)) << error;

        const auto input = neverSilent (blocks * block);
        // At the device's pace, so a writer held up on a busy machine loses no block to a full FIFO.
        const auto started = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            double at = b * period + (b % 3 == 1 ? 0.45 * period : 0.0); // jitter under half a cycle
            if (c.late && b >= late)
                at += lost * period;
            if (c.caughtUp && b >= late)
                at = std::max (at, (late + lost) * period);
            for (const int r : c.reportsAt)
                if (b == r)
                    device->xruns.fetch_add (1);
            feedBlock (rig, input, b * block, block, 2, (std::uint64_t) (1.0e12 + at));
            std::this_thread::sleep_until (started + std::chrono::microseconds ((juce::int64) ((b + 1) * block * 1.0e6 / kRate)));
        }
        const double songPlayed = rig.engine.position.load() - 2.0;
        rig.engine.stopRecording();

        EXPECT_NEAR (songPlayed * kRate, blocks * block, 1.0e-6);
        ASSERT_EQ (rig.handed.size(), 2u);
        for (int t = 0; t < 2; ++t)
        {
            SCOPED_TRACE (t);
            juce::AudioBuffer<float> got;
            double rate = 0.0;
            ASSERT_TRUE (brenvo::test::readWav (rig.handed[(size_t) t].file, got, rate));
            ASSERT_EQ (got.getNumSamples(), blocks * block);
            EXPECT_TRUE (silentRuns (got.getReadPointer (0), got.getNumSamples()).empty());
            EXPECT_EQ (countMismatches (got.getReadPointer (0), input.getReadPointer (t), blocks * block, 24), 0);
        }
        EXPECT_EQ (rig.problems.joinIntoString ("\n"), cz (c.told));
    }
}
