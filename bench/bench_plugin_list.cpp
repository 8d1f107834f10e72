// The known-plug-in list at start: the list of N entries read, checked against the disk (the
// scan forgets the plug-ins whose files are gone and blocks those its pedal names) and written
// back, as the program's start does before its window opens. The framework's own list compared
// every entry with all before it, so reading grew with the square of N (10,000 entries 5.8 s,
// 20,000 21 s); the target is 100,000 entries in under 2 s.
//
//   bench_plugin_list [largest N]
#include "effects/plugins/PluginRegistry.h"
#include "effects/plugins/PluginScanner.h"
#include "platform/GuardedReader.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace juce
{
// The framework's step of the message loop, as its own tests take it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int existingFiles = 20;

// N entries of the kinds a list holds: most name files that are gone, a fifth files that are
// there (several plug-ins each), and a pedal of about a megabyte names files to block.
void writeList (const juce::File& folder, int entries)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KNOWNPLUGINS>\n";
    for (int i = 0; i < entries; ++i)
    {
        const auto file = i % 5 == 0 ? folder.getChildFile ("Here" + juce::String (i % existingFiles) + ".vst3").getFullPathName()
                                     : "/opt/vst3/Gone" + juce::String (i) + ".vst3";
        // Few attributes, so that 100,000 of them stay within what the list's reader takes.
        xml += "  <PLUGIN name=\"P" + std::to_string (i) + "\" format=\"VST3\" file=\"" + file.toStdString() + "\" uniqueId=\""
               + std::to_string (i) + "\"/>\n";
    }
    xml += "</KNOWNPLUGINS>\n";
    brenvo::pluginListFile().replaceWithData (xml.data(), xml.size());

    std::string pedal;
    for (int i = 0; pedal.size() + 64 < (size_t) brenvo::PluginScanner::maxPedalBytes; ++i)
        pedal += "/opt/vst3/Crashed" + std::to_string (i) + ".vst3\n";
    brenvo::scanPedalFile().replaceWithData (pedal.data(), pedal.size());
}

double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// The whole start's time, and its reading of the list.
double startMs (const juce::File& emptyFolder, double& readMs)
{
    const auto start = std::chrono::steady_clock::now();
    auto& registry = brenvo::PluginRegistry::instance();
    registry.loadKnownList();
    readMs = msSince (start);
    brenvo::PluginScanner scanner;
    scanner.searchPath = juce::FileSearchPath (emptyFolder.getFullPathName());
    bool done = false;
    scanner.start ({}, [&done] (int, int) { done = true; });
    while (! done)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return msSince (start);
}
} // namespace

int main (int argc, char** argv)
{
    const int largest = argc > 1 ? std::max (1000, std::atoi (argv[1])) : 100000;
    const auto root = juce::File::createTempFile ("brenvo-plugin-list");
    root.createDirectory();
    ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI gui;

    const auto plugins = root.getChildFile ("vst3");
    for (int i = 0; i < existingFiles; ++i)
        plugins.getChildFile ("Here" + juce::String (i) + ".vst3").createDirectory();
    const auto empty = root.getChildFile ("prazdna");
    empty.createDirectory();
    brenvo::pluginListFile().getParentDirectory().createDirectory();

    std::printf ("Start with a known-plug-in list of N entries (read, checked against the disk, written):\n");
    double atLargest = 0.0;
    for (const int n : { largest / 10, largest / 5, largest / 2, largest })
    {
        writeList (plugins, n);
        const auto listBytes = brenvo::pluginListFile().getSize();
        double readMs = 0.0;
        const double ms = startMs (empty, readMs);
        auto& registry = brenvo::PluginRegistry::instance();
        const auto kept = registry.knownPlugins.getNumTypes();
        // The start's own write is within `ms`; timed once more on its own.
        const auto writeStart = std::chrono::steady_clock::now();
        registry.saveKnownList();
        const double writeMs = msSince (writeStart);
        std::printf ("  N %7d  list %4.1f MB  %7.1f ms (read %6.1f ms, check and write %6.1f ms, a write alone %5.1f ms)  "
                     "%5.2f us per entry  kept %d, written %.1f MB\n",
                     n, (double) listBytes / 1048576.0, ms, readMs, ms - readMs, writeMs, ms * 1000.0 / n, kept,
                     (double) brenvo::pluginListFile().getSize() / 1048576.0);
        atLargest = ms;
    }
    std::printf ("%d entries start %s the 2 s target\n", largest, atLargest < 2000.0 ? "within" : "OUTSIDE");
    root.deleteRecursively();
    return 0;
}
