// Play, pause, stop, the playhead, bar steps, recordings and their takes.
#include "CommandsTestKit.h"

#include "app/JobOverlay.h"
#include "app/MessageOverlay.h"
#include "engine/synth/Instrument.h"
#include "project/TempoMap.h"

#include "support/FakeAudioDevice.h"
#include "support/JackToneClient.h"
#include "support/JackServerLock.h"

using namespace brenvo::test;

namespace
{
class Transport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = makeMainComponent();
        main->resized();
        auto& p = main->project;
        p.tracks[0].clips.push_back (silentClip (p, 0.0, 10.0));
    }

    double bar (int b) const { return brenvo::secondsAtBar (main->project.tempoMap, b); }
    double position() const { return main->engine.position.load(); }

    std::unique_ptr<MainComponent> main;
};

// Hands the engine a MIDI recording for the track at `row` that captured these events, as its MIDI
// thread would.
void captured (MainComponent& main, int row, double start, double stopAt, std::vector<RecordedNote> events)
{
    const auto& track = main.project.tracks[(size_t) row];
    main.midiRecordTarget = { track.uid, track.kind, track.instrument->getType(), track.name };
    main.engine.position.store (start);
    main.midiRecordStart = start;
    ASSERT_TRUE (main.engine.startMidiRecording (track.uid));
    {
        const juce::ScopedLock hold (main.engine.midiLock);
        main.engine.recordedNotes = std::move (events);
    }
    main.engine.position.store (stopAt);
}
// Moves the main component's engine onto a made-up stereo card at 48 kHz, which calls back only
// when a test feeds it.
void useFakeCard (MainComponent& main)
{
    auto& dm = main.engine.deviceManager;
    dm.addAudioDeviceType (std::make_unique<brenvo::test::FakeDeviceType> ("Fake", brenvo::test::stereoCard()));
    dm.setCurrentAudioDeviceType ("Fake", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    dm.getAudioDeviceSetup (setup);
    setup.outputDeviceName = setup.inputDeviceName = "Fake card";
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    const auto error = dm.setAudioDeviceSetup (setup, true);
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (main.engine.activeInputCount(), 2);
}

// Runs `seconds` of a 440 Hz tone on both inputs through the engine's callback, as the card would.
void feedTone (MainComponent& main, double seconds)
{
    constexpr int block = 480;
    std::vector<float> tone (block), left (block), right (block);
    const float* ins[2] = { tone.data(), tone.data() };
    float* outs[2] = { left.data(), right.data() };
    for (int done = 0; done < (int) (seconds * 48000.0); done += block)
    {
        for (int i = 0; i < block; ++i)
            tone[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (done + i) / 48000.0);
        main.engine.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, block, {});
        juce::Thread::sleep (1); // the writer thread keeps up
    }
}

int rowNamed (const MainComponent& main, const juce::String& name)
{
    int row = -1, found = 0;
    for (size_t i = 0; i < main.project.tracks.size(); ++i)
        if (main.project.tracks[i].name == name)
        {
            row = (int) i;
            ++found;
        }
    return found == 1 ? row : -1;
}
} // namespace

TEST_F (Transport, BarStepsFollowTheBarLines)
{
    const double b2 = bar (2), b3 = bar (3);
    struct Case { double from; int direction; double expected; };
    const Case cases[] = {
        { b3 + 0.04, -1, b2 },   // just after a bar line: the previous bar
        { b3 + 0.06, -1, b3 },   // further in: the start of this bar
        { 0.0, -1, 0.0 },        // bar 0 stays
        { bar (1) - 0.01, -1, 0.0 },
        { b3 + 0.5, 1, bar (4) },
        { 0.0, 1, bar (1) },
    };
    for (auto& c : cases)
    {
        main->engine.setPosition (c.from);
        main->stepBar (c.direction);
        EXPECT_NEAR (position(), c.expected, 1e-9) << c.from << " " << c.direction;
    }

    // The view follows a playhead that leaves it, a tenth of the width from the left.
    const double visible = main->timelineRect.getWidth() / main->timeline.view.pixelsPerSecond;
    main->setPlayhead (100.0);
    EXPECT_NEAR (main->timeline.view.viewStart, 100.0 - 0.1 * visible, 1e-6);
    main->setPlayhead (-5.0);
    EXPECT_EQ (position(), 0.0);
    EXPECT_EQ (main->timeline.view.viewStart, 0.0);
}

