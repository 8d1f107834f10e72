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

// An update installs only where the wizard could have installed and the uninstaller would
// remove: any other recorded folder (a hand-edited record naming ~/bin, say) gives the default.
TEST (SetupRules, InstalledLocationIsARecordedFolderTheWizardAndTheUninstallerWouldTake)
{
    enum Program
    {
        planted,    // a plain file named as the program, recorded with its check
        unrecorded, // planted but missing from the record's files
        missing,    // recorded but not there
        linked,     // recorded, a link to a plain file elsewhere
        unchecked,  // planted and recorded by an older installer, without checks
        changed,    // planted and recorded, but other bytes than its check
        foreignUninstaller // planted and checked, beside an uninstaller of other bytes than its check
    };
    struct Case
    {
        const char* name;
        const char* recorded; // below the home folder unless absolute; "~" is the home itself
        Program program;
        bool taken;
        const char* linkTo = nullptr; // the recorded folder is a link to this one (below home)
    };
    const Case cases[] = {
        { "an installation", "Programy/Brenvo", planted, true },
        { "the default folder", ".local/share/Brenvo", planted, true },
        { "the user's bin folder", "bin", planted, false },
        { "a folder of another name", "Programy/Brenvo2", planted, false },
        { "a Brenvo folder without the program", "Programy/Brenvo", missing, false },
        { "a program the record does not list", "Programy/Brenvo", unrecorded, false },
        { "a program that is a link", "Programy/Brenvo", linked, false },
        { "a link in the folder's place", "Odkazy/Brenvo", planted, false, "Programy/Brenvo" },
        { "the settings folder", ".config/Brenvo", planted, false },
        { "the home folder", "~", planted, false },
        { "a relative name", "@Programy/Brenvo", planted, false },
        { "a step back up", "Programy/x/../Brenvo", planted, false },
        { "an older installer's record", "Programy/Brenvo", unchecked, false },
        { "a program changed since", "Programy/Brenvo", changed, false },
        { "an uninstaller changed since", "Programy/Brenvo", foreignUninstaller, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::InstallerHome user;
        const juce::String recorded (c.recorded);
        const auto folder = recorded == "~" ? user.home : user.home.getChildFile (recorded.trimCharactersAtStart ("@"));
        if (c.linkTo != nullptr)
        {
            user.home.getChildFile (c.linkTo).createDirectory();
            folder.getParentDirectory().createDirectory();
            ASSERT_TRUE (user.home.getChildFile (c.linkTo).createSymbolicLink (folder, true));
        }
        folder.createDirectory();

        auto record = recordFor (folder);
        if (recorded.startsWithChar ('@'))
            record.installLocation = recorded.substring (1);
        else if (recorded.contains (".."))
            record.installLocation = user.home.getFullPathName() + "/" + recorded;
        const auto program = programFileIn (folder);
        const auto uninstaller = test::plantDocument (uninstallerFileIn (folder));
        record.files = { uninstaller.getFullPathName() };
        if (c.program != unrecorded)
            record.files.add (program.getFullPathName());
        if (c.program != missing && c.program != linked)
            test::plantDocument (program);
        if (c.program == linked)
            ASSERT_TRUE (test::plantDocument (user.home.getChildFile ("jinde/Brenvo")).createSymbolicLink (program, true));
        if (c.program != unchecked)
            for (const auto& file : { program, uninstaller })
                record.checks.push_back (checkOfFile (file, file.getFullPathName()));
        if (c.program == changed)
            test::plantDocument (program, 2999);
        if (c.program == foreignUninstaller)
            test::plantDocument (uninstaller, 2999);
        juce::String error;
        ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error)) << error;

        EXPECT_EQ (installedLocation().getFullPathName(), (c.taken ? folder : defaultInstallFolder()).getFullPathName());
    }

    test::InstallerHome user;
    EXPECT_EQ (installedLocation(), defaultInstallFolder()) << "without a record";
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
