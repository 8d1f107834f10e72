#pragma once

// A sung-like melody for the note engine: the pitch-correction tests' voice (harmonics under
// three vowel formants) in phrases of legato notes with steps from one to twelve semitones,
// vibrato, glides into phrase starts, breath noise between phrases. It knows what it sang.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brenvo::notes::fixture
{
struct SungNote
{
    double start, end;  // seconds; a legato note's edges are the midpoints of its transitions
    double midi;
    bool separated;     // a phrase of its own: silence before and after
};

struct Sung
{
    std::vector<float> samples;
    double sampleRate;
    std::vector<SungNote> notes;
};

// Adds the voice singing `pitch` (MIDI over time in seconds) from begin to end at `gain` (a
// factor over time), 20 ms fades.
template <typename Pitch, typename Gain>
void addVoice (std::vector<float>& out, double sampleRate, double begin, double end, Pitch pitch, Gain gain)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double formants[3][3] = { { 700.0, 110.0, 1.0 }, { 1200.0, 140.0, 0.5 }, { 2600.0, 200.0, 0.25 } };
    const int from = (int) (begin * sampleRate), to = std::min ((int) out.size(), (int) (end * sampleRate));
    std::vector<double> gains;
    double phase = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double time = i / sampleRate;
        const double f0 = 440.0 * std::pow (2.0, (pitch (time) - 69.0) / 12.0);
        phase += f0 / sampleRate;
        phase -= std::floor (phase);
        // The vowel's harmonic gains change slowly with the pitch: renewed every 16 samples.
        if ((i - from) % 16 == 0)
        {
            gains.clear();
            for (int h = 1; h * f0 < 5000.0; ++h)
            {
                double gain = 0.08;
                for (const auto& fm : formants)
                    gain += fm[2] / (1.0 + std::pow ((h * f0 - fm[0]) / fm[1], 2.0));
                gains.push_back (gain / std::sqrt ((double) h));
            }
        }
        double v = 0.0;
        for (size_t h = 0; h < gains.size() && (double) (h + 1) * f0 < 5000.0; ++h)
            v += gains[h] * std::sin (twoPi * (double) (h + 1) * phase);
        const double fade = std::min ({ 1.0, (time - begin) / 0.02, (end - time) / 0.02 });
        out[(size_t) i] += (float) (0.15 * gain (time) * v * fade);
    }
}

template <typename Pitch>
void addVoice (std::vector<float>& out, double sampleRate, double begin, double end, Pitch pitch)
{
    addVoice (out, sampleRate, begin, end, pitch, [] (double) { return 1.0; });
}

inline Sung sing (double sampleRate, double seconds = 60.0, juce::int64 seed = 11, double breath = 0.003)
{
    Sung out { {}, sampleRate, {} };
    juce::Random random (seed);
    const int total = (int) (seconds * sampleRate);
    out.samples.assign ((size_t) total, 0.0f);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const int steps[] = { 2, -3, 5, -7, 12, -1, 4, -12, 7, -2, 3, -5 };

    double t = 0.4;
    int stepIndex = 0, phraseIndex = 0;
    double centre = 60.0;
    while (t < seconds - 3.5)
    {
        // A phrase: one to four notes, the first of every third phrase alone.
        const int count = phraseIndex % 3 == 0 ? 1 : 2 + (phraseIndex % 3);
        std::vector<SungNote> phrase;
        double at = t, midi = centre + random.nextInt (5) - 2;
        for (int i = 0; i < count; ++i)
        {
            const double length = 0.45 + 0.35 * random.nextDouble();
            phrase.push_back ({ at, at + length, midi, count == 1 });
            at += length;
            // A step that would leave the range goes the other way, so every legato step sings.
            const int step = steps[stepIndex++ % 12];
            midi += (midi + step < 50.0 || midi + step > 74.0) ? -step : step;
        }
        const double vibratoCents = 10.0 + 25.0 * random.nextDouble();
        const double glide = phraseIndex % 2 == 0 ? 1.5 : 0.0;
        const double begin = phrase.front().start, end = phrase.back().end;

        // The contour: 20 ms smoothstep transitions centred on the note edges.
        const auto contour = [&] (double time)
        {
            double m = phrase.front().midi;
            for (size_t i = 1; i < phrase.size(); ++i)
            {
                const double x = juce::jlimit (0.0, 1.0, (time - phrase[i].start + 0.01) / 0.02);
                m += (phrase[i].midi - phrase[i - 1].midi) * x * x * (3.0 - 2.0 * x);
            }
            const double g = juce::jlimit (0.0, 1.0, (time - begin) / 0.08);
            return m - glide * (1.0 - g * g * (3.0 - 2.0 * g));
        };
        addVoice (out.samples, sampleRate, begin, end, [&] (double time) {
            return contour (time) + vibratoCents * 0.01 * std::sin (twoPi * 5.5 * (time - begin));
        });
        out.notes.insert (out.notes.end(), phrase.begin(), phrase.end());

        // Breath between phrases: soft noise, well below the voice.
        const double gap = 0.3 + 0.3 * random.nextDouble();
        const int breathFrom = (int) ((end + 0.08) * sampleRate), breathTo = std::min (total, (int) ((end + gap - 0.08) * sampleRate));
        for (int i = breathFrom; i < breathTo; ++i)
            out.samples[(size_t) i] += (float) (breath * (random.nextDouble() * 2.0 - 1.0));
        t = end + gap;
        centre = 60.0 + 4.0 * std::sin (phraseIndex * 0.9);
        ++phraseIndex;
    }
    return out;
}
} // namespace brenvo::notes::fixture

