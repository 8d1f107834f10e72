#include "engine/AudioEngine.h"

#include "effects/DspBlocks.h"
#include "effects/EffectProcessor.h"
#include "engine/synth/Instrument.h"
#include "platform/CpuFeatures.h"
#include "project/Automation.h"
#include "project/BarRules.h"
#include "project/TempoMap.h"

#if __has_include("effects/TuneFx.h")
 #include "effects/TuneFx.h"
 #define BRENVO_ENGINE_HAS_TUNE 1
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
void raiseToAtLeast (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}

float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

bool drivesEffect (const brenvo::Track& track, int effectId) noexcept
{
    for (const auto& lane : track.autoLanes)
        if (lane.effect == effectId && lane.target >= 2 && ! lane.points.empty())
            return true;
    for (const auto& rule : track.barRules)
        if (rule.on && rule.effect == effectId && rule.target >= 2)
            return true;
    return false;
}

std::atomic<float>* targetValue (brenvo::EffectParams& p, int target) noexcept
{
    if (target == 2)
        return &p.strength;
    if (target == 3)
        return &p.level;
    if (target >= 4 && target < 4 + brenvo::numEffectParams)
        return &p.params[(size_t) (target - 4)];
    return nullptr;
}

// The effect's values at timeline time v: the knobs, changed by its lanes and then its bar rules.
void buildLocalParams (brenvo::EffectParams& local, const brenvo::EffectParams& shared, const brenvo::Track& track,
                       int effectId, const std::vector<brenvo::TempoPoint>& tempoMap, double v) noexcept
{
    local.on.store (shared.on.load(), std::memory_order_relaxed);
    local.strength.store (shared.strength.load(), std::memory_order_relaxed);
    local.level.store (shared.level.load(), std::memory_order_relaxed);
    for (size_t i = 0; i < local.params.size(); ++i)
        local.params[i].store (shared.params[i].load(), std::memory_order_relaxed);

    for (const auto& lane : track.autoLanes)
    {
        if (lane.effect != effectId || lane.target < 2 || lane.points.empty())
            continue;
        if (auto* p = targetValue (local, lane.target))
            p->store (brenvo::automationValueAt (lane.points, v), std::memory_order_relaxed);
    }

    for (const auto& rule : track.barRules)
    {
        if (! rule.on || rule.effect != effectId || rule.target < 2)
            continue;
        if (auto* p = targetValue (local, rule.target); p != nullptr)
            p->store (brenvo::barRuleValueAt (rule, tempoMap, v, p->load (std::memory_order_relaxed)),
                      std::memory_order_relaxed);
    }
}

int roundHalfAway (double v) noexcept { return (int) std::round (v); }

using brenvo::floatOfBits;
using brenvo::magnitudeBits;

// A track's gain and pan over a block, applied in place, and the peaks of the result as the bits
// of |sample|, which order like the magnitudes, NaN above them all. The loops have no branches so
// that they vectorise; a pan that holds still gives each channel one factor, the value the moving
// form's select would give at every sample.
struct GainAndPan
{
    float g0, gStep, p0, pStep;
    std::int32_t peakBitsL = 0, peakBitsR = 0;
};

