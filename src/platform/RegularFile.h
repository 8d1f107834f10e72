#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::platform
{
// True when the path names a regular file (symbolic links followed), with its size when asked.
// Readers open only such files: opening a named pipe or a device waits for a writer that may
// never come, and the kernel's files under /proc report no size.
bool isRegularFile (const juce::File& file, juce::int64* size = nullptr);

// The folder's own files that a user keeps there: regular files (links to them included) whose
// name does not start with a dot and ends with the extension in any case, as a Windows listing of
// "*.json" matches. Unsorted.
juce::Array<juce::File> listUserFiles (const juce::File& folder, const juce::String& extension);
} // namespace brenvo::platform
