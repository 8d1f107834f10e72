#pragma once

// Sung takes of every way of singing note detection meets, each note with its own vibrato, glide
// and onset, and the judgement of detected notes against what was sung. The voice is the
// fixture's (harmonics under three vowel formants) with per-period jitter and shimmer, a slow
// drift, breath noise between phrases and, when asked, in the voice. Deterministic per seed.

#include "tune/notes/EditNote.h"
#include "tune/notes/SungFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brenvo::notes::fixture
{
struct NoteToSing
{
    double midi = 60.0, seconds = 0.5;
    double vibratoCents = 0.0, vibratoRate = 5.5;
    double vibratoDelay = 0.0; // the vibrato grows to its depth over this much of the note
    double glide = 0.05;       // into the next note, centred on the edge
    double gapAfter = 0.0;     // silence after it: the next note starts anew
    double attack = 0.02;      // the level's rise when the note starts anew
};

struct TakeStyle
{
    double breath = 0.003;      // noise between phrases
    double breathiness = 0.0;   // noise in the voice, relative to it
    double jitterCents = 4.0;   // each period's pitch off by up to this
    double shimmer = 0.05;      // each period's level off by up to this fraction
    double driftCents = 4.0;
    juce::int64 seed = 1;
};

namespace detail
{
inline double smoothstep (double x)
{
    x = juce::jlimit (0.0, 1.0, x);
    return x * x * (3.0 - 2.0 * x);
}
} // namespace detail

// The take: 0.4 s of breath, the notes (a note's edges are the midpoints of its glides, or its
// voicing where a gap follows or precedes), 0.4 s of breath.
inline Sung singTake (double sampleRate, const std::vector<NoteToSing>& notes, const TakeStyle& style)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    Sung out { {}, sampleRate, {} };
    double at = 0.4;
    for (const auto& n : notes)
    {
        out.notes.push_back ({ at, at + n.seconds, n.midi, false });
        at += n.seconds + n.gapAfter;
    }
    const double total = at + 0.4;
    out.samples.assign ((size_t) (total * sampleRate), 0.0f);
    juce::Random random (style.seed);
    const double shapes[] = { twoPi * random.nextDouble(), twoPi * random.nextDouble(), twoPi * random.nextDouble() };
    const double formants[3][3] = { { 700.0, 110.0, 1.0 }, { 1200.0, 140.0, 0.5 }, { 2600.0, 200.0, 0.25 } };

    double breathFrom = 0.05;
    for (size_t first = 0; first < notes.size();)
    {
        size_t last = first;
        while (last + 1 < notes.size() && notes[last].gapAfter <= 0.0)
            ++last;
        const double begin = out.notes[first].start, end = out.notes[last].end;
        // Between two notes' edges a value of each crosses over like the pitch does.
        const auto across = [&] (double time, double minimumWidth, auto valueOf)
        {
            double v = valueOf (first, time);
            for (size_t i = first + 1; i <= last; ++i)
            {
                const double width = std::max (minimumWidth, notes[i - 1].glide);
                v += (valueOf (i, time) - valueOf (i - 1, time)) * detail::smoothstep ((time - out.notes[i].start) / width + 0.5);
            }
            return v;
        };
        const auto depthOf = [&] (size_t i, double time)
        {
            const auto& n = notes[i];
            const double grown = n.vibratoDelay > 0.0 ? juce::jlimit (0.0, 1.0, (time - out.notes[i].start) / n.vibratoDelay) : 1.0;
            return n.vibratoCents * grown;
        };

        const int from = (int) (begin * sampleRate), to = std::min ((int) out.samples.size(), (int) (end * sampleRate));
        const double phase0 = twoPi * random.nextDouble();
        double vibratoPhase = phase0, phase = 0.0, periodCents = 0.0, periodGain = 1.0;
        std::vector<double> gains;
        for (int i = from; i < to; ++i)
        {
            const double time = i / sampleRate, t = time - begin;
            const double midi = across (time, 0.005, [&] (size_t k, double) { return notes[k].midi; });
            const double rate = across (time, 0.05, [&] (size_t k, double) { return notes[k].vibratoRate; });
            const double depth = across (time, 0.05, depthOf);
            vibratoPhase += twoPi * rate / sampleRate;
            const double drift = style.driftCents * (0.6 * std::sin (twoPi * 0.37 * t + shapes[0]) + 0.4 * std::sin (twoPi * 1.1 * t + shapes[1]));
            const double pitch = midi + 0.01 * (depth * std::sin (vibratoPhase) + drift + periodCents);
            const double f0 = 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
            phase += f0 / sampleRate;
            if (phase >= 1.0)
            {
                phase -= std::floor (phase);
                periodCents = style.jitterCents * (2.0 * random.nextDouble() - 1.0);
                periodGain = 1.0 + style.shimmer * (2.0 * random.nextDouble() - 1.0);
            }
            if ((i - from) % 16 == 0)
            {
                gains.clear();
                for (int h = 1; h * f0 < 5000.0; ++h)
                {
                    double g = 0.08;
                    for (const auto& fm : formants)
                        g += fm[2] / (1.0 + std::pow ((h * f0 - fm[0]) / fm[1], 2.0));
                    gains.push_back (g / std::sqrt ((double) h));
                }
            }
            // sin ((h + 1) x) = 2 cos x sin (h x) - sin ((h - 1) x)
            const double x = twoPi * phase, turn = 2.0 * std::cos (x);
            double v = 0.0, below = 0.0, sine = std::sin (x);
            for (size_t h = 0; h < gains.size() && (double) (h + 1) * f0 < 5000.0; ++h)
            {
                v += gains[h] * sine;
                const double next = turn * sine - below;
                below = sine;
                sine = next;
            }
            const double rise = detail::smoothstep ((time - begin) / std::max (0.005, notes[first].attack));
            const double fall = std::min (1.0, (end - time) / 0.03);
            const double swell = std::pow (10.0, 1.5 * std::sin (twoPi * 0.8 * t + shapes[2]) / 20.0);
            const double level = 0.15 * rise * fall * swell * periodGain;
            out.samples[(size_t) i] += (float) (level * (v + style.breathiness * 3.0 * (2.0 * random.nextDouble() - 1.0)));
        }

        for (int i = (int) (breathFrom * sampleRate); i < (int) ((begin - 0.08) * sampleRate); ++i)
            out.samples[(size_t) i] += (float) (style.breath * (2.0 * random.nextDouble() - 1.0));
        breathFrom = end + 0.08;
        first = last + 1;
    }
    for (int i = (int) (breathFrom * sampleRate); i < (int) ((total - 0.05) * sampleRate); ++i)
        out.samples[(size_t) i] += (float) (style.breath * (2.0 * random.nextDouble() - 1.0));
    return out;
}