TEST_F (Transport, PlayPausesStopRewindsAndTheEndStartsOver)
{
    main->engine.setPosition (3.0);
    main->runCommand ("play");
    EXPECT_TRUE (main->engine.playing.load());
    main->runCommand ("play");
    EXPECT_FALSE (main->engine.playing.load());
    EXPECT_EQ (position(), 3.0); // a pause keeps the position

    main->timeline.view.viewStart = 20.0;
    main->runCommand ("play");
    main->runCommand ("stop");
    EXPECT_FALSE (main->engine.playing.load());
    EXPECT_EQ (position(), 0.0);
    EXPECT_EQ (main->timeline.view.viewStart, 0.0);

    main->runCommand ("toEnd");
    EXPECT_EQ (position(), 10.0);
    main->runCommand ("play");
    EXPECT_TRUE (main->engine.playing.load());
    EXPECT_EQ (position(), 0.0);
    main->runCommand ("stop");

    main->project.tracks[0].clips.clear();
    main->runCommand ("play");
    EXPECT_FALSE (main->engine.playing.load());
    EXPECT_EQ (main->projectEnd(), 0.0);
}

TEST_F (Transport, MidiRecordingPairsNotesInOrderIntoOneClip)
{
    main->addTrack (1, brenvo::Instrument::synth);
    captured (*main, 1, 2.0, 4.0, { { 2.1, 60, 100, true }, { 2.2, 60, 0, true }, { 2.5, 60, 0, false },
                                 { 2.52, 64, 0, true },  { 2.54, 64, 0, false },
                                 { 2.9, 60, 0, false }, { 3.0, 67, 200, true } });
    main->finishRecording();

    EXPECT_FALSE (main->engine.midiRecording.load());
    EXPECT_FALSE (main->engine.playing.load());
    auto& clips = main->project.tracks[1].clips;
    ASSERT_EQ (clips.size(), 1u);
    const auto& clip = clips[0];
    EXPECT_EQ (clip.name, cz ("Nahrané noty"));
    EXPECT_TRUE (clip.midi);
    EXPECT_DOUBLE_EQ (clip.start, 2.0);
    EXPECT_DOUBLE_EQ (clip.length, 2.0);
    ASSERT_EQ (clip.notes.size(), 4u);

    struct Expected { double start, length; int pitch, velocity; };
    const Expected expected[] = {
        { 0.1, 0.4, 60, 100 },  // first on, first off
        { 0.2, 0.7, 60, 1 },    // second on, second off; velocity 0 stored as 1
        { 0.52, 0.06, 64, 1 },  // shorter than 0.06 s
        { 1.0, 1.0, 67, 127 },  // held until the stop
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (clip.notes[i].start, expected[i].start, 1e-9) << i;
        EXPECT_NEAR (clip.notes[i].length, expected[i].length, 1e-9) << i;
        EXPECT_EQ (clip.notes[i].pitch, expected[i].pitch) << i;
        EXPECT_EQ (clip.notes[i].velocity, expected[i].velocity) << i;
    }
    EXPECT_EQ (main->timeline.view.selectedTrack, 1);
    EXPECT_EQ (main->timeline.view.selectedClip.clip, clip.id);
    EXPECT_EQ (main->bottomTab, 1);
    EXPECT_EQ (main->undoHistory.undoCount(), 2u); // the new track and the take
}

TEST_F (Transport, ShortMidiRecordingsAndEmptyOnes)
{
    main->addTrack (1, brenvo::Instrument::drums);
    captured (*main, 1, 1.0, 1.2, {});
    main->finishRecording();
    EXPECT_TRUE (main->project.tracks[1].clips.empty());

    captured (*main, 1, 1.0, 1.2, { { 1.05, 36, 90, true }, { 1.1, 36, 0, false } });
    main->finishRecording();
    ASSERT_EQ (main->project.tracks[1].clips.size(), 1u);
    EXPECT_DOUBLE_EQ (main->project.tracks[1].clips[0].length, 0.5);
    EXPECT_EQ (main->bottomTab, 2);

    // A note past the stop stretches the clip.
    captured (*main, 1, 5.0, 5.1, { { 5.05, 36, 90, true }, { 6.0, 36, 0, false } });
    main->finishRecording();
    EXPECT_NEAR (main->project.tracks[1].clips.back().length, 1.0, 1e-9);
}

