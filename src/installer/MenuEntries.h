#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::installer
{
// The application menu's entry "Odinstalovat Brenvo": the uninstaller with "--uninstall".
juce::String uninstallEntryFor (const juce::File& uninstaller);
} // namespace brenvo::installer
