#pragma once

#include "effects/EffectRecords.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace brenvo
{
// One effect of a ready-made chain: values[0] is the strength, values[1 + i] parameter i, all
// normalised. Parameters a step leaves out keep the type's defaults.
struct ChainPresetStep
{
    int type = EffectType::eq;
    std::vector<float> values;
};

struct ChainPreset
{
    juce::String name;
    juce::String description;
    std::vector<ChainPresetStep> steps;
};

// The four voice chains that ship with the program, in menu order; any thread.
const std::vector<ChainPreset>& builtinChainPresets();

// New slots for preset `index`, numbered from ++nextId; empty for an index outside the list.
// The slots' processors are not yet prepared.
EffectChain makePresetChain (int index, int& nextId);
// The same with ids from newId, one call per step.
EffectChain makePresetChain (int index, const std::function<int()>& newId);
} // namespace brenvo
