#pragma once

#include <juce_core/juce_core.h>

// What an installation leaves for its uninstaller: the six values Windows keeps under its
// uninstall key, and every file the installer wrote, so that uninstalling removes those and
// nothing else.
namespace brenvo::installer
{
struct UninstallRecord
{
    juce::String displayName;
    juce::String displayVersion;
    juce::String publisher;
    juce::String installLocation;
    juce::String displayIcon;
    juce::String uninstallString;
    juce::StringArray files;
};

// The six values for an installation in `folder`; no files yet.
UninstallRecord recordFor (const juce::File& folder);

// False when the file is missing or holds no record (an unusable file is kept aside).
bool readUninstallRecord (const juce::File& file, UninstallRecord& record);
// The record as the file holds it (JSON).
juce::String uninstallRecordText (const UninstallRecord& record);
// Replaces whatever stands at the file's name, a link itself.
bool writeUninstallRecord (const juce::File& file, const UninstallRecord& record, juce::String& error);
} // namespace brenvo::installer
