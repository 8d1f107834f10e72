#pragma once

#include "effects/EffectRecords.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace brenvo
{
// Link group number -> the parameter block its first object defined. One map per document
// (a project, a preset file): groups of separate documents stay apart.
using EffectLinkMap = std::map<int, std::shared_ptr<EffectParams>>;

// The effect object: "type", "name", "on", "strength", "level", "params" (24 numbers), "link"
// when linked, and for plug-ins "plugin" and "state" (JUCE memory-block text). Ids are not
// stored; readers draw new ones.
juce::var effectToVar (const Effect& effect);

// False (out untouched) when the value is no object or names no known type. Lenient otherwise:
// missing or unusable values take the type's defaults, numbers are clamped to 0 ... 1. Plug-ins
// are created through pluginEffectFactory, or only remembered while deferPluginLoading is set.
bool effectFromVar (const juce::var& value, Effect& out, int id, EffectLinkMap& links);

juce::var effectChainToVar (const std::vector<Effect>& chain);

// Skips elements that are no effect; an id is drawn for every element, skipped ones included.
std::vector<Effect> effectChainFromVar (const juce::var& value, const std::function<int()>& newId, EffectLinkMap& links);
} // namespace brenvo
