/*
 * Drives the device callback block by block while counting memory allocations, because an
 * allocation or a wait on that thread can cause a dropout. Most of the tests follow one pattern:
 * build a project, let the engine settle where that is allowed, then count over a fixed number of
 * blocks and expect zero. The cases cover looped playback, live notes, monitoring, recording with
 * a stalled writer, preview, a freshly opened song, and a change of device or render rate.
 * Loudness checks in the playback tests make sure that a count of zero was not reached by playing
 * nothing.
 */
#include "engine/EngineTestKit.h"
#include "support/AllocationCounter.h"
#include "support/FakeAudioDevice.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include "effects/EffectSlots.h"
#include "engine/SongKit.h"
#include "engine/synth/Instrument.h"
#include "project/ProjectJson.h"
#include "project/ProjectOpening.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <future>

using namespace enginetest;
using brenvo::test::FakeDeviceSpec;
using brenvo::test::stereoCard;
using brenvo::test::useFakeDevices;

namespace
{
// A project that touches every path of the callback: clips with fades, reverse, offsets and
// gain, every built-in effect with automation lanes and bar rules, MIDI tracks on the
// synthesiser, a pan lane, volume automation, a master chain, loop and metronome.
void buildBusyProject (brenvo::Project& p)
{
    // The project may already hold tracks; they go first, so that the tests can rely on the
    // indices: 0 to 5 are audio, 6 to 8 MIDI.
    p.tracks.clear();
    const auto music = brenvo::test::programme (6.0, kRate, 3);
    auto source = std::make_shared<brenvo::Source>();
    source->buffer = music;
    source->sampleRate = kRate;
    auto slow = std::make_shared<brenvo::Source>(); // another rate: interpolated reading
    slow->buffer = brenvo::test::programme (6.0, 44100.0, 5);
    slow->sampleRate = 44100.0;

    const int effectTypes[] = { brenvo::EffectType::eq, brenvo::EffectType::compressor, brenvo::EffectType::reverb,
                                brenvo::EffectType::delay, brenvo::EffectType::chorus, brenvo::EffectType::saturation,
                                brenvo::EffectType::gate, brenvo::EffectType::deesser, brenvo::EffectType::limiter };

    // Three effects per track walk through the nine types: track 0 takes entries 0 to 2, track 1
    // takes 3 to 5, track 2 takes 6 to 8, and tracks 3 to 5 repeat them. Each type therefore runs
    // on two tracks.
    for (int k = 0; k < 6; ++k)
    {
        auto t = p.createTrack (k + 1);
        t.volume = 0.6f;
        t.pan = -0.5f + 0.2f * k;
        for (int c = 0; c < 3; ++c)
        {
            brenvo::Clip clip;
            clip.id = ++p.nextId;
            // Even tracks read at the device rate, odd ones need interpolation.
            clip.source = (k % 2 == 0) ? source : slow;
            // Clips start 3 s apart and last 2.5 s, which leaves gaps of 0.5 s, so playback keeps
            // entering and leaving clips. The largest offset, 0.6 s, plus the length stays well
            // within the 6 s source.
            clip.start = c * 3.0 + 0.1 * k;
            clip.length = 2.5;
            clip.offset = 0.3 * c;
            clip.fadeIn = 0.2;
            clip.fadeOut = 0.4;
            // Exactly one of the three clips on each track is reversed, a different one on
            // neighbouring tracks.
            clip.reversed = (k + c) % 3 == 0;
            clip.gain = 0.8f;
            t.clips.push_back (clip);
        }
        for (int e = 0; e < 3; ++e)
            t.effects.push_back (brenvo::makeEffect (effectTypes[(k * 3 + e) % 9], ++p.nextId));

        // Lanes and rules refer to an effect by its id, so the effects must be in place before
        // these are built. The pan lane belongs to no effect and carries 0.
        const int fx = t.effects[0].id;
        t.autoLanes.push_back ({ 2, fx, { { 0.0, 0.2f, 0 }, { 4.0, 1.0f, 2 }, { 8.0, 0.5f, 1 } } });
        t.autoLanes.push_back ({ 4, t.effects[1].id, { { 1.0, 0.1f, 0 }, { 7.0, 0.9f, 0 } } });
        t.autoLanes.push_back ({ 1, 0, { { 0.0, 0.3f, 0 }, { 9.0, 0.7f, 0 } } });
        t.autoVolume = { { 0.0, 0.5f, 0 }, { 5.0, 1.0f, 2 } };
        brenvo::BarRule rule;
        rule.effect = t.effects[2].id;
        rule.every = 1 + k % 3;
        rule.when = k % 2 == 0 ? -1 : 0;
        rule.target = 3;
        rule.value = 0.3f;
        rule.ramp = k % 3;
        t.barRules.push_back (rule);
        p.tracks.push_back (std::move (t));
    }

    for (int k = 0; k < 3; ++k)
    {
        const int instrumentType[] = { brenvo::Instrument::synth, brenvo::Instrument::pluck, brenvo::Instrument::drums };
        auto t = p.createMidiTrack (10 + k, instrumentType[k]);
        brenvo::Clip clip;
        clip.midi = true;
        clip.start = 0.0;
        clip.length = 9.0;
        // Notes start every 0.075 s and last 0.2 s, so up to three overlap. The last starts at
        // 8.925 s and would end at 9.125 s, past the clip's end at 9 s.
        for (int n = 0; n < 120; ++n)
            clip.notes.push_back ({ ++p.nextId, n * 0.075, 0.2, 36 + (n * 7) % 40, 60 + n % 60 });
        t.clips.push_back (clip);
        t.effects.push_back (brenvo::makeEffect (brenvo::EffectType::reverb, ++p.nextId));
        p.tracks.push_back (std::move (t));
    }

    p.setMasterPreset (1);
    p.masterLimiter.store (true);
    p.stereoWidth.store (1.3f);
}
} // namespace

