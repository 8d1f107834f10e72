// Speed of the engine on a generated 3-minute song: 16 audio tracks (equaliser and compressor on
// each, reverb on two) playing in-memory sources, 4 MIDI tracks on the synthesiser and a master
// chain. Reports the offline render as a multiple of real time on one core, and the cost of one
// 512-sample device callback at 48 kHz (median and 99th percentile) against its 10.7 ms deadline.
// Then a pitch-corrected voice with a long silent stretch, rendered offline against the same voice
// sung throughout, and the pitch correction alone on silence with flush-to-zero off.

#include "ThreadClock.h"
#include "effects/EffectRecords.h"
#include "effects/EffectSlots.h"
#include "engine/AudioEngine.h"
#include "engine/ExportJob.h"
#include "engine/synth/Instrument.h"
#include "platform/Denormals.h"
#include "project/Project.h"
#include "project/Source.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double songSeconds = 180.0;
constexpr int block = 512;

using Clock = std::chrono::steady_clock;

// CPU seconds of the calling thread: what the work cost, whatever else the machine runs.
double threadSeconds() { return bench::threadCpuMs() / 1000.0; }

// A 20-second loop of a few harmonics, a thump and noise bursts; each track gets its own.
std::shared_ptr<brenvo::Source> generatedSource (int seed)
{
    const int n = (int) (20.0 * rate);
    auto s = std::make_shared<brenvo::Source>();
    s->sampleRate = rate;
    s->buffer.setSize (2, n);
    juce::Random random (seed);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double root = 55.0 * std::pow (2.0, (seed % 24) / 12.0);
    const int beat = (int) (rate * 0.5);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        double tone = 0.0;
        for (int h = 1; h <= 5; ++h)
            tone += std::sin (twoPi * root * h * t + h + seed) / (h * h);
        const int inBeat = (i + seed * 997) % beat;
        const double thump = std::exp (-inBeat / (0.05 * rate)) * std::sin (twoPi * 60.0 * inBeat / rate);
        const double noise = (random.nextDouble() * 2.0 - 1.0) * (inBeat < (int) (0.03 * rate) ? 0.2 : 0.01);
        const double mono = 0.15 * tone * (0.7 + 0.3 * std::sin (twoPi * 0.2 * t)) + 0.1 * thump + noise;
        s->buffer.setSample (0, i, (float) mono);
        s->buffer.setSample (1, i, (float) (0.9 * mono + 0.02 * std::sin (twoPi * 330.0 * t)));
    }
    s->peaks = brenvo::computePeaks (s->buffer);
    return s;
}

void buildSong (brenvo::Project& p)
{
    const brenvo::ScopedLock hold (p.lock);
    p.tracks.clear();

    for (int k = 0; k < 16; ++k)
    {
        auto t = p.createTrack (k + 1);
        t.pan = -0.8f + 0.1f * k;
        auto source = generatedSource (k + 1);
        for (double start = 0.0; start < songSeconds; start += 20.0)
        {
            brenvo::Clip c;
            c.id = ++p.nextId;
            c.source = source;
            c.start = start;
            c.length = std::min (20.0, songSeconds - start);
            c.fadeIn = 0.01;
            c.fadeOut = 0.05;
            t.clips.push_back (c);
        }
        t.effects.push_back (brenvo::makeEffect (brenvo::EffectType::eq, ++p.nextId));
        t.effects.push_back (brenvo::makeEffect (brenvo::EffectType::compressor, ++p.nextId));
        if (k < 2)
            t.effects.push_back (brenvo::makeEffect (brenvo::EffectType::reverb, ++p.nextId));
        t.autoVolume = { { 0.0, 0.6f, 0 }, { songSeconds, 1.0f, 0 } };
        p.tracks.push_back (std::move (t));
    }

    for (int k = 0; k < 4; ++k)
    {
        auto t = p.createMidiTrack (17 + k, brenvo::Instrument::synth);
        brenvo::Clip c;
        c.id = ++p.nextId;
        c.midi = true;
        c.start = 0.0;
        c.length = songSeconds;
        // Quarter notes at 120 BPM, three-note chords on two of the tracks.
        for (double time = 0.0; time < songSeconds; time += 0.5)
        {
            const int root = 48 + 12 * (k % 2) + ((int) (time / 2.0) % 4) * 2;
            const int voices = k < 2 ? 3 : 1;
            for (int v = 0; v < voices; ++v)
                c.notes.push_back ({ ++p.nextId, time, 0.45, root + v * 4, 90 });
        }
        t.clips.push_back (c);
        p.tracks.push_back (std::move (t));
    }
}

