#include "installer/InstallJob.h"

#include "installer/ArchiveUnpacker.h"
#include "installer/MenuEntries.h"
#include "installer/SetupPaths.h"
#include "installer/StagedFiles.h"
#include "installer/Uninstall.h"
#include "installer/UninstallRecord.h"
#include "platform/AtomicFile.h"
#include "platform/FileTypeRegistration.h"
#include "platform/InstanceGuard.h"
#include "platform/InterProcessLock.h"
#include "platform/Processes.h"
#include "platform/SamePath.h"
#include "platform/ZipArchive.h"

#include <vector>

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The checks of the files the installation writes into the folder: the archive's members as they
// unpack, and the uninstaller as copied. Empty when one cannot be read.
std::vector<FileCheck> installedChecks (const InstallSource& source, const juce::File& folder)
{
    std::vector<FileCheck> checks;
    juce::MemoryInputStream archive (source.archiveData, source.archiveSize, false);
    std::vector<ZipMember> members;
    if (readZipDirectory (archive, members) != ZipProblem::none)
        return {};
    for (const auto& m : members)
    {
        if (m.isFolder())
            continue;
        juce::String problem;
        const auto in = openZipMember (archive, m, problem);
        if (in == nullptr)
            return {};
        checks.push_back (checkOfStream (*in, folder.getChildFile (m.text()).getFullPathName()));
    }
    checks.push_back (checkOfFile (source.setupProgram, uninstallerFileIn (folder).getFullPathName()));
    for (const auto& check : checks)
        if (check.size < 0)
            return {};
    return checks;
}
} // namespace

InstallJob::InstallJob (const juce::File& f, bool desktop, const InstallSource& s)
    : juce::Thread ("Brenvo instalace"), folder (f), createDesktopShortcut (desktop), source (s)
{
}

InstallJob::~InstallJob() { stop (-1); }

bool InstallJob::stop (int timeoutMs)
{
    signalThreadShouldExit();
    notify();
    return waitForThreadToExit (timeoutMs);
}

void InstallJob::setError (const juce::String& text)
{
    errorText = text;
    failed = true;
    finished = true;
}

void InstallJob::enterStage (int s, float p)
{
    stage = s;
    progress = std::max (progress.load(), p);
}

