#pragma once

#include <juce_core/juce_core.h>

namespace brenvo
{
// The real value, in the parameter's unit, of a normalised effect parameter (clamped to 0 ... 1).
float paramValue (int type, int index, float normalised);

// The Czech display text of a normalised effect parameter, with its unit.
juce::String paramValueText (int type, int index, float normalised);

// A number with the given decimals and the Czech decimal comma; "+" before positive values
// when showPlus is set.
juce::String formatParamNumber (float value, int decimals, bool showPlus);

// Whether an automation lane or a bar rule may drive the parameter.
bool isParamAutomatable (int type, int index);
} // namespace brenvo