// A sung-like tone for the pitch correction: 220 Hz with vibrato and a few harmonics.
std::shared_ptr<brenvo::Source> sungSource (double seconds)
{
    const int n = (int) (seconds * rate);
    auto s = std::make_shared<brenvo::Source>();
    s->sampleRate = rate;
    s->buffer.setSize (2, n);
    const double twoPi = juce::MathConstants<double>::twoPi;
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        phase += 220.0 * std::pow (2.0, 0.3 * std::sin (twoPi * 5.0 * t) / 12.0) / rate;
        const double fade = std::min ({ 1.0, t / 0.03, (seconds - t) / 0.03 });
        const float v = (float) (0.25 * fade * (std::sin (twoPi * phase) + 0.4 * std::sin (2.0 * twoPi * phase)));
        s->buffer.setSample (0, i, v);
        s->buffer.setSample (1, i, v);
    }
    s->peaks = brenvo::computePeaks (s->buffer);
    return s;
}

// A voice through the pitch correction alone (`withTails`: then also a compressor, a delay, a
// reverb and the master chain): sung for the first 4 s and the last second of 61 s, silent in
// between unless `filled`, when the voice goes on throughout.
void buildSilentStretchSong (brenvo::Project& p, bool filled, bool withTails)
{
    p.setMasterPreset (withTails ? 1 : 0);
    const brenvo::ScopedLock hold (p.lock);
    p.tracks.clear();
    auto t = p.createTrack (1);
    const auto voice = sungSource (4.0);
    for (double start = 0.0; start < 61.0; start += filled ? 4.0 : 60.0)
    {
        brenvo::Clip c;
        c.id = ++p.nextId;
        c.source = voice;
        c.start = start;
        c.length = std::min (start < 60.0 ? 4.0 : 1.0, 61.0 - start);
        t.clips.push_back (c);
    }
    t.effects.push_back (brenvo::makeEffect (brenvo::EffectType::tune, ++p.nextId));
    if (withTails)
        for (int type : { brenvo::EffectType::compressor, brenvo::EffectType::delay, brenvo::EffectType::reverb })
            t.effects.push_back (brenvo::makeEffect (type, ++p.nextId));
    p.tracks.push_back (std::move (t));
}

// Milliseconds one offline render of the project takes (best of three).
double offlineMilliseconds (AudioEngine& engine)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run)
    {
        const auto t0 = Clock::now();
        engine.renderOffline (rate, [] (const float*, const float*, int, double) { return true; });
        best = std::min (best, std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
    }
    return best;
}

