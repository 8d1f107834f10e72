#pragma once

#include <juce_core/juce_core.h>

// Where the installer puts things for the current user, and which folders it must never take
// as an install folder (nor remove as one).
namespace brenvo::installer
{
constexpr const char* programFileName = "Brenvo";
constexpr const char* uninstallerFileName = "Uninstall";
constexpr const char* uninstallArgument = "--uninstall";
constexpr const char* updateArgument = "--update";

// local data/"Brenvo".
juce::File defaultInstallFolder();

struct UninstallRecord;

// The folder the record names when it holds an installation: named "Brenvo" as the wizard names
// its folders, none of the user's own folders, holding the recorded program as a plain file
// (links resolved), and every file the installer wrote there (the program, the uninstaller)
// still of the size and digest the record keeps for it. Empty otherwise: then neither an update
// nor the uninstaller touches it. A record of an older installer keeps no digests: its folder
// is taken only when olderRecordsToo (the uninstaller, which removes only recorded files).
juce::File recordedInstallFolder (const UninstallRecord& record, bool olderRecordsToo = false);

// The folder of the recorded installation when the wizard and the uninstaller would both take
// it (and no link stands at its name), else the default.
juce::File installedLocation();

juce::File programFileIn (const juce::File& folder);
juce::File uninstallerFileIn (const juce::File& folder);

// The desktop's shortcut, the application menu's entry (the file-type registration's own desktop
// entry), the menu entry that uninstalls, the project file type's package and the uninstall record.
juce::File desktopShortcutFile();
juce::File menuEntryFile();
juce::File uninstallEntryFile();
juce::File mimePackageFile();
juce::File uninstallRecordFile();

// Why the folder can take no installation: the home folder or one above it (or no home folder
// at all), the root, the settings folder and the recordings folder, inside them or around them.
// Empty when it can.
juce::String installFolderProblem (const juce::File& folder);

// The installer's own folders (the install folder and the record's) are never reached through a
// link at their own name: what it leads to is someone else's folder. Empty unless the folder's
// name is a symbolic link.
juce::String linkedFolderProblem (const juce::File& folder);

// A path read from a file as a File, or an empty File unless it is absolute and without "." or
// ".." steps: juce::File takes a relative name as relative to nothing in particular.
juce::File absoluteFile (const juce::String& path);

// The install folder for a folder picked in the chooser: the folder itself when it is already
// named "Brenvo" (exactly), else its child "Brenvo".
juce::File folderForChoice (const juce::File& chosen);

enum class SetupMode
{
    wizard,
    update,
    uninstall
};

// Whole arguments only ("--uninstallx" is no request); uninstalling wins over updating.
SetupMode setupModeFor (const juce::StringArray& arguments);
} // namespace brenvo::installer
