#pragma once

#include "platform/GuardedReader.h"

namespace brenvo
{
// The text parseJsonChecked gives its parser (parseJsonText): `text` once the checks passed, with
// the numbers they rewrite rewritten. False with their Czech reason. The framework's own parser
// reads such text soundly too, so the two can be compared on it.
bool checkJsonForParser (const juce::String& text, juce::String& checked, juce::String& error,
                         const ReadLimits& limits = settingsReadLimits);
} // namespace brenvo