// Milliseconds the export job takes for the project: normalised to -14 LUFS (two passes), as WAV
// (format 0) or MP3 at 320 kbit/s (format 1), into a temporary file (best of three).
double exportMilliseconds (AudioEngine& engine, int format)
{
    const auto file = juce::File::createTempFile (format == 0 ? ".wav" : ".mp3");
    double best = 1e30;
    for (int run = 0; run < 3; ++run)
    {
        ExportJob job (&engine, file, format, true, -14.0f);
        const auto t0 = Clock::now();
        job.startThread();
        while (! job.finished.load())
            juce::Thread::sleep (1);
        best = std::min (best, std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
        job.stopThread (2000);
    }
    file.deleteFile();
    return best;
}

// The pitch correction alone on 4 s of voice and then 57 s of silence, with flush-to-zero on or
// off: milliseconds per second of audio over the voice and over the silence.
std::pair<double, double> tuneCost (bool flushToZero)
{
    std::optional<brenvo::platform::ScopedNoDenormals> noDenormals;
    if (flushToZero)
        noDenormals.emplace();
    const auto voice = sungSource (4.0);
    auto fx = brenvo::makeEffect (brenvo::EffectType::tune, 1);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    double voiced = 0.0, silent = 0.0;
    const int blocks = (int) (61.0 * rate / block);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const int k = b * block + i;
            left[(size_t) i] = k < voice->buffer.getNumSamples() ? voice->buffer.getSample (0, k) : 0.0f;
            right[(size_t) i] = left[(size_t) i];
        }
        const auto t0 = Clock::now();
        fx.processor->runBlock (left.data(), right.data(), block, *fx.params, rate);
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
        (b * block < voice->buffer.getNumSamples() ? voiced : silent) += ms;
    }
    const double voicedSeconds = 4.0, silentSeconds = blocks * (double) block / rate - voicedSeconds;
    return { voiced / voicedSeconds, silent / silentSeconds };
}

// A stereo signal of a whole render.
struct Signal
{
    std::vector<float> left, right;
};

// What the engine renders: the whole song (`trackUid` < 0) or one track alone, padded with silence
// to `samples`.
Signal capture (AudioEngine& engine, int trackUid, size_t samples)
{
    Signal s;
    s.left.reserve (samples + AudioEngine::chunkSize);
    s.right.reserve (samples + AudioEngine::chunkSize);
    const auto keep = [&s] (const float* l, const float* r, int n, double) {
        s.left.insert (s.left.end(), l, l + n);
        s.right.insert (s.right.end(), r, r + n);
        return true;
    };
    if (trackUid < 0)
        engine.renderOffline (rate, keep);
    else
        engine.renderTrackOfflineById (trackUid, rate, keep);
    s.left.resize (samples, 0.0f);
    s.right.resize (samples, 0.0f);
    return s;
}

// A fresh copy of a song's effect, prepared at the rate as the engine prepares its own.
brenvo::Effect freshCopy (const brenvo::Effect& fx)
{
    auto copy = brenvo::makeEffect (fx.type, fx.id);
    copy.params->on.store (fx.params->on.load());
    copy.params->strength.store (fx.params->strength.load());
    copy.params->level.store (fx.params->level.load());
    for (size_t i = 0; i < copy.params->params.size(); ++i)
        copy.params->params[i].store (fx.params->params[i].load());
    copy.processor->prepareFor (rate);
    return copy;
}

// CPU seconds of the effect running over the signal in place, in the engine's chunks.
double runAlone (const brenvo::Effect& fx, Signal& s)
{
    const auto copy = freshCopy (fx);
    const size_t n = s.left.size();
    const double t0 = threadSeconds();
    for (size_t offset = 0; offset < n; offset += AudioEngine::chunkSize)
    {
        const int count = (int) std::min<size_t> (AudioEngine::chunkSize, n - offset);
        copy.processor->runBlock (s.left.data() + offset, s.right.data() + offset, count, *copy.params, rate);
    }
    return threadSeconds() - t0;
}

