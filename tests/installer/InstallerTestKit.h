#pragma once

#include "installer/InstallJob.h"
#include "installer/SetupPaths.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace brenvo::test
{
// A user of their own for one test: HOME and the XDG folders (data, settings, desktop, documents)
// point into a fresh folder while it lives, so the platform folders read them from there.
class InstallerHome
{
public:
    InstallerHome();
    ~InstallerHome();

    juce::File home;

private:
    std::map<std::string, std::string> saved;
};

// A ZIP archive in memory, deflated (or stored, when `stored`), with the members in the order given.
juce::MemoryBlock makeArchive (const std::vector<std::pair<juce::String, juce::String>>& members, bool stored = false);

// A stand-in for the installer program (what becomes "Uninstall").
juce::File fakeSetupProgram();

// Runs a job on its thread until it ends (at most timeoutMs).
void runToEnd (installer::InstallJob& job, int timeoutMs = 60000);

// Installs the archive into `folder` and expects success.
void installOrFail (const juce::MemoryBlock& archive, const juce::File& folder, bool desktopShortcut = true);

int fileMode (const juce::File& file);

// Another process holding the workstation's instance lock, as a running Brenvo does, while it lives.
struct RunningWorkstation
{
    RunningWorkstation();
    ~RunningWorkstation();

    int child = -1;
    bool holding = false;
};

// The folder's entries (hidden ones too), by name.
juce::StringArray entriesOf (const juce::File& folder);

// Everything below the folder, links not followed: one line per name with its kind, and a file's
// bytes' hash or a link's target, sorted.
juce::String listingOf (const juce::File& folder);

// A file of random bytes, standing for one of the user's documents.
juce::File plantDocument (const juce::File& file, int bytes = 3000);
} // namespace brenvo::test
