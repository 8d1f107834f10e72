#pragma once

// Sung takes of every way of singing note detection meets, each note with its own vibrato, glide
// and onset, and the judgement of detected notes against what was sung. The voice is the
// fixture's (harmonics under three fixed formants) or, note by note, a vowel of its own (a
// source tilt under four resonances, the first kept above the pitch as singers tune it), with
// per-period jitter and shimmer, a slow drift, a vibrato whose rate and depth may wander, scoops
// into notes started anew, breaks inside a phrase where the level falls and the next note
// attacks again, breath noise between phrases and, when asked, in the voice, and a room.
// Deterministic per seed.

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
    // A break inside the phrase after the note: the voice goes on, its level falls by breakDb
    // and the next note starts anew with its own attack (and scoop).
    double breakAfter = 0.0, breakDb = 30.0;
    double scoopCents = 0.0, scoopSeconds = 0.08; // a note started anew rises from this far below
    int vowel = -1;                               // 0 a, 1 e, 2 i, 3 o, 4 u; -1 the fixed formants
};

struct TakeStyle
{
    double breath = 0.003;      // noise between phrases
    double breathiness = 0.0;   // noise in the voice, relative to it
    double jitterCents = 4.0;   // each period's pitch off by up to this
    double shimmer = 0.05;      // each period's level off by up to this fraction
    double driftCents = 4.0;
    juce::int64 seed = 1;
    double sourceTilt = 0.5;    // a vowel's harmonics fall as h^-tilt before its resonances
    double formantScale = 1.0;  // a vowel's resonances: 1 a man's, about 1.15 a woman's
    double vibratoWander = 0.0; // the vibrato's rate drifts by up to this fraction, its depth by twice that
    double roomSeconds = 0.0;   // the room's reverberation time (to -60 dB), 0 dry
    double roomDb = -10.0;      // the room's sound beside the dry voice, by RMS over the take
};

namespace detail
{
inline double smoothstep (double x)
{
    x = juce::jlimit (0.0, 1.0, x);
    return x * x * (3.0 - 2.0 * x);
}

// A man's vowel: four resonances (centre, bandwidth in Hz).
inline const double (&vowelResonances (int vowel))[4][2]
{
    static const double table[5][4][2] = {
        { { 730, 80 }, { 1090, 100 }, { 2440, 150 }, { 3400, 250 } }, // a
        { { 530, 60 }, { 1840, 100 }, { 2480, 150 }, { 3500, 250 } }, // e
        { { 270, 50 }, { 2290, 90 }, { 3010, 150 }, { 3500, 250 } },  // i
        { { 570, 60 }, { 840, 80 }, { 2410, 150 }, { 3400, 250 } },   // o
        { { 300, 50 }, { 870, 80 }, { 2240, 150 }, { 3400, 250 } },   // u
    };
    return table[juce::jlimit (0, 4, vowel)];
}

// A room: a few early reflections and a tail of eight delay lines, mixed by a Householder
// matrix, each losing 60 dB over `seconds` (the highs a little faster), added to the voice at
// `db` beside it by RMS.
inline void addRoom (std::vector<float>& samples, double sampleRate, double seconds, double db, juce::int64 seed)
{
    juce::Random random (seed * 7907 + 3);
    std::vector<double> wet (samples.size(), 0.0);
    for (int tap = 0; tap < 6; ++tap)
    {
        const int delay = (int) ((0.005 + 0.035 * random.nextDouble()) * sampleRate);
        const double gain = (random.nextBool() ? 1.0 : -1.0) * (0.2 + 0.3 * random.nextDouble());
        for (size_t i = (size_t) delay; i < samples.size(); ++i)
            wet[i] += gain * samples[i - (size_t) delay];
    }
    const double baseMs[8] = { 23.1, 27.7, 31.3, 35.9, 40.7, 45.1, 51.3, 59.9 };
    std::vector<std::vector<double>> lines;
    double loss[8], damped[8] = {};
    const int preDelay = (int) ((0.008 + 0.012 * random.nextDouble()) * sampleRate);
    for (int l = 0; l < 8; ++l)
    {
        const int length = (int) (baseMs[l] * (0.85 + 0.3 * random.nextDouble()) * 0.001 * sampleRate);
        lines.emplace_back ((size_t) length, 0.0);
        loss[l] = std::pow (10.0, -3.0 * length / (seconds * sampleRate));
    }
    std::vector<size_t> at (8, 0);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double in = i >= (size_t) preDelay ? samples[i - (size_t) preDelay] : 0.0;
        double out[8], sum = 0.0, mix = 0.0;
        for (int l = 0; l < 8; ++l)
        {
            const double v = lines[(size_t) l][at[(size_t) l]];
            damped[l] = 0.7 * v + 0.3 * damped[l];
            out[l] = damped[l] * loss[l];
            sum += out[l];
            mix += (l % 2 == 0 ? 1.0 : -1.0) * v;
        }
        for (int l = 0; l < 8; ++l)
        {
            lines[(size_t) l][at[(size_t) l]] = out[l] - 0.25 * sum + in;
            at[(size_t) l] = (at[(size_t) l] + 1) % lines[(size_t) l].size();
        }
        wet[i] += 0.35 * mix;
    }
    double dryPower = 0.0, wetPower = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        dryPower += (double) samples[i] * samples[i];
        wetPower += wet[i] * wet[i];
    }
    if (! (wetPower > 0.0))
        return;
    const double gain = std::pow (10.0, db / 20.0) * std::sqrt (dryPower / wetPower);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += (float) (gain * wet[i]);
}
} // namespace detail

