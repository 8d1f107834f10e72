#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brenvo::test
{
// Points HOME and XDG_CONFIG_HOME at a folder for the scope (so the presets folder starts
// missing), then restores both.
class ScopedPresetHome
{
public:
    explicit ScopedPresetHome (const juce::File& home)
    {
        set ("HOME", home.getFullPathName(), oldHome);
        set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName(), oldConfig);
    }
    ~ScopedPresetHome()
    {
        restore ("HOME", oldHome);
        restore ("XDG_CONFIG_HOME", oldConfig);
    }

private:
    std::optional<std::string> oldHome, oldConfig;

    static void set (const char* name, const juce::String& value, std::optional<std::string>& old)
    {
        if (const char* v = std::getenv (name))
            old = v;
        ::setenv (name, value.toRawUTF8(), 1);
    }
    static void restore (const char* name, const std::optional<std::string>& old)
    {
        if (old)
            ::setenv (name, old->c_str(), 1);
        else
            ::unsetenv (name);
    }
};
} // namespace brenvo::test