TEST_F (Transport, RecordingRefusals)
{
    useFakeCard (*main);
    const auto refusedWith = [this] (const char* title, const juce::String& text)
    {
        const auto* message = messageOf (*main);
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (message->getTitle(), cz (title));
        EXPECT_EQ (message->getText(), text);
        EXPECT_FALSE (main->engine.recording.load());
        EXPECT_FALSE (main->engine.midiRecording.load());
        EXPECT_FALSE (main->engine.playing.load());
        EXPECT_TRUE (main->audioRecordTargets.empty());
        main->closeOverlay();
    };

    // An armed track without an input: nothing starts.
    main->project.tracks[0].armed = true;
    main->project.tracks[0].input = -1;
    main->runCommand ("record");
    refusedWith ("Stopa nemá vstup", cz ("Stopa „Stopa 1“ má zapnuté R, ale nemá vybraný vstup. Klikni na výběr vstupu na stopě."));

    // A selected MIDI track with no MIDI keyboard around.
    main->project.tracks[0].armed = false;
    main->addTrack (1, 0);
    main->engine.listMidiInputs = [] { return juce::Array<juce::MidiDeviceInfo>(); };
    main->runCommand ("record");
    refusedWith ("Nenašel jsem MIDI klávesnici",
                 cz ("Zapoj klávesnici (nebo pad) a zkus to znovu. Pokud ji nechceš používat, noty se dají kreslet v piano rollu."));

    // A selected audio track with nothing armed is armed first, and stays armed after the engine's refusal.
    main->timeline.view.selectedTrack = 0;
    main->project.tracks[0].input = 63;
    main->setMixerView (true);
    main->runCommand ("record");
    EXPECT_TRUE (main->project.tracks[0].armed);
    EXPECT_FALSE (main->mixerShown);
    refusedWith ("Nahrávání nejde spustit",
                 cz ("Stopa „Stopa 1“ má nastavený vstup 64, ale zvukovka má zapnutých jen 2 vstupů. "
                     "Změň vstup na stopě nebo zapni další kanály v nastavení zvuku."));
}

// Track edits while a MIDI or an audio recording runs: the red region stays on the recorded track
// and the notes or the take arrive there; a track deleted for good comes back as a new one.
TEST (TransportTargets, RecordingsFollowTheirTrackThroughDeletesUndoRedoAndMoves)
{
    struct Edit
    {
        const char* name;
        std::function<void (MainComponent&)> apply;
        bool comesBack; // the take arrives on a new track at the end
    };
    const Edit edits[] = {
        { "delete above", [] (MainComponent& m) { m.deleteTrack (0); }, false },
        { "delete above, undo", [] (MainComponent& m) { m.deleteTrack (0); m.undo(); }, false },
        { "delete above, undo, redo", [] (MainComponent& m) { m.deleteTrack (0); m.undo(); m.redo(); }, false },
        { "move it to the top", [] (MainComponent& m) { m.moveTrack (1, 0, true); }, false },
        { "move the one below over it", [] (MainComponent& m) { m.moveTrack (2, 0, true); }, false },
        { "delete it", [] (MainComponent& m) { m.deleteTrack (1); }, true },
        { "delete it, undo", [] (MainComponent& m) { m.deleteTrack (1); m.undo(); }, false },
    };

    auto main = makeMainComponent();
    useFakeCard (*main);
    main->engine.listMidiInputs = [] { return juce::Array<juce::MidiDeviceInfo> { juce::MidiDeviceInfo ("Klaves", "brenvo-test-keys") }; };
    auto& t = main->project.tracks;

    for (const bool midi : { true, false })
    {
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (juce::String (midi ? "MIDI: " : "audio: ") + edit.name);
            main->project.reset();
            main->undoHistory.clear();
            main->addTrack (midi ? 1 : 0, brenvo::Instrument::drums);
            main->addTrack (0, 0);
            t[0].name = "Nad";
            t[1].name = cz ("Cíl");
            t[2].name = "Pod";
            const int uid = t[1].uid;

            if (midi)
            {
                main->timeline.view.selectedTrack = 1;
                main->startRecording();
                ASSERT_TRUE (main->engine.midiRecording.load());
                main->engine.position.store (0.5);
                main->engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100));
                main->engine.position.store (0.8);
                main->engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, 38));
                main->engine.position.store (1.0);
            }
            else
            {
                t[1].input = 0;
                main->armTrack (1);
                main->startRecording();
                ASSERT_TRUE (main->engine.recording.load()) << (messageOf (*main) != nullptr ? "refused" : "");
                feedTone (*main, 0.5);
            }

            edit.apply (*main);
            feedTone (*main, midi ? 0.0 : 0.5);

            // The region is on the recorded track's row, wherever that is now, and on no other.
            const int row = main->trackIndexOf (uid);
            EXPECT_EQ (row >= 0, ! edit.comesBack);
            const auto shot = snapshot (*main);
            const double now = main->engine.position.load();
            for (int r = 0; r < (int) t.size(); ++r)
            {
                const auto area = main->timeline.clipRect (0.0, now, r, 0, 1);
                const auto p = shot.getPixelAt ((int) area.getCentreX(), (int) area.getCentreY());
                const float redness = p.getFloatRed() - (p.getFloatGreen() + p.getFloatBlue()) / 2.0f;
                EXPECT_EQ (redness > 0.04f, r == row) << "row " << r << " " << p.toDisplayString (false);
            }

            const auto tracksBefore = t.size();
            main->stop();
            EXPECT_FALSE (main->engine.recording.load() || main->engine.midiRecording.load());

            // Only the recorded track, or the one that replaced it, has the new clip.
            ASSERT_EQ (t.size(), tracksBefore + (edit.comesBack ? 1 : 0));
            const int target = rowNamed (*main, cz ("Cíl"));
            ASSERT_GE (target, 0);
            EXPECT_EQ (t[(size_t) target].uid == uid, ! edit.comesBack);
            EXPECT_EQ (t[(size_t) target].kind, midi ? 1 : 0);
            for (int r = 0; r < (int) t.size(); ++r)
                EXPECT_EQ (t[(size_t) r].clips.size(), r == target ? 1u : 0u) << t[(size_t) r].name;
            ASSERT_EQ (t[(size_t) target].clips.size(), 1u);
            const auto& clip = t[(size_t) target].clips[0];
            if (midi)
            {
                EXPECT_EQ (t[(size_t) target].instrument->getType(), brenvo::Instrument::drums);
                ASSERT_EQ (clip.notes.size(), 1u);
                EXPECT_EQ (clip.notes[0].pitch, 38);
                EXPECT_NEAR (clip.notes[0].start, 0.5, 1e-9);
            }
            else
            {
                ASSERT_NE (clip.source, nullptr);
                EXPECT_NEAR (clip.source->buffer.getNumSamples() / clip.source->sampleRate, 1.0, 0.011);
            }
        }
    }
}

