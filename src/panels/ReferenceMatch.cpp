/*
 * Compares the tonal balance of the mix with that of a reference and moves the master EQs towards
 * it. toDb brings both sets of levels to decibels, bandOffset compares them relative to their own
 * means, and matchOffsets does so for three ranges. applyOffsets then adds the result to the EQ
 * parameters, so repeated calls add up. The remaining functions word the outcome and the button.
 */
#include "panels/ReferenceMatch.h"

#include "panels/MasterLayout.h"

#include <algorithm>
#include <cmath>

namespace brenvo::reference
{
namespace
{
Bands toDb (const Bands& levels, float& mean)
{
    Bands db {};
    mean = 0.0f;
    for (size_t i = 0; i < db.size(); ++i)
    {
        // Held to -120 … +120 dB, NaN at the bottom, so no level can make a sum infinite or NaN.
        const float level = levels[i] > 1.0e-6f ? std::min (levels[i], 1.0e6f) : 1.0e-6f;
        db[i] = 20.0f * std::log10 (level);
        mean += db[i] / 16.0f;
    }
    return db;
}
} // namespace

// Taking off each recording's mean cancels a plain loudness difference. A mean surplus of 5 dB
// gives 3.5, while 6 dB gives 4.2 and is held to 4. The range must not be empty, because its
// length is the divisor.
float bandOffset (const Bands& mix, const Bands& reference, int first, int end)
{
    float mP = 0.0f, mR = 0.0f;
    const auto P = toDb (mix, mP), R = toDb (reference, mR);
    float sum = 0.0f;
    for (int i = first; i < end; ++i)
        sum += (R[(size_t) i] - mR) - (P[(size_t) i] - mP);
    return juce::jlimit (-4.0f, 4.0f, 0.7f * sum / (float) (end - first));
}

Offsets matchOffsets (const Bands& mix, const Bands& reference)
{
    return { bandOffset (mix, reference, 0, 5), bandOffset (mix, reference, 5, 12), bandOffset (mix, reference, 12, 16) };
}

void applyOffsets (Project& project, const Offsets& o)
{
    if (project.masterPreset == 0)
        project.setMasterPreset (3);
    // Only the message thread replaces the master chain; the values are atomics read whole.
    const auto step = [] (float db) { return std::isfinite (db) ? juce::jlimit (-4.0f, 4.0f, db) / 24.0f : 0.0f; };
    // An offset of +2.4 dB becomes a step of 0.1, so a parameter at 0.95 stops at 1. A non-finite
    // offset adds nothing.
    const float add[3] = { step (o.bass), step (o.mids), step (o.treble) };
    for (const auto& fx : project.masterChain)
        if (fx.type == EffectType::eq && fx.params != nullptr)
            for (size_t i = 0; i < 3; ++i)
                fx.params->params[i].store (juce::jlimit (0.0f, 1.0f, fx.params->params[i].load() + add[i]));
}

juce::String matchMessage (const Offsets& o)
{
    return "Basy " + master::signedDbText (o.bass) + juce::String::fromUTF8 (", středy ") + master::signedDbText (o.mids)
         + juce::String::fromUTF8 (", výšky ") + master::signedDbText (o.treble)
         + juce::String::fromUTF8 ("\nPřehraj skladbu znovu a ověř poslechem. Doladit jde opakovaně.");
}

juce::String displayName (const BytePath& file) { return file.displayStem(); }

juce::String buttonText (bool loading, double progress, const juce::String& name)
{
    // Loading wins over a name already present. Rounding down keeps 100 % back until progress
    // reaches 1.
    if (loading)
        return juce::String::fromUTF8 ("Reference: načítám… ")
             + juce::String ((int) std::floor (juce::jlimit (0.0, 1.0, progress) * 100.0)) + " %";
    if (name.isNotEmpty())
        return "Reference: " + name + juce::String::fromUTF8 (" ▾");
    return juce::String::fromUTF8 ("Reference: načíst…");
}
} // namespace brenvo::reference
