/*
 * Starts external programs for the tests and puts X window text into a form that can be compared
 * byte for byte. runTool collects a program's output and exit code, and xpropBytesOf builds on it,
 * while startTestInChild returns at once and leaves its process running. Both xprop helpers use
 * the same notation, so their results compare directly.
 */
#include "support/Tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace brenvo::test
{
// The exit code stays -1 when the program could not be started and is -2 when it was killed after
// the timeout.
ToolResult runTool (const juce::StringArray& args, int timeoutMs)
{
    ToolResult result;
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        result.exitCode = -2;
        return result;
    }
    result.exitCode = (int) process.getExitCode();
    return result;
}

int startTestInChild (const juce::String& testName)
{
    std::string program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string filter = ("--gtest_filter=" + testName).toStdString();
    std::string disabled = "--gtest_also_run_disabled_tests";
    // posix_spawn takes non-const argument pointers, so these strings must be mutable and outlive
    // the call.
    char* argv[] = { program.data(), filter.data(), disabled.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn (&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    return spawned == 0 ? (int) child : -1;
}

bool haveTool (const juce::String& name)
{
    for (auto dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", ""))
        if (juce::File (dir).getChildFile (name).existsAsFile())
            return true;
    return false;
}

juce::String xpropBytesOf (const juce::String& windowId, const char* property)
{
    const auto shown = runTool ({ "xprop", "-id", windowId, "-f", property, "8x", property }, 30000).output;
    // A reply without "= " gives an empty string.
    return shown.fromFirstOccurrenceOf ("= ", false, false).trim();
}

juce::String xpropBytes (const juce::String& text)
{
    juce::StringArray bytes;
    // The unsigned cast keeps bytes above 0x7f from being sign-extended: "ř" becomes 0xc5, 0x99.
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
        bytes.add ("0x" + juce::String::toHexString ((int) (unsigned char) *c));
    return bytes.joinIntoString (", ");
}
} // namespace brenvo::test
