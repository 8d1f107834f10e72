// Note detection over the ways a voice sings, kind by kind, dry and in a room: of the notes
// sung, the share found right (one note of its own, covering at least 60 % of it, its pitch
// within 15 ct; see fixture::judgeNotes). Every kind must reach 97 % dry and 90 % in the room.
// Kinds:
//   held      1-3 legato notes of 1-4 s, no vibrato or one of 3.5-8 Hz and up to +-1 semitone
//   runs      8 legato notes of 0.12-0.3 s, steps of 1-3 semitones, glides of 8 ms or 30-80 ms
//   mixed     held vibrato notes of 1-2.5 s between runs of 2-4 notes of 0.15-0.3 s; "beside
//             held" counts the fast notes touching a held one
//   trills    a note, a trill of 6-12 notes of 0.11-0.2 s a semitone or a tone away (or a turn
//             of 3-5 notes), a note
//   repeated  one pitch sung again and again after a break (36-64 ms, the level 12-40 dB down)
//             or a stop, now and then a new pitch a step away or only 25-50 ct away
//   staccato  notes of 0.08-0.25 s each after a stop of 40-200 ms, repeated or a step away
//   slides    2-3 notes of 0.6-1.5 s joined by slides of 0.2-0.4 s
//   soft      notes alone rising over 0.1-0.3 s
//   breath    phrases with loud breath between them and a breathy voice
//   leaps     notes of 0.3-1 s a fourth to an octave and a half apart, legato or after a break
// Every take is sung (tests/tune/notes/SungTakes.h) by a voice of its own, bass (from E2) to
// soprano (up to A5): a vowel to each note (the first resonance over the second harmonic now and
// then), its own source tilt, jitter, shimmer, drift, a vibrato whose rate and depth wander,
// scoops into notes started anew and breath; at 44.1 and 48 kHz in turn; once dry and once in
// a room (0.3-0.8 s to -60 dB, -14 to -7 dB beside the voice), and analysed as a clip is.
// The takes come from two sets of seeds: the detector is tuned on "tune", and the figures that
// count are those of "held", which it never saw; "check" is a third set, neither, to try a change
// on before held is run. Right of sung on "held", before notes sung anew
// were cut at their attacks, octave slips of the pitch analysis were caught, trills in a room
// were told from vibratos and slides with a vibrato riding on them were joined, and after:
//   kind          dry before          dry after           room before         room after
//   held           76 of  79  96.2 %   79 of  79 100.0 %   71 of  79  89.9 %   75 of  79  94.9 %
//   runs          308 of 320  96.2 %  314 of 320  98.1 %  279 of 320  87.2 %  290 of 320  90.6 %
//   mixed         396 of 397  99.7 %  396 of 397  99.7 %  367 of 397  92.4 %  374 of 397  94.2 %
//     beside held 159 of 160  99.4 %  159 of 160  99.4 %  149 of 160  93.1 %  151 of 160  94.4 %
//   trills        343 of 349  98.3 %  346 of 349  99.1 %  298 of 349  85.4 %  327 of 349  93.7 %
//   repeated      105 of 305  34.4 %  304 of 305  99.7 %   37 of 305  12.1 %  289 of 305  94.8 %
//   staccato      368 of 368 100.0 %  368 of 368 100.0 %  185 of 368  50.3 %  359 of 368  97.6 %
//   slides         78 of  80  97.5 %   80 of  80 100.0 %   75 of  80  93.8 %   78 of  80  97.5 %
//   soft           94 of  95  98.9 %   95 of  95 100.0 %   87 of  95  91.6 %   93 of  95  97.9 %
//   breath        137 of 138  99.3 %  138 of 138 100.0 %  130 of 138  94.2 %  135 of 138  97.8 %
//   leaps         141 of 142  99.3 %  142 of 142 100.0 %  135 of 142  95.1 %  140 of 142  98.6 %
// Arguments: --kind=NAME runs one kind, --set=tune|held|check|both|N (held; both is tune and held;
// a number of 4 or more is a further set nobody has looked at), --cond=dry,room,reverb,phone,band,fan
// the conditions (dry,room),
// --list lists the notes found wrong and the pieces an octave or more off, --keep=FOLDER writes
// the takes with notes found wrong there (KIND-CONDITION-TAKE.wav, for brenvo-dsp notes),
// --jobs=N threads (3).

