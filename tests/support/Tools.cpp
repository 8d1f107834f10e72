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

juce::String xpropBytesOf (const juce::String& windowId, const char* property)
{
    const auto shown = runTool ({ "xprop", "-id", windowId, "-f", property, "8x", property }, 30000).output;
    return shown.fromFirstOccurrenceOf ("= ", false, false).trim();
}

juce::String xpropBytes (const juce::String& text)
{
    juce::StringArray bytes;
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
        bytes.add ("0x" + juce::String::toHexString ((int) (unsigned char) *c));
    return bytes.joinIntoString (", ");
}
} // namespace brenvo::test
