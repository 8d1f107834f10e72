#include "PluginTestKit.h"

#include "effects/plugins/PluginScanner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce
{
// The Linux message loop's single step; JUCE's modal loops are compiled out in this program.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Created on first use only, so the other effect tests run without a message manager; ended
// before the test HOME goes away.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void start()
    {
        if (gui == nullptr)
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

JuceGuiEnvironment* const environment =
    static_cast<JuceGuiEnvironment*> (::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment));
} // namespace

namespace brenvo::test
{
void ensureJuceGui() { environment->start(); }

void pumpPluginMessages (int ms)
{
    // What is already posted runs even when a busy machine gives this thread no time within ms:
    // one step takes every message that is waiting. Only one, so that a chain of timer ticks
    // still runs for about ms and no longer.
    juce::dispatchNextMessageOnSystemQueue (true);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool pumpPluginMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // One step of the message loop at a time, so nothing runs on past the moment the condition holds.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

juce::File testPluginBundle (const juce::String& name)
{
    return juce::File (BRENVO_TEST_PLUGIN_DIR).getChildFile (name + ".vst3");
}

void installTestPlugins (const juce::StringArray& names)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
    folder.createDirectory();
    for (const auto& name : names)
        ASSERT_TRUE (testPluginBundle (name).copyDirectoryTo (folder.getChildFile (name + ".vst3"))) << name;
}

int scanPlugins (const juce::FileSearchPath& path)
{
    ensureJuceGui();
    PluginScanner scanner;
    scanner.searchPath = path;
    bool done = false;
    int known = -1;
    scanner.start ({}, [&] (int count, int) {
        done = true;
        known = count;
    });
    EXPECT_TRUE (pumpPluginMessagesUntil ([&done] { return done; }, 120000)) << "the scan to finish";
    return known;
}

std::unique_ptr<juce::PluginDescription> knownType (const juce::String& name)
{
    for (const auto& type : PluginRegistry::instance().knownPlugins.getTypes())
        if (type.name == name)
            return std::make_unique<juce::PluginDescription> (type);
    return {};
}

std::shared_ptr<PluginEffect> makeKnownPluginEffect (const juce::String& name, Effect* slot)
{
    const auto type = knownType (name);
    if (type == nullptr)
    {
        ADD_FAILURE() << name << " is not known";
        return {};
    }
    juce::String error;
    auto effect = PluginRegistry::instance().makePluginEffect (*type, 1, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    if (slot != nullptr)
        *slot = effect;
    return std::dynamic_pointer_cast<PluginEffect> (effect.processor);
}

bool zamPluginsInstalled() { return juce::File ("/usr/lib/vst3/ZamComp.vst3").isDirectory(); }

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}
} // namespace brenvo::test
