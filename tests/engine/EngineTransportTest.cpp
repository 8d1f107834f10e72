/*
 * Drives the engine's transport through its atomics and its audio callback, then checks where the
 * position ends up and which samples come out. Each test builds a fresh Rig, adds clips that fix
 * the project's length, sets position and playing state either by play() and setPosition() or by
 * storing the atomics directly, renders blocks and reads the result. Two helpers stand in for the
 * surroundings: one occupies the project lock from another thread, the other supplies a device
 * whose rate the engine takes over. The metronome test recovers click times and pitch from the
 * rendered signal alone.
 */
#include "engine/EngineTestKit.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace enginetest;

namespace
{
// Holds the project lock on another thread (the lock is re-entrant, so this thread could not).
class LockHolder
{
public:
    // Returns only once the other thread owns the lock, so whatever the test does next is sure to
    // find it busy.
    explicit LockHolder (brenvo::ReentrantLock& l) : lock (l)
    {
        thread = std::thread ([this] {
            lock.enter();
            {
                std::unique_lock<std::mutex> g (m);
                held = true;
                cv.notify_all();
                // Waiting gives m back, which lets the constructor see held and the destructor set
                // release. The project lock stays taken all the while, and it must be left on this
                // same thread.
                cv.wait (g, [this] { return release; });
            }
            lock.exit();
        });
        std::unique_lock<std::mutex> g (m);
        cv.wait (g, [this] { return held; });
    }

    // Sets the flag under m before notifying, so the wake-up cannot be missed, and joins, so the
    // project lock is free again once the holder is gone.
    ~LockHolder()
    {
        {
            std::lock_guard<std::mutex> g (m);
            release = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    brenvo::ReentrantLock& lock;
    // Started in the constructor's body, not its initialiser list: m, cv and the flags are
    // declared after it and must exist before the thread touches them.
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
};

// A device that only reports a rate, for audioDeviceAboutToStart.
class RateOnlyDevice : public juce::AudioIODevice
{
public:
    explicit RateOnlyDevice (double r) : AudioIODevice ("Test", "Test"), rate (r) {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    // A bit mask: 3 sets bits 0 and 1, the two output channels; the 0 below means no inputs.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
};
} // namespace

TEST (EngineTransport, PlayStopAndSetPosition)
{
    Rig rig;
    auto& e = rig.engine;

    e.play(); // no clips: nothing plays
    EXPECT_FALSE (e.playing.load());
    // exchange reads the flag and clears it in one step, so a later check does not see this
    // request again.
    EXPECT_TRUE (e.meterResetRequested.exchange (false)); // asked for even when refused

    // The clip starts at 1 s and lasts 4 s, so the project ends at 5 s and 4.995 is only 0.005 s
    // short of it.
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.1f, 5.0), 1.0, 4.0));
    e.setPosition (4.995); // within 0.01 s of the end: starts over
    e.play();
    EXPECT_TRUE (e.playing.load());
    EXPECT_EQ (e.position.load(), 0.0);
    EXPECT_TRUE (e.transportJumped.load());

    e.stop();
    EXPECT_FALSE (e.playing.load());
    e.setPosition (2.0);
    // Cleared by hand so that the check after play() can only see a request made by that very
    // call.
    e.meterResetRequested.store (false);
    e.play();
    EXPECT_EQ (e.position.load(), 2.0);
    EXPECT_FALSE (e.meterResetRequested.load()); // not from the start

    e.setPosition (-3.0);
    EXPECT_EQ (e.position.load(), 0.0);
    // The position is 0 here, so a setPosition that took effect during either kind of recording
    // would show up as 1.5.
    e.recording.store (true);
    e.setPosition (1.5);
    EXPECT_EQ (e.position.load(), 0.0);
    e.recording.store (false);
    e.midiRecording.store (true);
    e.setPosition (1.5);
    EXPECT_EQ (e.position.load(), 0.0);

    RateOnlyDevice device (96000.0);
    e.audioDeviceAboutToStart (&device);
    EXPECT_EQ (e.sampleRate.load(), 96000.0);
}

TEST (EngineTransport, BusyProjectLockGivesSilenceWhileTimeMoves)
{
    Rig rig;
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.5f, 5.0), 0.0, 5.0));
    rig.engine.position.store (1.0);
    rig.engine.playing.store (true);
    {
        LockHolder busy (rig.project.lock);
        // Ten blocks of 480 samples are 0.1 s at 48 kHz, so the position moves from 1.0 to 1.1
        // although nothing is heard.
        const auto out = rig.run (10 * 480, 480);
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
        EXPECT_NEAR (rig.engine.position.load(), 1.0 + 4800 / kRate, 1e-12);
    }
    const auto out = rig.run (480, 480);
    EXPECT_NEAR (out.getSample (0, 100), 0.5f, 1e-6f);

    // Stopped while the lock is busy: nothing moves.
    rig.engine.playing.store (false);
    rig.engine.monitoring.store (true);
    const double before = rig.engine.position.load();
    // Declared after rig and so destroyed before it: the lock is released and the thread joined
    // while the project still exists.
    LockHolder busy (rig.project.lock);
    rig.run (960);
    EXPECT_EQ (rig.engine.position.load(), before);
}