// The audio settings restart the device with any change: a running take is finished into the song
// before the dialog opens, as before opening another song. A restart from elsewhere ends the take
// where it happened, and the user is told.
TEST_F (Transport, AudioSettingsFinishARunningTakeFirst)
{
    useFakeCard (*main);
    main->addTrack (0, 0);
    main->project.tracks[1].input = 0;
    main->armTrack (1);
    main->startRecording();
    ASSERT_TRUE (main->engine.recording.load());
    feedTone (*main, 0.3);

    main->openAudioSettings();
    EXPECT_FALSE (main->engine.recording.load());
    EXPECT_NE (main->getOverlay(), nullptr);
    ASSERT_EQ (main->project.tracks[1].clips.size(), 1u);
    const auto& source = main->project.tracks[1].clips[0].source;
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->buffer.getNumSamples(), 30 * 480);
    main->closeOverlay();

    main->startRecording();
    ASSERT_TRUE (main->engine.recording.load());
    feedTone (*main, 0.2);
    main->engine.deviceManager.closeAudioDevice(); // the card went away
    feedTone (*main, 0.2);
    EXPECT_TRUE (waitFor ([&] { return ! main->engine.recording.load(); })) << "the take to end";
    const auto* message = messageOf (*main);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), cz ("Potíže při nahrávání"));
    EXPECT_TRUE (message->getText().startsWith (cz ("Zvukové zařízení se během nahrávání zastavilo"))) << message->getText();
    ASSERT_EQ (main->project.tracks[1].clips.size(), 2u);
    EXPECT_EQ (main->project.tracks[1].clips[1].source->buffer.getNumSamples(), 20 * 480);
}

