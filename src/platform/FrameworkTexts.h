#pragma once

#include <juce_core/juce_core.h>

namespace brenvo
{
// Czech texts for the framework's own dialogs: on Linux without a desktop file chooser the
// framework draws its file chooser itself, with English buttons otherwise.
juce::String czechFrameworkTexts();
void installCzechFrameworkTexts();
void removeFrameworkTexts();

// The file chooser's size and date columns in Czech form: the framework's "1.5 MB" becomes
// "1,5 MB" and "05 Mar '24 14:22" becomes "5. 3. 2024 14:22". A text of another form passes
// unchanged.
juce::String czechFileSize (const juce::String& frameworkText);
juce::String czechFileTime (const juce::String& frameworkText);
} // namespace brenvo
