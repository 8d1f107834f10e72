/*
 * Writes random songs of seven kinds from a seed and has them sung, so that the audio comes with
 * its exact notes. compose draws the voice, sample rate and peak, one of the writers below builds
 * phrases of syllables, and layOut turns these into plan notes on one time line. truthOf reads the
 * notes from that same plan, not from the audio, and sing passes the plan to renderPlan. One
 * Random runs through the whole of compose, so a draw added, removed or moved changes what is
 * drawn after it. Within a phrase the writers take care to part two notes on one pitch by a
 * consonant.
 */
#include "Phrases.h"

#include "Render.h"

#include <algorithm>
#include <cmath>

namespace singer2
{
namespace
{
// A syllable as a kind of phrase asks for it: `length` runs from its vowel's start to the next
// vowel's start, or is the sung length of a phrase's last note.
struct Syllable
{
    double pitch = 60.0;
    // In seconds; layOut takes the next syllable's consonant out of its end.
    double length = 0.4;
    Consonant consonant = Consonant::none;
    char vowel = 'a';
    // Seconds, read by renderPlan only when neither a rest nor a consonant precedes the note.
    double glide = 0.04;
    double vibrato = 0.0;
    double vibratoDelay = 0.4;
    double level = 1.0;
    // Quickens the voice's rise from 0.04 to 0.012 s, and only after a rest and without a
    // consonant.
    bool hardAttack = false;
};

struct Phrase
{
    std::vector<Syllable> notes;
    double restBefore = 0.5; // silence before its first consonant
    bool fall = true;        // the last note may fall as the phrase ends
    // Seconds the last note takes to fade when layOut draws no fall.
    double release = 0.04;
};

char drawVowel (Random& r)
{
    const double x = r.uniform();
    return x < 0.3 ? 'a' : x < 0.5 ? 'o' : x < 0.7 ? 'e' : x < 0.85 ? 'i' : 'u';
}

Consonant drawConsonant (Random& r)
{
    static const Consonant all[] = { Consonant::m, Consonant::n, Consonant::l, Consonant::p, Consonant::t,
                                     Consonant::k, Consonant::s, Consonant::sh, Consonant::f };
    return all[r.integer (0, 8)];
}

// The casts count on from p and from s, so the enum must keep the other two plosives right after p
// and the other two fricatives right after s.
Consonant drawOfJoint (Joint joint, Random& r)
{
    switch (joint)
    {
        case Joint::nasal:     return r.chance (0.5) ? Consonant::m : Consonant::n;
        case Joint::plosive:   return (Consonant) ((int) Consonant::p + r.integer (0, 2));
        case Joint::lateral:   return Consonant::l;
        case Joint::fricative: return (Consonant) ((int) Consonant::s + r.integer (0, 2));
        default:               return Consonant::none;
    }
}

// A singer's intonation: each note a few cents off the written pitch (the truth keeps what was sung).
double intone (int midi, Random& r)
{
    // The spread is 5 cents, cut off at 12. Two notes on one written pitch thus differ by at most
    // 0.24 semitone and notes a semitone apart by at least 0.76, which is why the writers can test
    // for a repeated pitch with 0.5.
    return midi + std::clamp (0.05 * r.normal(), -0.12, 0.12);
}

struct Scale
{
    int tonic = 60;
    bool minor = false;

    int midi (int degree) const
    {
        static const int major[] = { 0, 2, 4, 5, 7, 9, 11 };
        static const int minorSteps[] = { 0, 2, 3, 5, 7, 8, 10 };
        // Degrees may be negative and integer division rounds towards zero, hence floor: degree -1
        // gives octave -1 and step 6, where division would give octave 0 and the index -1.
        const int octave = (int) std::floor (degree / 7.0);
        const int step = degree - 7 * octave;
        return tonic + 12 * octave + (minor ? minorSteps : major)[step];
    }