// Counts over a long looped run, then over a stopped engine. The 20 blocks before the first count
// are the only ones allowed to allocate.
TEST (EngineRealtime, TheCallbackNeverAllocatesAfterItsFirstBlocks)
{
    brenvo::Project project;
    buildBusyProject (project);
    AudioEngine engine (project);
    engine.sampleRate.store (kRate);
    engine.loopStart.store (2.0);
    engine.loopEnd.store (8.0);
    engine.loopActive.store (true);
    engine.metronomeOn.store (true);
    engine.play();
    ASSERT_TRUE (engine.playing.load());
    // Without a master chain the run would leave that part of the callback untested.
    ASSERT_FALSE (project.masterChain.empty());

    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    in.clear();
    const auto block = [&] {
        engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 512, {});
    };

    for (int i = 0; i < 20; ++i) // first preparation: scratch buffers and effect state
        block();

    // The note and the jump are requested before counting starts, so the callback handles both
    // within the counted blocks.
    engine.queueNote (project.tracks[6].uid, 60, 100, true);
    engine.setPosition (5.0);

    long allocations = 0;
    float loudest = 0.0f;
    {
        const brenvo::test::AllocationCounter counter;
        // 2000 blocks of 512 are about 21.3 s. From 5 s the loop end at 8 s is reached after 3 s
        // and then every 6 s, at 9, 15 and 21 s: four wraps.
        for (int i = 0; i < 2000; ++i) // 21 s: several loop wraps
        {
            block();
            loudest = std::max (loudest, out.getMagnitude (0, 512));
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    // Guards against an engine that allocates nothing because it plays nothing.
    EXPECT_GT (loudest, 0.05f);
    EXPECT_TRUE (engine.playing.load());
    EXPECT_EQ (engine.spikeCount.load(), 0);

    // Stopped with a live note still ringing, and monitoring on: also allocation-free.
    engine.stop();
    engine.queueNote (project.tracks[7].uid, 64, 100, true);
    engine.monitoring.store (true);
    project.tracks[0].monitor = true;
    {
        const brenvo::test::AllocationCounter counter;
        for (int i = 0; i < 200; ++i)
            block();
        EXPECT_EQ (counter.count(), 0);
    }
}

TEST (EngineRealtime, LiveNotesPlayWhileStoppedAndTheFifoDropsTheOverflow)
{
    Rig rig;
    auto& t = rig.addMidiTrack (0);
    // Nothing drains the queue while these are added, so the 128th note finds no room and is
    // dropped.
    for (int i = 0; i < 128; ++i)
        rig.engine.queueNote (t.uid, 40 + (i % 40), 100, true);
    EXPECT_EQ (rig.engine.noteFifo.getNumReady(), 127); // one slot always stays free
    EXPECT_EQ (rig.engine.liveTailSamples.load(), (int) (kRate * 4));

    const auto out = rig.run (4096);
    EXPECT_GT (out.getMagnitude (0, 0, 4096), 0.01f);
    EXPECT_EQ (rig.engine.noteFifo.getNumReady(), 0);
    // The tail of 4 s is 192000 samples; 4096 played samples leave 187904. It counts down in
    // samples, independent of the block size.
    EXPECT_EQ (rig.engine.liveTailSamples.load(), (int) (kRate * 4) - 4096);
    EXPECT_EQ (rig.engine.position.load(), 0.0); // stopped: the position stays
}

TEST (EngineRealtime, RecordingAndPreviewNeitherAllocateNorWaitInTheCallback)
{
    // Declared first so that it is destroyed last: the engine and its device manager need JUCE's
    // message manager for their whole life.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    brenvo::Project project;
    buildBusyProject (project);
    AudioEngine engine (project);
    useFakeDevices (engine.deviceManager, { stereoCard() });
    juce::String error;
    engine.initialiseDevices (error);
    ASSERT_TRUE (error.isEmpty()) << error;
    engine.recordFolder = brenvo::test::freshFolder ("realtime-takes").getFullPathName();
    juce::StringArray problems;
    engine.onRecordingProblem = [&problems] (const juce::String& text) { problems.add (text); };

    const auto music = brenvo::test::programme (1.0, kRate, 11);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    // Both inputs carry music, so the takes record a real signal and not silence.
    in.copyFrom (0, 0, music, 0, 0, 512);
    in.copyFrom (1, 0, music, 1, 0, 512);
    const auto block = [&] {
        engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 512, {});
    };

    ASSERT_TRUE (engine.startRecording ({ { project.tracks[0].uid, 0, true, "A" }, { project.tracks[1].uid, 1, false, "B" } }, error)) << error;
    for (int i = 0; i < 20; ++i)
        block();
    {
        const brenvo::test::AllocationCounter counter;
        for (int i = 0; i < 500; ++i)
            block();
        // With the thread stopped nothing empties the FIFOs any more. The next 500 blocks bring
        // 256000 samples, over 5 s of audio, and the callback has to drop what does not fit
        // without allocating or waiting.
        engine.writerThread.stopThread (30000); // a stalled disk: the writers' FIFOs overflow
        for (int i = 0; i < 500; ++i)
            block();
        EXPECT_EQ (counter.count(), 0);
    }

    // The message thread holding the takes list does not hold up the callback.
    {
        const juce::ScopedLock hold (engine.takesLock);
        // The callback must run on another thread: a JUCE critical section lets its owner enter
        // again, so a call from here would pass even if the callback took this lock.
        auto callback = std::async (std::launch::async, block);
        EXPECT_EQ (callback.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    }
    engine.stopRecording();
    ASSERT_EQ (problems.size(), 1); // the overflow was noticed and reported, for both takes
    // One message carries both takes, one line for each.
    EXPECT_EQ (juce::StringArray::fromLines (problems[0]).size(), 2);

    // The preview while stopped.
    auto preview = std::make_shared<juce::AudioBuffer<float>> (music);
    // The music was made at 48 kHz but is announced as 44.1 kHz, so the callback has to
    // interpolate. Its 48000 samples then last about 1.09 s, and the 50 blocks below cover only
    // 0.53 s, so the preview is still active afterwards.
    engine.startPreview (preview, 44100.0, 0.0);
    {
        const brenvo::test::AllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            block();
        EXPECT_EQ (counter.count(), 0);
    }
    EXPECT_TRUE (engine.previewActive.load());
    engine.shutdown();
}

TEST (EngineRealtime, ASongLoadedAtTheDeviceRatePlaysItsFirstBlocksWithoutAllocating)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto folder = brenvo::test::freshFolder ("prepared-song");
    const auto wav = folder.getChildFile ("zpev.wav");
    auto voice = songkit::voiceSource (2.0, kRate);
    // The song file refers to its audio by path, so the WAV must exist on disk and the source must
    // know its file before the project is written.
    ASSERT_TRUE (brenvo::test::writeWav (wav, voice->buffer, kRate));
    voice->file = brenvo::BytePath::of (wav);
    const auto file = folder.getChildFile ("Vse.brenvo");
    {
        // This project lives only long enough to be saved; what plays later comes from the file.
        brenvo::Project song;
        songkit::buildEveryProcessorSong (song, voice);
        juce::String error;
        ASSERT_TRUE (brenvo::writeProjectFile (song, file, error)) << error;
    }

    brenvo::Project project;
    AudioEngine engine (project);
    useFakeDevices (engine.deviceManager, { stereoCard() }); // 48 kHz
    juce::String error;
    // The device is opened before the song is read, so its rate is already settled when the tracks
    // are loaded.
    engine.initialiseDevices (error);
    ASSERT_TRUE (error.isEmpty()) << error;

    // As the main component opens a song.
    auto opened = brenvo::readProjectForOpening (file, project, engine.formatManager);
    ASSERT_TRUE (opened.ok);
    brenvo::installLoadedTracks (project, opened.tracks);
    ASSERT_EQ (project.tracks.size(), 6u);
    ASSERT_FALSE (project.masterChain.empty());
    engine.play();

    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    in.clear();
    float loudest = 0.0f;
    {
        // Unlike the tests above there is no warm-up: the very first block after opening is
        // already counted, so everything must have been prepared by the loading.
        const brenvo::test::AllocationCounter counter;
        for (int i = 0; i < 60; ++i)
        {
            engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 512, {});
            loudest = std::max (loudest, out.getMagnitude (0, 512));
        }
        EXPECT_EQ (counter.count(), 0);
    }
    EXPECT_GT (loudest, 0.05f);
    engine.shutdown();
}

