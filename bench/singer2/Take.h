#pragma once

#include <string>
#include <vector>

namespace singer2
{
// The sounds that may stand before a vowel. A voiceless one silences the voice; m, n and l keep
// it sounding at a pitch.
enum class Consonant
{
    none, m, n, l, p, t, k, s, sh, f
};

// How a sung note is reached from the one before it: the class its boundary is counted under.
enum class Joint
{
    legato,    // the pitch moves on within one vowel
    nasal,     // m, n
    plosive,   // p, t, k
    lateral,   // l
    fricative, // s, š, f
    rest       // silence (or the take's start) before it
};

enum class Kind
{
    folk, runs, repeated, leaps, staccato, trills, held
};

constexpr int kindCount = 7;
const char* kindName (Kind kind);
bool kindFromName (const std::string& name, Kind& kind);

Joint jointOf (Consonant consonant);
const char* jointName (Joint joint);
const char* consonantName (Consonant consonant);

// A sung note as the ground truth holds it: the vowel's span (a consonant belongs to no note) and
// the pitch actually sung there in fractional MIDI numbers, its vibrato's centre.
struct SungNote
{
    double start = 0.0;
    double end = 0.0;
    double pitch = 0.0;
    Joint joint = Joint::rest;
    Consonant consonant = Consonant::none;
    double onset = 0.0;    // where its syllable begins: the consonant's start, else `start`
    double soundEnd = 0.0; // where the voice stops after a fall or release into a rest, else `end`
};

// A note as the singer is told to sing it; the renderer turns a list of them into sound.
struct PlanNote
{
    double start = 0.0; // the vowel's start: the consonant, if any, sits just before
    double end = 0.0;   // where the vowel ends (or its fall starts)
    double pitch = 0.0; // fractional MIDI number
    char vowel = 'a';
    Consonant consonant = Consonant::none;
    double consonantLength = 0.0;
    bool afterRest = true;     // silence before the note (its consonant at the silence's end)
    double glide = 0.03;       // a legato note's move from the previous pitch, centred on start
    double scoop = 0.0;        // semitones below the pitch that the onset starts from
    double vibrato = 0.0;      // semitones either side once it has grown; 0 for none
    double vibratoDelay = 0.4; // seconds from the start before it begins to grow
    double fall = 0.0;         // semitones the voice drops after `end` as a phrase ends
    double fallTime = 0.0;     // seconds of that fall; the note's release when there is none
    double level = 1.0;        // linear, against the take's loudest notes
    bool hardAttack = false;   // a glottal onset rather than a breathy one
};

struct Take
{
    Kind kind = Kind::folk;
    unsigned seed = 0;
    double sampleRate = 44100.0;
    std::string voiceName;
    std::vector<float> samples;
    std::vector<SungNote> notes;
};
} // namespace singer2
