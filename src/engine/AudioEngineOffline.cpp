/*
 * Renders the whole song, or one track of it, into stereo blocks for a callback. A render measures
 * the last clip end plus a tail under the project lock, requests resets, and then drives
 * renderTracks chunk by chunk; the song render also passes each chunk through processMaster.
 * Instruments, effects and track buffers are the engine's own, so the lock stays held from
 * measuring to cleanup, and resets and prepareProject follow even when the callback stops early.
 */
#include "engine/AudioEngine.h"

#include "effects/EffectProcessor.h"
#include "engine/synth/Instrument.h"
#include "platform/Denormals.h"
#include "project/ProcessorPreparation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double plainTail = 0.2;
constexpr double midiTail = 1.5;
constexpr double effectTail = 3.0;

bool hasTailEffect (const brenvo::Track& track) noexcept
{
    // Reading the switch once is enough: automation lanes and bar rules can change strength, level
    // and parameters, but not whether an effect is on.
    for (const auto& fx : track.effects)
        if (fx.processor != nullptr && fx.params != nullptr && fx.params->on.load() && fx.processor->hasTail())
            return true;
    return false;
}

double trackEnd (const brenvo::Track& track) noexcept
{
    double end = 0.0;
    for (const auto& clip : track.clips)
        end = std::max (end, clip.start + clip.length);
    return end;
}

// Tails compete rather than add up: a MIDI track with clips and a ringing effect gets 3.0 s, not
// 4.5 s.
double trackTail (const brenvo::Track& track) noexcept
{
    double tail = plainTail;
    if (track.kind == 1 && ! track.clips.empty())
        tail = std::max (tail, midiTail);
    if (hasTailEffect (track))
        tail = std::max (tail, effectTail);
    return tail;
}


// Renders `seconds` at `rate` block by block through `render` (which mixes into zeroed buffers)
// and hands each block on; false as soon as the callback asks to stop.
template <typename Render>
bool deliverBlocks (double seconds, double rate, Render&& render, const AudioEngine::OfflineBlockCallback& onBlock)
{
    constexpr int chunk = AudioEngine::chunkSize;
    // Rounded up so that a fraction of a sample is not cut off: 3.5 s at 11025 Hz is 38587.5, so
    // 38588 samples. The last block may be shorter than a chunk, and its progress value is exactly
    // 1.
    const auto total = (juce::int64) std::ceil (seconds * rate);
    std::vector<float> left ((size_t) chunk), right ((size_t) chunk);

    for (juce::int64 offset = 0; offset < total; offset += chunk)
    {
        const int count = (int) std::min<juce::int64> (chunk, total - offset);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);

        // The time comes from the sample offset, not from adding up block lengths, so rounding
        // errors do not build up over a long song.
        render ((double) offset / rate, count, left.data(), right.data());

        if (onBlock != nullptr && ! onBlock (left.data(), right.data(), count, (double) (offset + count) / (double) total))
            return false;
    }
    return true;
}
} // namespace

// Finds the track's slot or claims the next free one. Null is a normal answer, when hints are off
// or the table is full: renderInstrument then scans the notes in every block. A fresh slot's
// infinite quietAfter makes the first block scan too.
AudioEngine::NoteScanHint* AudioEngine::noteScanHint (int trackUid) noexcept
{
    if (! noteScanHintsOn)
        return nullptr;
    for (int i = 0; i < noteScanHintCount; ++i)
        if (noteScanHints[(size_t) i].trackUid == trackUid)
            return &noteScanHints[(size_t) i];
    if (noteScanHintCount >= (int) noteScanHints.size())
        return nullptr;
    auto& fresh = noteScanHints[(size_t) noteScanHintCount++];
    fresh = { trackUid, std::numeric_limits<double>::infinity(), 0.0 }; // holds nowhere
    return &fresh;
}

