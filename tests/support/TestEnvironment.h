#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::test
{
// The private HOME every test process runs in; the real one is never touched.
juce::File testHome();

// A fresh empty folder under the test HOME, unique within the process.
juce::File freshFolder (const juce::String& hint = "case");

// The repository root (for checked-in fixtures).
juce::File sourceDir();

// Replaces HOME and the XDG folders with a temporary tree; called once from main().
void installTestHome();
void removeTestHome();
} // namespace brenvo::test
