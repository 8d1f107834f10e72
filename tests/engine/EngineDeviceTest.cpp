/*
 * Runs the engine on whatever sound system the machine really has, once through a JACK server and
 * once with no device to be found. In the first test a wrapper is registered with the device
 * manager in the engine's place, so the device's thread calls the wrapper, which passes the block
 * to the engine and counts it. The test thread meanwhile polls the counter and the song position,
 * both atomic. The second test changes an environment variable shared by the whole process and
 * puts it back before checking anything.
 */
#include "engine/EngineTestKit.h"
#include "support/Signals.h"
#include "support/JackServerLock.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

using namespace enginetest;

namespace
{
// Counts the callbacks the device really makes, then hands them to the engine.
class CountingCallback : public juce::AudioIODeviceCallback
{
public:
    explicit CountingCallback (AudioEngine& e) : engine (e) {}

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        // The engine goes first, so a counted callback is one whose block is already rendered.
        engine.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
        ++callbacks;
    }
    // Has to be passed on, because this is where the engine learns the device's sample rate.
    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { engine.audioDeviceAboutToStart (d); }
    void audioDeviceStopped() override { engine.audioDeviceStopped(); }

    // Only a reference, so the engine has to outlive the wrapper's registration with the device
    // manager.
    AudioEngine& engine;
    std::atomic<int> callbacks { 0 };
};
} // namespace

TEST (EngineDevice, PlaysThroughJack)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";
    const brenvo::test::JackServerLock serverToItself;

    const juce::ScopedJuceInitialiser_GUI messageThread; // the device manager broadcasts on it
    brenvo::Project project;
    project.tracks.clear();
    auto track = project.createTrack (1);
    track.volume = 1.0f;
    // Three seconds leave room for the one second the test waits for. With the same wave on both
    // sides and a track volume of 1, the master peak should equal the amplitude, 0.3.
    const auto wave = brenvo::test::sine (440.0, kRate, (int) kRate * 3, 0.3f);
    track.clips.push_back (audioClip (makeSource (wave, wave), 0.0, 3.0));
    project.tracks.push_back (std::move (track));

    // initialiseDevices is not called here, so the wrapper is the only way blocks reach the
    // engine.
    AudioEngine engine (project);
    auto& dm = engine.deviceManager;
    dm.getAvailableDeviceTypes(); // creates the types
    dm.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_NE (dm.getCurrentDeviceTypeObject(), nullptr);
    ASSERT_EQ (dm.getCurrentDeviceTypeObject()->getTypeName(), "JACK");

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    dm.getAudioDeviceSetup (setup);
    setup.outputDeviceName = "system";
    setup.inputDeviceName = "system";
    setup.useDefaultOutputChannels = true;
    setup.useDefaultInputChannels = true;
    const auto error = dm.setAudioDeviceSetup (setup, true);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);

    CountingCallback counting (engine);
    // The device is already open, so adding the callback calls audioDeviceAboutToStart at once and
    // the rate can be compared on the next line.
    dm.addAudioCallback (&counting);
    EXPECT_EQ (engine.sampleRate.load(), dm.getCurrentAudioDevice()->getCurrentSampleRate());

    // Taken before play, so the measured time covers all of the playing.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    engine.play();
    ASSERT_TRUE (engine.playing.load());
    EXPECT_TRUE (waitUntil ([&] { return counting.callbacks.load() > 20 && engine.position.load() > 1.0; }))
        << "a second of the song through the device";
    // Read before the clock, so a delay between the two lines can only loosen the upper bound on
    // the position, not break it.
    const double position = engine.position.load();
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const float peak = engine.masterPeakLeft.exchange (0.0f);
    const int callbacks = counting.callbacks.load();
    // The device's thread must stop calling the wrapper before the engine shuts down and before
    // both objects are destroyed at the end of the test.
    dm.removeAudioCallback (&counting);
    engine.shutdown();

    EXPECT_GT (callbacks, 20);
    EXPECT_GT (position, 0.5);
    EXPECT_LT (position, wallSeconds + 0.5) << "no faster than the clock on the wall";
    EXPECT_NEAR (peak, 0.3f, 0.01f);
    // The reading is -100 until enough has been measured, so this also shows that the loudness
    // meter was fed.
    EXPECT_GT (engine.integratedLufs.load(), -30.0f);
}

TEST (EngineDevice, WithoutADeviceTheEngineSaysWhyAndKeepsWorking)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    brenvo::Project project;
    project.tracks.clear();
    auto track = project.createTrack (1);
    track.clips.push_back (audioClip (constantSource (0.2f, 1.0), 0.0, 1.0));
    project.tracks.push_back (std::move (track));

    // Point JACK at a server that does not exist, so only a real sound card could be found.
    const char* savedServer = std::getenv ("JACK_DEFAULT_SERVER");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const juce::String saved = savedServer != nullptr ? juce::String (savedServer) : juce::String();
    setenv ("JACK_DEFAULT_SERVER", "brenvo-no-such-server", 1);

    AudioEngine engine (project);
    juce::String error;
    engine.initialiseDevices (error);

    // Restored before any check or skip can leave the test, so that later tests in this process
    // find the server they expect.
    if (savedServer != nullptr)
        setenv ("JACK_DEFAULT_SERVER", saved.toRawUTF8(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");

    if (engine.deviceManager.getCurrentAudioDevice() != nullptr)
    {
        // GTEST_SKIP returns from the test, so the opened device has to be closed first.
        engine.shutdown();
        GTEST_SKIP() << "this machine has a sound device";
    }
    EXPECT_TRUE (error.contains (juce::String::fromUTF8 ("zvukové zařízení"))) << error;

    // Offline rendering and the transport work without a device.
    int samples = 0;
    EXPECT_TRUE (engine.renderOffline (kRate, [&samples] (const float*, const float*, int n, double) {
        samples += n;
        return true;
    }));
    // The clip lasts 1 s and the render 1.2 s, so it runs on for 0.2 s after the last clip.
    EXPECT_EQ (samples, (int) std::ceil (1.2 * kRate));
    engine.play();
    EXPECT_TRUE (engine.playing.load());
    engine.shutdown();
    engine.shutdown(); // a second time is harmless
}
