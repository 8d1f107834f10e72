/*
 * Keeps a table of subcommands and runs the one named by the first argument. The table is filled
 * by the DspCommand constructors before main starts.
 */
#include "DspTool.h"

#include <iostream>
#include <map>

namespace
{
struct Entry
{
    juce::String usage;
    DspCommand::Run run;
};

std::map<juce::String, Entry>& commands()
{
    // Created on first use, because static objects in other source files register themselves in an
    // order the language does not fix.
    static std::map<juce::String, Entry> table;
    return table;
}
} // namespace

DspCommand::DspCommand (const char* name, const char* usage, Run run)
{
    commands()[name] = { usage, std::move (run) };
}

void dsptool::printSpeed (double seconds, double audioSeconds)
{
    std::cout << "time " << juce::String (seconds, 3) << " s, "
              << juce::String (seconds > 0 ? audioSeconds / seconds : 0.0, 1) << "x real time" << std::endl;
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || commands().count (args[0]) == 0)
    {
        std::cerr << "usage:" << std::endl;
        for (auto& [name, entry] : commands())
            std::cerr << "  brenvo-dsp " << entry.usage << std::endl;
        return 2;
    }
    auto& entry = commands()[args[0]];
    // The subcommand's own arguments then start at index 0.
    args.remove (0);
    return entry.run (args);
}