    // The degrees whose pitches lie inside [low, high].
    void degreesWithin (int low, int high, int& first, int& last) const
    {
        // Two octaves below the tonic, which drawScale puts at most 8 semitones above the voice's
        // lowest note, so the climb starts under the low that each writer asks for. With tonic 50
        // in major and low 48, degree -2 is 47 and -1 is 49, so first becomes -1.
        first = -14;
        while (midi (first) < low)
            ++first;
        last = first;
        while (midi (last + 1) <= high)
            ++last;
    }
};

Scale drawScale (const Voice& v, Random& r)
{
    return { r.integer (v.lowest + 1, v.lowest + 8), r.chance (0.4) };
}

// A walk by mostly small steps, kept within the degrees allowed.
int stepFrom (int degree, int first, int last, Random& r, bool allowRepeat)
{
    // Half of the first twelve entries are single steps. The 0 stands last so that a draw one
    // shorter leaves the repeat out.
    static const int steps[] = { -1, 1, -1, 1, -2, 2, -1, 1, 3, -3, 4, -4, 0 };
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const int s = steps[r.integer (0, allowRepeat ? 12 : 11)];
        if (degree + s >= first && degree + s <= last)
            return degree + s;
    }
    // Reached when fifty draws all left the range. At the top the clamp returns degree unchanged,
    // which runs checks for after its call.
    return std::clamp (degree + 1, first, last);
}

double drawScoop (const Voice& v, double length, Random& r)
{
    // A quarter of the onsets get no scoop, and notes under 0.2 s a shallower one.
    if (! r.chance (0.75))
        return 0.0;
    return v.scoopDepth * r.range (0.4, 1.2) * (length < 0.2 ? 0.4 : 1.0);
}

// t is the start of the current vowel, soundEnd the moment the last phrase died away. Each
// consonant is drawn one turn ahead, because its length comes off the end of the note before it;
// consonantLength carries it into the next turn.
std::vector<PlanNote> layOut (const std::vector<Phrase>& phrases, const Voice& voice, Random& r, double& seconds)
{
    std::vector<PlanNote> plan;
    double t = 0.0, soundEnd = 0.0;
    for (const Phrase& phrase : phrases)
    {
        double consonantLength = 0.0;
        for (size_t i = 0; i < phrase.notes.size(); ++i)
        {
            const Syllable& s = phrase.notes[i];
            PlanNote n;
            n.pitch = s.pitch;
            n.vowel = s.vowel;
            n.consonant = s.consonant;
            n.glide = s.glide;
            n.vibrato = s.vibrato;
            n.vibratoDelay = s.vibratoDelay;
            n.level = s.level;
            n.hardAttack = s.hardAttack;
            n.afterRest = i == 0;
            if (i == 0)
            {
                consonantLength = drawConsonantLength (s.consonant, std::min (s.length, 0.4), r);
                // No note before can give up time here, so the consonant pushes the vowel back:
                // after sound ending at 3.0 s, a rest of 0.5 and a consonant of 0.08 put the vowel
                // at 3.58.
                t = std::max (t, soundEnd + phrase.restBefore + consonantLength);
            }
            n.consonantLength = consonantLength;
            n.start = t;
            // A slurred note is reached by a glide instead of a scoop.
            if (n.afterRest || n.consonant != Consonant::none)
                n.scoop = drawScoop (voice, s.length, r);

            if (i + 1 < phrase.notes.size())
            {
                const Syllable& next = phrase.notes[i + 1];
                consonantLength = drawConsonantLength (next.consonant, std::min (s.length, next.length), r);
                // The vowel stops early so that the next one starts on time: from t = 2.0 with
                // length 0.4 and a consonant of 0.08, this note ends at 2.32 and the next starts
                // at 2.40.
                n.end = t + s.length - consonantLength;
                t += s.length;
            }
            else
            {
                n.end = t + s.length;
                // fallTime is set either way, since it also spans the fade that ends the phrase;
                // without a fall only the gain drops.
                if (phrase.fall && r.chance (0.8))
                {
                    n.fall = r.range (1.0, 4.0);
                    n.fallTime = r.range (0.1, 0.25);
                }
                else
                    n.fallTime = phrase.release;
                soundEnd = n.end + n.fallTime;
                t = soundEnd;
            }
            plan.push_back (n);
        }
    }
    seconds = soundEnd + 1.0;
    return plan;
}

// Vibrato on a long note of a phrase, starting late.
void addVibrato (Syllable& s, const Voice& v, Random& r, double delayLow, double delayHigh)
{
    s.vibrato = v.vibratoDepth * r.range (0.6, 1.3);
    // Half the length caps the delay, so a note of 0.6 s begins its vibrato by 0.3 s.
    s.vibratoDelay = std::min (r.range (delayLow, delayHigh), 0.5 * s.length);
}

std::vector<Phrase> folk (const Voice& v, Random& r)
{
    const Scale scale = drawScale (v, r);
    int first = 0, last = 0;
    scale.degreesWithin (v.lowest, v.highest - 2, first, last);
    const double beat = 60.0 / r.range (72.0, 132.0);
    static const double lengths[] = { 0.5, 1.0, 1.0, 1.0, 1.5, 2.0, 0.5, 1.0 };

    std::vector<Phrase> phrases;
    int degree = std::clamp (r.integer (0, 4), first, last);
    const int count = r.integer (2, 3);
    for (int p = 0; p < count; ++p)
    {
        Phrase phrase;
        phrase.restBefore = p == 0 ? r.range (0.35, 0.6) : r.range (0.4, 0.9);
        const int notes = r.integer (5, 9);
        for (int i = 0; i < notes; ++i)
        {
            const int previous = degree;
            if (i > 0)
                degree = stepFrom (degree, first, last, r, true);
            Syllable s;
            s.pitch = intone (scale.midi (degree), r);
            // Half a beat at 132 a minute is about 0.227 s, so 0.22 lies just under the shortest
            // length that can be drawn.
            s.length = std::max (0.22, beat * (i + 1 == notes ? r.range (2.0, 3.0) : lengths[r.integer (0, 7)]));
            s.vowel = drawVowel (r);
            s.glide = r.range (0.03, 0.06);
            s.level = r.range (0.8, 1.0);
            // A slur needs a change of pitch, and a later note that is not slurred gets a
            // consonant, so a repeated pitch is always marked by one.
            const bool legato = i > 0 && degree != previous && r.chance (0.25);
            s.consonant = legato ? Consonant::none : (i == 0 && r.chance (0.3) ? Consonant::none : drawConsonant (r));
            if (legato)
                s.vowel = phrase.notes.back().vowel;
            if (s.length >= 0.6)
                addVibrato (s, v, r, 0.2, 0.45);
            phrase.notes.push_back (s);
        }
        phrases.push_back (phrase);
    }
    return phrases;
}

// Fast slurred scales on one vowel, 6 to 10 notes a second, between a longer lead and a longer
// last note. Only the lead can carry a consonant, so each later note must change pitch to be told
// apart.
std::vector<Phrase> runs (const Voice& v, Random& r)
{
    const Scale scale = drawScale (v, r);
    int first = 0, last = 0;
    scale.degreesWithin (v.lowest, v.highest - 1, first, last);
    std::vector<Phrase> phrases;
    const int count = r.integer (2, 3);
    for (int p = 0; p < count; ++p)
    {
        Phrase phrase;
        phrase.restBefore = p == 0 ? r.range (0.35, 0.6) : r.range (0.4, 0.8);
        const double rate = r.range (6.0, 10.0);
        const int notes = r.integer (8, 14);
        int direction = r.chance (0.5) ? 1 : -1;
        int degree = direction > 0 ? r.integer (first, first + 4) : r.integer (last - 4, last);
        const char vowel = drawVowel (r);
        const double glide = r.range (0.012, 0.025);

        Syllable lead;
        lead.pitch = intone (scale.midi (degree), r);
        lead.length = r.range (0.3, 0.55);
        lead.consonant = r.chance (0.8) ? drawConsonant (r) : Consonant::none;
        lead.vowel = vowel;
        phrase.notes.push_back (lead);
        for (int i = 0; i < notes; ++i)
        {
            int step = direction * (r.chance (0.2) ? 2 : 1);
            if (degree + step < first || degree + step > last || (i > 3 && r.chance (0.08)))
            {
                direction = -direction;
                step = direction;
            }
            degree = std::clamp (degree + step, first, last);
            Syllable s;
            s.pitch = intone (scale.midi (degree), r);
            s.length = r.range (0.94, 1.06) / rate;
            s.vowel = vowel;
            s.glide = glide;
            s.level = r.range (0.85, 1.0);
            // A turn drawn at an edge is clamped back: at last and moving down, it gives a step of
            // +1 and degree stays at last. Such a note would melt into the one before, so it is
            // left out together with its time.
            if (std::abs (s.pitch - phrase.notes.back().pitch) < 0.5)
                continue;
            phrase.notes.push_back (s);
        }
        Syllable end;
        int ending = stepFrom (degree, first, last, r, false);
        if (scale.midi (ending) == scale.midi (degree))
            ending = degree + (degree < last ? 1 : -1);
        end.pitch = intone (scale.midi (ending), r);
        end.length = r.range (0.5, 0.9);
        end.vowel = vowel;
        end.glide = glide * 1.5;
        if (end.length >= 0.6)
            addVibrato (end, v, r, 0.2, 0.35);
        phrase.notes.push_back (end);
        phrases.push_back (phrase);
    }
    return phrases;
}

// Groups of two to four notes on one pitch. The class moves on by one per group and carries over
// into the second phrase; two phrases of at least two groups make four or more, so each class
// occurs in every take.
std::vector<Phrase> repeated (const Voice& v, Random& r)
{
    const Scale scale = drawScale (v, r);
    int first = 0, last = 0;
    scale.degreesWithin (v.lowest + 2, v.highest - 3, first, last);
    static const Joint classes[] = { Joint::nasal, Joint::plosive, Joint::lateral, Joint::fricative };
    int nextClass = r.integer (0, 3);
    std::vector<Phrase> phrases;
    const int count = 2;
    int degree = r.integer (first, std::min (last, first + 6));
    for (int p = 0; p < count; ++p)
    {
        Phrase phrase;
        phrase.restBefore = p == 0 ? r.range (0.35, 0.6) : r.range (0.4, 0.8);
        const int groups = r.integer (2, 4);
        for (int g = 0; g < groups; ++g)
        {
            if (g > 0 || p > 0)
                degree = stepFrom (degree, first, last, r, false);
            const Joint joint = classes[nextClass];
            nextClass = (nextClass + 1) % 4;
            const int size = r.integer (2, 4);
            const double pitch = intone (scale.midi (degree), r);
            const double ioi = r.range (0.22, 0.55);
            for (int i = 0; i < size; ++i)
            {
                Syllable s;
                // Measured from the group's first note and not the previous one, so the strays of
                // 6 cents cannot add up.
                s.pitch = i == 0 ? pitch : std::clamp (pitch + 0.03 * r.normal(), pitch - 0.06, pitch + 0.06);
                s.length = ioi * r.range (0.92, 1.08);
                s.vowel = drawVowel (r);
                s.level = r.range (0.8, 1.0);
                // Inside a group a consonant is always needed; a group's first note may go
                // without, since stepFrom has moved the pitch.
                if (i > 0)
                    s.consonant = drawOfJoint (joint, r);
                else if (phrase.notes.empty())
                    s.consonant = r.chance (0.7) ? drawConsonant (r) : Consonant::none;
                else
                    s.consonant = r.chance (0.6) ? drawConsonant (r) : Consonant::none;
                if (s.consonant == Consonant::none && ! phrase.notes.empty())
                    s.vowel = phrase.notes.back().vowel;
                phrase.notes.push_back (s);
            }
        }
        phrase.notes.back().length = r.range (0.5, 0.9);
        phrases.push_back (phrase);
    }
    return phrases;
}

std::vector<Phrase> leaps (const Voice& v, Random& r)
{
    std::vector<Phrase> phrases;
    const int count = r.integer (2, 3);
    int pitch = r.integer (v.lowest + 4, v.highest - 4);
    for (int p = 0; p < count; ++p)
    {
        Phrase phrase;
        phrase.restBefore = p == 0 ? r.range (0.35, 0.6) : r.range (0.4, 0.8);
        const int notes = r.integer (6, 9);
        for (int i = 0; i < notes; ++i)
        {
            if (i > 0 || p > 0)
            {
                int size = r.integer (3, 18);
                int direction = r.chance (0.5) ? 1 : -1;
                // Each size is tried both ways before it shrinks by one. From 60 in a range of 48
                // to 69, starting upwards with 15, the sizes 15, 14 and 13 fail both ways, 12 up
                // fails and 12 down lands on 48.
                for (int attempt = 0; attempt < 40; ++attempt)
                {
                    if (pitch + direction * size >= v.lowest && pitch + direction * size <= v.highest)
                        break;
                    direction = -direction;
                    if (attempt % 2 == 1)
                        size = std::max (3, size - 1);
                }
                pitch = std::clamp (pitch + direction * size, v.lowest, v.highest);
            }
            Syllable s;
            s.pitch = intone (pitch, r);
            s.length = i + 1 == notes ? r.range (0.6, 1.1) : r.range (0.3, 0.8);
            s.vowel = drawVowel (r);
            s.level = r.range (0.8, 1.0);
            s.glide = r.range (0.04, 0.09);
            const bool legato = i > 0 && r.chance (0.5);
            s.consonant = legato ? Consonant::none : (r.chance (0.85) ? drawConsonant (r) : Consonant::none);
            if (legato)
                s.vowel = phrase.notes.back().vowel;
            // The clamp above can leave the pitch where it was; a slur would then hide the new
            // note, so it gets a consonant.
            if (i > 0 && s.consonant == Consonant::none && std::abs (s.pitch - phrase.notes.back().pitch) < 0.5)
                s.consonant = drawConsonant (r);
            if (s.length >= 0.6)
                addVibrato (s, v, r, 0.25, 0.45);
            phrase.notes.push_back (s);
        }
        phrases.push_back (phrase);
    }
    return phrases;
}

// Each note is a phrase of its own, so layOut puts a rest before it and truthOf marks its joint as
// a rest.
std::vector<Phrase> staccato (const Voice& v, Random& r)
{
    const Scale scale = drawScale (v, r);
    int first = 0, last = 0;
    scale.degreesWithin (v.lowest + 1, v.highest - 2, first, last);
    std::vector<Phrase> phrases;
    const int notes = r.integer (10, 16);
    int degree = r.integer (first, std::min (last, first + 5));
    // Vowel and rest together come to about ioi, to which layOut adds the release and the next
    // consonant. With ioi 0.3, a vowel of 0.12, a release of 0.025 and a consonant of 0.05, the
    // rest is 0.18 and the vowels start 0.375 s apart.
    const double ioi = r.range (0.22, 0.42);
    for (int i = 0; i < notes; ++i)
    {
        if (i > 0)
            degree = stepFrom (degree, first, last, r, true);
        Phrase phrase;
        Syllable s;
        s.pitch = intone (scale.midi (degree), r);
        s.length = r.range (0.08, 0.2);
        s.vowel = drawVowel (r);
        s.level = r.range (0.75, 1.0);
        s.consonant = r.chance (0.65) ? drawConsonant (r) : Consonant::none;
        s.hardAttack = r.chance (0.7);
        phrase.notes.push_back (s);
        phrase.fall = i + 1 == notes;
        phrase.release = r.range (0.015, 0.035);
        // The silence left after the note before (or the lead-in), up to the next consonant.
        phrase.restBefore = i == 0 ? r.range (0.35, 0.6)
                                   : std::max (0.06, ioi * r.range (0.9, 1.1) - phrases.back().notes[0].length);
        phrases.push_back (phrase);
    }
    return phrases;
}

std::vector<Phrase> trills (const Voice& v, Random& r)
{
    std::vector<Phrase> phrases;
    const int count = r.integer (1, 2);
    for (int p = 0; p < count; ++p)
    {
        Phrase phrase;
        phrase.restBefore = p == 0 ? r.range (0.35, 0.6) : r.range (0.4, 0.8);
        const int interval = r.chance (0.5) ? 1 : 2;
        const int lower = r.integer (v.lowest + 3, v.highest - 4);
        const double rate = r.range (7.0, 9.0);
        const double glide = r.range (0.02, 0.035);
        const char vowel = drawVowel (r);
        int trillNotes = (int) std::lround (r.range (1.0, 2.4) * rate);
        // An odd count begins and ends on the upper note, so the last note, on the lower, differs
        // from its neighbour. At rate 8 for 1.5 s, 12 becomes 13.
        if (trillNotes % 2 == 0)
            ++trillNotes;

        Syllable lead;
        lead.pitch = intone (lower, r);
        lead.length = r.range (0.4, 0.8);
        lead.consonant = r.chance (0.8) ? drawConsonant (r) : Consonant::none;
        lead.vowel = vowel;
        phrase.notes.push_back (lead);
        for (int i = 0; i < trillNotes; ++i)
        {
            Syllable s;
            s.pitch = intone (i % 2 == 0 ? lower + interval : lower, r);
            s.length = r.range (0.94, 1.06) / rate;
            s.vowel = vowel;
            s.glide = glide;
            s.level = r.range (0.85, 1.0);
            phrase.notes.push_back (s);
        }
        Syllable end;
        end.pitch = intone (lower, r);
        end.length = r.range (0.4, 0.8);
        end.vowel = vowel;
        end.glide = glide;
        if (end.length >= 0.6)
            addVibrato (end, v, r, 0.2, 0.3);
        phrase.notes.push_back (end);
        phrases.push_back (phrase);
    }
    return phrases;
}

// Notes of 2 to 4 s. One phrase is filled across turns of the loop and handed over only at a
// breath, so the last one is pushed after the loop.
std::vector<Phrase> held (const Voice& v, Random& r)
{
    std::vector<Phrase> phrases;
    Phrase phrase;
    phrase.restBefore = r.range (0.35, 0.6);
    const int notes = r.integer (5, 7);
    int pitch = r.integer (v.lowest + 3, v.highest - 3);
    for (int i = 0; i < notes; ++i)
    {
        if (i > 0)
        {
            const int step = r.integer (1, 7) * (r.chance (0.5) ? 1 : -1);
            pitch = std::clamp (pitch + step, v.lowest + 2, v.highest - 2);
        }
        Syllable s;
        s.pitch = intone (pitch, r);
        s.length = r.range (2.0, 4.0);
        s.vowel = drawVowel (r);
        s.level = r.range (0.8, 1.0);
        s.consonant = r.chance (0.85) ? drawConsonant (r) : Consonant::none;
        // A step clamped at the edge can repeat the pitch. The test reads the last note of phrase,
        // so it must come before a breath replaces phrase with an empty one.
        if (i > 0 && s.consonant == Consonant::none && std::abs (s.pitch - phrase.notes.back().pitch) < 0.5)
            s.consonant = Consonant::l;
        if (r.chance (0.85))
            addVibrato (s, v, r, 0.3, 0.9);
        // A new breath before some of the notes.
        if (i > 0 && r.chance (0.4))
        {
            phrases.push_back (phrase);
            phrase = Phrase();
            phrase.restBefore = r.range (0.4, 0.8);
        }
        phrase.notes.push_back (s);
    }
    phrases.push_back (phrase);
    return phrases;
}
} // namespace

