#pragma once

#include "PluginTestKit.h"

#include "effects/EffectSlots.h"

#include <gtest/gtest.h>

namespace brenvo::test
{
// A clean registry for each test (the registry lives as long as the process) and the factory
// installed as the program's start-up does; the factory is removed again afterwards, since
// other effect tests expect none.
class PluginHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureJuceGui();
        auto& registry = PluginRegistry::instance();
        registry.knownPlugins.clear();
        registry.knownPlugins.clearBlacklistedFiles();
        registry.unblockAll();
        registry.crashedPluginName.clear();
        registry.sampleRate = 44100.0;
        crashFlagFile().deleteFile();
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").deleteRecursively();
        pluginListFile().deleteFile();
        scanPedalFile().deleteFile();
        pluginEffectFactory() = createPluginEffectProcessor;
    }

    void TearDown() override
    {
        pluginEffectFactory() = nullptr;
        pumpPluginMessages (5);
    }

    // The test plug-ins installed in ~/.vst3 and scanned from there only.
    void scanTestPlugins (const juce::StringArray& names = { "BrenvoTestGain", "BrenvoTestMono", "BrenvoTestQuad" })
    {
        installTestPlugins (names);
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        ASSERT_GE (scanPlugins (juce::FileSearchPath (home.getChildFile (".vst3").getFullPathName())), names.size());
    }
};
} // namespace brenvo::test
