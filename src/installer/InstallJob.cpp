#include "installer/InstallJob.h"

#include "installer/ArchiveUnpacker.h"
#include "installer/MenuEntries.h"
#include "installer/SetupPaths.h"
#include "installer/UninstallRecord.h"
#include "platform/AtomicFile.h"
#include "platform/FileTypeRegistration.h"
#include "platform/InstanceGuard.h"
#include "platform/InterProcessLock.h"
#include "platform/Processes.h"

#include <sys/stat.h>

#include <vector>

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String writeFailedText (const juce::String& path) { return cz ("Nepodařilo se zapsat soubor ") + path; }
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
    // Stage 0: the folder, refused where uninstalling it could touch the user's own files.
    enterStage (stagePreparing, 0.05f);
    if (const auto problem = installFolderProblem (folder); problem.isNotEmpty())
        return setError (problem);
    if (! folder.createDirectory() || ! folder.isDirectory())
        return setError (cz ("Nepodařilo se vytvořit složku ") + folder.getFullPathName());

    // Stage 1: a running workstation holds its instance lock. Holding it from here on also keeps
    // a workstation from starting on a half-replaced program.
    enterStage (stageWaiting, 0.15f);
    platform::InterProcessLock running { juce::String (instanceLockName) };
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

    // Stage 2: unpacked beside the old program and renamed over it.
    enterStage (stageUnpacking, 0.30f);
    const auto unpacked = unpackArchive (source.archiveData, source.archiveSize, folder, programFileName, [this] (double share) {
        progress = std::max (progress.load(), 0.30f + 0.40f * (float) share);
        return ! threadShouldExit();
    });
    if (unpacked.outcome == UnpackResult::cancelled)
        return;
    if (unpacked.outcome == UnpackResult::broken)
        return setError (cz ("Rozbalení souborů se nepovedlo: ") + unpacked.problem);
    if (unpacked.outcome == UnpackResult::writeFailed)
        return setError (writeFailedText (unpacked.path));
    if (unpacked.outcome == UnpackResult::missingMember)
        return setError (cz ("Po rozbalení chybí ") + programFileName + ".");

    const auto program = programFileIn (folder);

    // The record comes first and grows with every file, so that no failure from here on leaves
    // a program the uninstaller does not know. Files of an earlier installation that are still
    // there stay listed.
    auto written = unpacked.written;
    juce::StringArray earlierFiles;
    if (UninstallRecord earlier; readUninstallRecord (uninstallRecordFile(), earlier))
        earlierFiles = earlier.files;
    auto saveRecord = [&] {
        auto record = recordFor (folder);
        record.files = written;
        for (const auto& path : earlierFiles)
            if (absoluteFile (path).existsAsFile())
                record.files.addIfNotAlreadyThere (path);
        juce::String ignored;
        return writeUninstallRecord (uninstallRecordFile(), record, ignored);
    };
    auto fail = [&] (const juce::File& file) {
        saveRecord();
        setError (writeFailedText (file.getFullPathName()));
    };
    if (! saveRecord())
    {
        // Unrecorded, the new files go again; those an earlier record lists stay with it.
        for (const auto& path : unpacked.written)
            if (! earlierFiles.contains (path))
                juce::File (path).deleteFile();
        return setError (writeFailedText (uninstallRecordFile().getFullPathName()));
    }

    // Stage 3: the uninstaller and the shortcuts.
    enterStage (stageShortcuts, 0.70f);
    const auto uninstaller = uninstallerFileIn (folder);
    if (source.setupProgram.getFullPathName() != uninstaller.getFullPathName())
    {
        juce::String ignored;
        if (! copyFileAtomically (source.setupProgram, uninstaller, ignored, 0755))
            return fail (uninstaller);
    }
    written.add (uninstaller.getFullPathName());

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
    {
        juce::String ignored;
        if (! writeTextFileAtomically (entry.file, entry.text, ignored, entry.mode))
            return fail (entry.file);
        written.add (entry.file.getFullPathName());
    }

    if (refreshDesktopDatabases)
    {
        platform::startDetachedProcess ({ "update-desktop-database", menuEntryFile().getParentDirectory().getFullPathName() });
        platform::startDetachedProcess ({ "update-mime-database", mimePackageFile().getParentDirectory().getParentDirectory().getFullPathName() });
    }

    // Stage 4: the record, complete.
    enterStage (stageFinishing, 0.90f);
    if (! saveRecord())
        return setError (writeFailedText (uninstallRecordFile().getFullPathName()));

    progress = 1.0f;
    finished = true;
}
} // namespace brenvo::installer
