#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// brenvo-dsp: a measuring tool for developers. Each subcommand lives in its own file and
// registers itself with a static DspCommand object.
struct DspCommand
{
    using Run = std::function<int (const juce::StringArray& args)>;
    DspCommand (const char* name, const char* usage, Run run);
};

namespace dsptool
{
// Prints the time a job took and the multiple of real time it ran at.
void printSpeed (double seconds, double audioSeconds);
} // namespace dsptool
