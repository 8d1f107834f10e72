/*
 * Drives the song's playback from the device callback and keeps the transport state that the
 * message thread changes. Each callback clears the outputs, measures the input, feeds running
 * takes, then either renders through renderBlock or only lets the band display fall. renderBlock
 * works in chunks of at most 512 samples: tracks, then master, then metronome or reference, then
 * the outputs, and finally the play position. The threads meet through atomics such as position,
 * playing and transportJumped, while project data is read under the project lock, which the audio
 * thread only tries and never waits for.
 */
#include "engine/AudioEngine.h"

#include "effects/EffectProcessor.h"
#include "engine/synth/Instrument.h"
#include "platform/Denormals.h"
#include "project/AudioFormats.h"
#include "project/ProcessorPreparation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lifts a shared peak without a lock while another thread may swap it for 0. A failed exchange
// reloads current, so the comparison runs again on the fresh value: with value 0.8 and a peak of
// 0.5 just reset to 0, the retry still stores 0.8. A NaN compares false and is never stored.
void raiseToAtLeast (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}
} // namespace

AudioEngine::AudioEngine (brenvo::Project& projectToPlay) : project (projectToPlay)
{
    // Gives the project the engine's default rate, until a device start replaces it through
    // adoptProcessingRate.
    project.processingRate.exchange (sampleRate.load());
    brenvo::registerAudioFormats (formatManager);
    recordBits.store (storedRecordBits());
    // More than maxNoteEvents (500), so filling the list up to that number allocates nothing on
    // the audio thread.
    noteEvents.reserve (512);
    ensureScratch(); // here rather than in the first device callback
}

AudioEngine::~AudioEngine()
{
    shutdown();
}

//==============================================================================
void AudioEngine::play()
{
    // Only a start from the top asks for a meter reset; resuming later in the song leaves the
    // readings running.
    if (position.load() < 0.05)
        meterResetRequested.exchange (true);

    if (recording.load())
        return;

    double length = 0.0;
    {
        // Held just for the length query, since tracks and clips may change under other holders of
        // the lock.
        const brenvo::ScopedLock hold (project.lock);
        length = project.getLength();
    }

    if (length <= 0.0)
        return;

    // Pressing play at the end starts over from 0 instead of stopping again at once.
    if (position.load() >= length - 0.01)
        position.exchange (0.0);

    // Raised before playing, so the first block that plays finds it and resets the instruments and
    // effects.
    transportJumped.exchange (true);
    playing.exchange (true);
}

void AudioEngine::stop()
{
    playing.exchange (false);
}

void AudioEngine::setPosition (double seconds)
{
    // A jump would break the timeline of a running take or MIDI recording, so both refuse it.
    if (recording.load() || midiRecording.load())
        return;
    transportJumped.exchange (true);
    position.exchange (std::max (seconds, 0.0));
}