TEST (EngineTransport, LoopWrapsAndShortLoopsAreIgnored)
{
    struct Case
    {
        double loopStart, loopEnd, from;
        int block;
        double expected; // position after one block
    };
    const double blockSeconds = 512 / kRate;
    // At 48 kHz a block of 512 lasts 0.010667 s. The first case overshoots the loop end by
    // 0.006667 s and lands at 1.006667. In the second, 4096 samples (0.0853 s) from 1.055
    // overshoot 1.06 by 0.0803 s, more than the loop's 0.06 s, so the position is held to 1.0 +
    // 0.06.
    const Case cases[] = {
        // Crossing the loop end by d continues at loopStart + d.
        { 1.0, 2.0, 2.0 - 0.004, 512, 1.0 + (blockSeconds - 0.004) },
        // Never further than the loop's own length.
        { 1.0, 1.06, 1.055, 4096, 1.06 },
        // 0.05 s or shorter: ignored.
        { 1.0, 1.05, 1.045, 512, 1.045 + blockSeconds },
        // Already past the loop end: plays on.
        { 1.0, 2.0, 2.5, 512, 2.5 + blockSeconds },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.1f, 10.0), 0.0, 10.0));
        rig.engine.loopStart.store (c.loopStart);
        rig.engine.loopEnd.store (c.loopEnd);
        rig.engine.loopActive.store (true);
        rig.engine.transportJumped.store (false);
        rig.engine.position.store (c.from);
        rig.engine.playing.store (true);
        rig.run (c.block, c.block);
        EXPECT_NEAR (rig.engine.position.load(), c.expected, 1e-9) << c.loopEnd << " " << c.from;
        EXPECT_TRUE (rig.engine.playing.load());
    }

    // While recording, the loop does not wrap.
    Rig rig;
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.1f, 10.0), 0.0, 10.0));
    rig.engine.loopStart.store (1.0);
    rig.engine.loopEnd.store (2.0);
    rig.engine.loopActive.store (true);
    rig.engine.midiRecording.store (true);
    // One block leads from 1.999 to about 2.0097; a wrap would have put the position near 1.0097
    // instead.
    rig.engine.position.store (1.999);
    rig.engine.playing.store (true);
    rig.run (512);
    EXPECT_GT (rig.engine.position.load(), 2.0);
}

TEST (EngineTransport, PlaybackStopsAtTheEndPlusTheTail)
{
    enum Extra { none, midi, tail };
    struct Case
    {
        Extra extra;
        double stopsAt; // seconds past the last clip end
    };
    // In blocks of 512 at 48 kHz these come to 94 (1.0 s), 235 (2.5 s) and 375 (4.0 s), each
    // rounded up to a whole block.
    const Case cases[] = { { none, 0.0 }, { midi, 1.5 }, { tail, 3.0 } };

    for (const auto& c : cases)
    {
        Rig rig;
        auto& audio = rig.addAudioTrack();
        audio.clips.push_back (audioClip (constantSource (0.1f, 2.0), 0.0, 1.0));
        if (c.extra == midi)
        {
            brenvo::Clip m;
            m.midi = true;
            // Ends at 0.7 s, before the audio clip does, so the extra 1.5 s must be counted from
            // the last clip end at 1.0 s and not from the MIDI clip's own.
            m.start = 0.2;
            m.length = 0.5;
            rig.addMidiTrack().clips.push_back (m);
        }
        if (c.extra == tail)
        {
            auto& muted = rig.addAudioTrack();
            muted.mute = true; // its reverb still counts
            muted.effects.push_back (effectSlot (3, std::make_shared<PassFx> (0, true)));
        }

        rig.engine.play();
        ASSERT_TRUE (rig.engine.playing.load());
        int blocks = 0;
        // The cap keeps a transport that never stops from hanging the test; 1000 blocks are over
        // 10 s, far beyond the longest case.
        while (rig.engine.playing.load() && blocks < 1000)
        {
            rig.run (512);
            ++blocks;
        }
        // The first block that reaches the end stops, and the position goes back to the last clip end.
        EXPECT_EQ (blocks, (int) std::ceil ((1.0 + c.stopsAt) * kRate / 512.0)) << c.extra;
        EXPECT_EQ (rig.engine.position.load(), 1.0);
    }
}

