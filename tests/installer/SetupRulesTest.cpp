/*
 * Checks which mode the installer's arguments ask for, which folder a choice leads to, which
 * recorded folder an update may reuse, and whether the written desktop entries start their
 * programs. The first three are tables of cases, each run against one function with the expected
 * answer in the row. The recorded-folder cases build a home on disk and write an uninstall record
 * there, because installedLocation() takes no argument and is asked only once both are in place.
 * The last test runs a real InstallJob with a logging script as the program, has GLib launch each
 * entry, and compares the script's log with the expected path and arguments.
 */
#include "installer/InstallerTestKit.h"

#include "installer/SetupPaths.h"
#include "installer/UninstallRecord.h"
#include "platform/PlatformTestHelpers.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::installer;

// An argument counts only when it is the whole word: "--uninstallx" and a song path with a folder
// called "--uninstall" both open the wizard, so opening a document can't start a removal. With
// both switches given, their order doesn't matter.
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

// The last part of the chosen path is compared with its case: "/data/Apps/Brenvo" is taken as it
// is, so choosing an installed folder again doesn't nest a second one, while "/data/Apps/brenvo"
// gets a child. The root must give "/Brenvo", without a doubled slash.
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
    // The state of the program and the uninstaller at the moment the location is asked for.
    // Everything but planted differs from a proper installation in one respect, which the
    // conditions in the loop below bring about.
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
        // A leading "@" marks a name to be recorded as relative. The files are still planted in
        // the real folder below the home, so the form of the recorded path is the only thing wrong
        // in that case.
        const auto folder = recorded == "~" ? user.home : user.home.getChildFile (recorded.trimCharactersAtStart ("@"));
        if (c.linkTo != nullptr)
        {
            // The link's target and the folder that is to hold the link must both exist first. The
            // program planted below then lands in Programy/Brenvo, a folder that is taken when it
            // is recorded under its own path.
            user.home.getChildFile (c.linkTo).createDirectory();
            folder.getParentDirectory().createDirectory();
            ASSERT_TRUE (user.home.getChildFile (c.linkTo).createSymbolicLink (folder, true));
        }
        folder.createDirectory();

        auto record = recordFor (folder);
        // These two locations are set as plain text, so that the record holds them as written:
        // "@Programy/Brenvo" becomes the relative "Programy/Brenvo", and the step through ".."
        // stays in the path.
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
        // The link leads to a plain file of the same name, so its target is sound and only the
        // link itself speaks against the folder.
        if (c.program == linked)
            ASSERT_TRUE (test::plantDocument (user.home.getChildFile ("jinde/Brenvo")).createSymbolicLink (program, true));
        // The checks have to be taken before the two rewrites below. Taken afterwards they would
        // match the new bytes, and the changed files would look like the installer's own.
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

    // A new home after the loop, so that no record from the cases above answers here.
    test::InstallerHome user;
    EXPECT_EQ (installedLocation(), defaultInstallFolder()) << "without a record";
}

