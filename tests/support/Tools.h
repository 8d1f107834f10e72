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

// Starts this test program again to run only the named test (a disabled one, as the child of a
// test that kills it), with the environment as it is now and its standard output thrown away.
// The child's process id, or -1 when it could not be started.
int startTestInChild (const juce::String& testName);

// A text property of the X window `windowId` as xprop prints it byte by byte, and a text's
// UTF-8 in that form ("0x5a, 0x65, ..."): the title as the window manager reads it, which no
// locale can hide a dropped character from.
juce::String xpropBytesOf (const juce::String& windowId, const char* property);
juce::String xpropBytes (const juce::String& text);
} // namespace brenvo::test

// Skips the current test when an independent reference tool is missing.
#define BRENVO_REQUIRE_TOOL(name)                                              \
    do {                                                                       \
        if (! brenvo::test::haveTool (name))                                   \
            GTEST_SKIP() << name << " is not installed";                       \
    } while (false)
