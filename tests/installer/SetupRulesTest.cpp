#include "installer/InstallerTestKit.h"

#include "installer/SetupPaths.h"
#include "installer/UninstallRecord.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::installer;

TEST (SetupRules, CommandLineMatchesWholeArgumentsAndUninstallWins)
{
    struct Case
    {
        juce::StringArray arguments;
        SetupMode mode;
    };
    const Case cases[] = {
        { {}, SetupMode::wizard },
        { { "--update" }, SetupMode::update },
        { { "--uninstall" }, SetupMode::uninstall },
        { { "--update", "--uninstall" }, SetupMode::uninstall },
        { { "--uninstall", "--update" }, SetupMode::uninstall },
        { { "--uninstallx" }, SetupMode::wizard },
        { { "x--uninstall" }, SetupMode::wizard },
        { { "/home/a/--uninstall/song.brenvo" }, SetupMode::wizard },
        { { "--updates" }, SetupMode::wizard },
    };
    for (const auto& c : cases)
        EXPECT_EQ (setupModeFor (c.arguments), c.mode) << c.arguments.joinIntoString (" ");
}

TEST (SetupRules, ChosenFolderGetsItsBrenvoChild)
{
    struct Case
    {
        const char* chosen;
        const char* folder;
    };
    const Case cases[] = {
        { "/data/Apps", "/data/Apps/Brenvo" },
        { "/data/Apps/Brenvo", "/data/Apps/Brenvo" },
        { "/data/Apps/brenvo", "/data/Apps/brenvo/Brenvo" },
        { "/data/Brenvo2", "/data/Brenvo2/Brenvo" },
        { "/", "/Brenvo" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (folderForChoice (juce::File (c.chosen)).getFullPathName(), c.folder) << c.chosen;
}

TEST (SetupRules, InstalledLocationComesFromAUsableRecord)
{
    test::InstallerHome user;
    EXPECT_EQ (installedLocation(), defaultInstallFolder());

    auto record = recordFor (user.home.getChildFile ("Programy/Brenvo"));
    juce::String error;
    ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error));
    EXPECT_EQ (installedLocation(), user.home.getChildFile ("Programy/Brenvo"));

    for (const auto& unusable : { juce::String ("Programy/Brenvo"), juce::String(), user.home.getFullPathName() })
    {
        record.installLocation = unusable;
        ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error));
        EXPECT_EQ (installedLocation(), defaultInstallFolder()) << unusable;
    }
}

TEST (SetupRules, DesktopFileValidateAcceptsEveryWrittenEntry)
{
    BRENVO_REQUIRE_TOOL ("desktop-file-validate");
    test::InstallerHome user;
    const auto folder = user.home.getChildFile (juce::String::fromUTF8 ("Moje programy/$dolar \"uvozovky\" 100%/Brenvo"));
    test::installOrFail (test::makeArchive ({ { "Brenvo", "#!/bin/sh\n" } }), folder, true);

    for (const auto& entry : { menuEntryFile(), uninstallEntryFile(), desktopShortcutFile() })
    {
        ASSERT_TRUE (entry.existsAsFile()) << entry.getFullPathName();
        const auto validated = test::runTool ({ "desktop-file-validate", entry.getFullPathName() });
        EXPECT_EQ (validated.exitCode, 0) << entry.getFileName() << ": " << validated.output;
        EXPECT_TRUE (validated.output.trim().isEmpty()) << entry.getFileName() << ": " << validated.output;
    }
}