#include "engine/RenderedWav.h"
#include "UniqueTempWav.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "tune/notes/NoteDetection.h"
#include "tune/notes/SungTakes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
using namespace brenvo::notes;
using fixture::NoteToSing;

struct Take
{
    double sampleRate;
    std::vector<NoteToSing> notes;
    fixture::TakeStyle style;
};

struct Kind
{
    const char* name;
    std::vector<Take> takes;
};

struct Voice
{
    const char* name;
    int low, high;   // MIDI
    double formants; // resonance scale
};

const Voice voices[] = { { "bass", 40, 62, 1.0 }, { "tenor", 48, 69, 1.05 }, { "alto", 53, 75, 1.15 }, { "soprano", 60, 81, 1.2 } };

struct Dice
{
    juce::Random random;
    Voice voice = voices[0];

    double uniform (double a, double b) { return a + (b - a) * random.nextDouble(); }
    int between (int a, int b) { return a + random.nextInt (b - a + 1); }
    bool chance (double p) { return random.nextDouble() < p; }
    // A pitch of the voice's range, `margin` semitones inside its edges.
    double pitch (int margin = 0) { return between (voice.low + margin, voice.high - margin); }
    // A step of `least` to `most` semitones either way that stays within the voice's range.
    double step (double from, int least, int most)
    {
        const double s = between (least, most) * (random.nextBool() ? 1.0 : -1.0);
        return from + (from + s < voice.low || from + s > voice.high ? -s : s);
    }
    // A vowel for the next note: now and then another one.
    int vowel (int now) { return now < 0 || chance (0.4) ? random.nextInt (5) : now; }
    // A scoop into a note started anew, short beside the note.
    void scoop (NoteToSing& n)
    {
        if (chance (0.6))
        {
            n.scoopCents = uniform (20.0, 150.0) * (chance (0.85) ? 1.0 : -0.5);
            n.scoopSeconds = std::min (uniform (0.03, 0.12), 0.3 * n.seconds);
        }
    }
};

// A take of kind `k`, number i, sung by a voice chosen by the dice.
Take take (Dice& d, int i, juce::int64 seed)
{
    d.voice = voices[d.random.nextInt (4)];
    Take t { i % 2 == 0 ? 44100.0 : 48000.0, {}, {} };
    t.style.seed = seed;
    t.style.jitterCents = d.uniform (3.0, 10.0);
    t.style.shimmer = d.uniform (0.04, 0.12);
    t.style.driftCents = d.uniform (3.0, 8.0);
    t.style.vibratoWander = d.uniform (0.03, 0.1);
    t.style.sourceTilt = d.uniform (0.5, 1.1);
    t.style.formantScale = d.voice.formants * d.uniform (0.95, 1.05);
    t.style.breath = d.uniform (0.002, 0.012);
    t.style.breathiness = d.chance (0.3) ? d.uniform (0.02, 0.08) : 0.0;
    t.style.roomSeconds = d.uniform (0.3, 0.8);
    t.style.roomDb = d.uniform (-14.0, -7.0);
    return t;
}

// Legato notes of `shortest` to `longest` seconds at about one tempo, each a step of 1 to 3
// semitones from the one before.
void run (Dice& d, double& midi, int count, double shortest, double longest, double cents, double rate, double glide, std::vector<NoteToSing>& notes)
{
    const double tempo = d.uniform (shortest, longest);
    int vowel = notes.empty() ? -1 : notes.back().vowel;
    for (int n = 0; n < count; ++n)
    {
        NoteToSing s;
        s.midi = midi;
        s.seconds = juce::jlimit (shortest, longest, tempo * d.uniform (0.9, 1.1));
        s.vibratoCents = cents;
        s.vibratoRate = rate;
        s.glide = glide > 0.0 ? std::min (glide, 0.5 * s.seconds) : 0.008;
        s.vowel = vowel = d.vowel (vowel);
        notes.push_back (s);
        midi = d.step (midi, 1, 3);
    }
}

// The take's first note and every note after a stop or a break start anew: a scoop now and then.
void scoopOnsets (Dice& d, std::vector<NoteToSing>& notes)
{
    for (size_t i = 0; i < notes.size(); ++i)
        if (i == 0 || notes[i - 1].gapAfter > 0.0 || notes[i - 1].breakAfter > 0.0)
            d.scoop (notes[i]);
}