// A sung note is found right when exactly one detected note reaches into it (by more than
// 45 ms, or a third of a shorter note), that note reaches into no other sung note, covers at
// least 60 % of it and measures its pitch within 15 ct.
struct Judged
{
    bool right = false;
    int found = 0;          // detected notes reaching into it
    bool spanning = false;  // the one found reaches into another sung note too
    double covered = 0.0;   // share of it the one found covers
    double error = 0.0;     // the one found's sung pitch minus the truth, semitones
};

inline std::vector<Judged> judgeNotes (const Sung& sung, const std::vector<EditNote>& found)
{
    const auto overlap = [] (const EditNote& n, const SungNote& s) { return std::min (n.end, s.end) - std::max (n.start, s.start); };
    const auto reaches = [&] (const EditNote& n, const SungNote& s) { return overlap (n, s) > std::min (0.045, (s.end - s.start) / 3.0); };
    std::vector<Judged> out;
    for (const auto& s : sung.notes)
    {
        Judged j;
        const EditNote* one = nullptr;
        for (const auto& n : found)
            if (reaches (n, s))
            {
                ++j.found;
                one = &n;
            }
        if (j.found == 1)
        {
            j.spanning = std::count_if (sung.notes.begin(), sung.notes.end(), [&] (const SungNote& other) { return reaches (*one, other); }) > 1;
            j.covered = overlap (*one, s) / (s.end - s.start);
            j.error = (double) one->sungPitch - s.midi;
            j.right = ! j.spanning && j.covered >= 0.6 && std::abs (j.error) <= 0.15;
        }
        out.push_back (j);
    }
    return out;
}
} // namespace brenvo::notes::fixture
