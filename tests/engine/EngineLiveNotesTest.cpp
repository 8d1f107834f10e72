/*
 * Follows a keyboard note from handleIncomingMidiMessage through the engine's note FIFO to the
 * instrument of the track whose uid is in midiTargetTrack. No audio thread runs here: the FIFO is
 * emptied only when a test calls run, so the test decides what is still waiting and when a note
 * sounds. While MIDI is recorded, notes are also kept with their time in the song, moved back by
 * the card's output latency. Tests that depend on that latency use CardRig, the others a Rig
 * without a card.
 */
#include "engine/EngineTestKit.h"
#include "support/FakeAudioDevice.h"

#include "engine/synth/Instrument.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using namespace enginetest;
using brenvo::test::FakeDeviceSpec;
using brenvo::test::stereoCard;
using brenvo::test::useFakeDevices;

namespace
{
// What a keyboard sends, delivered the way the MIDI input thread delivers it.
void keyboard (AudioEngine& engine, int status, int note, int velocity)
{
    // The status byte carries the kind of message in its upper half and the channel in its lower
    // half: 0x90 is a note-on on channel 1, 0x93 one on channel 4.
    engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage (status, note, velocity));
}

// An engine on a card whose output latency is 960 samples at 48 kHz (20 ms).
struct CardRig : Rig
{
    const juce::ScopedJuceInitialiser_GUI messageThread;

    CardRig()
    {
        FakeDeviceSpec card = stereoCard();
        card.outputLatency = 960;
        useFakeDevices (engine.deviceManager, { card });
        juce::String error;
        engine.initialiseDevices (error);
        EXPECT_TRUE (error.isEmpty()) << error;
    }
    // Members are destroyed after this body and the base after them, so here the message thread
    // still exists while the engine closes its device.
    ~CardRig() { engine.shutdown(); }
};
} // namespace

TEST (EngineLiveNotes, TheKeyboardPlaysTheTargetTrackAndANoteOnOfVelocityZeroEndsTheNote)
{
    struct Case
    {
        const char* name;
        int offStatus; // 0: no note-off at all
        bool soundsAtTheEnd;
    };
    // The last row is the control: a held note still sounds after three seconds, so the silence in
    // the other two comes from the release and not from the sound dying away by itself.
    const Case cases[] = { { "note-off", 0x80, false }, { "note-on of velocity 0", 0x90, false }, { "no release", 0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        auto& track = rig.addMidiTrack (brenvo::Instrument::epiano);
        rig.engine.midiTargetTrack.store (track.uid);

        // The note starts on channel 4 but is ended below on channel 1, so the channel must not
        // matter for the release either.
        keyboard (rig.engine, 0x93, 60, 100); // any channel plays the target
        const auto held = rig.run ((int) (0.3 * kRate));
        EXPECT_GT (rmsBetween (held, 0, 0.1, 0.3), 0.01);

        if (c.offStatus != 0)
            keyboard (rig.engine, c.offStatus, 60, 0);
        const auto after = rig.run ((int) (3.0 * kRate));
        // Only the last 0.2 s are measured, to leave the release time to fade out. The two limits
        // lie a factor of ten apart, so a faint remainder cannot pass for a held note.
        const double tail = rmsBetween (after, 0, 2.8, 3.0);
        if (c.soundsAtTheEnd)
            EXPECT_GT (tail, 0.001);
        else
            EXPECT_LT (tail, 1.0e-4);
    }
}

TEST (EngineLiveNotes, OnlyNotesReachTheFifoAndOnlyWithATarget)
{
    Rig rig;
    auto& track = rig.addMidiTrack (0);

    // The target is valid, so only the kind of message can keep the next four out of the FIFO.
    rig.engine.midiTargetTrack.store (track.uid);
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 64, 127));
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::pitchWheel (1, 9000));
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::aftertouchChange (1, 60, 50));
    rig.engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::allNotesOff (1));
    EXPECT_EQ (rig.engine.noteFifo.getNumReady(), 0);

    // A non-MIDI track selected: keyboard notes neither sound nor record, even while MIDI records.
    rig.engine.midiTargetTrack.store (-1);
    // The flags are set by hand because startMidiRecording would set the target track itself and
    // undo the -1.
    rig.engine.midiRecording.store (true);
    rig.engine.playing.store (true);
    keyboard (rig.engine, 0x90, 60, 100);
    EXPECT_EQ (rig.engine.noteFifo.getNumReady(), 0);
    EXPECT_EQ (rig.engine.liveTailSamples.load(), 0);
    EXPECT_TRUE (rig.engine.recordedNotes.empty());
}