// The longest tail need not belong to the track that ends last: ends at 10 s and 4 s, with a
// ringing effect on the second track, give 10 + 3 = 13 s. renderOffline adds up its length the
// same way, so the two must change together.
double AudioEngine::renderLength()
{
    const brenvo::ScopedLock hold (project.lock);
    double end = 0.0, tail = plainTail;
    bool any = false;
    for (const auto& track : project.tracks)
    {
        any = any || ! track.clips.empty();
        end = std::max (end, trackEnd (track));
        tail = std::max (tail, trackTail (track));
    }
    return any && end > 0.0 ? end + tail : 0.0;
}

bool AudioEngine::renderOffline (double rate, const OfflineBlockCallback& onBlock)
{
    // Written as a negated test so that NaN is refused as well.
    if (! (rate > 0.0 && std::isfinite (rate)))
        return false;

    // Decaying tails would crawl through denormals here just as in the device callback.
    const brenvo::platform::ScopedNoDenormals noDenormals;
    const brenvo::ScopedLongHold hold (project.lock); // announced: the message thread never waits for it

    bool anySolo = false;
    double end = 0.0, tail = plainTail;
    for (const auto& track : project.tracks)
    {
        anySolo = anySolo || track.solo;
        end = std::max (end, trackEnd (track));
        tail = std::max (tail, trackTail (track));
    }
    requestResets();

    // A song without clips gives the same false as a stopped render, but the callback is never
    // called.
    if (end <= 0.0)
        return false;

    limiterGain = 1.0f;
    masterGainState = -1.0f;

    ensureScratch();
    bool delivered = false;
    {
        const OfflineNoteScans hints (*this);
        delivered = deliverBlocks (
            tail + end, rate,
            [&] (double time, int count, float* left, float* right) {
                // Null inputs keep monitored microphones out of the render; mute and solo apply as
                // in playback.
                renderTracks (time, count, rate, true, anySolo, left, right, nullptr, 0, 0);
                processMaster (left, right, count, rate);
            },
            onBlock);
    }

    // Live playback must not resume with the song end's reverb and voices still ringing, nor
    // find its effects prepared for the render's rate; the meters must not show the render's levels.
    requestResets();
    brenvo::prepareProject (project);
    clearMeters();
    return delivered;
}

bool AudioEngine::renderTrackOffline (int trackIndex, double rate, const OfflineBlockCallback& onBlock)
{
    // Held across the call below, which locks again on this thread, so the index and the uid mean
    // the same track throughout.
    const brenvo::ScopedLongHold hold (project.lock);
    if (trackIndex < 0 || trackIndex >= (int) project.tracks.size())
        return false;
    return renderTrackOfflineById (project.tracks[(size_t) trackIndex].uid, rate, onBlock);
}

bool AudioEngine::renderTrackOfflineById (int trackUid, double rate, const OfflineBlockCallback& onBlock)
{
    if (! (rate > 0.0 && std::isfinite (rate)))
        return false;

    const brenvo::platform::ScopedNoDenormals noDenormals;
    const brenvo::ScopedLongHold hold (project.lock); // announced: the message thread never waits for it
    const auto& tracks = project.tracks;
    const auto found = std::find_if (tracks.begin(), tracks.end(), [trackUid] (const brenvo::Track& t) { return t.uid == trackUid; });
    if (found == tracks.end())
        return false;

    const int index = (int) (found - tracks.begin());
    const double end = trackEnd (*found);
    const double tail = trackTail (*found);
    requestResets();

    bool delivered = false;
    if (end > 0.0)
    {
        ensureScratch();
        const OfflineNoteScans hints (*this);
        delivered = deliverBlocks (
            tail + end, rate,
            [&] (double time, int count, float* left, float* right) {
                // With the index given, renderTracks ignores mute, volume and pan but keeps the
                // effects and their automation. Solo must be passed as false, or a track that is
                // not soloed would be skipped.
                renderTracks (time, count, rate, true, false, left, right, nullptr, 0, 0, index);
            },
            onBlock);
    }

    // Reached for a track without clips too, which delivers no block and returns false.
    requestResets();
    brenvo::prepareProject (project);
    clearPeaks(); // the track's level over the whole render is no live level
    return delivered;
}
