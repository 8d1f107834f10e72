#pragma once

// Sung-like test notes for the pitch correction, running it as the engine does, and two pitch
// readers of the result: aubio's YIN and a second pitch-correction effect at strength 0.

#include "effects/EffectRecords.h"
#include "effects/EffectSlots.h"
#include "effects/TuneFx.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace brenvo::tunekit
{
inline double midiToHz (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }
inline double hzToMidi (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

// A note sung on the vowel "a": harmonics up to 5 kHz shaped by three formant peaks, 30 ms
// fades, an optional vibrato, a glide into the pitch and breath noise.
struct Note
{
    double midi = 60.0;           // the pitch the note settles on
    double seconds = 0.8;
    double vibratoCents = 0.0;    // depth of a 5.5 Hz vibrato
    double glideFrom = 0.0;       // semitones below (or above, negative) at the start, 0 = none
    double glideSeconds = 0.2;
    double noise = 0.0;           // white-noise amplitude
    double amplitude = 0.3;
    std::function<double (double)> contour; // pitch over time in seconds, replacing midi
};

inline std::vector<float> sing (const Note& n, double fs, juce::int64 seed = 3)
{
    const int length = (int) (n.seconds * fs);
    std::vector<float> out ((size_t) length, 0.0f);
    const double formants[3][3] = { { 700.0, 110.0, 1.0 }, { 1200.0, 140.0, 0.5 }, { 2600.0, 200.0, 0.25 } };
    const double twoPi = juce::MathConstants<double>::twoPi;
    juce::Random random (seed);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        double midi = (n.contour ? n.contour (t) : n.midi) + n.vibratoCents * 0.01 * std::sin (twoPi * 5.5 * t);
        if (n.glideFrom != 0.0 && t < n.glideSeconds)
        {
            const double q = t / n.glideSeconds;
            midi -= n.glideFrom * (1.0 - q * q * (3.0 - 2.0 * q));
        }
        const double f0 = midiToHz (midi);
        phase += f0 / fs;
        phase -= std::floor (phase);

        double v = 0.0;
        for (int h = 1; h * f0 < 5000.0; ++h)
        {
            const double f = h * f0;
            double gain = 0.08;
            for (const auto& fm : formants)
                gain += fm[2] / (1.0 + std::pow ((f - fm[0]) / fm[1], 2.0));
            v += gain / std::sqrt ((double) h) * std::sin (twoPi * h * phase);
        }
        const double fade = std::min ({ 1.0, t / 0.03, (n.seconds - t) / 0.03 });
        out[(size_t) i] = (float) (n.amplitude * 0.5 * v * fade + n.noise * (random.nextDouble() * 2.0 - 1.0));
    }
    return out;
}

// The parameters a new pitch-correction slot gets ("Moderní"), with changes.
inline std::shared_ptr<EffectParams> newTuneParams (const std::vector<std::pair<int, float>>& changes = {})
{
    auto p = makeEffect (EffectType::tune, 1).params;
    for (const auto& [index, value] : changes)
        p->params[(size_t) index].store (value);
    return p;
}

// Runs mono input through the effect as the engine does (runBlock, 512-sample chunks); before
// each chunk `beforeChunk` may change the parameters or the held MIDI notes.
inline std::vector<float> runTune (TuneFx& fx, const EffectParams& params, const std::vector<float>& input, double fs,
                                   const std::function<void (int)>& beforeChunk = {})
{
    std::vector<float> l = input, r = input;
    for (int i = 0; i < (int) input.size(); i += EffectProcessor::maxChunk)
    {
        const int n = std::min (EffectProcessor::maxChunk, (int) input.size() - i);
        if (beforeChunk)
            beforeChunk (i);
        fx.runBlock (l.data() + i, r.data() + i, n, params, fs);
    }
    return l;
}

// Pitch (MIDI units, NaN where unvoiced) every `step` samples as our own detector hears it: a
// second effect at strength 0 reports the sung pitch; its latency is taken out.
inline std::vector<double> ownPitchTrack (const std::vector<float>& signal, double fs, int step = 32)
{
    TuneFx reader;
    auto params = newTuneParams();
    params->strength.store (0.0f);
    std::vector<float> l = signal, r = signal;
    std::vector<double> track (signal.size() / (size_t) step + 1, NAN);
    for (int i = 0; i + step <= (int) signal.size(); i += step)
    {
        reader.runBlock (l.data() + i, r.data() + i, step, *params, fs);
        const int at = i + step - reader.latencySamples();
        if (at >= 0 && reader.voiced.load())
            track[(size_t) (at / step)] = reader.sungPitch.load();
    }
    return track;
}

struct AubioTrack
{
    std::vector<double> times, midi; // midi is NaN where aubio found no pitch
};

// aubiopitch -p yin over a mono WAV of the signal.
inline AubioTrack aubioPitchTrack (const std::vector<float>& signal, double fs)
{
    AubioTrack track;
    const auto file = test::freshFolder ("aubio").getChildFile ("signal.wav");
    juce::AudioBuffer<float> buffer (1, (int) signal.size());
    buffer.copyFrom (0, 0, signal.data(), (int) signal.size());
    if (! test::writeWav (file, buffer, fs, 32))
        return track;

    const auto result = test::runTool ({ "aubiopitch", "-i", file.getFullPathName(), "-p", "yin", "-u", "midi",
                                         "-B", "2048", "-H", "256", "-l", "0.2", "-s", "-60" });
    for (const auto& line : juce::StringArray::fromLines (result.output))
    {
        const auto parts = juce::StringArray::fromTokens (line, " \t", "");
        if (parts.size() < 2 || ! parts[0].containsOnly ("0123456789.e-+"))
            continue;
        const double m = parts[1].getDoubleValue();
        track.times.push_back (parts[0].getDoubleValue());
        track.midi.push_back (m > 1.0 ? m : NAN);
    }
    return track;
}

inline double medianOf (std::vector<double> v)
{
    v.erase (std::remove_if (v.begin(), v.end(), [] (double x) { return std::isnan (x); }), v.end());
    if (v.empty())
        return NAN;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

// Median of the aubio pitch over [from, to) seconds.
inline double aubioMedian (const AubioTrack& t, double from, double to)
{
    std::vector<double> v;
    for (size_t i = 0; i < t.times.size(); ++i)
        if (t.times[i] >= from && t.times[i] < to)
            v.push_back (t.midi[i]);
    return medianOf (v);
}

// Median of our own track over [from, to) seconds.
inline double ownMedian (const std::vector<double>& track, double fs, double from, double to, int step = 32)
{
    std::vector<double> v;
    for (size_t i = 0; i < track.size(); ++i)
    {
        const double t = (double) i * step / fs;
        if (t >= from && t < to)
            v.push_back (track[i]);
    }
    return medianOf (v);
}
} // namespace brenvo::tunekit
