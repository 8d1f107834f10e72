#include "engine/AudioEngine.h"

#include "engine/synth/Instrument.h"

#include <thread>

void AudioEngine::queueNote (int trackId, int note, int velocity, bool on)
{
    int expected = 0;
    for (int tries = 0; ! noteFifoWriteLock.compare_exchange_strong (expected, 1); ++tries)
    {
        expected = 0;
        if (tries >= 20)
            std::this_thread::yield();
    }

    int start1, size1, start2, size2;
    noteFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 > 0)
    {
        liveNotes[(size_t) start1] = { trackId, note, velocity, on };
        noteFifo.finishedWrite (1);
    }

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

// MIDI devices, their notes and MIDI recording are not wired up yet: incoming messages are ignored.
void AudioEngine::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) {}
