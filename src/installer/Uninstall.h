#pragma once

#include <juce_core/juce_core.h>

namespace brenvo::installer
{
struct UninstallOutcome
{
    enum Status
    {
        done,
        workstationRunning, // refused: nothing touched
        noRecord,
        brokenRecord
    };
    Status status = done;
    juce::StringArray removed;
    juce::StringArray kept; // recorded files that were refused or could not be deleted
    bool folderRemoved = false;
    juce::File folder; // the install folder when the record names one that holds the program
};

// Removes what the uninstall record lists and nothing else, and only while no workstation runs
// (its instance lock is held throughout). A recorded file goes when it lies, links resolved, in
// the recorded install folder (a folder named "Brenvo" that holds the recorded program, and
// never one the user's files live in) or is one of the installer's own menu, desktop and type
// files; never anything in the settings or recordings folders, never through a link, never a
// folder, never a relative name. A link in the installation's place goes itself, never its target.
// Emptied folders go up to the install folder, which goes when empty. Files that stay stay
// recorded; the record goes when nothing is left.
UninstallOutcome runUninstall (bool refreshDesktopDatabases = true);

// Clears away what installers and uninstallers killed before they finished left (AtomicFile's
// rule: a temporary whose process is gone, that has not changed for a minute and that no process
// holds): in `folder` when given, in the recorded or default install folder (at every depth,
// where either may hold an installation), and beside the record, the menu entries, the file-type
// package and the desktop shortcut. Needs no record, so a first installation killed before it
// wrote one is cleared too. Runs at every start of the installer and the uninstaller.
void removeKilledInstallersTemporaries (const juce::File& folder = {});

// What the user is told afterwards, in Czech.
juce::String uninstallReport (const UninstallOutcome& outcome);

// The report comes as a warning when the uninstall was refused or removed nothing.
bool uninstallReportIsWarning (const UninstallOutcome& outcome);
} // namespace brenvo::installer
