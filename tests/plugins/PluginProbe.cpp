// Plays one start of the program's plug-in support in a process of its own, for the crash
// guard tests: loads the known list and blocklist, reports a plug-in that crashed the previous
// start, then creates the plug-in whose description XML is in the file given as argument.
// Prints "crashed:<name>" when a name was taken, then "created" or "error:<text>".
#include "effects/plugins/PluginRegistry.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: brenvo-plugin-probe DESCRIPTION.xml\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    brenvo::initialisePluginSupport();

    auto& registry = PluginRegistry::instance();
    if (const auto crashed = registry.takeCrashedPluginName(); crashed.isNotEmpty())
        std::cout << "crashed:" << crashed.toStdString() << std::endl;

    juce::PluginDescription description;
    const auto xml = juce::parseXML (juce::File (juce::String::fromUTF8 (argv[1])));
    if (xml == nullptr || ! description.loadFromXml (*xml))
    {
        std::cout << "error:bad description" << std::endl;
        return 3;
    }

    juce::String error;
    auto instance = registry.createInstance (description, error);
    std::cout << (instance != nullptr ? std::string ("created") : "error:" + error.toStdString()) << std::endl;
    return 0;
}
