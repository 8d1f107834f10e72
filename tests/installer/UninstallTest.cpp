#include "installer/InstallerTestKit.h"

#include "installer/SetupPaths.h"
#include "installer/Uninstall.h"
#include "installer/UninstallRecord.h"
#include "platform/UserFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::installer;

namespace
{
const auto archive = [] { return test::makeArchive ({ { "Brenvo", "#!/bin/sh\n" }, { "zvuky/klik.txt", "klik" } }); };

juce::File plant (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}
} // namespace

TEST (Uninstall, RemovesWhatWasInstalledAndSparesTheUsersFiles)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (archive(), folder, true);

    const auto planted = plant (folder.getChildFile ("moje-poznamky.txt"), "neztratit");
    const auto song = plant (platform::appDocumentsFolder().getChildFile ("Pisnicka/Pisnicka.brenvo"), "{}");
    const auto settings = plant (platform::appDataFolder().getChildFile ("settings.json"), "{}");

    const auto outcome = runUninstall (false);
    EXPECT_TRUE (outcome.kept.isEmpty()) << outcome.kept.joinIntoString (", ");
    for (const auto& gone : { folder.getChildFile ("Brenvo"), folder.getChildFile ("Uninstall"), folder.getChildFile ("zvuky/klik.txt"),
                              menuEntryFile(), uninstallEntryFile(), mimePackageFile(), desktopShortcutFile(), uninstallRecordFile() })
        EXPECT_FALSE (gone.exists()) << gone.getFullPathName();

    // The folder holds the user's file, so it stays, and with it the file.
    EXPECT_FALSE (outcome.folderRemoved);
    EXPECT_EQ (planted.loadFileAsString(), "neztratit");
    EXPECT_EQ (song.loadFileAsString(), "{}");
    EXPECT_EQ (settings.loadFileAsString(), "{}");
    EXPECT_TRUE (platform::desktopFolder().isDirectory());

    // Installed again and removed with nothing of the user's inside: the folder goes too.
    planted.deleteFile();
    test::installOrFail (archive(), folder, false);
    EXPECT_TRUE (runUninstall (false).folderRemoved);
    EXPECT_FALSE (folder.exists());
    EXPECT_FALSE (uninstallRecordFile().getParentDirectory().exists());
}

TEST (Uninstall, ATamperedRecordDeletesNothingOutsideTheInstallation)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (archive(), folder, false);

    const auto song = plant (platform::appDocumentsFolder().getChildFile ("Pisnicka.brenvo"), "{}");
    const auto settings = plant (platform::appDataFolder().getChildFile ("settings.json"), "{}");
    const auto profile = plant (user.home.getChildFile (".profile"), "PATH=x");

    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    const juce::StringArray foreign { song.getFullPathName(), settings.getFullPathName(), profile.getFullPathName(),
                                      "Brenvo", "../.profile", folder.getFullPathName() + "/../../../.profile",
                                      user.home.getFullPathName(), platform::appDataFolder().getFullPathName() };
    record.files.addArray (foreign);
    juce::String error;
    ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error)) << error;

    const auto outcome = runUninstall (false);
    EXPECT_EQ (song.loadFileAsString(), "{}");
    EXPECT_EQ (settings.loadFileAsString(), "{}");
    EXPECT_EQ (profile.loadFileAsString(), "PATH=x");
    EXPECT_TRUE (platform::appDataFolder().isDirectory());
    EXPECT_FALSE (folder.getChildFile ("Brenvo").exists());

    // What stayed stays recorded.
    UninstallRecord after;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), after));
    EXPECT_EQ (after.files, foreign);

    // A record that names the home folder as the installation removes nothing there.
    after.installLocation = user.home.getFullPathName();
    after.files = { user.home.getChildFile (".profile").getFullPathName() };
    ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), after, error));
    runUninstall (false);
    EXPECT_TRUE (profile.existsAsFile());
    EXPECT_TRUE (user.home.isDirectory());
}

TEST (Uninstall, WithoutARecordNothingIsTouched)
{
    test::InstallerHome user;
    const auto program = plant (defaultInstallFolder().getChildFile ("Brenvo"), "x");
    const auto outcome = runUninstall (false);
    EXPECT_TRUE (outcome.removed.isEmpty());
    EXPECT_TRUE (program.existsAsFile());
}