void InstallJob::run()
{
    // Everything is staged beside its name and put in place only at the end; a job that fails or
    // stops before then takes back whatever it staged and every folder it made.
    StagedFiles installation, recordFile;
    juce::String error;

    // Stage 0: the folder, refused where uninstalling it could touch the user's own files, and
    // where a link stands in the place of the installer's own folders.
    enterStage (stagePreparing, 0.05f);
    if (const auto problem = installFolderProblem (folder); problem.isNotEmpty())
        return setError (problem);
    for (const auto& own : { folder, uninstallRecordFile().getParentDirectory() })
        if (const auto problem = linkedFolderProblem (own); problem.isNotEmpty())
            return setError (problem);
    if (! installation.makeFolder (folder, error))
        return setError (error);

    // Stage 1: a running workstation holds its instance lock. Holding it from here on also keeps
    // a workstation from starting on a half-replaced program. A workstation that never ran has no
    // lock file, and looking leaves none.
    enterStage (stageWaiting, 0.15f);
    platform::InterProcessLock running { juce::String (instanceLockName), platform::InterProcessLock::MissingFile::meansFree };
    for (int attempt = 1;; ++attempt)
    {
        if (running.enter (0))
            break;
        if (attempt == lockAttempts)
            return setError (cz ("Brenvo právě běží. Zavři ho a spusť instalaci znovu."));
        wait (lockRetryMs);
        if (threadShouldExit())
            return;
    }

    // A killed installer's temporaries go; those of a run still writing stay.
    removeKilledInstallersTemporaries (folder);

    // Stage 2: the program, staged beside the old one.
    enterStage (stageUnpacking, 0.30f);
    const auto unpacked = unpackArchive (source.archiveData, source.archiveSize, folder, programFileName, [this] (double share) {
        progress = std::max (progress.load(), 0.30f + 0.40f * (float) share);
        return ! threadShouldExit();
    }, installation);
    if (unpacked.outcome == UnpackResult::cancelled)
        return;
    if (unpacked.outcome == UnpackResult::broken)
        return setError (cz ("Rozbalení souborů se nepovedlo: ") + unpacked.problem);
    if (unpacked.outcome == UnpackResult::writeFailed)
        return setError (unpacked.problem);
    if (unpacked.outcome == UnpackResult::missingMember)
        return setError (cz ("Po rozbalení chybí ") + programFileName + ".");

    // Stage 3: the uninstaller and the shortcuts.
    enterStage (stageShortcuts, 0.70f);
    const auto program = programFileIn (folder);
    const auto uninstaller = uninstallerFileIn (folder);
    if (! platform::samePlace (source.setupProgram, uninstaller)
        && ! installation.stageCopy (source.setupProgram, uninstaller, 0755, error))
        return setError (error);

    struct Entry
    {
        juce::File file;
        juce::String text;
        int mode;
    };
    std::vector<Entry> entries { { menuEntryFile(), desktopEntryFor (program), 0644 },
                                 { mimePackageFile(), projectMimePackage(), 0644 },
                                 { uninstallEntryFile(), uninstallEntryFor (uninstaller), 0644 } };
    // Desktops start a shortcut on the desktop only when it is executable.
    if (createDesktopShortcut)
        entries.push_back ({ desktopShortcutFile(), desktopEntryFor (program), 0755 });
    for (const auto& entry : entries)
        if (! installation.stageText (entry.file, entry.text, entry.mode, error))
            return setError (error);

    // Stage 4: the record, written before any file is put in place, so that nothing of this
    // installation is ever unrecorded and the old program stays until the new one is recorded.
    // Files of an earlier installation that are still there stay listed.
    enterStage (stageFinishing, 0.90f);
    UninstallRecord earlier;
    const bool hadEarlier = readUninstallRecord (uninstallRecordFile(), earlier);
    const auto checks = installedChecks (source, folder);
    if (checks.empty())
        return setError (cz ("Rozbalení souborů se nepovedlo: archiv v instalátoru je poškozený."));
    auto listing = [&] (UninstallRecord record, const juce::StringArray& ours) {
        record.files = ours;
        for (const auto& path : earlier.files)
            if (absoluteFile (path).existsAsFile())
                record.files.addIfNotAlreadyThere (path);
        return uninstallRecordText (record);
    };
    auto ours = installation.targets();
    ours.addIfNotAlreadyThere (uninstaller.getFullPathName());
    auto installed = recordFor (folder);
    installed.checks = checks;
    if (! recordFile.stageText (uninstallRecordFile(), listing (installed, ours), 0644, error) || ! recordFile.commit (error))
        return setError (error);

    if (! installation.commit (error))
    {
        // What could not be taken back (files that replaced others) stays recorded; with nothing
        // left, the record is as it was.
        installation.takeBack();
        const auto left = installation.inPlace();
        juce::String ignored;
        if (left.isEmpty() && ! hadEarlier)
            recordFile.takeBack();
        else
        {
            // Each file keeps the check of the installation whose file it still is.
            auto kept = hadEarlier ? earlier : recordFor (folder);
            kept.checks.clear();
            const std::vector<FileCheck>* sets[] = { &checks, &earlier.checks };
            for (const auto* set : sets)
                for (const auto& check : *set)
                    if (findCheck (kept, check.path) == nullptr && stillMatches (check))
                        kept.checks.push_back (check);
            replaceFile (uninstallRecordFile(), listing (kept, left), 0644, ignored);
        }
        return setError (error);
    }

    if (refreshDesktopDatabases)
    {
        platform::startDetachedProcess ({ "update-desktop-database", menuEntryFile().getParentDirectory().getFullPathName() });
        platform::startDetachedProcess ({ "update-mime-database", mimePackageFile().getParentDirectory().getParentDirectory().getFullPathName() });
    }

    progress = 1.0f;
    finished = true;
}
} // namespace brenvo::installer