//==============================================================================
void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                    float* const* outputs, int numOutputs, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    if (numSamples <= 0)
        return;

    // Rendering adds into these buffers, so they must start silent; null entries are channels
    // without a buffer.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            std::fill (outputs[ch], outputs[ch] + numSamples, 0.0f);

    float largestInput = 0.0f;
    for (int ch = 0; ch < numInputs; ++ch)
        if (inputs[ch] != nullptr)
            for (int i = 0; i < numSamples; ++i)
                largestInput = std::max (largestInput, std::abs (inputs[ch][i]));
    if (largestInput > 0.0f)
        raiseToAtLeast (inputPeak, largestInput);

    // Once the takes are cut, no further block may reach them, even though recording stays on
    // until the message thread stops it.
    if (recording.load() && ! takesCut.load())
    {
        // Writers copy into their own FIFOs; the disk is touched only by the writer thread. The
        // list is only busy while the message thread installs or removes it, when recording is off.
        const juce::ScopedTryLock hold (takesLock);
        if (hold.isLocked())
        {
            countXruns();
            for (auto& take : takes)
            {
                if (take.writer == nullptr)
                    continue;
                if (take.channel >= numInputs || inputs[take.channel] == nullptr)
                {
                    take.writer->skip (numSamples); // silence in its place keeps the rest in time
                    continue;
                }
                const int c = take.channel;
                // A stereo take whose right input is missing gets the left one on both sides. A
                // mono take passes the same pointer twice.
                const float* right = (take.stereo && c + 1 < numInputs && inputs[c + 1] != nullptr) ? inputs[c + 1] : inputs[c];
                const float* data[2] = { inputs[c], right };
                take.writer->write (data, numSamples);
            }
        }
    }

    const bool isPlaying = playing.load();
    // A stopped transport still renders while live notes ring out or inputs are monitored; the
    // position then stays where it is.
    if (isPlaying || liveTailSamples.load() > 0 || monitoring.load())
    {
        const brenvo::platform::ScopedNoDenormals noDenormals;
        renderBlock (outputs, numOutputs, numSamples, isPlaying, inputs, numInputs);

        // Counts the ring-out down by whole blocks: 1000 samples left become 488 after a block of
        // 512, then 0.
        if (! isPlaying)
            liveTailSamples.exchange (std::max (liveTailSamples.load() - numSamples, 0));

        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clip (outputs[ch], outputs[ch], -1.0f, 1.0f, numSamples);
    }
    else
    {
        decayIdleBands (numSamples);
    }

    if (previewActive.load() && ! isPlaying)
        renderPreview (outputs, numOutputs, numSamples);
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Comes before the new device is stored, so takes from the previous run end before anything
    // changes.
    cutTakes();
    runningDevice.exchange (device);
    if (device != nullptr)
    {
        sampleRate.exchange (device->getCurrentSampleRate());
        // The rate is held to at least 1, so a device reporting 0 causes no division by zero. 1024
        // samples at 48000 Hz give about 0.0213 s.
        outputLatencySeconds.exchange (device->getOutputLatencyInSamples() / std::max (device->getCurrentSampleRate(), 1.0));
        adoptProcessingRate (device->getCurrentSampleRate());
    }
}

void AudioEngine::adoptProcessingRate (double rate)
{
    project.processingRate.exchange (rate);
    // The device calls back only after this returns. An offline render holding the lock prepares
    // everything for this rate itself when it ends; the block runner's guard covers the rest.
    const brenvo::ScopedTryLock hold (project.lock);
    if (hold.isLocked())
        brenvo::prepareProject (project);
}

void AudioEngine::audioDeviceStopped()
{
    cutTakes();
    runningDevice.exchange (nullptr);
}

//==============================================================================
AudioEngine::ProjectScan AudioEngine::scanProject() const noexcept
{
    ProjectScan scan;
    for (const auto& track : project.tracks)
    {
        scan.anySolo = scan.anySolo || track.solo;
        if (track.kind == 1 && ! track.clips.empty())
            scan.midiTail = 1.5;
        for (const auto& clip : track.clips)
        {
            scan.hasClips = true;
            scan.end = std::max (scan.end, clip.start + clip.length);
        }
        // Only effects that are switched on and report a tail extend playback past the last clip.
        for (const auto& fx : track.effects)
            if (fx.processor != nullptr && fx.params != nullptr && fx.params->on.load() && fx.processor->hasTail())
                scan.tailEffect = true;
    }
    return scan;
}

// Only raises flags, so it is cheap enough for the audio thread.
void AudioEngine::requestResets() noexcept
{
    for (auto& track : project.tracks)
    {
        if (track.instrument != nullptr)
            track.instrument->resetRequested.exchange (true);
        for (auto& fx : track.effects)
            if (fx.processor != nullptr)
                fx.processor->resetRequested.exchange (true);
    }
    // The master chain too: its envelopes and tails would otherwise carry one render into the next.
    for (auto& fx : project.masterChain)
        if (fx.processor != nullptr)
            fx.processor->resetRequested.exchange (true);
}

void AudioEngine::ensureScratch()
{
    // The only allocation the audio thread ever makes: once, on the first render.
    for (auto* v : { &trackLeft, &trackRight, &mixLeft, &mixRight })
        if (v->size() < (size_t) chunkSize)
            v->resize ((size_t) chunkSize, 0.0f);
}

