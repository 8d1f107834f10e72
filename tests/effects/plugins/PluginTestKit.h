#pragma once

#include "effects/plugins/PluginEffect.h"
#include "effects/plugins/PluginRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Shared by the plug-in hosting tests: a JUCE message thread, the test plug-ins built beside
// the tests, scans and instances.
namespace brenvo::test
{
// Makes this thread JUCE's message thread for the rest of the test binary.
void ensureJuceGui();
// Runs what is already posted, then further messages for `ms` milliseconds.
void pumpPluginMessages (int ms = 30);
// Pumps messages until the condition holds; false when it still does not after timeoutMs, which
// is generous: scans and editors come late on a busy machine.
bool pumpPluginMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 60000);

// A bundle built by tests/plugins ("BrenvoTestGain" ...).
juce::File testPluginBundle (const juce::String& name);
// Copies the named test bundles into ~/.vst3 of the test HOME, a standard VST3 folder.
void installTestPlugins (const juce::StringArray& names);

// Runs a full scan of the given folders (the standard ones when empty) through PluginScanner,
// pumping the message loop until it finishes. Returns the known count.
int scanPlugins (const juce::FileSearchPath& path = {});

// The scanned type of that name, or nothing.
std::unique_ptr<juce::PluginDescription> knownType (const juce::String& name);

// A prepared plug-in effect for a known type; fails the test when it cannot be made.
std::shared_ptr<PluginEffect> makeKnownPluginEffect (const juce::String& name, Effect* slot = nullptr);

bool zamPluginsInstalled();
bool haveDisplay();
} // namespace brenvo::test