TEST (EngineTransport, OutputChannelsGetTheMixOrItsMonoSum)
{
    struct Case
    {
        int outputs;
        std::vector<float> expected;
    };
    // Left plays 0.2, right 0.6.
    const Case cases[] = { { 1, { 0.4f } }, { 2, { 0.2f, 0.6f } }, { 4, { 0.2f, 0.6f, 0.6f, 0.6f } } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.addAudioTrack().clips.push_back (
            audioClip (makeSource (std::vector<float> (20000, 0.2f), std::vector<float> (20000, 0.6f)), 0.0, 0.4));
        rig.engine.playing.store (true);
        juce::AudioBuffer<float> out (c.outputs, 1024);
        out.clear();
        rig.engine.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), c.outputs, 1024, {});
        for (int ch = 0; ch < c.outputs; ++ch)
            EXPECT_NEAR (out.getSample (ch, 700), c.expected[(size_t) ch], 1e-6f) << c.outputs << " " << ch;
    }
}

TEST (EngineTransport, OutputsAreClippedAndInputPeakGrows)
{
    Rig rig;
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (3.0f, 1.0), 0.0, 1.0));
    rig.engine.playing.store (true);

    juce::AudioBuffer<float> input (1, 512);
    input.clear();
    // Negative on purpose: a peak taken from signed values would miss it, while the magnitude
    // gives 0.7.
    input.setSample (0, 17, -0.7f);
    const auto out = rig.run (512, 512, 2, &input);
    EXPECT_EQ (out.getSample (0, 300), 1.0f);
    EXPECT_FLOAT_EQ (rig.engine.inputPeak.exchange (0.0f), 0.7f);
}

namespace
{
// Onsets of clicks in a click-only signal: the first non-zero sample after at least 10 ms of silence.
std::vector<int> clickOnsets (const float* data, int n)
{
    std::vector<int> onsets;
    // Starts far above the threshold so that a click at the very beginning counts as an onset too.
    int quiet = 1 << 20;
    for (int i = 0; i < n; ++i)
    {
        if (std::abs (data[i]) > 1e-7f)
        {
            // 480 samples are 10 ms at 48 kHz. The near-zero samples where a click's sine changes
            // sign are far shorter than that, so one click is not counted twice.
            if (quiet > 480)
                onsets.push_back (i);
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
    return onsets;
}

// A sine changes sign twice per cycle, hence the 2. With 40 crossings in 960 samples at 48 kHz the
// result is 40 * 48000 / 1920 = 1000 Hz.
double zeroCrossingRate (const float* data, int n, double rate)
{
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if ((data[i - 1] < 0.0f) != (data[i] < 0.0f))
            ++crossings;
    return crossings * rate / (2.0 * n);
}
} // namespace

TEST (EngineTransport, MetronomeClicksOnTheBeatsOfTheTempoMap)
{
    Rig rig;
    // A silent clip gives the project its length.
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.0f, 9.0), 0.0, 9.0));
    // 120 BPM 4/4 for two bars, then 90 BPM 3/4.
    brenvo::setTempoPoint (rig.project.tempoMap, { 2, 90.0, 3, 4 });
    rig.engine.metronomeOn.store (true);

    // Ends between the last listed beat at 7.333 s and the next bar at 8.0 s, so exactly the 14
    // beats below fall inside.
    const auto out = rig.playFrom (0.0, 7.5);
    const auto onsets = clickOnsets (out.getReadPointer (0), out.getNumSamples());

    // Two 4/4 bars at 120 BPM last 4 s, so the new tempo starts there; its 3/4 bar lasts 3 * 0.667
    // = 2 s, which puts the next accent at 6.0 s.
    const double beat90 = 60.0 / 90.0;
    const std::vector<double> beats = { 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5,
                                        4.0, 4.0 + beat90, 4.0 + 2 * beat90,
                                        6.0, 6.0 + beat90, 6.0 + 2 * beat90 };
    const std::vector<bool> accents = { true, false, false, false, true, false, false, false,
                                        true, false, false, true, false, false };
    // Fatal on a mismatch because the loop below indexes onsets by beat.
    ASSERT_EQ (onsets.size(), beats.size());
    for (size_t i = 0; i < beats.size(); ++i)
    {
        const int expected = (int) (beats[i] * kRate);
        // The click's first sample is sin(0) = 0, so it shows one sample later.
        EXPECT_NEAR (onsets[i], expected + 1, 1) << i;
        const double f = zeroCrossingRate (out.getReadPointer (0, onsets[i]), (int) (0.02 * kRate), kRate);
        // Accented beats are higher, 1600 Hz against 1000. In a 20 ms window one crossing more or
        // less shifts the estimate by 25 Hz, which the tolerance of 60 absorbs.
        EXPECT_NEAR (f, accents[i] ? 1600.0 : 1000.0, 60.0) << i;
    }
    EXPECT_NEAR (out.getMagnitude (0, onsets[0], 200), 0.3f, 0.02f);
}
