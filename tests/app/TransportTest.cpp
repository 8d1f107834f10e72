// Play, pause, stop, the playhead, bar steps, recordings and their takes.
#include "CommandsTestKit.h"

#include "app/MessageOverlay.h"
#include "engine/synth/Instrument.h"
#include "project/TempoMap.h"

#include "support/JackToneClient.h"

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

// Hands the engine a MIDI recording that captured these events, as its MIDI thread would.
void captured (MainComponent& main, double start, double stopAt, std::vector<RecordedNote> events)
{
    main.engine.position.store (start);
    main.midiRecordStart = start;
    ASSERT_TRUE (main.engine.startMidiRecording (main.project.tracks[(size_t) main.recordTrack].uid));
    {
        const juce::ScopedLock hold (main.engine.midiLock);
        main.engine.recordedNotes = std::move (events);
    }
    main.engine.position.store (stopAt);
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
    main->recordTrack = 1;
    captured (*main, 2.0, 4.0, { { 2.1, 60, 100, true }, { 2.2, 60, 0, true }, { 2.5, 60, 0, false },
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
    main->recordTrack = 1;
    captured (*main, 1.0, 1.2, {});
    main->finishRecording();
    EXPECT_TRUE (main->project.tracks[1].clips.empty());

    captured (*main, 1.0, 1.2, { { 1.05, 36, 90, true }, { 1.1, 36, 0, false } });
    main->finishRecording();
    ASSERT_EQ (main->project.tracks[1].clips.size(), 1u);
    EXPECT_DOUBLE_EQ (main->project.tracks[1].clips[0].length, 0.5);
    EXPECT_EQ (main->bottomTab, 2);

    // A note past the stop stretches the clip.
    captured (*main, 5.0, 5.1, { { 5.05, 36, 90, true }, { 6.0, 36, 0, false } });
    main->finishRecording();
    EXPECT_NEAR (main->project.tracks[1].clips.back().length, 1.0, 1e-9);
}

TEST_F (Transport, RecordingRefusals)
{
    // An armed track without an input: nothing starts.
    main->project.tracks[0].armed = true;
    main->project.tracks[0].input = -1;
    main->runCommand ("record");
    EXPECT_NE (messageOf (*main), nullptr);
    EXPECT_FALSE (main->engine.recording.load());
    EXPECT_TRUE (main->recordingTracks.empty());
    main->closeOverlay();

    // A selected MIDI track with no MIDI keyboard around.
    main->project.tracks[0].armed = false;
    main->addTrack (1, 0);
    main->engine.refreshMidiInputs();
    if (main->engine.midiInputNames().isEmpty())
    {
        main->runCommand ("record");
        EXPECT_NE (messageOf (*main), nullptr);
        EXPECT_FALSE (main->engine.midiRecording.load());
        main->closeOverlay();
    }

    // A selected audio track with nothing armed is armed first, and stays armed after a refusal.
    main->timeline.view.selectedTrack = 0;
    main->project.tracks[0].input = 63;
    main->setMixerView (true);
    main->runCommand ("record");
    EXPECT_TRUE (main->project.tracks[0].armed);
    EXPECT_FALSE (main->mixerShown);
    if (! main->engine.recording.load())
    {
        EXPECT_NE (messageOf (*main), nullptr); // the engine's reason
        EXPECT_TRUE (main->recordingTracks.empty());
    }
    else
        main->runCommand ("stop");
}

TEST_F (Transport, RecordingFolderFollowsTheProjectFolderName)
{
    const auto root = freshFolder ("projekty");
    EXPECT_EQ (MainComponent::recordingFolderFor (root.getChildFile ("Song/Song.brenvo")), root.getChildFile ("Song/Zvuk"));
    EXPECT_EQ (MainComponent::recordingFolderFor (root.getChildFile ("Song/Other.brenvo")), juce::File());
    EXPECT_EQ (MainComponent::recordingFolderFor (root.getChildFile ("song/Song.brenvo")), juce::File());
    EXPECT_EQ (MainComponent::recordingFolderFor (juce::File()), juce::File());
}

TEST_F (Transport, TakesLandOnTheirTrackOrTheSelectedOne)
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

    // The track was deleted meanwhile: the selected one takes it; a MIDI one passes it on.
    main->timeline.view.selectedTrack = 2;
    main->insertRecordedTake (wav, 20.0, 0.0, 9999);
    EXPECT_EQ (t[0].clips.back().start, 20.0);
    EXPECT_EQ (main->timeline.view.selectedClip.track, 0);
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

    auto main = makeMainComponent();
    const auto jackError = useJack (*main);
    ASSERT_TRUE (jackError.isEmpty()) << jackError;
    ASSERT_GE (main->engine.activeInputCount(), 1);

    auto& p = main->project;
    p.tracks[0].clips.push_back (silentClip (p, 0.0, 30.0));
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);

    // Space plays: the device clock moves the position.
    EXPECT_TRUE (main->keyPressed (space));
    pumpMessages (600);
    EXPECT_TRUE (main->engine.playing.load());
    const double played = main->engine.position.load();
    EXPECT_GT (played, 0.4);
    EXPECT_LT (played, 1.5);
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
    EXPECT_EQ (main->recordingTracks, std::vector<int> { 1 });
    pumpMessages (1500);
    EXPECT_TRUE (main->keyPressed (juce::KeyPress::createFromDescription ("R")));
    EXPECT_FALSE (main->engine.recording.load());
    EXPECT_FALSE (main->project.tracks[0].armed);

    auto& clips = main->project.tracks[1].clips;
    ASSERT_EQ (clips.size(), 1u);
    const auto& take = clips[0];
    EXPECT_EQ (take.name, main->project.tracks[1].name);
    EXPECT_DOUBLE_EQ (take.start, 0.0);
    EXPECT_GT (take.length, 1.0);
    EXPECT_LT (take.length, 2.5);
    ASSERT_NE (take.source, nullptr);
    EXPECT_EQ (take.source->file.getParentDirectory(), folder.getChildFile ("Zvuk"));
    EXPECT_EQ (main->timeline.view.selectedClip.clip, take.id);

    // The tone is in the take: level and pitch of its last half second.
    const auto& b = take.source->buffer;
    const double rate = take.source->sampleRate;
    const int n = (int) (0.5 * rate);
    const float* x = b.getReadPointer (0, b.getNumSamples() - n);
    EXPECT_NEAR (rmsOf (x, n), 0.5 / std::sqrt (2.0), 0.01);
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings / 2.0 / 0.5, 1000.0, 4.0);
}