Song compose (Kind kind, unsigned seed)
{
    // The 77 here and the 78 in sing separate the song's draws from the rendering's, so a change
    // in one leaves the other alone.
    Random r (mixSeed (seed, (std::uint64_t) kind + 1, 77));
    Song song;
    song.voice = makeVoice ((VoiceType) r.integer (0, voiceTypeCount - 1), r);
    song.sampleRate = r.chance (0.5) ? 44100.0 : 48000.0;
    // From -12 to -3 dB, an amplitude of about 0.25 to 0.71.
    song.peak = std::pow (10.0, r.range (-12.0, -3.0) / 20.0);

    std::vector<Phrase> phrases;
    switch (kind)
    {
        case Kind::folk:     phrases = folk (song.voice, r); break;
        case Kind::runs:     phrases = runs (song.voice, r); break;
        case Kind::repeated: phrases = repeated (song.voice, r); break;
        case Kind::leaps:    phrases = leaps (song.voice, r); break;
        case Kind::staccato: phrases = staccato (song.voice, r); break;
        case Kind::trills:   phrases = trills (song.voice, r); break;
        case Kind::held:     phrases = held (song.voice, r); break;
    }
    song.plan = layOut (phrases, song.voice, r, song.seconds);
    return song;
}

std::vector<SungNote> truthOf (const std::vector<PlanNote>& plan)
{
    std::vector<SungNote> notes;
    for (size_t i = 0; i < plan.size(); ++i)
    {
        const PlanNote& p = plan[i];
        SungNote n;
        n.start = p.start;
        n.end = p.end;
        n.pitch = p.pitch;
        n.consonant = p.consonant;
        n.joint = p.afterRest ? Joint::rest : jointOf (p.consonant);
        // A consonant of 0.08 before a vowel at 2.40 gives an onset of 2.32, which is where layOut
        // ended the note before.
        n.onset = p.start - (p.consonant == Consonant::none ? 0.0 : p.consonantLength);
        // Sound outlasts the vowel only before a rest or at the end, by the fall or release. The
        // size test comes first so that plan[i + 1] is not read past the end.
        n.soundEnd = i + 1 == plan.size() || plan[i + 1].afterRest ? p.end + p.fallTime : p.end;
        notes.push_back (n);
    }
    return notes;
}

Take sing (Kind kind, unsigned seed)
{
    const Song song = compose (kind, seed);
    Take take;
    take.kind = kind;
    take.seed = seed;
    take.sampleRate = song.sampleRate;
    take.voiceName = voiceTypeName (song.voice.type);
    take.notes = truthOf (song.plan);
    take.samples = renderPlan (song.voice, song.plan, song.sampleRate, song.seconds, song.peak,
                               mixSeed (seed, (std::uint64_t) kind + 1, 78));
    return take;
}
} // namespace singer2
