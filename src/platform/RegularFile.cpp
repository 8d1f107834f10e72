#include "platform/RegularFile.h"

#include <sys/stat.h>

namespace brenvo::platform
{
bool isRegularFile (const juce::File& file, juce::int64* size)
{
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    if (size != nullptr)
        *size = (juce::int64) info.st_size;
    return true;
}
} // namespace brenvo::platform
