#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What an installation leaves for its uninstaller: the six values Windows keeps under its
// uninstall key, and every file the installer wrote, so that uninstalling removes those and
// nothing else.
namespace brenvo::installer
{
// A file as the installer wrote it: what proves later that the file at the path is still its own.
struct FileCheck
{
    juce::String path;
    juce::int64 size = -1;
    juce::String sha256; // lower-case hex
};

struct UninstallRecord
{
    juce::String displayName;
    juce::String displayVersion;
    juce::String publisher;
    juce::String installLocation;
    juce::String displayIcon;
    juce::String uninstallString;
    juce::StringArray files;
    // The files the installer put into the install folder, as it wrote them. Records of older
    // installers have none.
    std::vector<FileCheck> checks;
};

// The size and SHA-256 of the plain file (links not followed) or of what the stream holds; the
// size is -1 when it cannot be read.
FileCheck checkOfFile (const juce::File& file, const juce::String& path);
FileCheck checkOfStream (juce::InputStream& in, const juce::String& path);

// The check the record keeps for the path, or null.
const FileCheck* findCheck (const UninstallRecord& record, const juce::String& path);

// The file at the check's path is a plain file (links not followed) of that size and digest.
bool stillMatches (const FileCheck& check);

// The six values for an installation in `folder`; no files yet.
UninstallRecord recordFor (const juce::File& folder);

// False when the file is missing or holds no record (an unusable file is kept aside).
bool readUninstallRecord (const juce::File& file, UninstallRecord& record);
// The record as the file holds it (JSON).
juce::String uninstallRecordText (const UninstallRecord& record);
// Replaces whatever stands at the file's name, a link itself.
bool writeUninstallRecord (const juce::File& file, const UninstallRecord& record, juce::String& error);
} // namespace brenvo::installer
