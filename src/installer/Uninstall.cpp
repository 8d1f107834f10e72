#include "installer/Uninstall.h"

#include "installer/SetupPaths.h"
#include "installer/UninstallRecord.h"
#include "platform/FileNames.h"
#include "platform/Processes.h"
#include "platform/UserFolders.h"

namespace brenvo::installer
{
namespace
{
bool mayRemove (const juce::File& file, const juce::File& folder)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;
    if (platform::liesInside (file, platform::appDataFolder()) || platform::liesInside (file, platform::appDocumentsFolder()))
        return false;
    if (folder != juce::File() && platform::liesInside (file, folder))
        return true;
    for (const auto& own : { desktopShortcutFile(), menuEntryFile(), uninstallEntryFile(), mimePackageFile() })
        if (file == own)
            return true;
    return false;
}
} // namespace

UninstallOutcome runUninstall (bool refreshDesktopDatabases)
{
    UninstallOutcome outcome;
    const auto recordFile = uninstallRecordFile();
    UninstallRecord record;
    if (! readUninstallRecord (recordFile, record))
        return outcome;

    auto folder = absoluteFile (record.installLocation);
    if (folder != juce::File() && installFolderProblem (folder).isNotEmpty())
        folder = juce::File();

    for (const auto& path : record.files)
    {
        const auto file = absoluteFile (path);
        if (file == juce::File())
        {
            outcome.kept.add (path);
            continue;
        }
        if (! file.exists())
            continue;
        if (mayRemove (file, folder) && file.deleteFile())
        {
            outcome.removed.add (path);
            // Folders the archive brought are removed with their last file (rmdir: only when empty).
            for (auto parent = file.getParentDirectory(); folder != juce::File() && platform::liesInside (parent, folder);
                 parent = parent.getParentDirectory())
                if (! parent.deleteFile())
                    break;
        }
        else
            outcome.kept.add (path);
    }

    // Only an empty folder goes: whatever the user put there stays, and the folder with it.
    // (rmdir, which refuses a folder that is not empty).
    if (folder.isDirectory() && ! folder.isSymbolicLink())
        outcome.folderRemoved = folder.deleteFile();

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
} // namespace brenvo::installer