// Jobs that stop the transport end a running take first, as Stop does: the take is as long as the
// transport ran and lies in the song, and no recording is left running under a stopped transport.
TEST_F (Transport, FreezeAndExportEndARunningTakeFirst)
{
    useFakeCard (*main);
    main->addTrack (0, 0);
    main->addTrack (1, brenvo::Instrument::synth);
    main->project.tracks[1].input = 0;
    main->armTrack (1);
    struct Job { const char* what; std::function<void (MainComponent&)> start; };
    const Job jobs[] = { { "freeze", [] (MainComponent& m) { m.freezeTrack (0); } },
                         { "export", [] (MainComponent& m) { m.openExport(); } } };
    for (const auto& job : jobs)
    {
        SCOPED_TRACE (job.what);
        const auto audioTakes = main->project.tracks[1].clips.size();
        main->startRecording();
        ASSERT_TRUE (main->engine.recording.load());
        feedTone (*main, 0.3);
        job.start (*main);
        EXPECT_FALSE (main->engine.recording.load());
        EXPECT_FALSE (main->engine.playing.load());
        ASSERT_EQ (main->project.tracks[1].clips.size(), audioTakes + 1);
        EXPECT_EQ (main->project.tracks[1].clips.back().source->buffer.getNumSamples(), 30 * 480);
        ASSERT_TRUE (waitFor ([&] { return dynamic_cast<JobOverlay*> (main->getOverlay()) == nullptr; }, 30000));
        main->closeOverlay();

        captured (*main, 2, 1.0, 1.5, { { 1.1, 60, 100, true }, { 1.3, 60, 0, false } });
        job.start (*main);
        EXPECT_FALSE (main->engine.midiRecording.load());
        EXPECT_FALSE (main->engine.playing.load());
        ASSERT_FALSE (main->project.tracks[2].clips.empty());
        EXPECT_EQ (main->project.tracks[2].clips.back().notes.size(), 1u);
        ASSERT_TRUE (waitFor ([&] { return dynamic_cast<JobOverlay*> (main->getOverlay()) == nullptr; }, 30000));
        main->closeOverlay();
        main->project.tracks[2].clips.clear();
    }
}

TEST_F (Transport, RecordingFolderFollowsTheProjectFolderName)
{
    const auto root = freshFolder ("projekty");
    EXPECT_EQ (MainComponent::recordingFolderFor (root.getChildFile ("Song/Song.brenvo")), root.getChildFile ("Song/Zvuk"));
    EXPECT_EQ (MainComponent::recordingFolderFor (root.getChildFile ("Song/Other.brenvo")), juce::File());
    EXPECT_EQ (MainComponent::recordingFolderFor (root.getChildFile ("song/Song.brenvo")), juce::File());
    EXPECT_EQ (MainComponent::recordingFolderFor (juce::File()), juce::File());
}

TEST_F (Transport, TakesLandOnTheirTrackOrANewOne)
{
    const auto wav = writeToneWav (freshFolder ("takes").getChildFile ("take.wav"), 2.0);
    main->addTrack (0, 0);
    main->addTrack (1, 0);
    auto& t = main->project.tracks;
    t[1].name = "Kytara";

    main->insertRecordedTake (wav, 12.0, 0.02, t[1].uid);
    ASSERT_EQ (t[1].clips.size(), 1u);
    EXPECT_EQ (t[1].clips[0].name, "Kytara");
    EXPECT_DOUBLE_EQ (t[1].clips[0].start, 12.0);
    EXPECT_DOUBLE_EQ (t[1].clips[0].offset, 0.02); // the latency is skipped
    EXPECT_NEAR (t[1].clips[0].length, 1.98, 1e-9);

    // The track was deleted meanwhile: a new audio track takes it, whatever is selected.
    main->timeline.view.selectedTrack = 2;
    main->insertRecordedTake (wav, 20.0, 0.0, 9999);
    ASSERT_EQ (t.size(), 4u);
    EXPECT_EQ (t[3].kind, 0);
    ASSERT_EQ (t[3].clips.size(), 1u);
    EXPECT_EQ (t[3].clips[0].start, 20.0);
    EXPECT_EQ (main->timeline.view.selectedClip.track, 3);
    EXPECT_TRUE (t[0].clips.size() == 1 && t[2].clips.empty());
}

//==============================================================================
// Through a JACK server on its dummy driver

namespace
{

// Moves the main component's engine onto the JACK server with two inputs.
juce::String useJack (MainComponent& main)
{
    auto& dm = main.engine.deviceManager;
    dm.getAvailableDeviceTypes();
    dm.setCurrentAudioDeviceType ("JACK", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    dm.getAudioDeviceSetup (setup);
    setup.outputDeviceName = setup.inputDeviceName = "system";
    setup.useDefaultOutputChannels = true;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    return dm.setAudioDeviceSetup (setup, true);
}
} // namespace

TEST (TransportJack, SpacePlaysAndStopsAndRRecordsAnArmedTrackIntoAClip)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";
    const brenvo::test::JackServerLock serverToItself;