// Renders one device block and moves the position. The outputs are added to, not overwritten, so
// the caller clears them first.
void AudioEngine::renderBlock (float* const* outputs, int numOutputs, int numSamples, bool isPlaying,
                               const float* const* inputs, int numInputs)
{
    const brenvo::ScopedTryLock hold (project.lock);
    const double r = std::max (sampleRate.load(), 1.0);
    const double start = position.load();
    const double next = start + numSamples / r;

    if (! hold.isLocked())
    {
        // Someone else holds the project: this block stays silent, but time moves on so the song
        // does not fall behind. Loop and end checks are left out here.
        if (isPlaying)
            position.exchange (next);
        return;
    }

    {
        int start1, size1, start2, size2;
        // The FIFO is a ring, so the waiting notes may come as two runs, the second after the
        // wrap. Both are dispatched before rendering, so they can sound in this block.
        noteFifo.prepareToRead (noteFifo.getNumReady(), start1, size1, start2, size2);
        if (size1 > 0)
            dispatchLiveNotes (start1, size1);
        if (size2 > 0)
            dispatchLiveNotes (start2, size2);
        noteFifo.finishedRead (size1 + size2);
    }

    double end = 0.0;
    // With the reference switched on, playback lasts until the longer of reference and song ends.
    if (abActive.load() && referenceSource != nullptr && referenceSource->sampleRate > 0.0)
        end = referenceSource->getNumSamples() / referenceSource->sampleRate;

    const ProjectScan scan = scanProject();
    end = std::max (end, scan.end);

    if (transportJumped.exchange (false))
        requestResets();

    ensureScratch();

    // A block of 1200 samples runs as 512, 512 and 176. Each chunk's time is computed from start,
    // so rounding errors do not add up.
    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int count = std::min (chunkSize, numSamples - offset);
        const double t = start + offset / r;

        std::fill (mixLeft.begin(), mixLeft.begin() + count, 0.0f);
        std::fill (mixRight.begin(), mixRight.begin() + count, 0.0f);

        renderTracks (t, count, r, isPlaying, scan.anySolo, mixLeft.data(), mixRight.data(), inputs, numInputs, offset);
        processMaster (mixLeft.data(), mixRight.data(), count, r);

        if (isPlaying)
        {
            // Mixed in after processMaster, so the click does not pass through the master stage.
            if (metronomeOn.load())
                renderMetronome (t, count, r, mixLeft.data(), mixRight.data());
            if (abActive.load() && referenceSource != nullptr)
                addReference (mixLeft.data(), mixRight.data(), count, t, r);
        }

        if (numOutputs == 1)
        {
            // A single output gets the average of both sides: 0.6 and 0.2 give 0.4.
            if (outputs[0] != nullptr)
                for (int i = 0; i < count; ++i)
                    outputs[0][offset + i] += (mixLeft[(size_t) i] + mixRight[(size_t) i]) * 0.5f;
        }
        else
        {
            for (int ch = 0; ch < numOutputs; ++ch)
            {
                if (outputs[ch] == nullptr)
                    continue;
                // Channel 0 carries the left side, and each further channel the right.
                const float* mix = ch == 0 ? mixLeft.data() : mixRight.data();
                juce::FloatVectorOperations::add (outputs[ch] + offset, mix, count);
            }
        }
    }

    if (isPlaying)
    {
        const double ls = loopStart.load(), le = loopEnd.load();
        const bool anyRecording = recording.load() || midiRecording.load();

        // Wraps only when this block crosses the loop end, so playback started beyond the loop
        // runs on. Loops of 0.05 s or less are ignored, and a recording is never looped.
        if (loopActive.load() && ! anyRecording && le > ls + 0.05 && start < le && next >= le)
        {
            // Carries the overshoot into the loop to keep its timing: for a loop from 2 to 4 s, a
            // block ending at 4.006 continues at 2.006. The cap keeps a block longer than the loop
            // from landing outside it.
            position.exchange (ls + std::min (le - ls, next - le));
            transportJumped.exchange (true);
        }
        else
        {
            position.exchange (next);
            const double tail = std::max (scan.midiTail, scan.tailEffect ? 3.0 : 0.0);
            // Stops once the tail has run out, except during a recording. A song ending at 60 s
            // with a 3 s effect tail plays to 63, and the position then returns to 60.
            if (! anyRecording && next >= tail + end)
            {
                position.exchange (end);
                playing.exchange (false);
            }
        }
    }
}

