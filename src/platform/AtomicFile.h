#pragma once

#include <juce_core/juce_core.h>

namespace brenvo
{
// Writes the text (UTF-8, no byte-order mark, line ends as given) into a hidden temporary file
// beside the target, syncs it to disk and renames it over the target, so a crash or a full disk
// never leaves a half-written file: either the old content stays or the new one is complete.
// Missing parent folders are created; a symbolic link as target is followed. Returns false with
// a short Czech error text (cleared on success); the temporary file is removed on failure.
// The new file keeps the old one's permissions (0644 when there was none) unless a mode is given.
bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String& error, int mode = -1);
bool writeDataFileAtomically (const juce::File& target, const void* data, size_t size, juce::String& error, int mode = -1);

// Copies a file the same way: the copy appears whole under its name or not at all.
bool copyFileAtomically (const juce::File& source, const juce::File& target, juce::String& error, int mode = -1);

// For a file written through a temporary of its own: flushes the finished temporary to disk and
// renames it over the target, so the target is either its old self or the complete new file, even
// after a crash. False when either step failed.
bool syncAndRename (const juce::File& temporary, const juce::File& target);
} // namespace brenvo
