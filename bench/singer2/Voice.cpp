/*
 * Supplies the formants for each voice type and sound, and draws the random traits of a singer.
 * Vowels come from four fixed tables, blended for the types in between, while nasals and laterals
 * start from one fixed set raised for the higher voices. All three formant functions finish by
 * scaling the frequencies with the caller's factor. makeVoice draws such a factor as tractScale,
 * along with the range and the other traits.
 */
#include "Voice.h"

#include <cstring>

namespace singer2
{
namespace
{
// Sung vowel formants of four voice classes (frequency, then bandwidth), vowels a e i o u.
struct VowelTable
{
    // Indexed by vowel, then by formant; the rows must keep the order a e i o u that vowelIndex
    // counts in.
    double freq[5][5];
    double width[5][5];
};

constexpr VowelTable bassTable {
    { { 600, 1040, 2250, 2450, 2750 }, { 400, 1620, 2400, 2800, 3100 }, { 250, 1750, 2600, 3050, 3340 },
      { 400, 750, 2400, 2600, 2900 }, { 350, 600, 2400, 2675, 2950 } },
    { { 60, 70, 110, 120, 130 }, { 40, 80, 100, 120, 120 }, { 60, 90, 100, 120, 120 },
      { 40, 80, 100, 120, 120 }, { 40, 80, 100, 120, 120 } }
};
constexpr VowelTable tenorTable {
    { { 650, 1080, 2650, 2900, 3250 }, { 400, 1700, 2600, 3200, 3580 }, { 290, 1870, 2800, 3250, 3540 },
      { 400, 800, 2600, 2800, 3000 }, { 350, 600, 2700, 2900, 3300 } },
    { { 80, 90, 120, 130, 140 }, { 70, 80, 100, 120, 120 }, { 40, 90, 100, 120, 120 },
      { 40, 80, 100, 120, 120 }, { 40, 60, 100, 120, 120 } }
};
constexpr VowelTable altoTable {
    { { 800, 1150, 2800, 3500, 4950 }, { 400, 1600, 2700, 3300, 4950 }, { 350, 1700, 2700, 3700, 4950 },
      { 450, 800, 2830, 3500, 4950 }, { 325, 700, 2530, 3500, 4950 } },
    { { 80, 90, 120, 130, 140 }, { 60, 80, 120, 150, 200 }, { 50, 100, 120, 150, 200 },
      { 70, 80, 100, 130, 135 }, { 50, 60, 170, 180, 200 } }
};
constexpr VowelTable sopranoTable {
    { { 800, 1150, 2900, 3900, 4950 }, { 350, 2000, 2800, 3600, 4950 }, { 270, 2140, 2950, 3900, 4950 },
      { 450, 800, 2830, 3800, 4950 }, { 325, 700, 2700, 3800, 4950 } },
    { { 80, 90, 120, 130, 140 }, { 60, 100, 120, 150, 200 }, { 60, 90, 100, 120, 120 },
      { 70, 80, 100, 130, 135 }, { 50, 60, 170, 180, 200 } }
};

// Gives -1 for anything but the five lower-case vowels. The zero character needs its own test
// because strchr would find the string's terminator.
int vowelIndex (char vowel)
{
    const char* p = std::strchr ("aeiou", vowel);
    return vowel != 0 && p != nullptr ? (int) (p - "aeiou") : -1;
}

// A type between two classes takes the mean of both.
void tablesOf (VoiceType type, const VowelTable*& a, const VowelTable*& b)
{
    // A pure class sets both pointers to the same table, so the caller's averaging returns that
    // table's own values and needs no special case.
    switch (type)
    {
        case VoiceType::bass:     a = b = &bassTable; break;
        case VoiceType::baritone: a = &bassTable; b = &tenorTable; break;
        case VoiceType::tenor:    a = b = &tenorTable; break;
        case VoiceType::alto:     a = b = &altoTable; break;
        case VoiceType::mezzo:    a = &altoTable; b = &sopranoTable; break;
        case VoiceType::soprano:  a = b = &sopranoTable; break;
    }
}

bool isMale (VoiceType type)
{
    return type == VoiceType::bass || type == VoiceType::baritone || type == VoiceType::tenor;
}

// Only the frequencies move; the bandwidths stay as they were. Taking `f` by value leaves the
// caller's set untouched.
Formants scaled (Formants f, double scale)
{
    for (double& x : f.freq)
        x *= scale;
    return f;
}
} // namespace

const char* voiceTypeName (VoiceType type)
{
    static const char* names[] = { "bass", "baritone", "tenor", "alto", "mezzo", "soprano" };
    return names[(int) type];
}

Formants vowelFormants (VoiceType type, char vowel, double scale)
{
    Formants f;
    const int v = vowelIndex (vowel);
    if (v < 0)
    {
        // Any other character gets evenly spaced resonances, shifted down for male types and up
        // for the rest: the first lies at 450 or 525 before scaling.
        const double neutral[5] = { 500, 1500, 2500, 3500, 4500 };
        const double widths[5] = { 90, 110, 140, 180, 220 };
        for (int i = 0; i < 5; ++i)
        {
            f.freq[i] = neutral[i] * (isMale (type) ? 0.9 : 1.05);
            f.width[i] = widths[i];
        }
        return scaled (f, scale);
    }
    const VowelTable* a = nullptr;
    const VowelTable* b = nullptr;
    tablesOf (type, a, b);
    for (int i = 0; i < 5; ++i)
    {
        // For a baritone's a, the first formant is the mean of 600 and 650, so 625 before scaling.
        f.freq[i] = 0.5 * (a->freq[v][i] + b->freq[v][i]);
        f.width[i] = 0.5 * (a->width[v][i] + b->width[v][i]);
    }
    return scaled (f, scale);
}

Formants nasalFormants (VoiceType type, double scale)
{
    // A low murmur: one strong wide resonance near 250 Hz, the rest damped.
    Formants f { { 260, 1100, 2300, 3200, 4200 }, { 120, 300, 350, 400, 500 } };
    // The higher voices get every resonance 12 % up, so 260 becomes 291.2; the widths are shared
    // by all types.
    if (! isMale (type))
        for (double& x : f.freq)
            x *= 1.12;
    return scaled (f, scale);
}

Formants lateralFormants (VoiceType type, double scale)
{
    Formants f { { 360, 1150, 2750, 3400, 4300 }, { 80, 150, 200, 250, 300 } };
    if (! isMale (type))
        for (double& x : f.freq)
            x *= 1.12;
    return scaled (f, scale);
}

// All traits are drawn from the one generator in this order, so adding, removing or moving a draw
// changes the values that later ones receive.
Voice makeVoice (VoiceType type, Random& random)
{
    // Lowest notes as MIDI numbers, in the order of VoiceType. The top is set from the drawn
    // bottom: a bass with draws of 1 and 0 spans 41 to 65.
    static const int lows[] = { 40, 43, 48, 53, 57, 60 };
    Voice v;
    v.type = type;
    v.lowest = lows[(int) type] + random.integer (0, 1);
    v.highest = v.lowest + 24 - random.integer (0, 1);
    const bool male = isMale (type);
    v.tractScale = random.range (0.94, 1.06);
    v.rd = random.range (0.75, 1.5);
    v.jitter = random.range (0.002, 0.010);
    v.shimmer = random.range (0.2, 0.7);
    // Female types get half as much breath again from the same draw, so 0.04 becomes 0.06.
    v.breath = random.range (0.01, 0.08) * (male ? 1.0 : 1.5);
    v.vibratoRate = random.range (4.6, 6.8);
    v.vibratoDepth = random.range (0.15, 0.7);
    v.drift = random.range (0.02, 0.06);
    v.scoopDepth = random.range (0.3, 1.8);
    v.scoopTime = random.range (0.025, 0.07);
    return v;
}
} // namespace singer2
