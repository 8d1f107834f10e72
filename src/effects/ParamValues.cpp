#include "effects/ParamValues.h"

#include "effects/EffectTypes.h"

#include <cmath>

namespace brenvo
{
namespace
{
    float clamp01 (float x) noexcept
    {
        return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; // NaN becomes 0
    }

    bool isValidIndex (int type, int index)
    {
        return index >= 0 && index < effectTypeInfo (type).paramCount;
    }

    // Choice counts of the pitch-correction parameters; 0 marks a continuous value.
    int tuneChoiceCount (int index) noexcept
    {
        switch (index)
        {
            case 5:  return 12;
            case 6:  return 4;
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

    int tuneChoice (int index, float clamped) noexcept
    {
        return (int) std::round ((float) (tuneChoiceCount (index) - 1) * clamped);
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

    // Texts of the pitch-correction parameters that are not plain numbers; empty for the rest.
    juce::String tuneText (int index, float c)
    {
        const int n = tuneChoice (index, c);

        switch (index)
        {
            case 5:  return pickName (pitchClassNames, n);
            case 6:  return pickName (scaleNames, n);
            case 7:  return pickName (scaleNames, 3);
            case 8:  return pickName (stabiliserNames, n);
            case 9:  return pickName (styleNames, n);
            case 11: return pickName (vibratoNames, n);
            case 12: return pickName (voiceNames, n);
            case 16: return n == 0 ? "Zachovat" : "Posunout";
            case 18: return n >= 4 ? "MIDI" : "Stupnice";
            case 19: return juce::String ((int) std::round (c * 4096.0f));
            case 20:
            {
                const int group = juce::jlimit (0, 4, (int) std::round (c * 4.0f));
                return group == 0 ? juce::String ("Bez skupiny") : "Skupina " + juce::String (group);
            }
            case 22:
            {
                const float cents = std::round (c * 50.0f);
                return cents < 0.5f ? juce::String ("Vyp.") : juce::String ((int) cents) + " ct";
            }
            case 23:
            {
                const float ms = std::round (c * 200.0f);
                return ms < 0.5f ? juce::String ("Vyp.") : juce::String ((int) ms) + " ms";
            }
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
            return std::pow (x, 2.2f) * 403.0f - 3.0f;

        if (tuneChoiceCount (index) > 0)
        {
            const int n = tuneChoice (index, x);
            return (float) (index == 14 ? n - 12 : n);
        }
    }

    if (type == eq && index == 5 && x < 0.02f)
        return 0.0f;

    const auto& spec = effectTypeInfo (type).params[(size_t) index];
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
    return formatParamNumber (paramValue (type, index, c), spec.decimals, spec.bipolar) + spec.unit;
}

juce::String formatParamNumber (float value, int decimals, bool showPlus)
{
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
        shown = text.getDoubleValue();
    }

    // The sign follows the number as shown: a value that rounds to zero reads "0,0", never
    // "-0,0" or "+0,0".
    if (shown == 0.0 && text.startsWithChar ('-'))
        text = text.substring (1);
    else if (showPlus && shown > 0.0)
        text = "+" + text;

    return text.replaceCharacter ('.', ',');
}

bool isParamAutomatable (int type, int index)
{
    if (! isValidIndex (type, index))
        return false;

    if (type == tune)
        return index <= 16 && (tuneChoiceCount (index) == 0 || index == 14);

    return true;
}
} // namespace brenvo
