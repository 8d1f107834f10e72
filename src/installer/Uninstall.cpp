#include "installer/Uninstall.h"

#include "installer/SetupPaths.h"
#include "installer/UninstallRecord.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/InstanceGuard.h"
#include "platform/InterProcessLock.h"
#include "platform/Processes.h"
#include "platform/ShortList.h"
#include "platform/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A name that is a file or a link in its own right (lstat: never what a link points to).
bool isFileOrLink (const juce::File& file)
{
    struct stat s {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &s) == 0 && (S_ISREG (s.st_mode) || S_ISLNK (s.st_mode));
}

// The recorded installation's folder, links resolved.
juce::File installFolderOf (const UninstallRecord& record)
{
    const auto folder = recordedInstallFolder (record, true);
    return folder == juce::File() ? folder : platform::realFolder (folder);
}

// Where the recorded name really is, when it may go.
juce::File removable (const juce::File& file, const juce::File& folder)
{
    const auto real = platform::realLocation (file);
    if (! isFileOrLink (real))
        return {};
    if (platform::liesInside (real, platform::appDataFolder()) || platform::liesInside (real, platform::appDocumentsFolder()))
        return {};
    if (folder != juce::File() && platform::liesInside (real, folder))
        return real;
    for (const auto& own : { desktopShortcutFile(), menuEntryFile(), uninstallEntryFile(), mimePackageFile() })
        if (file == own)
            return real;
    return {};
}
} // namespace

void removeKilledInstallersTemporaries (const juce::File& folder)
{
    for (const auto& own : { folder, installedLocation(), defaultInstallFolder() })
        if (own != juce::File() && installFolderProblem (own).isEmpty() && linkedFolderProblem (own).isEmpty())
            removeStaleTemporariesBelow (own);
    for (const auto& own : { uninstallRecordFile(), menuEntryFile(), uninstallEntryFile(), mimePackageFile(), desktopShortcutFile() })
        removeStaleTemporariesOf (own);
}

UninstallOutcome runUninstall (bool refreshDesktopDatabases)
{
    UninstallOutcome outcome;
    // Held to the end, so that no workstation starts on half-removed files. A workstation that
    // never ran has no lock file, and looking leaves none.
    platform::InterProcessLock running { juce::String (instanceLockName), platform::InterProcessLock::MissingFile::meansFree };
    if (! running.enter (0))
    {
        outcome.status = UninstallOutcome::workstationRunning;
        return outcome;
    }

    // A killed installer's or uninstaller's temporaries are the installation's own, not the user's,
    // recorded or not.
    removeKilledInstallersTemporaries();

    const auto recordFile = uninstallRecordFile();
    if (! recordFile.exists())
    {
        outcome.status = UninstallOutcome::noRecord;
        return outcome;
    }
    UninstallRecord record;
    if (! readUninstallRecord (recordFile, record))
    {
        outcome.status = UninstallOutcome::brokenRecord;
        return outcome;
    }

    const auto folder = installFolderOf (record);
    outcome.folder = folder;

    // The program goes last: while anything else stays, a second run still finds the installation.
    auto paths = record.files;
    const auto programPath = programFileIn (absoluteFile (record.installLocation)).getFullPathName();
    if (paths.contains (programPath))
    {
        paths.removeString (programPath);
        paths.add (programPath);
    }

    for (const auto& path : paths)
    {
        const auto file = absoluteFile (path);
        if (file == juce::File())
        {
            outcome.kept.add (path);
            continue;
        }
        if (! file.exists() && ! file.isSymbolicLink())
            continue;
        const auto real = removable (file, folder);
        if (real == juce::File() || ::unlink (real.getFullPathName().toRawUTF8()) != 0)
        {
            outcome.kept.add (path);
            continue;
        }
        outcome.removed.add (path);
        // Folders the archive brought go with their last file (rmdir: only when empty), never
        // the install folder itself or anything above it.
        for (auto parent = real.getParentDirectory(); folder != juce::File() && platform::liesInside (parent, folder);
             parent = parent.getParentDirectory())
            if (::rmdir (parent.getFullPathName().toRawUTF8()) != 0)
                break;
    }

    // Only an empty folder goes: whatever the user put there stays, and the folder with it.
    if (folder != juce::File())
        outcome.folderRemoved = ::rmdir (folder.getFullPathName().toRawUTF8()) == 0;

    if (outcome.kept.isEmpty())
    {
        recordFile.deleteFile();
        recordFile.getParentDirectory().deleteFile(); // only when empty
    }
    else
    {
        record.files = outcome.kept;
        juce::String ignored;
        writeUninstallRecord (recordFile, record, ignored);
    }

    if (refreshDesktopDatabases)
    {
        platform::startDetachedProcess ({ "update-desktop-database", menuEntryFile().getParentDirectory().getFullPathName() });
        platform::startDetachedProcess ({ "update-mime-database", mimePackageFile().getParentDirectory().getParentDirectory().getFullPathName() });
    }
    return outcome;
}

juce::String uninstallReport (const UninstallOutcome& outcome)
{
    switch (outcome.status)
    {
        case UninstallOutcome::workstationRunning:
            return cz ("Brenvo právě běží. Zavři ho a spusť odinstalaci znovu.");
        case UninstallOutcome::noRecord:
            return cz ("Záznam o instalaci chybí, takže jsem nic neodstranil. Brenvo tu buď není nainstalované, "
                       "nebo je potřeba smazat jeho složku ručně.");
        case UninstallOutcome::brokenRecord:
            return cz ("Záznam o instalaci je poškozený, takže jsem nic neodstranil. Složku s Brenvem smaž ručně.");
        case UninstallOutcome::done: break;
    }
    if (outcome.removed.isEmpty())
    {
        if (outcome.kept.isEmpty())
            return cz ("Nic jsem neodstranil: soubory ze záznamu o instalaci už tu nejsou. Záznam jsem smazal.");
        return cz ("Nic jsem neodstranil: záznam o instalaci neuvádí nic, co by patřilo k instalaci Brenva. "
                   "Tyhle soubory jsem nechal na místě: ")
             + platform::shortListText (outcome.kept, ", ");
    }
    auto text = cz ("Brenvo je odinstalované. Tvoje nahrávky a projekty v Dokumentech zůstaly.");
    if (outcome.folder != juce::File() && ! outcome.folderRemoved && outcome.folder.isDirectory())
        text << "\n" << cz ("Složka ") << outcome.folder.getFullPathName() << cz (" zůstala, jsou v ní soubory, které instalace nepřinesla.");
    if (! outcome.kept.isEmpty())
        text << "\n" << cz ("Tyhle soubory jsem nechal na místě: ") << platform::shortListText (outcome.kept, ", ");
    return text;
}

bool uninstallReportIsWarning (const UninstallOutcome& outcome)
{
    return outcome.status != UninstallOutcome::done || outcome.removed.isEmpty();
}
} // namespace brenvo::installer
