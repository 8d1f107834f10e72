// Plays one start of the program's plug-in support in a process of its own, for the crash
// guard tests: loads the known list and blocklist, reports a plug-in that crashed the previous
// start, then creates the plug-in whose description XML is in the file given as argument.
// Prints "crashed:<name>" when a name was taken, then "created" or "error:<text>".
// With --scan FOLDER it runs the program's plug-in scan over that folder instead and prints
// "known:<count> failed:<count>" and one "type:<name>" line per known plug-in.
#include "effects/plugins/PluginRegistry.h"
#include "effects/plugins/PluginScanner.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace juce
{
// The Linux message loop's single step; JUCE's modal loops are compiled out in this program.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
int scan (const juce::File& folder)
{
    brenvo::PluginScanner scanner;
    scanner.searchPath = juce::FileSearchPath (folder.getFullPathName());
    int known = -1, failed = -1;
    scanner.start ({}, [&] (int k, int f) {
        known = k;
        failed = f;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (known < 0 && juce::Time::getMillisecondCounter() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    if (known < 0)
        return 4;

    std::cout << "known:" << known << " failed:" << failed << std::endl;
    for (const auto& type : PluginRegistry::instance().knownPlugins.getTypes())
        std::cout << "type:" << type.name.toStdString() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const bool scanning = argc == 3 && juce::String (argv[1]) == "--scan";
    if (argc != 2 && ! scanning)
    {
        std::cerr << "usage: brenvo-plugin-probe DESCRIPTION.xml | --scan FOLDER\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    brenvo::initialisePluginSupport();

    if (scanning)
        return scan (juce::File (juce::String::fromUTF8 (argv[2])));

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