// Each entry the installer writes is valid and really starts its program, with its arguments,
// from a folder whose path holds any of the characters the entry format reserves: the launchers
// look the program up before they expand "%%", so a "%" in the path must not reach them there.
TEST (SetupRules, EveryWrittenEntryIsValidAndStartsItsProgramFromAnyFolder)
{
    BRENVO_REQUIRE_TOOL ("desktop-file-validate");
    const juce::File python ("/usr/bin/python3");
    // Importing the bindings in a trial run tells whether this machine has them. Without them the
    // test is skipped, since nothing could be said about the entries.
    if (! python.existsAsFile() || test::runTool ({ python.getFullPathName(), "-c", "import gi; gi.require_version('Gio', '2.0')" }).exitCode != 0)
        GTEST_SKIP() << "python3-gi is not installed";
    // GLib's desktop entry reader, as the menus of GNOME and others start entries.
    const juce::String launch = "import sys, gi\n"
                                "gi.require_version('Gio', '2.0')\n"
                                "from gi.repository import Gio\n"
                                "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                                "if info is None:\n"
                                "    sys.exit('the entry was not taken')\n"
                                "info.launch([Gio.File.new_for_path(p) for p in sys.argv[2:]], None)\n";
    // Writes the path it was started by and then each argument, one per line, to the file named in
    // the environment. An argument split at a space or a path left escaped would show up as a
    // different log.
    const auto logging = juce::String ("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$BRENVO_LAUNCH_LOG\"\n");

    for (const auto* folderName : { "Moje programy/$dolar \"uvozovky\" 100%/Brenvo", "a%b c/Brenvo", "%f %%/Brenvo",
                                    "tab\there `tick` back\\slash/Brenvo", "line\nbreak/Brenvo", "obyčejná/Brenvo" })
    {
        SCOPED_TRACE (folderName);
        test::InstallerHome user;
        const auto folder = user.home.getChildFile (juce::String::fromUTF8 (folderName));
        const auto setup = test::freshFolder ("setup").getChildFile ("Brenvo-Setup");
        // The "\n" is needed because replaceWithText writes "\r\n" by default, and a first line
        // ending in "\r" would name an interpreter that doesn't exist.
        ASSERT_TRUE (setup.replaceWithText (logging, false, false, "\n"));
        const auto archive = test::makeArchive ({ { "Brenvo", logging } });
        // The job gets a pointer into the archive, not a copy made here, so the archive must
        // outlive it. The true asks for the desktop shortcut, which is one of the entries checked
        // below.
        InstallJob job (folder, true, { archive.getData(), archive.getSize(), setup });
        job.refreshDesktopDatabases = false;
        test::runToEnd (job);
        ASSERT_FALSE (job.hasFailed()) << job.getErrorText();

        // The document's name has a "%" and spaces too, so the argument is put to the same trial
        // as the program's path.
        const auto song = test::freshFolder ("pisen").getChildFile ("Moje 100% pisen.brenvo");
        // For each entry, the program it must start and the arguments that program must see.
        const struct
        {
            juce::File entry, program;
            juce::StringArray arguments;
        } entries[] = {
            { menuEntryFile(), programFileIn (folder), { song.getFullPathName() } },
            { desktopShortcutFile(), programFileIn (folder), { song.getFullPathName() } },
            { uninstallEntryFile(), uninstallerFileIn (folder), { "--uninstall" } },
        };
        for (const auto& e : entries)
        {
            SCOPED_TRACE (e.entry.getFileName());
            ASSERT_TRUE (e.entry.existsAsFile());
            const auto validated = test::runTool ({ "desktop-file-validate", e.entry.getFullPathName() });
            EXPECT_EQ (validated.exitCode, 0) << validated.output;
            EXPECT_TRUE (validated.output.trim().isEmpty()) << validated.output;

            // A new log for every launch, so that a line written for the previous entry can't pass
            // for this one's.
            const auto log = test::freshFolder ("spusteni").getChildFile ("log.txt");
            ::setenv ("BRENVO_LAUNCH_LOG", log.getFullPathName().toRawUTF8(), 1);
            juce::StringArray command { python.getFullPathName(), "-c", launch, e.entry.getFullPathName() };
            // The uninstall entry is launched without a file: its "--uninstall" has to come from
            // the entry itself. The other two get the song as GLib's file argument.
            if (e.arguments[0] != "--uninstall")
                command.add (song.getFullPathName());
            const auto launched = test::runTool (command);
            ::unsetenv ("BRENVO_LAUNCH_LOG");
            ASSERT_EQ (launched.exitCode, 0) << launched.output << "\n" << e.entry.loadFileAsString();
            // GLib returns without waiting for the program, hence the wait. The shell creates the
            // log before printf fills it, so the file's existence isn't enough and the closing
            // line end is awaited.
            ASSERT_TRUE (test::waitFor ([&log] { return log.existsAsFile() && log.loadFileAsString().endsWithChar ('\n'); }))
                << "the program never started";
            // For the menu entry this is the path of Brenvo, a line end, the path of the song and
            // a line end.
            juce::StringArray expected (e.program.getFullPathName());
            expected.addArray (e.arguments);
            EXPECT_EQ (log.loadFileAsString(), expected.joinIntoString ("\n") + "\n");
        }
    }
}