[[gnu::always_inline]] inline void applyGainAndPanLoop (float* left, float* right, int count, GainAndPan& k) noexcept
{
    std::int32_t peakBitsL = 0, peakBitsR = 0;
    const auto loop = [&] (auto panFactors) {
        for (int i = 0; i < count; ++i)
        {
            const float g = k.g0 + (float) i * k.gStep;
            const auto [fl, fr] = panFactors (i);
            const float l = g * left[i] * fl;
            const float r = g * right[i] * fr;
            left[i] = l;
            right[i] = r;
            peakBitsL = std::max (peakBitsL, magnitudeBits (l));
            peakBitsR = std::max (peakBitsR, magnitudeBits (r));
        }
    };
    if (k.pStep == 0.0f)
    {
        const float fl = k.p0 > 0.0f ? 1.0f - k.p0 : 1.0f, fr = k.p0 < 0.0f ? 1.0f + k.p0 : 1.0f;
        loop ([fl, fr] (int) { return std::pair<float, float> { fl, fr }; });
    }
    else
    {
        const float p0 = k.p0, pStep = k.pStep;
        loop ([p0, pStep] (int i) {
            const float p = p0 + (float) i * pStep;
            return std::pair<float, float> { brenvo::selectOf (p > 0.0f, 1.0f - p, 1.0f),
                                             brenvo::selectOf (p < 0.0f, 1.0f + p, 1.0f) };
        });
    }
    k.peakBitsL = peakBitsL;
    k.peakBitsR = peakBitsR;
}

[[gnu::always_inline]] inline void addIntoLoop (float* mix, const float* track, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        mix[i] += track[i];
}

// Both loops once more for processors with AVX2: twice the lanes, the same values (no fused
// multiply-adds are allowed there).
BRENVO_TARGET_AVX2 void applyGainAndPanAvx2 (float* left, float* right, int count, GainAndPan& k) noexcept
{
    applyGainAndPanLoop (left, right, count, k);
}

BRENVO_TARGET_AVX2 void addIntoAvx2 (float* mix, const float* track, int count) noexcept
{
    addIntoLoop (mix, track, count);
}

void applyGainAndPan (float* left, float* right, int count, GainAndPan& k) noexcept
{
    if (brenvo::platform::hasAvx2())
        applyGainAndPanAvx2 (left, right, count, k);
    else
        applyGainAndPanLoop (left, right, count, k);
}

void addInto (float* mix, const float* track, int count) noexcept
{
    if (brenvo::platform::hasAvx2())
        addIntoAvx2 (mix, track, count);
    else
        addIntoLoop (mix, track, count);
}
} // namespace

//==============================================================================
void AudioEngine::raiseSpike (int trackId, float magnitude) noexcept
{
    if (spikeCount.fetch_add (1) == 0)
    {
        spikeTrack.exchange (trackId);
        spikePeak.exchange (std::isfinite (magnitude) ? magnitude : 1.0e30f);
    }
}