// CPU seconds of a fresh instrument of the track's type playing the track's notes over `samples`
// (events split the chunks where they fall, as in the engine); its output goes to `out`.
double playAlone (const brenvo::Track& track, size_t samples, Signal& out)
{
    struct Event
    {
        juce::int64 sample;
        int note, velocity;
        bool on;
    };
    std::vector<Event> events;
    for (const auto& clip : track.clips)
        for (const auto& note : clip.notes)
        {
            const double start = note.start - clip.offset + clip.start;
            if (clip.muted || note.start < clip.offset || start >= clip.start + clip.length)
                continue;
            const double end = std::min (clip.start + clip.length, start + note.length);
            events.push_back ({ (juce::int64) (start * rate), note.pitch, note.velocity, true });
            events.push_back ({ (juce::int64) (end * rate), note.pitch, 0, false });
        }
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) {
        return a.sample != b.sample ? a.sample < b.sample : (! a.on && b.on);
    });

    brenvo::Instrument instrument (track.instrument->getType());
    instrument.tone.store (track.instrument->tone.load());
    instrument.release.store (track.instrument->release.load());
    instrument.prepare (rate);
    out.left.assign (samples, 0.0f);
    out.right.assign (samples, 0.0f);

    size_t next = 0;
    const double t0 = threadSeconds();
    for (size_t offset = 0; offset < samples; offset += AudioEngine::chunkSize)
    {
        const int count = (int) std::min<size_t> (AudioEngine::chunkSize, samples - offset);
        int cursor = 0;
        for (; next < events.size() && events[next].sample < (juce::int64) (offset + (size_t) count); ++next)
        {
            const auto& e = events[next];
            const int at = std::max (0, (int) (e.sample - (juce::int64) offset));
            if (at > cursor)
            {
                instrument.render (out.left.data() + offset + cursor, out.right.data() + offset + cursor, at - cursor, rate);
                cursor = at;
            }
            if (e.on)
                instrument.noteOn (e.note, e.velocity);
            else
                instrument.noteOff (e.note);
        }
        if (cursor < count)
            instrument.render (out.left.data() + offset + cursor, out.right.data() + offset + cursor, count - cursor, rate);
    }
    return threadSeconds() - t0;
}

// The song's effects and instruments, each alone over the audio it gets in the whole render:
// CPU seconds summed by kind.
std::map<std::string, std::pair<int, double>> partsAlone (brenvo::Project& project, AudioEngine& engine, size_t samples)
{
    std::map<std::string, std::pair<int, double>> costs;
    const auto add = [&costs] (const std::string& kind, double seconds) {
        auto& c = costs[kind];
        c.first += 1;
        c.second += seconds;
    };
    const auto kindOf = [] (const brenvo::Effect& fx) { return fx.name.toStdString(); };

    for (const auto& track : project.tracks)
    {
        Signal s;
        if (track.kind == 1 && track.instrument != nullptr)
        {
            add ("instrument " + brenvo::instrumentTypeName (track.instrument->getType()).toStdString(),
                 playAlone (track, samples, s));
        }
        else
        {
            // The track's own audio before its effects: rendered alone with them switched off.
            std::vector<bool> was;
            for (const auto& fx : track.effects)
            {
                was.push_back (fx.params->on.load());
                fx.params->on.store (false);
            }
            s = capture (engine, track.uid, samples);
            for (size_t i = 0; i < track.effects.size(); ++i)
                track.effects[i].params->on.store (was[i]);
        }
        for (const auto& fx : track.effects)
            if (fx.params->on.load())
                add (kindOf (fx), runAlone (fx, s));
    }

    // The master chain's input: the whole mix with the chain off, at unity and without the limiter.
    std::vector<bool> was;
    for (const auto& fx : project.masterChain)
    {
        was.push_back (fx.params->on.load());
        fx.params->on.store (false);
    }
    const float volume = project.masterVolume.load();
    const bool limiter = project.masterLimiter.load();
    project.masterVolume.store (0.8f);
    project.masterLimiter.store (false);
    auto mix = capture (engine, -1, samples);
    project.masterVolume.store (volume);
    project.masterLimiter.store (limiter);
    for (size_t i = 0; i < project.masterChain.size(); ++i)
        project.masterChain[i].params->on.store (was[i]);
    for (const auto& fx : project.masterChain)
        if (fx.params->on.load())
            add ("master " + kindOf (fx), runAlone (fx, mix));
    return costs;
}

double percentile (std::vector<double> v, double q)
{
    std::sort (v.begin(), v.end());
    return v[(size_t) std::min<double> ((double) v.size() - 1, std::floor (q * (double) (v.size() - 1)))];
}
} // namespace

