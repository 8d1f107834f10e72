/*
 * Translates a normalised effect parameter into its real value, its Czech text and whether it may
 * be automated. The ranges come from the effectTypeInfo table, with special cases for tune and eq
 * handled before it. paramValueText takes its numbers from paramValue, so both agree. An index
 * outside the type's parameters yields 0, empty text or false.
 */
#include "effects/ParamValues.h"

#include "effects/EffectTypes.h"
#include "effects/TuneParams.h"

#include <cmath>

namespace brenvo
{
namespace
{
    float clamp01 (float x) noexcept
    {
        return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; // NaN becomes 0
    }

    // Must pass before params is indexed; it checks the index only, not the type.
    bool isValidIndex (int type, int index)
    {
        return index >= 0 && index < effectTypeInfo (type).paramCount;
    }

    // Texts of the pitch-correction parameters that are not plain numbers; empty for the rest.
    juce::String tuneText (int index, float c)
    {
        const int n = tuneChoiceFromNormalised (index, c);

        switch (index)
        {
            case 5:  return pitchClassName (n);
            case 6:  return tuneScaleName (n);
            // This text is the same whatever the value.
            case 7:  return tuneScaleName (3);
            case 8:  return tuneStabiliserName (n);
            case 9:  return tuneStyleName (n);
            case 11: return tuneVibratoName (n);
            case 12: return tuneVoiceName (n);
            case 16: return n == 0 ? "Zachovat" : "Posunout";
            case 18: return decodeTuneMidiOptions (c).on ? "MIDI" : "Stupnice";
            case 19: return juce::String (tuneMidiTrackFromNormalised (c));
            case 20:
            {
                const int group = n;
                return group == 0 ? juce::String ("Bez skupiny") : "Skupina " + juce::String (group);
            }
            case 22:
            {
                const int cents = tuneToleranceCents (c);
                return cents == 0 ? juce::String ("Vyp.") : juce::String (cents) + " ct";
            }
            case 23:
            {
                const int ms = tuneToleranceMs (c);
                return ms == 0 ? juce::String ("Vyp.") : juce::String (ms) + " ms";
            }
            // Empty tells paramValueText to format a number instead.
            default: return {};
        }
    }
} // namespace

float paramValue (int type, int index, float normalised)
{
    if (! isValidIndex (type, index))
        return 0.0f;

    const float x = clamp01 (normalised);

    if (type == tune)
    {
        if (index == 0)
            return normalisedToRetuneMs (x);

        // Choice parameters return the choice number; the others fall through to the table's
        // range.
        if (tuneParamChoiceCount (index) > 0)
        {
            const int n = tuneChoiceFromNormalised (index, x);
            // Index 14 is centred: choice 12 becomes 0 and choice 0 becomes -12.
            return (float) (index == 14 ? n - 12 : n);
        }
    }

    // Below 0.02 the value is reported as 0 rather than the range's low end, in step with the
    // "vypnuto" text.
    if (type == eq && index == 5 && x < 0.02f)
        return 0.0f;

    const auto& spec = effectTypeInfo (type).params[(size_t) index];
    // Needs a nonzero minValue and limits of the same sign. A range of 20 ... 300 at 0.5 gives 20
    // * sqrt (15), about 77.5.
    if (spec.logarithmic)
        return spec.minValue * std::pow (spec.maxValue / spec.minValue, x);
    return spec.minValue + (spec.maxValue - spec.minValue) * x;
}

juce::String paramValueText (int type, int index, float normalised)
{
    if (! isValidIndex (type, index))
        return {};

    const float c = clamp01 (normalised);

    if (type == eq && index == 5 && c < 0.02f)
        return "vypnuto";

    if (type == tune)
    {
        auto text = tuneText (index, c);
        if (text.isNotEmpty())
            return text;
    }

    const auto& spec = effectTypeInfo (type).params[(size_t) index];
    // The unit is appended as it stands, with no space added here.
    return formatParamNumber (paramValue (type, index, c), spec.decimals, spec.bipolar) + spec.unit;
}

juce::String formatParamNumber (float value, int decimals, bool showPlus)
{
    // NaN and infinity are shown as zero.
    const double v = std::isfinite (value) ? (double) value : 0.0;
    juce::String text;
    double shown = 0.0;

    if (decimals <= 0)
    {
        shown = std::nearbyint (v); // halves go to the even neighbour
        text = juce::String ((juce::int64) shown);
    }
    else
    {
        text = juce::String (v, decimals);
        // Read back from the text so that the sign logic sees the rounded number: -0.04 at one
        // decimal counts as 0.
        shown = text.getDoubleValue();
    }

    // The sign follows the number as shown: a value that rounds to zero reads "0,0", never
    // "-0,0" or "+0,0".
    if (shown == 0.0 && text.startsWithChar ('-'))
        text = text.substring (1);
    else if (showPlus && shown > 0.0)
        text = "+" + text;

    // The comma goes in last, because getDoubleValue above needs the point.
    return text.replaceCharacter ('.', ',');
}

bool isParamAutomatable (int type, int index)
{
    if (! isValidIndex (type, index))
        return false;

    // For tune, only indexes up to 16 without a choice list qualify, plus 14, whose choices form a
    // signed number.
    if (type == tune)
        return index <= 16 && (tuneParamChoiceCount (index) == 0 || index == 14);

    return true;
}
} // namespace brenvo