void AudioEngine::renderTracks (double t, int count, double rate, bool isPlaying, bool anySolo, float* mixLeftOut,
                                float* mixRightOut, const float* const* inputs, int numInputs, int inputOffset,
                                int onlyTrack)
{
    // A freeze hears one track as if it stood alone, unmuted, at unity and centred; the tracks
    // themselves are left as they are, since the message thread reads them without the lock.
    const bool alone = onlyTrack >= 0;
    const double midpoint = t + count / (2.0 * rate);
    brenvo::EffectParams local; // on the stack: a plain block of atomics, never shared

    for (size_t k = 0; k < project.tracks.size(); ++k)
    {
        if (alone && (int) k != onlyTrack)
            continue;
        auto& track = project.tracks[k];
        const bool muted = track.mute && ! alone;
        const bool isMidi = track.kind == 1 && track.instrument != nullptr;
        const int c = track.input;
        const bool monitor = track.monitor && ! isMidi && ! muted && inputs != nullptr && c >= 0
                             && c + (track.inputStereo ? 1 : 0) < numInputs;

        if (! monitor)
        {
            if (isPlaying)
            {
                if (muted || (anySolo && ! track.solo))
                    continue;
            }
            else if (! (isMidi && track.instrument->activeVoices.load() > 0))
            {
                continue;
            }
        }

        float* left = trackLeft.data();
        float* right = trackRight.data();
        std::fill (left, left + count, 0.0f);
        std::fill (right, right + count, 0.0f);

        double latency = 0.0;
        for (const auto& fx : track.effects)
            if (fx.processor != nullptr && fx.params != nullptr && fx.params->on.load())
                latency += fx.processor->latencySamples() / rate;
        const double readTime = t + latency;

        bool sound = false;
        if (isMidi)
        {
            sound = renderInstrument (track, readTime, count, rate, isPlaying);
        }
        else if (isPlaying && ! muted && (! anySolo || track.solo))
        {
            for (const auto& clip : track.clips)
                sound = mixClip (clip, readTime, count, rate, left, right) || sound;
        }

        if (monitor)
        {
            const float* inL = inputs[c];
            const float* inR = (track.inputStereo && inputs[c + 1] != nullptr) ? inputs[c + 1] : inputs[c];
            if (inL != nullptr)
                juce::FloatVectorOperations::add (left, inL + inputOffset, count);
            if (inR != nullptr)
                juce::FloatVectorOperations::add (right, inR + inputOffset, count);
        }

        if (! monitor && ! sound && track.effects.empty())
            continue;

        for (const auto& fx : track.effects)
        {
            if (fx.processor == nullptr || fx.params == nullptr)
                continue;

            if (fx.type == brenvo::EffectType::tune)
            {
                int pitches[8] = {};
                int n = 0;
                const float modeValue = clamp01 (fx.params->params[18].load());
                if (isPlaying && roundHalfAway (modeValue * 7.0) >= 4)
                {
                    const int sourceId = roundHalfAway (clamp01 (fx.params->params[19].load()) * 4096.0);
                    n = soundingPitches (sourceId, readTime + count / (2.0 * rate), pitches);
                }
#if BRENVO_ENGINE_HAS_TUNE
                static_cast<brenvo::TuneFx&> (*fx.processor).setMidiNotes (pitches, n);
#else
                juce::ignoreUnused (pitches, n);
#endif
            }

            const brenvo::EffectParams* params = fx.params.get();
            if (isPlaying && drivesEffect (track, fx.id))
            {
                buildLocalParams (local, *fx.params, track, fx.id, project.tempoMap, midpoint);
                params = &local;
            }

            fx.processor->runBlock (left, right, count, *params, rate);
        }

        const float volume = alone ? 1.0f : track.volume;
        float g0 = volume, g1 = volume;
        if (isPlaying && ! alone && ! track.autoVolume.empty())
        {
            g0 = brenvo::automationValueAt (track.autoVolume, t) * track.volume;
            g1 = brenvo::automationValueAt (track.autoVolume, t + count / rate) * track.volume;
        }

        const float pan = alone ? 0.0f : track.pan;
        float p0 = pan, p1 = pan;
        if (isPlaying && ! alone)
        {
            for (const auto& lane : track.autoLanes)
            {
                if (lane.target != 1 || lane.effect != 0)
                    continue;
                if (! lane.points.empty())
                {
                    p0 = 2.0f * brenvo::automationValueAt (lane.points, t) - 1.0f;
                    p1 = 2.0f * brenvo::automationValueAt (lane.points, t + count / rate) - 1.0f;
                }
                break;
            }
        }

        // A block holding a spike (NaN included) shows in its peak bits and is then gone over
        // sample by sample.
        GainAndPan gainAndPan { g0, (g1 - g0) / (float) count, p0, (p1 - p0) / (float) count };
        applyGainAndPan (left, right, count, gainAndPan);
        std::int32_t peakBitsL = gainAndPan.peakBitsL, peakBitsR = gainAndPan.peakBitsR;
        const bool broken = std::max (peakBitsL, peakBitsR) >= magnitudeBits (spikeLimit);

        if (broken)
        {
            peakBitsL = peakBitsR = 0;
            for (int i = 0; i < count; ++i)
            {
                if (! (std::abs (left[i]) < spikeLimit && std::abs (right[i]) < spikeLimit))
                {
                    raiseSpike (track.uid, std::max (std::abs (left[i]), std::abs (right[i])));
                    left[i] = right[i] = 0.0f;
                }
                peakBitsL = std::max (peakBitsL, magnitudeBits (left[i]));
                peakBitsR = std::max (peakBitsR, magnitudeBits (right[i]));
            }
        }

        addInto (mixLeftOut, left, count);
        addInto (mixRightOut, right, count);
        const float peakL = floatOfBits (peakBitsL);
        const float peakR = floatOfBits (peakBitsR);

        if (k < (size_t) maxMeteredTracks)
        {
            raiseToAtLeast (trackPeakLeft[k], peakL);
            raiseToAtLeast (trackPeakRight[k], peakR);
        }
    }
}

