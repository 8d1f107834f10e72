#pragma once

#include "effects/EffectRecords.h"

#include <juce_core/juce_core.h>

#include <array>

namespace brenvo
{
// One parameter of an effect type: how its normalised value maps to the unit shown to the user.
struct EffectParamSpec
{
    juce::String name;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    bool logarithmic = false;
    juce::String unit; // with its leading blank, empty for plain numbers
    int decimals = 0;
    bool bipolar = false; // the value text shows "+" before positive values
};

struct EffectTypeInfo
{
    int type = 0;
    juce::String id; // the JSON "type" value
    juce::String name;
    juce::String description;
    bool sendStyle = false; // wet is added to an untouched dry signal
    float defaultStrength = 1.0f;
    int paramCount = 0;
    std::array<EffectParamSpec, numEffectParams> params {};
};

// The row of a type; any thread. An unknown type gives the plug-in row, which has no parameters.
const EffectTypeInfo& effectTypeInfo (int type);

// Ids are case-sensitive; false leaves type untouched.
bool effectTypeFromId (const juce::String& id, int& type);

// The pitch correction and plug-ins are edited in their own window instead of with knobs.
bool hasOwnEditor (int type);

int knobParamCount (int type);

// -120 for a silenced output (level <= 0.004), else level * 36 - 24.
float levelToDb (float level);
} // namespace brenvo