std::vector<Kind> kinds (juce::int64 set)
{
    std::vector<Kind> out;
    const auto kind = [&] (const char* name, int count, int number, const std::function<void (Dice&, Take&, int)>& sing)
    {
        Kind k { name, {} };
        Dice d { juce::Random (number * 101 + set * 7777) };
        for (int i = 0; i < count; ++i)
        {
            auto t = take (d, i, set * 100000 + number * 1000 + i);
            sing (d, t, i);
            scoopOnsets (d, t.notes);
            k.takes.push_back (t);
        }
        out.push_back (k);
    };

    kind ("held", 40, 1, [] (Dice& d, Take& t, int i) {
        double midi = d.pitch (3);
        const bool vibrato = i % 6 != 0;
        const double rate = d.uniform (3.5, 8.0), cents = i % 8 == 1 ? 100.0 : d.uniform (15.0, 100.0);
        const double delay = i % 2 == 0 ? 0.0 : d.uniform (0.1, 0.4);
        int vowel = -1;
        for (int n = 0; n <= i % 3; ++n)
        {
            NoteToSing s;
            s.midi = midi;
            s.seconds = d.uniform (1.0, 4.0);
            s.vibratoCents = vibrato ? cents * d.uniform (0.85, 1.0) : 0.0;
            s.vibratoRate = rate * d.uniform (0.95, 1.05);
            s.vibratoDelay = delay;
            s.glide = d.uniform (0.04, 0.12);
            s.vowel = vowel = d.vowel (vowel);
            t.notes.push_back (s);
            midi = d.step (midi, 1, 5);
        }
    });
    kind ("runs", 40, 2, [] (Dice& d, Take& t, int i) {
        double midi = d.pitch (3);
        run (d, midi, 8, 0.12, 0.3, i % 3 == 0 ? 0.0 : d.uniform (5.0, 25.0), d.uniform (5.0, 6.5), i % 2 == 0 ? 0.0 : d.uniform (0.03, 0.08), t.notes);
    });
    kind ("mixed", 40, 3, [] (Dice& d, Take& t, int i) {
        double midi = d.pitch (3);
        for (int part = 0; part < 5; ++part)
        {
            if ((part + i) % 2 == 0)
            {
                NoteToSing s;
                s.midi = midi;
                s.seconds = d.uniform (1.0, 2.5);
                s.vibratoCents = d.uniform (30.0, 100.0);
                s.vibratoRate = d.uniform (3.5, 8.0);
                s.vibratoDelay = i % 3 == 0 ? 0.0 : d.uniform (0.1, 0.3);
                s.glide = d.uniform (0.03, 0.07);
                s.vowel = d.vowel (t.notes.empty() ? -1 : t.notes.back().vowel);
                t.notes.push_back (s);
                midi = d.step (midi, 1, 3);
            }
            else
                run (d, midi, d.between (2, 4), 0.15, 0.3, i % 2 == 0 ? 0.0 : d.uniform (5.0, 15.0), d.uniform (5.0, 6.5),
                     i % 4 == 1 ? 0.0 : d.uniform (0.03, 0.07), t.notes);
        }
    });
    kind ("trills", 40, 4, [] (Dice& d, Take& t, int i) {
        const double a = d.pitch (4);
        const double tempo = d.uniform (0.11, 0.2), glide = d.uniform (0.02, 0.05), cents = d.uniform (0.0, 30.0);
        const int vowel = d.random.nextInt (5);
        t.notes.push_back ({ a, d.uniform (0.5, 1.0), cents, 5.5, 0.2, glide });
        std::vector<double> ornament;
        if (i % 3 == 2)
        {
            // A turn: up and back, or around the note.
            const std::vector<std::vector<double>> turns { { 1, 0 }, { 2, 3, 2 }, { -1, 0 }, { 2, 0, -1, 0 }, { -2, -1, -2 } };
            ornament = turns[(size_t) d.random.nextInt ((int) turns.size())];
        }
        else
        {
            const double b = (i % 2 == 0 ? 1.0 : 2.0) * (d.random.nextBool() ? 1.0 : -1.0);
            for (int n = d.between (6, 12); n > 0; --n)
                ornament.push_back (ornament.size() % 2 == 0 ? b : 0.0);
        }
        for (double o : ornament)
            t.notes.push_back ({ a + o, tempo * d.uniform (0.95, 1.05), 0.0, 5.5, 0.0, glide });
        // Ending on another pitch than the ornament's last: sung legato, the same pitch is one note.
        double end = a + d.between (-2, 2);
        while (end == t.notes.back().midi)
            end = a + d.between (-2, 2);
        t.notes.push_back ({ end, d.uniform (0.5, 1.0), cents, 5.5, 0.2, glide });
        for (auto& n : t.notes)
            n.vowel = vowel;
    });
    kind ("repeated", 40, 5, [] (Dice& d, Take& t, int) {
        double midi = d.pitch (3);
        const double cents = d.chance (0.5) ? 0.0 : d.uniform (5.0, 25.0);
        int vowel = -1;
        for (int n = d.between (5, 10); n > 0; --n)
        {
            NoteToSing s { midi, d.uniform (0.15, 0.5), cents, d.uniform (5.0, 6.5), 0.0, 0.03, 0.0, d.uniform (0.01, 0.03) };
            s.vowel = vowel = d.vowel (vowel);
            if (d.chance (0.7))
            {
                s.breakAfter = d.uniform (0.036, 0.064);
                s.breakDb = d.uniform (12.0, 40.0);
            }
            else
                s.gapAfter = d.uniform (0.06, 0.15);
            t.notes.push_back (s);
            const double r = d.random.nextDouble();
            if (r > 0.85)
                midi = d.step (midi, 1, 3);
            else if (r > 0.65)
                midi += d.uniform (0.25, 0.5) * (midi + 0.5 > d.voice.high || (midi - 0.5 > d.voice.low && d.random.nextBool()) ? -1.0 : 1.0);
        }
        t.notes.back().breakAfter = t.notes.back().gapAfter = 0.0;
    });
    kind ("staccato", 40, 6, [] (Dice& d, Take& t, int) {
        double midi = d.pitch (3);
        for (int n = d.between (6, 12); n > 0; --n)
        {
            NoteToSing s { midi, d.uniform (0.08, 0.25), 0.0, 5.5, 0.0, 0.03, d.uniform (0.04, 0.2), d.uniform (0.005, 0.02) };
            s.vowel = d.random.nextInt (5);
            t.notes.push_back (s);
            if (d.chance (0.6))
                midi = d.step (midi, 1, 5);
        }
    });
    kind ("slides", 32, 7, [] (Dice& d, Take& t, int i) {
        double midi = d.pitch (4);
        const double cents = d.uniform (0.0, 40.0), rate = d.uniform (5.0, 6.5);
        int vowel = -1;
        for (int n = 0; n <= 1 + i % 2; ++n)
        {
            t.notes.push_back ({ midi, d.uniform (0.6, 1.5), cents, rate, 0.2, d.uniform (0.2, 0.4) });
            t.notes.back().vowel = vowel = d.vowel (vowel);
            midi = d.step (midi, 2, 7);
        }
    });
    kind ("soft", 32, 8, [] (Dice& d, Take& t, int i) {
        double midi = d.pitch (3);
        for (int n = 0; n < 2 + i % 3; ++n)
        {
            t.notes.push_back ({ midi, d.uniform (0.5, 1.5), d.uniform (0.0, 40.0), d.uniform (5.0, 6.5), d.uniform (0.2, 0.4), 0.05,
                                 d.uniform (0.2, 0.5), d.uniform (0.1, 0.3) });
            t.notes.back().vowel = d.random.nextInt (5);
            midi = d.step (midi, 1, 5);
        }
    });
    kind ("breath", 32, 9, [] (Dice& d, Take& t, int) {
        t.style.breath = d.uniform (0.01, 0.03);
        t.style.breathiness = d.uniform (0.05, 0.2);
        double midi = d.pitch (3);
        int vowel = -1;
        for (int n = d.between (3, 6), k = 0; k < n; ++k)
        {
            NoteToSing s { midi, d.uniform (0.3, 1.2), d.uniform (0.0, 35.0), d.uniform (5.0, 6.5), 0.2, d.uniform (0.04, 0.08) };
            s.gapAfter = k % 2 == 1 ? d.uniform (0.3, 0.6) : 0.0;
            s.vowel = vowel = d.vowel (vowel);
            t.notes.push_back (s);
            midi = d.step (midi, 1, 4);
        }
    });
    kind ("leaps", 40, 10, [] (Dice& d, Take& t, int i) {
        // Low voices on open vowels most of all: there the first resonance lifts the second
        // harmonic over the first.
        if (i % 2 == 0)
            d.voice = voices[d.random.nextInt (2)];
        t.style.formantScale = d.voice.formants * d.uniform (0.95, 1.05);
        double midi = d.pitch();
        for (int n = d.between (2, 5); n > 0; --n)
        {
            NoteToSing s { midi, d.uniform (0.3, 1.0), d.uniform (0.0, 40.0), d.uniform (4.5, 6.5), 0.15, d.uniform (0.03, 0.08) };
            const int open[] = { 0, 3, 4 };
            s.vowel = i % 2 == 0 ? open[d.random.nextInt (3)] : d.random.nextInt (5);
            if (d.chance (0.3))
            {
                s.breakAfter = d.uniform (0.036, 0.064);
                s.breakDb = d.uniform (12.0, 40.0);
            }
            t.notes.push_back (s);
            // As far as the voice reaches, one way or the other.
            const int reach = (int) std::max (midi - d.voice.low, d.voice.high - midi);
            const int leap = std::min (reach, d.chance (0.35) ? 12 : d.between (5, 18));
            midi = d.step (midi, leap, leap);
        }
    });
    return out;
}