// The take: 0.4 s of breath, the notes (a note's edges are the midpoints of its glides, or its
// voicing where a gap follows or precedes, or the edges of a break), 0.4 s of breath.
inline Sung singTake (double sampleRate, const std::vector<NoteToSing>& notes, const TakeStyle& style)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    Sung out { {}, sampleRate, {} };
    double at = 0.4;
    for (const auto& n : notes)
    {
        out.notes.push_back ({ at, at + n.seconds, n.midi, false });
        at += n.seconds + n.gapAfter + n.breakAfter;
    }
    const double total = at + 0.4;
    out.samples.assign ((size_t) (total * sampleRate), 0.0f);
    juce::Random random (style.seed);
    const double shapes[] = { twoPi * random.nextDouble(), twoPi * random.nextDouble(), twoPi * random.nextDouble() };
    const double formants[3][3] = { { 700.0, 110.0, 1.0 }, { 1200.0, 140.0, 0.5 }, { 2600.0, 200.0, 0.25 } };
    // What only the newer ways of singing draw, so that takes sung without them stay as they were.
    juce::Random more (style.seed * 7919 + 13);
    double wanders[4];
    for (auto& w : wanders)
        w = twoPi * more.nextDouble();

    double breathFrom = 0.05;
    for (size_t first = 0; first < notes.size();)
    {
        size_t last = first;
        while (last + 1 < notes.size() && notes[last].gapAfter <= 0.0)
            ++last;
        const double begin = out.notes[first].start, end = out.notes[last].end;
        // Where note i takes over from the one before: the middle of their glide, or of the break.
        const auto edge = [&] (size_t i) { return 0.5 * (out.notes[i - 1].end + out.notes[i].start); };
        // Between two notes' edges a value of each crosses over like the pitch does.
        const auto across = [&] (double time, double minimumWidth, auto valueOf)
        {
            double v = valueOf (first, time);
            for (size_t i = first + 1; i <= last; ++i)
            {
                const double width = std::max (minimumWidth, notes[i - 1].glide);
                v += (valueOf (i, time) - valueOf (i - 1, time)) * detail::smoothstep ((time - edge (i)) / width + 0.5);
            }
            return v;
        };
        const auto depthOf = [&] (size_t i, double time)
        {
            const auto& n = notes[i];
            const double grown = n.vibratoDelay > 0.0 ? juce::jlimit (0.0, 1.0, (time - out.notes[i].start) / n.vibratoDelay) : 1.0;
            return n.vibratoCents * grown;
        };
        // A note started anew (the phrase's first, or the one after a break) rises from its scoop,
        // and a break lowers the level between its notes' edges.
        const auto scoopAndBreaks = [&] (double time, double& level)
        {
            double cents = 0.0;
            for (size_t i = first; i <= last; ++i)
            {
                const auto& n = notes[i];
                if (n.scoopCents != 0.0 && (i == first || notes[i - 1].breakAfter > 0.0) && (i == first || time >= edge (i)))
                    cents -= n.scoopCents * (1.0 - detail::smoothstep ((time - out.notes[i].start) / std::max (0.005, n.scoopSeconds)));
                if (i < last && n.breakAfter > 0.0)
                {
                    const double floor = std::pow (10.0, -n.breakDb / 20.0), attack = std::max (0.005, notes[i + 1].attack);
                    const double up = std::max (detail::smoothstep ((out.notes[i].end + 0.01 - time) / 0.02),
                                                detail::smoothstep ((time - out.notes[i + 1].start + 0.5 * attack) / attack));
                    level *= floor + (1.0 - floor) * up;
                }
            }
            return cents;
        };
        const bool vowels = notes[first].vowel >= 0;

        const int from = (int) (begin * sampleRate), to = std::min ((int) out.samples.size(), (int) (end * sampleRate));
        const double phase0 = twoPi * random.nextDouble();
        double vibratoPhase = phase0, phase = 0.0, periodCents = 0.0, periodGain = 1.0;
        std::vector<double> gains;
        for (int i = from; i < to; ++i)
        {
            const double time = i / sampleRate, t = time - begin;
            const double midi = across (time, 0.005, [&] (size_t k, double) { return notes[k].midi; });
            double rate = across (time, 0.05, [&] (size_t k, double) { return notes[k].vibratoRate; });
            double depth = across (time, 0.05, depthOf);
            if (style.vibratoWander > 0.0)
            {
                rate *= 1.0 + style.vibratoWander * (0.6 * std::sin (twoPi * 0.23 * t + wanders[0]) + 0.4 * std::sin (twoPi * 0.51 * t + wanders[1]));
                depth *= 1.0 + 2.0 * style.vibratoWander * (0.6 * std::sin (twoPi * 0.27 * t + wanders[2]) + 0.4 * std::sin (twoPi * 0.71 * t + wanders[3]));
            }
            double breaks = 1.0;
            const double scoop = scoopAndBreaks (time, breaks);
            vibratoPhase += twoPi * rate / sampleRate;
            const double drift = style.driftCents * (0.6 * std::sin (twoPi * 0.37 * t + shapes[0]) + 0.4 * std::sin (twoPi * 1.1 * t + shapes[1]));
            const double pitch = midi + 0.01 * (depth * std::sin (vibratoPhase) + drift + periodCents + scoop);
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
                if (vowels)
                {
                    // The resonances cross over from vowel to vowel as the pitch does; the first
                    // stays above the pitch, the others above the one below, none sharper than
                    // an eighth of its frequency.
                    const double sung = 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
                    double resonance[4][2];
                    for (int r = 0; r < 4; ++r)
                    {
                        resonance[r][0] = style.formantScale * across (time, 0.05, [&] (size_t k, double) { return detail::vowelResonances (notes[k].vowel)[r][0]; });
                        resonance[r][0] = std::max (resonance[r][0], r == 0 ? 1.2 * sung : resonance[r - 1][0] + 250.0);
                        resonance[r][1] = std::max (detail::vowelResonances (notes[first].vowel)[r][1], 0.12 * resonance[r][0]);
                    }
                    const auto gainAt = [&] (int h, double f)
                    {
                        double g = std::pow ((double) h, -style.sourceTilt);
                        for (const auto& fm : resonance)
                        {
                            const double centre = fm[0] * fm[0];
                            g *= centre / std::sqrt ((centre - f * f) * (centre - f * f) + fm[1] * fm[1] * f * f);
                        }
                        return g;
                    };
                    // Louder vowels stay a little louder; the level is the note's, so that the
                    // vibrato swings the harmonics over the resonances, and the level with them.
                    double power = 0.0;
                    for (int h = 1; h * sung < 5000.0; ++h)
                        power += std::pow (gainAt (h, h * sung), 2.0);
                    for (int h = 1; h * f0 < 5000.0; ++h)
                        gains.push_back (0.6 * std::pow (power, -0.4) * gainAt (h, h * f0));
                }
                else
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
            const double level = 0.15 * rise * fall * swell * periodGain * breaks;
            out.samples[(size_t) i] += (float) (level * (v + style.breathiness * 3.0 * (2.0 * random.nextDouble() - 1.0)));
        }

        for (int i = (int) (breathFrom * sampleRate); i < (int) ((begin - 0.08) * sampleRate); ++i)
            out.samples[(size_t) i] += (float) (style.breath * (2.0 * random.nextDouble() - 1.0));
        breathFrom = end + 0.08;
        first = last + 1;
    }
    for (int i = (int) (breathFrom * sampleRate); i < (int) ((total - 0.05) * sampleRate); ++i)
        out.samples[(size_t) i] += (float) (style.breath * (2.0 * random.nextDouble() - 1.0));
    if (style.roomSeconds > 0.0)
        detail::addRoom (out.samples, sampleRate, style.roomSeconds, style.roomDb, style.seed);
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
