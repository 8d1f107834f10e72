#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::test
{
struct ToolResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// Runs an external program with an argument list (no shell) and waits at most timeoutMs.
ToolResult runTool (const juce::StringArray& args, int timeoutMs = 120000);

// True when the named program is on PATH.
bool haveTool (const juce::String& name);
} // namespace brenvo::test

// Skips the current test when an independent reference tool is missing.
#define BRENVO_REQUIRE_TOOL(name)                                              \
    do {                                                                       \
        if (! brenvo::test::haveTool (name))                                   \
            GTEST_SKIP() << name << " is not installed";                       \
    } while (false)
