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

// Adds the voice singing `pitch` (MIDI over time in seconds) from begin to end, 20 ms fades.
template <typename Pitch>
void addVoice (std::vector<float>& out, double sampleRate, double begin, double end, Pitch pitch)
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
        out[(size_t) i] += (float) (0.15 * v * fade);
    }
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
// One legato phrase: the notes `midi`, each `noteSeconds` long (or its own length), glides of
// `glideSeconds` centred on the edges, a 5.5 Hz vibrato of `vibratoCents` and breath noise in
// the 0.4 s of silence either side. A note's edges are the midpoints of its glides.
inline Sung singLegato (double sampleRate, const std::vector<double>& midi, const std::vector<double>& noteSeconds,
                        double glideSeconds, double vibratoCents, double breath = 0.003, juce::int64 seed = 5)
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
    addVoice (out.samples, sampleRate, begin, end, [&] (double time) {
        double m = notes.front().midi;
        for (size_t i = 1; i < notes.size(); ++i)
        {
            const double x = juce::jlimit (0.0, 1.0, (time - notes[i].start) / glideSeconds + 0.5);
            m += (notes[i].midi - notes[i - 1].midi) * x * x * (3.0 - 2.0 * x);
        }
        return m + vibratoCents * 0.01 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * (time - begin));
    });
    juce::Random random (seed);
    for (auto [from, to] : { std::pair { 0.05, begin - 0.08 }, std::pair { end + 0.08, at + 0.35 } })
        for (int i = (int) (from * sampleRate); i < (int) (to * sampleRate); ++i)
            out.samples[(size_t) i] += (float) (breath * (random.nextDouble() * 2.0 - 1.0));
    return out;
}

// The C major scale from C4 up to C5, or back down.
inline std::vector<double> cMajorScale (bool up)
{
    std::vector<double> s { 60, 62, 64, 65, 67, 69, 71, 72 };
    if (! up)
        std::reverse (s.begin(), s.end());
    return s;
}
} // namespace brenvo::notes::fixture
