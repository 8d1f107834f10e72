#pragma once

#include <juce_core/juce_core.h>

namespace brenvo
{
// Czech texts for the framework's own dialogs: on Linux without a desktop file chooser the
// framework draws its file chooser itself, with English buttons otherwise.
juce::String czechFrameworkTexts();
void installCzechFrameworkTexts();
void removeFrameworkTexts();
} // namespace brenvo
