#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Unpacks a ZIP archive held in memory (read in place, never copied) into a folder. Every member
// is first written beside its target under a hidden temporary name and checked against the
// archive's sizes and checksums; only when all of them are whole are they renamed over the old
// files, so a broken archive or a full disk leaves the old installation as it was.
namespace brenvo::installer
{
struct UnpackResult
{
    enum Outcome
    {
        done,
        broken,      // the archive: `problem` says why
        writeFailed, // the disk: `path` could not be written
        missingMember,
        cancelled
    };

    Outcome outcome = done;
    juce::String problem;
    juce::String path;
    juce::StringArray written; // full paths of the files put in place
};

// Nothing is written unless the archive holds `requiredMember`. progress gets the share of bytes
// unpacked (0…1) and returns false to cancel.
UnpackResult unpackArchive (const void* data, size_t size, const juce::File& folder, const juce::String& requiredMember,
                            const std::function<bool (double)>& progress);

// A member name that may become a file in the folder: relative, "/"-separated, without "." or
// ".." steps or backslashes, not starting with "~".
bool isSafeMemberName (const juce::String& name);
} // namespace brenvo::installer
