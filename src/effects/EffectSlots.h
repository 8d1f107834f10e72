#pragma once

#include "effects/EffectProcessor.h"
#include "effects/EffectRecords.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace brenvo
{
// Creates a hosted plug-in's processor from its description XML and saved state; returns null
// when the plug-in cannot be created.
using PluginEffectFactory = std::function<std::shared_ptr<EffectProcessor> (const juce::String& pluginXml,
                                                                            const juce::MemoryBlock& state)>;

// Installed once by the plug-in support at start-up, read-only afterwards. While it is empty,
// plug-in slots are made without a processor.
PluginEffectFactory& pluginEffectFactory();

// Set by project opening around the read (message thread only): plug-in slots then keep their
// state as text and are created later, one per timer tick.
bool& deferPluginLoading();

// A new slot with the type table's name, default strength and parameters and a fresh processor
// (none for plug-ins, which the plug-in registry makes).
Effect makeEffect (int type, int id);

// A copy under newId with a processor of its own. Unlinked: own parameter block holding the
// source's current values, link 0. Linked: shares the source's block and link group.
Effect duplicateEffect (const Effect& source, int newId, bool keepLink);
} // namespace brenvo