// The conditions a take is heard in: as sung, in the fixture's room, in a room of sox's
// `reverb` (reverberance 34-77 %), through a phone band (sox: high-pass at 2 kHz), through the
// telephone's band (300-3400 Hz) and with a fan's noise 35 dB under the voice.
const char* const conditions[] = { "dry", "room", "reverb", "phone", "band", "fan" };

// The samples run through sox with `effects`, or empty when sox fails.
std::vector<float> throughSox (const std::vector<float>& samples, double rate, const juce::StringArray& effects)
{
    const UniqueTempWav inFile, outFile;
    const auto& in = inFile.getFile();
    const auto& out = outFile.getFile();
    juce::AudioBuffer<float> audio (1, (int) samples.size());
    audio.copyFrom (0, 0, samples.data(), audio.getNumSamples());
    juce::String error;
    std::vector<float> result;
    if (inFile.made() && outFile.made() && writeRenderedWav (audio, audio.getNumSamples(), rate, in, error))
    {
        juce::StringArray args { "sox", in.getFullPathName(), "-b", "32", "-e", "floating-point", out.getFullPathName() };
        args.addArray (effects);
        juce::ChildProcess sox;
        if (sox.start (args, 0) && sox.waitForProcessToFinish (120000) && sox.getExitCode() == 0)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
            if (reader != nullptr)
            {
                juce::AudioBuffer<float> back ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&back, 0, back.getNumSamples(), 0, true, true);
                result.assign (back.getReadPointer (0), back.getReadPointer (0) + back.getNumSamples());
            }
        }
    }
    return result;
}

