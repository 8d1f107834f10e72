#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::platform
{
// The path with every symbolic link in it resolved, as far as the path exists; the rest is kept.
juce::File resolvedFile (const juce::File& file);

// True when both name the same place once their links are resolved. Case counts, as on Linux.
bool samePlace (const juce::File& a, const juce::File& b);
} // namespace brenvo::platform
