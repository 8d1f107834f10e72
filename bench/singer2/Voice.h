#pragma once

#include "Random.h"

namespace singer2
{
enum class VoiceType
{
    bass, baritone, tenor, alto, mezzo, soprano
};

constexpr int voiceTypeCount = 6;
const char* voiceTypeName (VoiceType type);

// Five resonances of the vocal tract (Hz) with their bandwidths.
struct Formants
{
    double freq[5] {};
    double width[5] {};
};

// Formants of vowel a, e, i, o or u as this voice type sings it, scaled by `scale` (a singer's
// tract length). Other characters give a neutral vowel.
Formants vowelFormants (VoiceType type, char vowel, double scale);

// The tract shapes of the voiced consonants.
Formants nasalFormants (VoiceType type, double scale);
Formants lateralFormants (VoiceType type, double scale);

// One singer: a voice type and what makes this one unlike the next.
struct Voice
{
    VoiceType type = VoiceType::tenor;
    int lowest = 48, highest = 72; // the comfortable range, MIDI
    double tractScale = 1.0;       // formant frequencies times this
    double rd = 1.1;               // the glottal pulse's shape: low is pressed, high is breathy
    double jitter = 0.006;         // standard deviation of one period's length, relative
    double shimmer = 0.4;          // standard deviation of one period's amplitude, dB
    double breath = 0.04;          // aspiration noise beside the pulses, linear
    double vibratoRate = 5.5;      // Hz
    double vibratoDepth = 0.4;     // semitones either side
    double drift = 0.04;           // slow wander of the pitch, semitones (standard deviation)
    double scoopDepth = 0.8;       // semitones
    double scoopTime = 0.04;       // seconds to come a factor e closer
};

Voice makeVoice (VoiceType type, Random& random);
} // namespace singer2