namespace
{
// Prepares as a hosted plug-in does: every preparation allocates anew, whatever it held before.
class PluginLikeFx : public brenvo::EffectProcessor
{
public:
    PluginLikeFx() : EffectProcessor (brenvo::EffectType::plugin) {}
    // A new vector is made even when the rate is unchanged, so a needless preparation inside the
    // callback shows up in the count too.
    void prepare (double rate, int) override { history = std::make_unique<std::vector<float>> ((size_t) rate / 10); }
    void reset() override {}
    void process (float*, float*, int, const float*) override {}

private:
    std::unique_ptr<std::vector<float>> history;
};
} // namespace

TEST (EngineRealtime, ARateChangeOrARenderAtAnotherRateLeavesEverythingReadyForTheDevice)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    brenvo::Project project;
    AudioEngine engine (project);
    useFakeDevices (engine.deviceManager, { FakeDeviceSpec() }); // 44.1, 48 and 96 kHz
    juce::String error;
    engine.initialiseDevices (error);
    ASSERT_TRUE (error.isEmpty()) << error;
    {
        // The tracks are replaced with the device already open, hence under the project's lock.
        const brenvo::ScopedLock hold (project.lock);
        songkit::buildEveryProcessorSong (project, songkit::voiceSource (2.0, 48000.0));
        project.tracks[0].effects.push_back (effectSlot (++project.nextId, std::make_shared<PluginLikeFx>(), brenvo::EffectType::plugin));
    }

    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    in.clear();
    // Each call has its own counter and so starts again from zero. The first use, right after
    // play, ignores the result and serves as warm-up.
    const auto allocationsOver = [&] (int blocks) {
        const brenvo::test::AllocationCounter counter;
        for (int i = 0; i < blocks; ++i)
            engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 512, {});
        return counter.count();
    };
    engine.play();
    allocationsOver (20);

    // Up to a higher rate, where every delay line must grow: preparing it allocates.
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    // If the device already ran at 96 kHz, the switch below would change nothing and the test
    // would prove nothing.
    ASSERT_LT (setup.sampleRate, 96000.0);
    setup.sampleRate = 96000.0;
    // JUCE returns an error text here; an empty one means the new setup is in use.
    ASSERT_TRUE (engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_EQ (engine.sampleRate.load(), 96000.0);
    engine.play();
    // No block runs between the switch and the count, so a preparation left to the callback would
    // be caught in its first block.
    EXPECT_EQ (allocationsOver (20), 0) << "after the device moved to 96 kHz";

    // An MP3 export renders at 48 kHz while the device runs at 96 kHz.
    ASSERT_TRUE (engine.renderOffline (48000.0, [] (const float*, const float*, int, double) { return true; }));
    engine.setPosition (0.5);
    engine.play();
    // The render needed the same processors at 48 kHz; they must be back at 96 kHz before the
    // device's next block, not during it.
    EXPECT_EQ (allocationsOver (20), 0) << "after a render at another rate";
    engine.shutdown();
}
