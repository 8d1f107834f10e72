// The main component prepares every effect and instrument before the audio thread can reach it:
// the device callbacks that follow loading a song, adding or copying effects, changing
// instruments, a new device rate, undoing and starting a deferred plug-in never allocate.

#include "GuiTestKit.h"

#include "app/MainComponent.h"
#include "effects/EffectFactory.h"
#include "effects/EffectSlots.h"
#include "effects/presets/BuiltinChainPresets.h"
#include "engine/SongKit.h"
#include "project/Autosave.h"
#include "project/ProjectJson.h"
#include "support/AllocationCounter.h"
#include "support/FakeAudioDevice.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class EffectPreparation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        brenvo::recovery::folder().deleteRecursively();
        main = std::make_unique<MainComponent>();
        main->quitApplication = [] {};
        brenvo::test::pumpMessages (60);
        main->closeOverlay();
        // The test is the device: no real one may call back meanwhile.
        main->engine.deviceManager.closeAudioDevice();
        rate = main->engine.sampleRate.load();
        in.setSize (2, 512);
        in.clear();
        out.setSize (2, 512);
    }

    void TearDown() override
    {
        main->engine.playing = false;
        main.reset();
        brenvo::pluginEffectFactory() = nullptr;
        brenvo::recovery::folder().deleteRecursively();
    }

    // Allocations made by `blocks` device callbacks; the loudest output sample goes to loudest.
    long allocationsOver (int blocks)
    {
        long count = 0;
        const brenvo::test::AllocationCounter counter;
        for (int i = 0; i < blocks; ++i)
        {
            main->engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 512, {});
            loudest = std::max (loudest, out.getMagnitude (0, 512));
        }
        count = counter.count();
        return count;
    }

    juce::File writeSong()
    {
        const auto folder = brenvo::test::freshFolder ("prepared");
        const auto wav = folder.getChildFile ("zpev.wav");
        auto voice = songkit::voiceSource (2.0, rate);
        EXPECT_TRUE (brenvo::test::writeWav (wav, voice->buffer, rate));
        voice->file = brenvo::BytePath::of (wav);

        brenvo::Project song;
        song.reset();
        songkit::buildEveryProcessorSong (song, voice);
        const auto file = folder.getChildFile ("Vse.brenvo");
        juce::String error;
        EXPECT_TRUE (brenvo::writeProjectFile (song, file, error)) << error;
        return file;
    }

    std::unique_ptr<MainComponent> main;
    double rate = 44100.0;
    juce::AudioBuffer<float> in, out;
    float loudest = 0.0f;
};
} // namespace

TEST_F (EffectPreparation, LoadingAndEditingDuringPlaybackNeverAllocateOnTheAudioThread)
{
    ASSERT_TRUE (brenvo::test::openSong (*main, writeSong()));
    ASSERT_EQ (main->project.tracks.size(), 6u);
    auto& project = main->project;
    main->engine.play();
    ASSERT_TRUE (main->engine.playing.load());
    EXPECT_EQ (allocationsOver (40), 0) << "first blocks after loading";
    EXPECT_GT (loudest, 0.05f);

    const int sung = 5;
    for (int type = 0; type < brenvo::EffectType::plugin; ++type)
    {
        main->fxEditTracks ([&] (std::vector<brenvo::Track>& tracks) {
            tracks[sung].effects.push_back (brenvo::makeEffect (type, ++project.nextId));
        });
        EXPECT_EQ (allocationsOver (8), 0) << "after adding effect type " << type;
    }

    main->fxEditTracks ([&] (std::vector<brenvo::Track>& tracks) {
        tracks[0].effects.push_back (brenvo::duplicateEffect (tracks[sung].effects[0], ++project.nextId, false));
    });
    EXPECT_EQ (allocationsOver (8), 0) << "after copying the pitch correction";

    main->fxEditTracks ([&] (std::vector<brenvo::Track>& tracks) { // a preset replaces a whole chain
        tracks[0].effects = { brenvo::makeEffect (brenvo::EffectType::gate, ++project.nextId),
                              brenvo::makeEffect (brenvo::EffectType::delay, ++project.nextId),
                              brenvo::makeEffect (brenvo::EffectType::reverb, ++project.nextId) };
    });
    EXPECT_EQ (allocationsOver (8), 0) << "after a preset chain";

    main->fxApplyBuiltinPreset (sung, 1);
    EXPECT_EQ (allocationsOver (8), 0) << "after a built-in chain preset";
    int ids = project.nextId;
    main->applyPresetChain (0, brenvo::makePresetChain (3, ids), true);
    project.nextId = ids;
    EXPECT_EQ (allocationsOver (8), 0) << "after a preset appended from the browser";

    project.setMasterPreset (2);
    EXPECT_EQ (allocationsOver (8), 0) << "after a master preset";

    // The device restarts at twice the rate (larger delay lines: preparing them must allocate); then
    // undo brings back effects that were out of the song when it did.
    const double newRate = 2.0 * rate;
    brenvo::test::FakeDevice device ("Fake", "Fake Out", "Fake In", {});
    device.open (3, 3, newRate, 512);
    main->engine.audioDeviceAboutToStart (&device);
    ASSERT_EQ (main->engine.sampleRate.load(), newRate);
    EXPECT_EQ (allocationsOver (8), 0) << "after the rate change";

    // New instruments know the rate before their first note, so that a pluck struck live is in tune.
    for (int type = 0; type < brenvo::numInstrumentTypes; ++type)
    {
        main->addTrack (1, type);
        EXPECT_EQ (project.tracks.back().instrument->sampleRate, newRate) << "added instrument " << type;
        main->setTrackInstrument (type, (type + 3) % brenvo::numInstrumentTypes);
        EXPECT_EQ (project.tracks[(size_t) type].instrument->sampleRate, newRate) << "changed instrument " << type;
    }

    for (int i = 0; i < 30; ++i) // back past the preset chain and the added effects
        main->undo();
    EXPECT_EQ (allocationsOver (8), 0) << "after undo";
    EXPECT_TRUE (main->engine.playing.load());
}

TEST_F (EffectPreparation, ADeferredPlugInStartsPreparedOnTheMessageThread)
{
    // A stand-in factory: a reverb sizes its delay lines when it is prepared.
    brenvo::pluginEffectFactory() = [] (const juce::String&, const juce::MemoryBlock&) {
        return brenvo::createEffect (brenvo::EffectType::reverb);
    };
    auto pending = brenvo::makeEffect (brenvo::EffectType::plugin, 7);
    pending.processor.reset();
    pending.plugin = "<PLUGIN/>";
    pending.hasKeptState = true;
    {
        const brenvo::ScopedLock hold (main->project.lock);
        auto& track = main->project.tracks[0];
        track.effects = { pending };
        track.clips.push_back ({});
        track.clips.back().source = songkit::voiceSource (1.0, rate);
        track.clips.back().length = 1.0;
    }
    main->pendingPluginTotal = 1;
    main->engine.play();
    allocationsOver (4);

    main->runTimerTick();
    ASSERT_NE (main->project.tracks[0].effects[0].processor, nullptr);
    EXPECT_EQ (allocationsOver (8), 0);
}
