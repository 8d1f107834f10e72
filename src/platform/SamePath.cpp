/*
 * Compares places by the paths left once the standard library has resolved their links.
 */
#include "platform/SamePath.h"

#include <filesystem>
#include <system_error>

namespace brenvo::platform
{
juce::File resolvedFile (const juce::File& file)
{
    if (file == juce::File())
        return {};
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
    // When resolving fails, as on a loop of links, the path is used as given.
    return error ? file : juce::File (juce::String::fromUTF8 (resolved.c_str()));
}

bool samePlace (const juce::File& a, const juce::File& b)
{
    return resolvedFile (a) == resolvedFile (b);
}
} // namespace brenvo::platform
