/*
 * Carries live notes to the track instruments and records MIDI input while the transport runs. A
 * MIDI message is decoded and passed through queueNote into a queue, whose slots dispatchLiveNotes
 * later plays on the matching track. Recording runs alongside: the MIDI handler also stores timed
 * notes, which stopMidiRecording hands over. midiLock guards those notes, their start position and
 * the device names.
 */
#include "engine/AudioEngine.h"

#include "engine/synth/Instrument.h"

#include <thread>

void AudioEngine::queueNote (int trackId, int note, int velocity, bool on)
{
    int expected = 0;
    for (int tries = 0; ! noteFifoWriteLock.compare_exchange_strong (expected, 1); ++tries)
    {
        // A failed exchange writes the value it saw into expected; without this reset the next try
        // would swap 1 for 1 and enter a held lock.
        expected = 0;
        if (tries >= 20)
            std::this_thread::yield();
    }

    int start1, size1, start2, size2;
    noteFifo.prepareToWrite (1, start1, size1, start2, size2);
    // With one slot requested, the second block is never needed; a full queue gives size1 of 0 and
    // the note is dropped.
    if (size1 > 0)
    {
        liveNotes[(size_t) start1] = { trackId, note, velocity, on };
        noteFifo.finishedWrite (1);
    }

    // Four seconds in samples, 192000 at 48 kHz; the floor of 1.0 covers a rate not yet set.
    liveTailSamples.exchange ((int) (std::max (sampleRate.load(), 1.0) * 4.0));
    noteFifoWriteLock.exchange (0);
}

void AudioEngine::dispatchLiveNotes (int firstSlot, int numSlots) noexcept
{
    for (int i = firstSlot; i < firstSlot + numSlots; ++i)
    {
        const auto& n = liveNotes[(size_t) i];
        for (auto& track : project.tracks)
        {
            if (track.uid != n.trackId || track.instrument == nullptr)
                continue;
            if (n.on)
            {
                track.instrument->prepare (sampleRate.load());
                track.instrument->noteOn (n.note, n.velocity);
            }
            else
            {
                track.instrument->noteOff (n.note);
            }
        }
    }
}

void AudioEngine::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const int target = midiTargetTrack.load();
    // A negative target means no track listens, and the size check covers the reads of raw[1] and
    // raw[2].
    if (target < 0 || message.getRawDataSize() < 3)
        return;

    // Every device and channel plays the one target; a note-on of velocity 0 is a note-off.
    const auto* raw = message.getRawData();
    // The mask drops the channel, so 0x93 is handled as 0x90.
    const int status = raw[0] & 0xf0;
    const int note = raw[1] & 0x7f;
    const int velocity = raw[2] & 0x7f;
    bool on;
    if (status == 0x90 && velocity > 0)
        on = true;
    else if (status == 0x80 || status == 0x90)
        on = false;
    else
        return;

    queueNote (target, note, on ? velocity : 0, on);

    if (midiRecording.load() && playing.load())
    {
        // What the player heard left the speakers one output latency after the position moved.
        const double time = std::max (position.load() - outputLatencySeconds.load(), 0.0);
        const juce::ScopedLock hold (midiLock);
        recordedNotes.push_back ({ time, note, on ? velocity : 0, on });
    }
}

void AudioEngine::refreshMidiInputs()
{
    juce::StringArray names;
    for (const auto& device : listMidiInputs())
    {
        if (! deviceManager.isMidiInputDeviceEnabled (device.identifier))
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);
        names.add (device.name);
    }

    if (! midiCallbackRegistered)
    {
        // The empty identifier subscribes to every enabled input, so one registration also covers
        // devices enabled later.
        deviceManager.addMidiInputDeviceCallback ({}, this);
        midiCallbackRegistered = true;
    }

    const juce::ScopedLock hold (midiLock);
    midiDeviceNames = names;
}

juce::StringArray AudioEngine::midiInputNames()
{
    const juce::ScopedLock hold (midiLock);
    return midiDeviceNames;
}

bool AudioEngine::startMidiRecording (int trackId)
{
    if (recording.load() || midiRecording.load())
        return false;

    {
        const juce::ScopedLock hold (midiLock);
        recordedNotes.clear();
    }

    midiTargetTrack.exchange (trackId);
    {
        const juce::ScopedLock hold (midiLock);
        midiRecordStart = position.load();
    }
    transportJumped.exchange (true);
    // Raised only after the old notes are cleared and the start is stored, since the handler
    // appends once both flags are set.
    midiRecording.exchange (true);
    playing.exchange (true);
    return true;
}

double AudioEngine::stopMidiRecording (std::vector<RecordedNote>& notes, double& start)
{
    const double stoppedAt = position.load();
    midiRecording.exchange (false);
    playing.exchange (false);

    const juce::ScopedLock hold (midiLock);
    notes.swap (recordedNotes);
    // The swap left the caller's former contents here.
    recordedNotes.clear();
    start = midiRecordStart;
    return stoppedAt;
}