    auto main = makeMainComponent();
    const auto jackError = useJack (*main);
    ASSERT_TRUE (jackError.isEmpty()) << jackError;
    // The device counts its connected inputs as it opens and again, on the message thread, when
    // the server tells it of a connection, which a busy machine may do late.
    ASSERT_TRUE (waitFor ([&] { return main->engine.activeInputCount() >= 1; })) << "the device's inputs connected";

    auto& p = main->project;
    p.tracks[0].clips.push_back (silentClip (p, 0.0, 30.0));
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);

    // Space plays: the device clock moves the position, and no faster than the clock on the wall.
    const auto pressed = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (main->keyPressed (space));
    ASSERT_TRUE (waitFor ([&] { return main->engine.position.load() > 0.4; })) << "the device clock to move the position";
    const double played = main->engine.position.load();
    EXPECT_TRUE (main->engine.playing.load());
    EXPECT_LT (played, (juce::Time::getMillisecondCounterHiRes() - pressed) / 1000.0 + 0.5);
    EXPECT_TRUE (main->keyPressed (space));
    EXPECT_FALSE (main->engine.playing.load());
    pumpMessages (100);
    const double paused = main->engine.position.load();
    pumpMessages (200);
    EXPECT_EQ (main->engine.position.load(), paused);

    // R records the armed second track from a tone client on the first input.
    brenvo::test::JackToneClient tone (1000.0, 0.5f, "brenvo-cmd-tone");
    ASSERT_TRUE (tone.ready);
    ASSERT_GE (tone.connectToEngineInputs(), 1);
    main->addTrack (0, 0);
    main->project.tracks[1].input = 0;
    main->armTrack (1);
    main->timeline.view.selectedTrack = 0;
    main->runCommand ("stop");
    const auto folder = freshFolder ("jack-song").getChildFile ("Song");
    folder.createDirectory();
    main->projectFile = folder.getChildFile ("Song.brenvo");
    juce::Thread::sleep (200);

    EXPECT_TRUE (main->keyPressed (juce::KeyPress::createFromDescription ("R")));
    ASSERT_TRUE (main->engine.recording.load()) << (messageOf (*main) != nullptr ? "refused" : "");
    EXPECT_EQ (main->recordingRows(), std::vector<int> { 1 });
    ASSERT_TRUE (waitFor ([&] { return main->engine.position.load() >= 1.5; })) << "a second and a half of the take";
    EXPECT_TRUE (main->keyPressed (juce::KeyPress::createFromDescription ("R")));
    const double stoppedAt = main->engine.position.load();
    EXPECT_FALSE (main->engine.recording.load());
    EXPECT_FALSE (main->project.tracks[0].armed);

    auto& clips = main->project.tracks[1].clips;
    ASSERT_EQ (clips.size(), 1u);
    const auto& take = clips[0];
    EXPECT_EQ (take.name, main->project.tracks[1].name);
    EXPECT_DOUBLE_EQ (take.start, 0.0);
    EXPECT_GT (take.length, 1.0);
    EXPECT_LT (take.length, stoppedAt + 1.0);
    ASSERT_NE (take.source, nullptr);
    EXPECT_EQ (take.source->file.parent(), brenvo::BytePath::of (folder.getChildFile ("Zvuk")));
    EXPECT_EQ (main->timeline.view.selectedClip.clip, take.id);

    // The tone is in the take: level and pitch of its last half second.
    const auto& b = take.source->buffer;
    const double rate = take.source->sampleRate;
    const int n = (int) (0.5 * rate);
    const float* x = b.getReadPointer (0, b.getNumSamples() - n);
    // On a busy machine the tone's client may miss cycles the take does not, or the take may lose
    // blocks: exact silence then stands in the take, and only where the stop told of it.
    const auto heard = brenvo::test::measureToneAroundGaps (x, n, rate);
    if (heard.gaps > 0)
    {
        EXPECT_NE (messageOf (*main), nullptr) << "silence in a take that told of no xrun and no lost block";
    }
    ASSERT_GT (heard.seconds, 0.25);
    EXPECT_NEAR (heard.rms, 0.5 / std::sqrt (2.0), 0.01);
    EXPECT_NEAR (heard.hz, 1000.0, 4.0 + heard.joinTolerance);
}
