#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Unpacks a ZIP archive held in memory (read in place, never copied) into a folder. Every member
// is staged beside its target and checked against the archive's sizes and checksums; the caller
// commits the staged files once everything else is ready, so a broken archive or a full disk
// leaves the old installation as it was.
namespace brenvo::installer
{
class StagedFiles;

struct UnpackResult
{
    enum Outcome
    {
        done,
        broken,      // the archive: `problem` says why
        writeFailed, // the disk: `path` could not be written, `problem` says why
        missingMember,
        cancelled
    };

    Outcome outcome = done;
    juce::String problem;
    juce::String path;
};

// Nothing is staged unless the archive holds `requiredMember`. progress gets the share of bytes
// unpacked (0…1) and returns false to cancel. A member that would land outside the folder, also
// through a link in it, breaks the archive.
UnpackResult unpackArchive (const void* data, size_t size, const juce::File& folder, const juce::String& requiredMember,
                            const std::function<bool (double)>& progress, StagedFiles& staged);
} // namespace brenvo::installer