// Replaces the mix with the reference rather than adding to it. The caller has checked that
// referenceSource is set; outside the reference's samples, or when it has no channels, the result
// is silence.
void AudioEngine::addReference (float* left, float* right, int count, double t, double rate) noexcept
{
    const auto& ref = *referenceSource;
    const auto n = (juce::int64) ref.getNumSamples();
    const float* r0 = ref.buffer.getNumChannels() > 0 ? ref.buffer.getReadPointer (0) : nullptr;
    const float* r1 = ref.buffer.getNumChannels() > 1 ? ref.buffer.getReadPointer (1) : r0;
    const float gain = referenceGain.load();

    for (int i = 0; i < count; ++i)
    {
        // Converts timeline seconds to the reference's own rate and takes the sample at or before
        // that point, without interpolation. At t = 1, sample 48 of a 48000 Hz chunk reads 1.001 ×
        // 44100, so sample 44144.
        const auto k = (juce::int64) ((i / rate + t) * ref.sampleRate);
        const bool inside = r0 != nullptr && k >= 0 && k < n;
        left[i] = inside ? r0[k] * gain : 0.0f;
        right[i] = inside ? r1[k] * gain : 0.0f;
    }
}

//==============================================================================
void AudioEngine::renderMetronome (double t, int count, double rate, float* left, float* right) noexcept
{
    const auto& map = project.tempoMap;
    if (map.empty() || count <= 0)
        return;

    // Looks for the first beat from t up to, but not including, t1, so a beat on t1 is left to the
    // next chunk. At most one click starts per chunk.
    const double t1 = t + count / rate;
    int bar = brenvo::barAtTime (map, t);
    int clickAt = -1;
    bool accent = false;

    // When t lies after a bar's last beat, the next click is the following bar's first beat, so
    // the search moves on a few bars.
    for (int tries = 0; tries < 4 && clickAt < 0; ++tries, ++bar)
    {
        const double barStart = brenvo::secondsAtBar (map, bar);
        const auto& point = brenvo::tempoPointAt (map, bar);
        bool past = false;

        for (int k = 0; k < point.numerator; ++k)
        {
            const double g = barStart + k * brenvo::secondsPerBeat (point);
            // The tolerance keeps a beat that rounding placed just before t; jlimit then puts it
            // on sample 0.
            if (g < t - 1e-9)
                continue;
            if (g >= t1)
            {
                past = true;
                break;
            }
            clickAt = juce::jlimit (0, count - 1, (int) ((g - t) * rate));
            accent = k == 0;
            break;
        }

        if (past || barStart > t1)
            break;
    }

    for (int i = 0; i < count; ++i)
    {
        // A new click restarts the phase and cuts off one still sounding. Its state lives in
        // members, so a click begun near the end of a chunk continues in the next.
        if (i == clickAt)
        {
            clickPhase = 0.0;
            clickAccent = accent;
            clickLength = std::max (1, (int) (rate * 0.03));
            clickRemaining = clickLength;
        }

        if (clickRemaining >= 1)
        {
            // The envelope falls from 1 towards 0 and is squared for a quick decay: halfway
            // through, the level is 0.25 × 0.3 = 0.075. The bar's first beat sounds at 1600 Hz,
            // the others at 1000 Hz.
            const float e = (float) clickRemaining / (float) clickLength;
            const float v = (float) std::sin (clickPhase) * e * e * 0.3f;
            clickPhase += juce::MathConstants<double>::twoPi * (clickAccent ? 1600.0 : 1000.0) / rate;
            left[i] += v;
            right[i] += v;
            --clickRemaining;
        }
    }
}