// A fan: noise falling towards the highs with a hum of its blades, `db` under the voice's RMS
// over the take.
void addFan (std::vector<float>& samples, double rate, double db, juce::int64 seed)
{
    juce::Random random (seed * 31 + 7);
    const double blade = 80.0 + 60.0 * random.nextDouble();
    std::vector<double> noise (samples.size());
    double low = 0.0, mid = 0.0, voice = 0.0, power = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double white = 2.0 * random.nextDouble() - 1.0;
        low += (white - low) * (2.0 * juce::MathConstants<double>::pi * 250.0 / rate);
        mid += (white - mid) * (2.0 * juce::MathConstants<double>::pi * 1500.0 / rate);
        noise[i] = 3.0 * low + 0.6 * mid + 0.08 * white + 0.3 * std::sin (juce::MathConstants<double>::twoPi * blade * (double) i / rate);
        voice += (double) samples[i] * samples[i];
        power += noise[i] * noise[i];
    }
    const double gain = std::pow (10.0, -db / 20.0) * std::sqrt (voice / std::max (1e-30, power));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += (float) (gain * noise[i]);
}

// Detected notes an octave or more off whose middle lies inside a sung note, clear of its ends;
// printed when `list` is set.
int octavePieces (const std::vector<fixture::SungNote>& truth, const std::vector<EditNote>& found, bool list, const char* where)
{
    int pieces = 0;
    for (const auto& d : found)
    {
        const double middle = 0.5 * (d.start + d.end);
        for (const auto& s : truth)
        {
            const double margin = std::min (0.03, 0.25 * (s.end - s.start));
            if (middle > s.start + margin && middle < s.end - margin && std::abs (d.sungPitch - s.midi) >= 11.5)
            {
                ++pieces;
                if (list)
                    std::printf ("    %s: octave-off piece %.3f-%.3f @%.2f inside %.3f-%.3f @%.2f\n", where, d.start, d.end, (double) d.sungPitch,
                                 s.start, s.end, s.midi);
            }
        }
    }
    return pieces;
}

