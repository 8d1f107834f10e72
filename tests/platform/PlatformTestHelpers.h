#pragma once

#include "platform/Clock.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace brenvo::test
{
// Sets (or with nullptr unsets) an environment variable for the scope, then restores it.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    ScopedEnvironment (const char* variableName, const juce::String& value) : ScopedEnvironment (variableName, value.toRawUTF8()) {}

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// Polls until the condition holds or the time is up (for work done by detached processes).
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto start = platform::monotonicMilliseconds();
    while (! condition())
    {
        if (platform::monotonicMilliseconds() - start > timeoutMs)
            return false;
        platform::sleepMilliseconds (10);
    }
    return true;
}
} // namespace brenvo::test