//==============================================================================
bool AudioEngine::mixClip (const brenvo::Clip& clip, double readTime, int count, double rate, float* left,
                           float* right) noexcept
{
    if (clip.muted || clip.source == nullptr)
        return false;
    const double end = clip.start + clip.length;
    if (readTime >= end || clip.start >= readTime + count / rate)
        return false;

    const auto& source = *clip.source;
    const int sourceLength = source.getNumSamples();
    if (sourceLength < 2 || source.buffer.getNumChannels() < 1)
        return false;

    // The play position is a sum of block lengths in seconds, so a clip edge that lies exactly on
    // a sample can come out a hair past it; a thousandth of a sample keeps it on its own sample.
    constexpr double gridTolerance = 1.0e-3;
    const int i0 = std::max (0, (int) std::ceil ((clip.start - readTime) * rate - gridTolerance));
    const int i1 = std::min ((int) std::ceil ((end - readTime) * rate - gridTolerance), count);
    if (i0 >= i1)
        return true;

    const float* s0 = source.buffer.getReadPointer (0);
    const float* s1 = source.buffer.getNumChannels() > 1 ? source.buffer.getReadPointer (1) : s0;
    const double sourceRate = source.sampleRate;

    // The times and read positions of a stretch first, in a loop the compiler vectorises (its
    // divisions included), then the reads and fades.
    constexpr int stretch = 256;
    double since[stretch], untilEnd[stretch], position[stretch];
    int index[stretch];
    float fraction[stretch];
    const double base = clip.reversed ? clip.length + clip.offset : clip.offset;
    const double direction = clip.reversed ? -1.0 : 1.0;
    // A position u reads samples k and k + 1 with k = trunc (u): both exist for -1 < u < length - 1.
    const double lastReadable = (double) sourceLength - 1.0;
    const auto readable = [lastReadable] (double u) { return u > -1.0 && u < lastReadable; };

    // A forward clip at the engine's rate reads consecutive samples at one fraction, so a plain
    // stretch of it needs neither per-sample positions nor gathers.
    const bool sameRate = sourceRate == rate && ! clip.reversed;

    for (int from = i0; from < i1; from += stretch)
    {
        const int n = std::min (stretch, i1 - from);
        if (sameRate)
        {
            const double first = (double) from / rate + readTime, last = (double) (from + n - 1) / rate + readTime;
            const double p0 = (base + (first - clip.start)) * sourceRate;
            const double p1 = (base + (last - clip.start)) * sourceRate;
            if (p0 >= 0.0 && readable (p1) && (juce::int64) p0 + n < sourceLength && ! (clip.fadeIn > 0.0 && ! (first - clip.start >= clip.fadeIn))
                && ! (clip.fadeOut > 0.0 && ! (end - last >= clip.fadeOut)))
            {
                const int k0 = (int) p0;
                const float f = (float) (p0 - (double) k0);
                const float* const a0 = s0 + k0;
                const float* const a1 = s1 + k0;
                const int ahead = std::min (k0 + 2 * n, sourceLength - 1);
                for (int k = k0 + n; k <= ahead; k += 16)
                {
                    __builtin_prefetch (s0 + k);
                    __builtin_prefetch (s1 + k);
                }
                const float w = clip.gain;
                float* const l = left + from;
                float* const r = right + from;
                for (int j = 0; j < n; ++j)
                {
                    l[j] += (a0[j] + (a0[j + 1] - a0[j]) * f) * w;
                    r[j] += (a1[j] + (a1[j + 1] - a1[j]) * f) * w;
                }
                continue;
            }
        }

        for (int j = 0; j < n; ++j)
        {
            const double now = (from + j) / rate + readTime;
            const double tc = now - clip.start;
            since[j] = tc;
            untilEnd[j] = end - now;
            // base - tc and tc + base are exactly the sums the two directions always formed.
            position[j] = (base + direction * tc) * sourceRate;
        }

        float* const l = left + from;
        float* const r = right + from;

        // Time and read position move one way only over a stretch, so when its ends are readable
        // and past the fades, all of it is: then one gain holds and the reads need no checks.
        const bool plain = rate > 0.0 && readable (position[0]) && readable (position[n - 1])
                           && ! (clip.fadeIn > 0.0 && ! (since[0] >= clip.fadeIn))
                           && ! (clip.fadeOut > 0.0 && ! (untilEnd[n - 1] >= clip.fadeOut));
        if (plain)
        {
            for (int j = 0; j < n; ++j)
            {
                const int k = (int) position[j];
                index[j] = k;
                fraction[j] = (float) (position[j] - (double) k);
            }

            // The next stretch's samples are asked for now: the hardware's prefetcher stops at
            // page ends, and these buffers span thousands of pages read a little per block.
            {
                const int last = index[n - 1];
                const int ahead = std::clamp (clip.reversed ? last - n : last + n, 0, sourceLength - 1);
                const int lo = std::min (last, ahead), hi = std::max (last, ahead);
                for (int k = lo; k <= hi; k += 16)
                {
                    __builtin_prefetch (s0 + k);
                    __builtin_prefetch (s1 + k);
                }
            }

            const float w = clip.gain;
            for (int j = 0; j < n; ++j)
            {
                const int k = index[j];
                const float f = fraction[j];
                l[j] += (s0[k] + (s0[k + 1] - s0[k]) * f) * w;
                r[j] += (s1[k] + (s1[k + 1] - s1[k]) * f) * w;
            }
            continue;
        }

        for (int j = 0; j < n; ++j)
        {
            const double u = position[j];
            if (! readable (u))
                continue;

            // Past its fade a ratio would come out at least 1 and be held at 1: no division needed.
            float w = clip.gain;
            if (clip.fadeIn > 0.0 && since[j] < clip.fadeIn)
                w *= (float) juce::jlimit (0.0, 1.0, since[j] / clip.fadeIn);
            if (clip.fadeOut > 0.0 && untilEnd[j] < clip.fadeOut)
                w *= (float) juce::jlimit (0.0, 1.0, untilEnd[j] / clip.fadeOut);

            const int k = (int) u;
            const float f = (float) (u - (double) k);
            l[j] += (s0[k] + (s0[k + 1] - s0[k]) * f) * w;
            r[j] += (s1[k] + (s1[k + 1] - s1[k]) * f) * w;
        }
    }
    return true;
}

