/*
 * Names the places the installer writes to and decides which folders it may use. A path from the
 * uninstall record passes through absoluteFile, then installFolderProblem, then the checks of the
 * files on disk before recordedInstallFolder returns it; installedLocation falls back to the
 * default folder when that fails. Folders are compared with links resolved, so another spelling of
 * a protected folder is still recognised. An empty File or an empty string carries the answer: no
 * usable folder in the one case, no problem in the other.
 */
#include "installer/SetupPaths.h"

#include "installer/UninstallRecord.h"
#include "platform/FileNames.h"
#include "platform/UserFolders.h"

#include <sys/stat.h>

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// One of the two is the other or lies inside it, links resolved.
bool overlaps (const juce::File& a, const juce::File& b)
{
    // Both directions count: a folder around the protected one is refused just like one within it.
    const auto x = platform::realFolder (a), y = platform::realFolder (b);
    return x == y || platform::liesInside (x, y) || platform::liesInside (y, x);
}
} // namespace

juce::File defaultInstallFolder() { return platform::localAppDataFolder().getChildFile ("Brenvo"); }

juce::File recordedInstallFolder (const UninstallRecord& record, bool olderRecordsToo)
{
    const auto folder = absoluteFile (record.installLocation);
    // An empty folder from absoluteFile stops here, before any path is built from it.
    if (folder == juce::File() || folder.getFileName() != programFileName || installFolderProblem (folder).isNotEmpty())
        return {};
    const auto program = programFileIn (folder);
    // Links above the folder are allowed, a link at the program's own name is not. If /data/Brenvo
    // leads to /mnt/Brenvo, both sides give /mnt/Brenvo/Brenvo; if the program itself links
    // elsewhere, they differ.
    const auto realProgram = programFileIn (platform::realFolder (folder));
    struct stat s {};
    if (! record.files.contains (program.getFullPathName()) || platform::realLocation (program) != realProgram
        || ::lstat (realProgram.getFullPathName().toRawUTF8(), &s) != 0 || ! S_ISREG (s.st_mode))
        return {};
    // Without checks there is nothing to compare the files with, so the caller decides whether the
    // recorded names are enough.
    if (record.checks.empty())
        return olderRecordsToo ? folder : juce::File();

    // A folder of that name holding a file of that name may still be the user's: it is the
    // installation's only while every file the installer wrote there is as it was written, and
    // no file it would write there is someone else's.
    const auto ownOrAbsent = [&record] (const juce::File& file) {
        // exists() follows links, so a dangling link would pass for an absent file without the
        // second test.
        if (! file.exists() && ! file.isSymbolicLink())
            return true;
        const auto* check = findCheck (record, file.getFullPathName());
        return check != nullptr && stillMatches (*check);
    };
    // The program must have a check of its own, while the uninstaller may be missing; one that is
    // present without a matching check rejects the folder.
    if (findCheck (record, program.getFullPathName()) == nullptr || ! ownOrAbsent (program)
        || ! ownOrAbsent (uninstallerFileIn (folder)))
        return {};
    // Checks for files outside the folder are passed over and do not affect the answer.
    for (const auto& check : record.checks)
        if (const auto file = absoluteFile (check.path); file != juce::File() && file.isAChildOf (folder) && ! ownOrAbsent (file))
            return {};
    return folder;
}

juce::File installedLocation()
{
    UninstallRecord record;
    if (readUninstallRecord (uninstallRecordFile(), record))
    {
        // Called without olderRecordsToo, so a record without checks leads to the default folder.
        const auto folder = recordedInstallFolder (record);
        if (folder != juce::File() && linkedFolderProblem (folder).isEmpty())
            return folder;
    }
    return defaultInstallFolder();
}

juce::File programFileIn (const juce::File& folder) { return folder.getChildFile (programFileName); }
juce::File uninstallerFileIn (const juce::File& folder) { return folder.getChildFile (uninstallerFileName); }

juce::File desktopShortcutFile() { return platform::desktopFolder().getChildFile ("brenvo.desktop"); }
juce::File menuEntryFile() { return platform::localAppDataFolder().getChildFile ("applications/brenvo.desktop"); }
juce::File uninstallEntryFile() { return platform::localAppDataFolder().getChildFile ("applications/brenvo-uninstall.desktop"); }
juce::File mimePackageFile() { return platform::localAppDataFolder().getChildFile ("mime/packages/brenvo.xml"); }
juce::File uninstallRecordFile() { return platform::localAppDataFolder().getChildFile ("Brenvo-Setup/uninstall.json"); }

juce::String installFolderProblem (const juce::File& folder)
{
    const auto home = platform::homeFolder();
    if (home == juce::File ("/") || ! home.isDirectory())
        return cz ("Domovská složka chybí, Brenvo se nemá kam nainstalovat.");
    // Only home itself and the folders above it are refused here: with home at /home/u, /home
    // fails and /home/u/Apps/Brenvo goes on to the next tests.
    const auto real = platform::realFolder (folder), realHome = platform::realFolder (home);
    if (folder == juce::File() || real == juce::File ("/") || real == realHome || platform::liesInside (realHome, real))
        return cz ("Do domovské složky ani do složky nad ní se Brenvo instalovat nesmí: ") + folder.getFullPathName();
    if (overlaps (folder, platform::appDataFolder()))
        return cz ("Do složky s nastavením se Brenvo instalovat nesmí: ") + folder.getFullPathName();
    if (overlaps (folder, platform::appDocumentsFolder()))
        return cz ("Do složky s tvými nahrávkami a projekty se Brenvo instalovat nesmí: ") + folder.getFullPathName();
    return {};
}

juce::String linkedFolderProblem (const juce::File& folder)
{
    // Looks at the folder's own name only; a link further up the path is accepted.
    if (! folder.isSymbolicLink())
        return {};
    return cz ("Na místě složky je odkaz jinam, přes odkaz Brenvo neinstaluje: ") + folder.getFullPathName();
}

juce::File absoluteFile (const juce::String& path)
{
    // An empty path fails here as well.
    if (! path.startsWithChar ('/'))
        return {};
    // Steps back up would let a path "inside" the install folder reach anywhere.
    for (const auto& step : juce::StringArray::fromTokens (path, "/", ""))
        if (step == "." || step == "..")
            return {};
    // Whole steps were compared, so a name that merely begins with dots, as in /opt/..x, gets
    // through.
    return juce::File (path);
}

juce::File folderForChoice (const juce::File& chosen)
{
    // "/home/u/Music" becomes "/home/u/Music/Brenvo", "/opt/Brenvo" stays, and "/opt/brenvo"
    // becomes "/opt/brenvo/Brenvo". recordedInstallFolder accepts no other folder name, so an
    // installation under a different one would not be found again.
    const auto path = chosen.getFullPathName();
    return path.fromLastOccurrenceOf ("/", false, false) == "Brenvo" ? chosen : chosen.getChildFile ("Brenvo");
}

SetupMode setupModeFor (const juce::StringArray& arguments)
{
    if (arguments.contains (uninstallArgument))
        return SetupMode::uninstall;
    if (arguments.contains (updateArgument))
        return SetupMode::update;
    return SetupMode::wizard;
}
} // namespace brenvo::installer
