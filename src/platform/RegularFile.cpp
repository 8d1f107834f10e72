/*
 * Asks the file system for a path's mode to tell regular files from the rest, and filters a
 * folder's listing with that same test.
 */
#include "platform/RegularFile.h"

#include <sys/stat.h>

namespace brenvo::platform
{
bool isRegularFile (const juce::File& file, juce::int64* size)
{
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    // Reached only on success: after a false return the caller's size is as it was.
    if (size != nullptr)
        *size = (juce::int64) info.st_size;
    return true;
}

juce::Array<juce::File> listUserFiles (const juce::File& folder, const juce::String& extension)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        // The name tests come first, so stat is called only for names that match.
        if (! name.startsWithChar ('.') && name.endsWithIgnoreCase (extension) && isRegularFile (file))
            files.add (file);
    }
    return files;
}
} // namespace brenvo::platform
