/*
 * Turns normalised 0 ... 1 values into choices, times, cents and option bits and back, and finds
 * the note a sung pitch should move to. Decoders clamp their input first, so out-of-range values
 * and NaN still give a valid result. Choice parameters share one table of counts, which encoding
 * and decoding must both use for a value to survive the round trip. For the note, a root and scale
 * become a pitch-class mask that the snapping searches, while held MIDI notes take a separate
 * search; both answer -1 when there is nothing to aim at. The only state written is the parameter
 * block passed in.
 */
#include "effects/TuneParams.h"

#include "effects/EffectTypes.h"

#include <cmath>
#include <cstdlib>

namespace brenvo
{
namespace
{
float clamp01 (float x) noexcept
{
    return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; // NaN becomes 0
}

// Nearest integer, halves away from zero.
int nearest (double x) noexcept
{
    return (int) std::round (x);
}

int pitchClassOf (int note) noexcept
{
    // The remainder keeps the sign in C++, so -1 % 12 is -1; adding 12 and reducing again gives
    // 11.
    return ((note % 12) + 12) % 12;
}

template <size_t N>
juce::String pickName (const char* const (&names)[N], int n)
{
    return juce::String::fromUTF8 (names[juce::jlimit (0, (int) N - 1, n)]);
}

const char* const pitchClassNames[] = { "C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "B", "H" };
const char* const scaleNames[] = { "Chromatic", "Minor", "Major", "Vlastní" };
const char* const stabiliserNames[] = { "Žádný", "Krátký", "Střední", "Dlouhý" };
const char* const styleNames[] = { "Vlastní", "Přirozený", "Moderní", "Tvrdý", "Robot" };
const char* const vibratoNames[] = { "Ponechat", "Zploštit", "Zesílit" };
const char* const voiceNames[] = { "Hluboký", "Mužský", "Ženský", "Vysoký" };

// Semitones above the root; both sets need exactly seven entries, the count scaleMask loops over.
constexpr int minorSet[] = { 0, 2, 3, 5, 7, 8, 10 };
constexpr int majorSet[] = { 0, 2, 4, 5, 7, 9, 11 };

// Times are in milliseconds, the two choices are plain indices, and hold runs from -1 to 1;
// applyTuneStyle converts them to normalised values.
struct StylePreset
{
    double retuneMs, amount, hold, naturalness;
    int vibratoChoice, stabiliserChoice;
    double transitionMs;
};

// Indexed by style number, so the order must match styleNames and styleWeights. Rows 0 and 2 hold
// the same values.
constexpr StylePreset stylePresets[] = {
    { 6.0, 1.0, 0.0, 0.2, 0, 1, 6.0 },    // "Vlastní"
    { 60.0, 0.8, -0.3, 0.7, 0, 1, 40.0 }, // "Přirozený"
    { 6.0, 1.0, 0.0, 0.2, 0, 1, 6.0 },    // "Moderní"
    { 4.0, 1.0, 0.3, 0.1, 0, 2, 0.0 },    // "Tvrdý"
    { -3.0, 1.0, 1.0, 0.0, 1, 3, 0.0 },   // "Robot"
};

constexpr float styleWeights[] = { 0.8f, 1.0f, 0.8f, 0.5f, 0.6f };

constexpr double voiceRanges[][2] = { { 55.0, 350.0 }, { 75.0, 520.0 }, { 140.0, 900.0 }, { 180.0, 1200.0 } };
} // namespace

int tuneParamChoiceCount (int index)
{
    switch (index)
    {
        case 5:  return 12;
        case 6:  return 4;
        // One choice for each 12-bit pitch-class mask, so the choice number is the custom mask
        // itself.
        case 7:  return 4096;
        case 8:  return 4;
        case 9:  return 5;
        case 11: return 3;
        case 12: return 4;
        case 14: return 25;
        case 16: return 2;
        case 18: return 8;
        case 20: return 5;
        default: return 0;
    }
}

int tuneChoiceFromNormalised (int index, float x)
{
    const int count = tuneParamChoiceCount (index);
    if (count <= 1)
        return 0;
    // Choices sit at equal steps with both ends included: with 4 choices, 0.5 gives 1.5 and rounds
    // to 2.
    const int n = std::min (count - 1, nearest ((double) (count - 1) * (double) clamp01 (x)));
    return n < 0 ? 0 : n;
}

float tuneChoiceToNormalised (int index, int choice)
{
    const int count = tuneParamChoiceCount (index);
    if (count <= 1)
        return 0.0f;
    return (float) juce::jlimit (0, count - 1, choice) / (float) (count - 1);
}

float normalisedToRetuneMs (float x)
{
    // The power gives short times more of the range: 0 is -3 ms, 0.5 about 85 ms and 1 is 400 ms.
    // Values up to about 0.108 come out at or below zero, which analyseHop treats as robot.
    return (float) (std::pow ((double) clamp01 (x), 2.2) * 403.0 - 3.0);
}

float retuneMsToNormalised (float ms)
{
    return (float) std::pow ((double) clamp01 ((ms + 3.0f) / 403.0f), 1.0 / 2.2);
}

float tuneTransitionMs (float x)
{
    return clamp01 (x) * 250.0f;
}

int tuneToleranceCents (float x)
{
    return nearest (clamp01 (x) * 50.0);
}

int tuneToleranceMs (float x)
{
    return nearest (clamp01 (x) * 200.0);
}

int tuneStyleFromNormalised (float x)
{
    return juce::jlimit (0, 4, nearest (clamp01 (x) * 4.0));
}

float tuneStyleToNormalised (int style)
{
    return (float) juce::jlimit (0, 4, style) * 0.25f;
}

int tuneMidiTrackFromNormalised (float x)
{
    // Scales by 4096 itself, not by a count less one, so ids 0 to 4096 fit; the inverse must
    // divide by the same number.
    return nearest (clamp01 (x) * 4096.0);
}

float tuneMidiTrackToNormalised (int trackId)
{
    return trackId < 0 ? 0.0f : (float) std::min (trackId, 4096) / 4096.0f;
}

TuneMidiOptions decodeTuneMidiOptions (float x)
{
    // Three bits in eight steps: 6/7 decodes to 6, which is on and leave-when-silent but not exact
    // octave.
    const int m = juce::jlimit (0, 7, nearest (clamp01 (x) * 7.0));
    TuneMidiOptions o;
    o.on = m > 3;
    o.leaveWhenSilent = (m & 2) != 0;
    o.exactOctave = (m & 1) != 0;
    return o;
}

float tuneMidiOptionsToNormalised (const TuneMidiOptions& options)
{
    return (float) ((options.on ? 4 : 0) + (options.leaveWhenSilent ? 2 : 0) + (options.exactOctave ? 1 : 0)) / 7.0f;
}

float tuneStyleWeight (int style)
{
    if (style < 0)
        return styleWeights[0];
    return styleWeights[std::min (style, 4)];
}

std::pair<double, double> voiceRangeHz (int voiceType)
{
    const int t = juce::jlimit (0, 3, voiceType);
    return { voiceRanges[t][0], voiceRanges[t][1] };
}

juce::String tuneStyleName (int style)        { return pickName (styleNames, style); }
juce::String tuneVibratoName (int choice)     { return pickName (vibratoNames, choice); }
juce::String tuneStabiliserName (int choice)  { return pickName (stabiliserNames, choice); }
juce::String tuneVoiceName (int voiceType)    { return pickName (voiceNames, voiceType); }
juce::String tuneScaleName (int scale)        { return pickName (scaleNames, scale); }
juce::String pitchClassName (int pitchClass)  { return pickName (pitchClassNames, pitchClassOf (pitchClass)); }

juce::String midiNoteName (int note)
{
    return pitchClassName (note) + juce::String (note / 12 - 1);
}

int scaleMask (int root, int scale, int customMask)
{
    if (scale == 0)
        return 4095;
    // The custom mask holds absolute pitch classes, so the root doesn't shift it.
    if (scale == 3)
        return customMask & 4095;

    int mask = 0;
    const int* set = scale == 1 ? minorSet : majorSet;
    for (int i = 0; i < 7; ++i)
        mask |= 1 << pitchClassOf (root + set[i]);
    // Wrapping keeps notes above the octave in the 12 bits: root 9 in minor sets 9, 11, 0, 2, 4, 5
    // and 7.
    return mask;
}

int snapToScale (float pitch, int mask)
{
    if ((mask & 4095) == 0)
        return -1;

    const int n = nearest (pitch);
    int best = -1;
    double bestDistance = 1.0e9;
    // Seven semitones each way cover every pitch class on both sides, so a non-empty mask always
    // gives a hit. With only C allowed, 66.4 compares 60 with 72 and takes 72.
    for (int m = n - 7; m <= n + 7; ++m)
    {
        if ((mask & (1 << pitchClassOf (m))) == 0)
            continue;
        const double distance = std::abs ((double) m - (double) pitch);
        if (distance < bestDistance) // ascending, so a tie keeps the lower note
        {
            bestDistance = distance;
            best = m;
        }
    }
    return best;
}

int nearestMidiTarget (float pitch, const int* notes, int count, bool exact)
{
    if (count <= 0 || notes == nullptr)
        return -1;

    int best = -1;
    double bestDistance = 1.0e9;
    for (int i = 0; i < count; ++i)
    {
        int candidate = notes[i];
        // Whole octaves only, so the pitch class stays: a voice at 50.2 and a held 64 give -1.15,
        // rounded to -1, hence 52.
        if (! exact)
            candidate += 12 * nearest (((double) pitch - (double) notes[i]) / 12.0);
        const double distance = std::abs ((double) candidate - (double) pitch);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

bool isTuneParamShared (int index)
{
    if (index < 0 || index > 23)
        return false;
    switch (index)
    {
        // These stay individual to each effect; an index outside 0 ... 23 is not shared either.
        case 3: case 4: case 12: case 13: case 14: case 17: case 20: return false;
        default: return true;
    }
}

void applyTuneStyle (EffectParams& params, int style)
{
    const int s = juce::jlimit (0, 4, style);
    const auto& preset = stylePresets[s];
    auto& p = params.params;

    // Each store is atomic by itself but the group isn't, so a block processed meanwhile can see a
    // mix of old and new values.
    p[0].store (retuneMsToNormalised ((float) preset.retuneMs));
    p[1].store ((float) preset.amount);
    // Maps -1 ... 1 to 0 ... 1: a hold of -0.3 is stored as 0.35.
    p[2].store ((float) (preset.hold * 0.5 + 0.5));
    p[10].store ((float) preset.naturalness);
    p[11].store ((float) juce::jlimit (0, 2, preset.vibratoChoice) * 0.5f);
    p[8].store ((float) juce::jlimit (0, 3, preset.stabiliserChoice) / 3.0f);
    p[21].store ((float) (preset.transitionMs / 250.0));
    p[9].store ((float) s * 0.25f);
}

void resetTuneParams (EffectParams& params)
{
    const auto& info = effectTypeInfo (EffectType::tune);
    for (int i = 0; i < numEffectParams; ++i)
        params.params[(size_t) i].store (info.params[(size_t) i].defaultValue);
}
} // namespace brenvo