TEST (EngineLiveNotes, AFullFifoDropsTheNoteThatDoesNotFit)
{
    Rig rig;
    rig.addMidiTrack (brenvo::Instrument::synth);
    rig.addMidiTrack (brenvo::Instrument::synth);
    // Taken only when both tracks exist, since adding a track may move those already in the
    // project.
    auto& first = rig.project.tracks[0];
    auto& second = rig.project.tracks[1];
    // Nothing empties the FIFO before run, so these 127 notes fill it. The next note goes to
    // another track, where its loss can be seen as an instrument without voices.
    for (int i = 0; i < 127; ++i)
        rig.engine.queueNote (first.uid, 40 + i % 30, 100, true);
    rig.engine.queueNote (second.uid, 72, 100, true); // the 128th: no room

    rig.run (4096);
    EXPECT_GT (first.instrument->activeVoices.load(), 0);
    EXPECT_EQ (second.instrument->activeVoices.load(), 0);

    // Once drained, the FIFO takes notes again.
    rig.engine.queueNote (second.uid, 72, 100, true);
    rig.run (512);
    // Exactly one voice: the dropped note was lost for good and did not turn up late beside this
    // one.
    EXPECT_EQ (second.instrument->activeVoices.load(), 1);
}

TEST (EngineLiveNotes, MidiRecordingTimesNotesAsTheyWereHeard)
{
    CardRig rig;
    auto& track = rig.addMidiTrack (0);
    // 960 samples at 48,000 Hz; the expected note times below are earlier by this much.
    EXPECT_DOUBLE_EQ (rig.engine.outputLatencyMs(), 20.0);

    rig.engine.setPosition (2.0);
    ASSERT_TRUE (rig.engine.startMidiRecording (track.uid));
    EXPECT_EQ (rig.engine.midiTargetTrack.load(), track.uid);
    EXPECT_TRUE (rig.engine.playing.load());
    EXPECT_FALSE (rig.engine.startMidiRecording (track.uid)); // one at a time

    rig.run (4800, 480); // 100 ms
    keyboard (rig.engine, 0x90, 64, 90);
    rig.run (2400, 480);
    keyboard (rig.engine, 0x90, 64, 0);
    rig.run (2400, 480);

    std::vector<RecordedNote> notes;
    double start = -1.0;
    const double end = rig.engine.stopMidiRecording (notes, start);
    EXPECT_FALSE (rig.engine.playing.load());
    EXPECT_FALSE (rig.engine.midiRecording.load());
    EXPECT_DOUBLE_EQ (start, 2.0);
    EXPECT_NEAR (end, 2.2, 1e-9); // no project end stops a MIDI recording
    ASSERT_EQ (notes.size(), 2u);
    // The key went down 100 ms after the start at 2.0, at 2.10, when the player was hearing what
    // had been rendered 20 ms before, hence 2.08. The release came 2400 samples, or 50 ms, later:
    // 2.15 less 0.02 is 2.13.
    EXPECT_NEAR (notes[0].time, 2.08, 1e-9);
    EXPECT_EQ (notes[0].note, 64);
    EXPECT_EQ (notes[0].velocity, 90);
    EXPECT_TRUE (notes[0].on);
    EXPECT_NEAR (notes[1].time, 2.13, 1e-9);
    EXPECT_EQ (notes[1].velocity, 0);
    // A note-on of velocity 0 is stored as the end of the note, so readers of the take need to
    // look only at this flag.
    EXPECT_FALSE (notes[1].on);

    // Stopped at once: nothing, the start and where it stands. A note 10 ms in lands at 0, not before.
    rig.engine.setPosition (0.0);
    ASSERT_TRUE (rig.engine.startMidiRecording (track.uid));
    // The vector still holds the two notes of the first take; that it is empty afterwards shows
    // that stopping replaces its content and does not append.
    EXPECT_EQ (rig.engine.stopMidiRecording (notes, start), 0.0);
    EXPECT_TRUE (notes.empty());
    ASSERT_TRUE (rig.engine.startMidiRecording (track.uid));
    rig.run (480, 480);
    keyboard (rig.engine, 0x90, 60, 100);
    // No block is run after the key press, so a note played just before the stop must be in the
    // take without waiting for the next one.
    rig.engine.stopMidiRecording (notes, start);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].time, 0.0);

    // An audio recording keeps MIDI recording out.
    juce::String error;
    rig.engine.recordFolder = rig.engine.deviceStateFile().getSiblingFile ("takes").getFullPathName();
    ASSERT_TRUE (rig.engine.startRecording ({ { 1, 0, false, "A" } }, error)) << error;
    EXPECT_FALSE (rig.engine.startMidiRecording (track.uid));
    rig.engine.stopRecording();
}

TEST (EngineLiveNotes, MidiInputsAreListedAndTheCallbackRegisteredOnce)
{
    CardRig rig;
    rig.engine.refreshMidiInputs();
    // The second call must neither list the inputs twice nor fail because the callback is already
    // registered.
    rig.engine.refreshMidiInputs();
    EXPECT_TRUE (rig.engine.midiCallbackRegistered);

    juce::StringArray expected;
    // The expected names come from JUCE on the same machine, so the test also holds where there is
    // no MIDI input and both lists are empty.
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        expected.add (d.name);
    EXPECT_EQ (rig.engine.midiInputNames(), expected);

    // CardRig's destructor shuts the engine down once more, which is allowed; the call here is
    // needed to see the flag fall.
    rig.engine.shutdown();
    EXPECT_FALSE (rig.engine.midiCallbackRegistered);
}