namespace brenvo::notes::fixture
{
// One note alone with a 5.5 Hz vibrato, 0.3 s of silence either side.
inline Sung singNote (double sampleRate, double midi, double seconds, double vibratoCents)
{
    Sung out { std::vector<float> ((size_t) ((seconds + 0.6) * sampleRate), 0.0f), sampleRate, { { 0.3, 0.3 + seconds, midi, true } } };
    addVoice (out.samples, sampleRate, 0.3, 0.3 + seconds, [&] (double time) {
        return midi + vibratoCents * 0.01 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * (time - 0.3));
    });
    return out;
}
} // namespace brenvo::notes::fixture

namespace brenvo::notes::fixture
{
// How a phrase is sung beyond its notes: the vibrato's depth, rate and phase at the phrase's
// start, a wander of that rate, a slow random drift of the pitch, the level swelling and each
// note a little louder or softer, breath noise around the phrase.
struct Expression
{
    double vibratoCents = 25.0, vibratoRate = 5.5, vibratoPhase = 0.0;
    double rateWander = 0.0;    // the vibrato rate moves by up to this fraction, slowly
    double driftCents = 0.0;    // the pitch drifts by up to this, slowly
    double swellDb = 0.0;       // the level moves by up to this, slowly, and each note by half of it
    double breath = 0.003;
    juce::int64 seed = 5;
};

// One legato phrase: the notes `midi`, each `noteSeconds` long (or its own length), glides of
// `glideSeconds` centred on the edges, sung as `how` says, in 0.4 s of silence (with breath
// noise) either side. A note's edges are the midpoints of its glides.
inline Sung singPhrase (double sampleRate, const std::vector<double>& midi, const std::vector<double>& noteSeconds,
                        double glideSeconds, const Expression& how)
{
    std::vector<SungNote> notes;
    double at = 0.4;
    for (size_t i = 0; i < midi.size(); ++i)
    {
        const double length = noteSeconds[std::min (i, noteSeconds.size() - 1)];
        notes.push_back ({ at, at + length, midi[i], false });
        at += length;
    }
    Sung out { std::vector<float> ((size_t) ((at + 0.4) * sampleRate), 0.0f), sampleRate, notes };
    const double begin = notes.front().start, end = notes.back().end;
    const double twoPi = juce::MathConstants<double>::twoPi;
    juce::Random random (how.seed);
    double shapes[6];
    for (auto& x : shapes)
        x = twoPi * random.nextDouble();
    std::vector<double> accents;
    for (size_t i = 0; i < notes.size(); ++i)
        accents.push_back (how.swellDb * (random.nextDouble() - 0.5));

    // Between the notes' midpoints a value of each note crosses over like the pitch does.
    const auto acrossNotes = [&] (double time, auto valueOf)
    {
        double m = valueOf (0);
        for (size_t i = 1; i < notes.size(); ++i)
        {
            const double x = juce::jlimit (0.0, 1.0, (time - notes[i].start) / glideSeconds + 0.5);
            m += (valueOf (i) - valueOf (i - 1)) * x * x * (3.0 - 2.0 * x);
        }
        return m;
    };
    const auto pitch = [&] (double time)
    {
        const double t = time - begin;
        const double wander = how.rateWander > 0.0 ? how.rateWander * how.vibratoRate / (twoPi * 0.7) * std::sin (twoPi * 0.7 * t + shapes[0]) : 0.0;
        const double vibrato = how.vibratoCents * std::sin (twoPi * (how.vibratoRate * t + wander) + how.vibratoPhase);
        const double drift = how.driftCents * (0.6 * std::sin (twoPi * 0.37 * t + shapes[1]) + 0.4 * std::sin (twoPi * 1.1 * t + shapes[2]));
        return acrossNotes (time, [&] (size_t i) { return notes[i].midi; }) + 0.01 * (vibrato + drift);
    };
    const auto gain = [&] (double time)
    {
        const double db = 0.5 * how.swellDb * std::sin (twoPi * 0.8 * (time - begin) + shapes[3])
                        + acrossNotes (time, [&] (size_t i) { return accents[i]; });
        return std::pow (10.0, db / 20.0);
    };
    addVoice (out.samples, sampleRate, begin, end, pitch, gain);
    for (auto [from, to] : { std::pair { 0.05, begin - 0.08 }, std::pair { end + 0.08, at + 0.35 } })
        for (int i = (int) (from * sampleRate); i < (int) (to * sampleRate); ++i)
            out.samples[(size_t) i] += (float) (how.breath * (random.nextDouble() * 2.0 - 1.0));
    return out;
}

// A legato phrase with a 5.5 Hz vibrato of `vibratoCents` that starts at its first note.
inline Sung singLegato (double sampleRate, const std::vector<double>& midi, const std::vector<double>& noteSeconds,
                        double glideSeconds, double vibratoCents, double breath = 0.003, juce::int64 seed = 5)
{
    Expression how;
    how.vibratoCents = vibratoCents;
    how.breath = breath;
    how.seed = seed;
    return singPhrase (sampleRate, midi, noteSeconds, glideSeconds, how);
}

// The C major scale from C4 up to C5, or back down.
inline std::vector<double> cMajorScale (bool up)
{
    std::vector<double> s { 60, 62, 64, 65, 67, 69, 71, 72 };
    if (! up)
        std::reverse (s.begin(), s.end());
    return s;
}

// Melodies of fast legato runs: scales, semitone steps both ways, leaps, neighbour notes around
// a held one, a low male and a high female voice.
struct Melody
{
    const char* name;
    std::vector<double> midi;
};

inline const std::vector<Melody>& runMelodies()
{
    static const std::vector<Melody> melodies {
        { "scale up", { 60, 62, 64, 65, 67, 69, 71, 72 } },
        { "scale down", { 72, 71, 69, 67, 65, 64, 62, 60 } },
        { "semitones", { 64, 65, 66, 67, 68, 67, 66, 65 } },
        { "D#5 C5 B4 A4", { 75, 72, 71, 69, 71, 72, 75, 72 } },
        { "leaps", { 60, 67, 64, 72, 65, 69, 62, 71 } },
        { "neighbours", { 67, 68, 67, 66, 67, 69, 68, 67 } },
        { "low male", { 45, 47, 48, 50, 48, 47, 45, 44 } },
        { "high female", { 76, 77, 79, 77, 76, 74, 72, 71 } },
        { "minor turn", { 62, 63, 65, 63, 62, 60, 59, 60 } },
    };
    return melodies;
}

// The i-th way of singing a run, for measuring over many: a +-25 ct vibrato of 5 to 6.5 Hz in
// four starting phases (a quarter turned on by every further 16), a wandering rate, drift,
// swell and breath, and a seed of its own.
inline Expression runExpression (int i)
{
    Expression how;
    how.vibratoCents = 25.0;
    how.vibratoRate = 5.0 + 0.5 * (i % 4);
    how.vibratoPhase = juce::MathConstants<double>::halfPi * ((i / 4) % 4 + 0.37 * (i / 16));
    how.rateWander = 0.05;
    how.driftCents = 5.0;
    how.swellDb = 3.0;
    how.seed = 100 + i;
    return how;
}
} // namespace brenvo::notes::fixture