struct Tally
{
    int sung = 0, right = 0, notOnce = 0, spanning = 0, short_ = 0, offPitch = 0, octaveOff = 0;
    double worstCents = 0.0;

    void add (const fixture::Judged& j)
    {
        ++sung;
        right += j.right ? 1 : 0;
        if (j.found != 1)
            ++notOnce;
        else if (j.spanning)
            ++spanning;
        else
        {
            short_ += j.covered < 0.6 ? 1 : 0;
            offPitch += std::abs (j.error) > 0.15 ? 1 : 0;
            worstCents = std::max (worstCents, std::abs (j.error) * 100.0);
        }
    }

    double share() const { return 100.0 * right / std::max (1, sung); }

    void print (const char* name, const char* room) const
    {
        std::printf ("  %-13s %-6s %4d of %4d  %5.1f %%   not once %3d, spanning %3d, under 60 %% %3d, over 15 ct %3d, worst %4.0f ct, octave-off pieces %3d\n",
                     name, room, right, sung, share(), notOnce, spanning, short_, offPitch, worstCents, octaveOff);
    }
};

// A fast note touching a held one.
bool besideHeld (const std::vector<NoteToSing>& notes, size_t i)
{
    if (notes[i].seconds >= 0.5)
        return false;
    return (i > 0 && notes[i - 1].gapAfter <= 0.0 && notes[i - 1].seconds >= 1.0)
        || (i + 1 < notes.size() && notes[i].gapAfter <= 0.0 && notes[i + 1].seconds >= 1.0);
}

const char* vowelName (int v)
{
    const char* names[] = { "a", "e", "i", "o", "u" };
    return v < 0 || v > 4 ? "-" : names[v];
}
} // namespace

