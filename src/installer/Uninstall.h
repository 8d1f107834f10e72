#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::installer
{
struct UninstallOutcome
{
    juce::StringArray removed;
    juce::StringArray kept; // recorded files that were refused or could not be deleted
    bool folderRemoved = false;
};

// Removes what the uninstall record lists and nothing else: each recorded file that lies in the
// recorded install folder or is one of the installer's own menu, desktop and type files, never
// anything in the settings or recordings folders, never a folder, never a relative name. Then
// the install folder when it is empty. Files that stay stay recorded; the record goes when
// nothing is left. Reports nothing: the user's songs and settings are not its business.
UninstallOutcome runUninstall (bool refreshDesktopDatabases = true);
} // namespace brenvo::installer