int main (int argc, char** argv)
{
    brenvo::Project project;
    buildSong (project);
    project.setMasterPreset (1);
    AudioEngine engine (project);
    engine.sampleRate.store (rate);

    // `--dump file`: the song's render alone, as raw interleaved 32-bit floats, for comparing the
    // output of two builds sample by sample (cmp, or sox for the level of their difference).
    if (argc > 2 && std::string (argv[1]) == "--dump")
    {
        std::FILE* out = std::fopen (argv[2], "wb");
        if (out == nullptr)
            return 1;
        std::vector<float> frames;
        engine.renderOffline (rate, [&frames, out] (const float* l, const float* r, int n, double) {
            frames.resize ((size_t) n * 2);
            for (int i = 0; i < n; ++i)
            {
                frames[(size_t) i * 2] = l[i];
                frames[(size_t) i * 2 + 1] = r[i];
            }
            return std::fwrite (frames.data(), sizeof (float), frames.size(), out) == frames.size();
        });
        return std::fclose (out) == 0 ? 0 : 1;
    }

    std::printf ("song: %.0f s, %zu tracks, master chain of %zu effects\n", songSeconds, project.tracks.size(),
                 project.masterChain.size());

    // Offline: the whole song plus its tail, best of three runs, in wall and thread CPU time.
    double bestSeconds = 1e30, bestCpu = 1e30, rendered = 0.0;
    for (int run = 0; run < 3; ++run)
    {
        juce::int64 samples = 0;
        const auto t0 = Clock::now();
        const double cpu0 = threadSeconds();
        engine.renderOffline (rate, [&samples] (const float*, const float*, int n, double) {
            samples += n;
            return true;
        });
        bestCpu = std::min (bestCpu, threadSeconds() - cpu0);
        const double took = std::chrono::duration<double> (Clock::now() - t0).count();
        bestSeconds = std::min (bestSeconds, took);
        rendered = (double) samples / rate;
    }
    std::printf ("offline render: %.1f s of audio in %.2f s = %.1fx real time (target >= 30x); "
                 "CPU time %.2f s = %.1fx real time (target >= 50x)\n", rendered,
                 bestSeconds, rendered / bestSeconds, bestCpu, rendered / bestCpu);

    // Every effect and instrument alone over the audio it gets in the render (best of two): what
    // the whole render costs beyond their sum is the engine's own work.
    std::map<std::string, std::pair<int, double>> parts;
    for (int run = 0; run < 2; ++run)
    {
        const auto costs = partsAlone (project, engine, (size_t) std::llround (rendered * rate));
        for (const auto& [kind, cost] : costs)
        {
            auto& best = parts[kind];
            best.first = cost.first;
            best.second = run == 0 ? cost.second : std::min (best.second, cost.second);
        }
    }
    double partsSum = 0.0;
    std::printf ("the song's effects and instruments alone, CPU time:\n");
    for (const auto& [kind, cost] : parts)
    {
        std::printf ("  %-28s x%-3d %6.3f s (%4.1f %% of the render)\n", kind.c_str(), cost.first, cost.second,
                     100.0 * cost.second / bestCpu);
        partsSum += cost.second;
    }
    const double engineShare = bestCpu / partsSum - 1.0;
    std::printf ("  sum %.3f s; whole render %.3f s: the engine adds %.1f %% (target <= 10 %%)\n", partsSum, bestCpu,
                 100.0 * engineShare);

    // Where the time goes: the same render with the track effects bypassed, then without the
    // MIDI tracks too (the engine's own reading, mixing, master bus and meters).
    const auto renderSpeed = [&engine] {
        juce::int64 samples = 0;
        const auto t0 = Clock::now();
        engine.renderOffline (rate, [&samples] (const float*, const float*, int n, double) {
            samples += n;
            return true;
        });
        return (double) samples / rate / std::chrono::duration<double> (Clock::now() - t0).count();
    };
    for (auto& t : project.tracks)
        for (auto& fx : t.effects)
            fx.params->on.store (false);
    std::printf ("  without track effects: %.1fx\n", renderSpeed());
    for (auto& t : project.tracks)
        t.mute = t.kind == 1;
    std::printf ("  without track effects and MIDI tracks: %.1fx\n", renderSpeed());
    for (auto& t : project.tracks)
    {
        t.mute = false;
        for (auto& fx : t.effects)
            fx.params->on.store (true);
    }

    // Live: 512-sample callbacks through the device entry from the song's start.
    juce::AudioBuffer<float> in (2, block), out (2, block);
    in.clear();
    engine.play();
    for (int i = 0; i < 50; ++i) // first preparation
        engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                 block, {});
    std::vector<double> costs;
    const int callbacks = (int) (60.0 * rate / block);
    costs.reserve ((size_t) callbacks);
    for (int i = 0; i < callbacks; ++i)
    {
        const auto t0 = Clock::now();
        engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                 block, {});
        costs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
    }
    const double deadline = block / rate * 1000.0;
    const double median = percentile (costs, 0.5), p99 = percentile (costs, 0.99);
    std::printf ("callback of %d samples (deadline %.2f ms), %d calls: median %.3f ms (%.1f %%), "
                 "99th percentile %.3f ms (%.1f %%), max %.3f ms (target < 10 %%)\n",
                 block, deadline, callbacks, median, 100.0 * median / deadline, p99, 100.0 * p99 / deadline,
                 *std::max_element (costs.begin(), costs.end()));

    // A silent stretch must cost less than music: filters, envelopes and tails that decay into
    // denormals make it as dear as music or dearer where flush-to-zero is off.
    double silentMs[2] {}, filledMs[2] {};
    for (int withTails = 0; withTails < 2; ++withTails)
    {
        brenvo::Project stretch;
        AudioEngine stretchEngine (stretch);
        stretchEngine.sampleRate.store (rate);
        buildSilentStretchSong (stretch, false, withTails == 1);
        silentMs[withTails] = offlineMilliseconds (stretchEngine);
        buildSilentStretchSong (stretch, true, withTails == 1);
        filledMs[withTails] = offlineMilliseconds (stretchEngine);
        std::printf ("61 s through the pitch correction%s, offline: %.0f ms with 56 s of silence in it, "
                     "%.0f ms sung throughout (target: silence %s)\n",
                     withTails == 1 ? ", a delay, a reverb and the master chain" : "", silentMs[withTails],
                     filledMs[withTails], withTails == 1 ? "no slower" : "at most 80 % of that");
        if (withTails == 0)
        {
            // The export thread: two passes, the loudness meter and the encoder on the same song.
            buildSilentStretchSong (stretch, false, false);
            const double wav = exportMilliseconds (stretchEngine, 0), mp3 = exportMilliseconds (stretchEngine, 1);
            buildSilentStretchSong (stretch, true, false);
            std::printf ("  exported normalised with 56 s of silence in it: WAV %.0f ms, MP3 %.0f ms; sung throughout: "
                         "WAV %.0f ms, MP3 %.0f ms\n", wav, mp3, exportMilliseconds (stretchEngine, 0),
                         exportMilliseconds (stretchEngine, 1));
        }
    }
    const auto [voicedMs, silentTuneMs] = tuneCost (false);
    const auto flushed = tuneCost (true);
    std::printf ("pitch correction alone: %.2f ms per second of voice, %.2f ms per second of the silence after it; "
                 "with flush-to-zero on %.2f and %.2f ms (target: silence within 25 %% of that without it)\n",
                 voicedMs, silentTuneMs, flushed.first, flushed.second);

    const bool ok = rendered / bestSeconds >= 30.0 && rendered / bestCpu >= 50.0 && engineShare <= 0.10 && p99 < 0.1 * deadline && silentMs[0] <= 0.8 * filledMs[0]
                    && silentMs[1] <= 1.1 * filledMs[1] && silentTuneMs <= 1.25 * flushed.second;
    std::printf ("%s\n", ok ? "within targets" : "OUTSIDE TARGETS");
    return ok ? 0 : 1;
}