//==============================================================================
bool AudioEngine::renderInstrument (brenvo::Track& track, double readTime, int count, double rate, bool isPlaying)
{
    auto& instrument = *track.instrument;
    instrument.prepare (rate);
    // A pending reset must silence the old voices before this chunk's note-ons, not after them.
    if (instrument.resetRequested.exchange (false))
        instrument.reset();

    noteEvents.clear();
    const double t1 = readTime + count / rate;

    NoteScanHint* const hint = isPlaying ? noteScanHint (track.uid) : nullptr;
    const bool quiet = hint != nullptr && hint->quietAfter < readTime && t1 <= hint->quietUntil;

    if (isPlaying && ! quiet)
    {
        // Around this block: the latest event before t1 and the earliest at or after it. A clip
        // already over counts as an event at its end, a later clip as one at its start.
        double last = -std::numeric_limits<double>::infinity(), next = std::numeric_limits<double>::infinity();
        bool complete = true;
        for (const auto& clip : track.clips)
        {
            if (! clip.midi || clip.muted)
                continue;
            const double clipEnd = clip.start + clip.length;
            if (readTime > clipEnd)
            {
                last = std::max (last, clipEnd);
                continue;
            }
            if (clip.start >= t1)
            {
                next = std::min (next, clip.start);
                continue;
            }

            for (const auto& note : clip.notes)
            {
                if (note.start < clip.offset - 1e-9)
                    continue;
                const double s = note.start - clip.offset + clip.start;
                if (s >= clipEnd)
                    continue;
                if ((int) noteEvents.size() >= maxNoteEvents - 1)
                {
                    complete = false;
                    break;
                }

                const double end = std::min (clipEnd, s + note.length);
                if (readTime <= s && s < t1)
                    noteEvents.push_back ({ juce::jlimit (0, count - 1, (int) ((s - readTime) * rate)), note.pitch,
                                            note.velocity, true });
                if (readTime <= end && end < t1)
                    noteEvents.push_back ({ juce::jlimit (0, count - 1, (int) ((end - readTime) * rate)), note.pitch,
                                            0, false });
                for (const double e : { s, end })
                {
                    if (e < t1)
                        last = std::max (last, e);
                    else
                        next = std::min (next, e);
                }
            }
        }

        if (hint != nullptr)
        {
            // Dropped events leave no hint: the next block scans again.
            hint->quietAfter = complete ? last : std::numeric_limits<double>::infinity();
            hint->quietUntil = next;
        }

        // Insertion sort: stable and allocation-free (std::stable_sort may take a buffer).
        const auto before = [] (const NoteEvent& a, const NoteEvent& b) {
            return a.offset != b.offset ? a.offset < b.offset : (! a.on && b.on);
        };
        for (size_t i = 1; i < noteEvents.size(); ++i)
        {
            const NoteEvent e = noteEvents[i];
            size_t j = i;
            for (; j > 0 && before (e, noteEvents[j - 1]); --j)
                noteEvents[j] = noteEvents[j - 1];
            noteEvents[j] = e;
        }
    }

    float* left = trackLeft.data();
    float* right = trackRight.data();
    int cursor = 0;
    for (const auto& e : noteEvents)
    {
        if (e.offset > cursor)
        {
            instrument.render (left + cursor, right + cursor, e.offset - cursor, rate);
            cursor = e.offset;
        }
        if (e.on)
            instrument.noteOn (e.note, e.velocity);
        else
            instrument.noteOff (e.note); // the drum kit ignores it
    }
    if (cursor < count)
        instrument.render (left + cursor, right + cursor, count - cursor, rate);

    return instrument.activeVoices.load() > 0 || ! noteEvents.empty();
}

//==============================================================================
int AudioEngine::soundingPitches (int trackId, double x, int pitches[8]) const noexcept
{
    const brenvo::Track* source = nullptr;
    for (const auto& track : project.tracks)
    {
        if (track.uid == trackId && track.kind == 1)
        {
            source = &track;
            break;
        }
    }
    if (source == nullptr)
        return 0;

    int n = 0;
    for (const auto& clip : source->clips)
    {
        if (! clip.midi || clip.muted || ! (clip.start <= x && x < clip.start + clip.length))
            continue;
        for (const auto& note : clip.notes)
        {
            const double s = note.start - clip.offset + clip.start;
            if (note.start < clip.offset - 1e-9 || x < s || x >= std::min (clip.start + clip.length, s + note.length))
                continue;
            if (std::find (pitches, pitches + n, note.pitch) != pitches + n)
                continue;
            pitches[n++] = note.pitch;
            if (n == 8)
                break;
        }
        if (n == 8)
            break;
    }
    std::sort (pitches, pitches + n);
    return n;
}
