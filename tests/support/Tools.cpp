#include "support/Tools.h"

namespace brenvo::test
{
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

bool haveTool (const juce::String& name)
{
    for (auto dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", ""))
        if (juce::File (dir).getChildFile (name).existsAsFile())
            return true;
    return false;
}
} // namespace brenvo::test