int main (int argc, char** argv)
{
    juce::String only, set = "held", keep;
    juce::StringArray heard { "dry", "room" };
    bool list = false;
    int jobs = 3;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a.startsWith ("--kind="))
            only = a.substring (7);
        else if (a.startsWith ("--set="))
            set = a.substring (6);
        else if (a.startsWith ("--cond="))
            heard = juce::StringArray::fromTokens (a.substring (7), ",", "");
        else if (a == "--list")
            list = true;
        else if (a.startsWith ("--keep="))
            keep = a.substring (7);
        else if (a.startsWith ("--jobs="))
            jobs = juce::jlimit (1, 16, a.substring (7).getIntValue());
    }

    bool met = true;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int fresh = set.containsOnly ("0123456789") && set.getIntValue() > 3 ? set.getIntValue() : 0;
    for (const int s : { 1, 2, 3, fresh })
    {
        const juce::String setName = s == 1 ? "tune" : s == 2 ? "held" : s == 3 ? "check" : juce::String (s);
        if (s == 0 || (set != setName && ! (set == "both" && s < 3)))
            continue;
        std::printf ("Notes found right, per kind of singing, seeds \"%s\"\n", setName.toRawUTF8());
        for (const auto& kind : kinds (s))
        {
            if (only.isNotEmpty() && only != kind.name)
                continue;
            for (const char* roomName : conditions)
            {
                if (! heard.contains (roomName))
                    continue;
                const juce::String condition (roomName);
                const bool room = condition != "dry";
                std::vector<std::vector<fixture::Judged>> judged (kind.takes.size());
                std::vector<std::vector<EditNote>> found (kind.takes.size());
                std::vector<std::vector<fixture::SungNote>> truth (kind.takes.size());
                std::atomic<size_t> next { 0 };
                std::vector<std::thread> threads;
                for (int j = 0; j < jobs; ++j)
                    threads.emplace_back ([&] {
                        for (size_t i; (i = next++) < kind.takes.size();)
                        {
                            const auto& t = kind.takes[i];
                            auto style = t.style;
                            if (condition != "room")
                                style.roomSeconds = 0.0;
                            auto sung = fixture::singTake (t.sampleRate, t.notes, style);
                            // Drawn from the take's own seed, so that every condition is the same take.
                            juce::Random dice (style.seed * 13 + 5);
                            if (condition == "reverb")
                                sung.samples = throughSox (sung.samples, sung.sampleRate,
                                                           { "reverb", juce::String (34 + dice.nextInt (44)), "50", juce::String (60 + dice.nextInt (41)) });
                            else if (condition == "phone")
                                sung.samples = throughSox (sung.samples, sung.sampleRate, { "sinc", "2000" });
                            else if (condition == "band")
                                sung.samples = throughSox (sung.samples, sung.sampleRate, { "sinc", "-t", "100", "300-3400", "-t", "300" });
                            else if (condition == "fan")
                                addFan (sung.samples, sung.sampleRate, 35.0, style.seed);
                            found[i] = detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), sung.sampleRate, 0.0));
                            judged[i] = fixture::judgeNotes (sung, found[i]);
                            truth[i] = sung.notes;
                            if (keep.isNotEmpty() && std::any_of (judged[i].begin(), judged[i].end(), [] (const auto& j) { return ! j.right; }))
                            {
                                juce::AudioBuffer<float> audio (1, (int) sung.samples.size());
                                audio.copyFrom (0, 0, sung.samples.data(), audio.getNumSamples());
                                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (keep).getChildFile (
                                    juce::String (kind.name) + "-" + roomName + "-" + juce::String ((int) i) + ".wav");
                                juce::String error;
                                file.getParentDirectory().createDirectory();
                                writeRenderedWav (audio, audio.getNumSamples(), sung.sampleRate, file, error);
                            }
                        }
                    });
                for (auto& t : threads)
                    t.join();

                Tally all, beside;
                for (size_t i = 0; i < kind.takes.size(); ++i)
                {
                    const juce::String where = juce::String (kind.name) + " " + roomName + " take " + juce::String ((int) i);
                    all.octaveOff += octavePieces (truth[i], found[i], list, where.toRawUTF8());
                }
                for (size_t i = 0; i < kind.takes.size(); ++i)
                    for (size_t n = 0; n < judged[i].size(); ++n)
                    {
                        const auto& j = judged[i][n];
                        all.add (j);
                        if (juce::String (kind.name) == "mixed" && besideHeld (kind.takes[i].notes, n))
                            beside.add (j);
                        if (list && ! j.right)
                        {
                            const auto& s = truth[i][n];
                            const auto& sungNote = kind.takes[i].notes[n];
                            std::printf ("    %s %s take %zu note %zu: %.3f-%.3f at %.2f /%s (%.0f ct at %.1f Hz): found %d, %s, covered %.0f %%, %+.0f ct\n",
                                         kind.name, roomName, i, n, s.start, s.end, s.midi, vowelName (sungNote.vowel), sungNote.vibratoCents,
                                         sungNote.vibratoRate, j.found, j.spanning ? "spanning" : "own", 100.0 * j.covered, 100.0 * j.error);
                        }
                    }
                if (list)
                    for (size_t i = 0; i < kind.takes.size(); ++i)
                        if (std::any_of (judged[i].begin(), judged[i].end(), [] (const auto& j) { return ! j.right; }))
                        {
                            std::printf ("    %s %s take %zu (%.0f Hz, tilt %.2f, breathy %.2f, room %.2f s at %.1f dB) found:", kind.name, roomName, i,
                                         kind.takes[i].sampleRate, kind.takes[i].style.sourceTilt, kind.takes[i].style.breathiness, kind.takes[i].style.roomSeconds,
                                         kind.takes[i].style.roomDb);
                            for (const auto& n : found[i])
                                std::printf (" %.3f-%.3f %.2f", n.start, n.end, (double) n.sungPitch);
                            std::printf ("\n");
                        }
                all.print (kind.name, roomName);
                if (beside.sung > 0)
                    beside.print ("  beside held", roomName);
                if (s == 2 || set != "both")
                    met &= all.share() >= (condition == "fan" ? 95.0 : room ? 90.0 : 97.0);
            }
        }
    }
    std::printf ("(%.0f s)\n", (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    return met ? 0 : 1;
}
