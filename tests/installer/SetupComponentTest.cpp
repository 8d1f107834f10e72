#include "installer/InstallerTestKit.h"

#include "installer/SetupComponent.h"
#include "installer/SetupPaths.h"
#include "installer/Uninstall.h"
#include "installer/UninstallRecord.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::installer;

namespace
{
struct Wizard
{
    explicit Wizard (bool isUpdate, const juce::MemoryBlock& a)
        : archive (a), setup (isUpdate, { archive.getData(), archive.getSize(), test::fakeSetupProgram() })
    {
        setup.onQuit = [this] { ++quits; };
        setup.startProgram = [this] (const juce::File& f) {
            started.add (f.getFullPathName());
            return true;
        };
    }

    // Drives the 33 ms poll by hand until the job has ended and the page has turned.
    void finishInstall()
    {
        ASSERT_NE (setup.getJob(), nullptr);
        ASSERT_TRUE (setup.getJob()->waitForThreadToExit (60000)) << "the install job to end";
        setup.timerCallback();
    }

    const juce::MemoryBlock archive; // read in place by the job
    SetupComponent setup;
    int quits = 0;
    juce::StringArray started;
};

juce::MemoryBlock goodArchive() { return test::makeArchive ({ { "Brenvo", "#!/bin/sh\n" } }); }

bool shown (const juce::Component& c) { return c.isVisible(); }
} // namespace

TEST (SetupComponent, WizardGoesFromOptionsThroughInstallingToDoneAndStartsTheProgram)
{
    test::InstallerHome user;
    Wizard w (false, goodArchive());
    auto& s = w.setup;
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (0, 0, 760, 460));
    EXPECT_EQ (s.getPage(), SetupComponent::welcomePage);
    EXPECT_EQ (s.getFolder(), defaultInstallFolder());
    EXPECT_EQ (s.primaryButton.getButtonText(), "Nainstalovat");
    EXPECT_TRUE (shown (s.secondaryButton) && shown (s.changeButton) && shown (s.desktopRow));
    EXPECT_FALSE (shown (s.launchRow));
    EXPECT_TRUE (s.desktopRow.ticked);

    s.desktopRow.ticked = false;
    s.primaryButton.onClick();
    EXPECT_EQ (s.getPage(), SetupComponent::installingPage);
    for (auto* c : s.getChildren())
        EXPECT_FALSE (c->isVisible());
    w.finishInstall();

    EXPECT_EQ (s.getPage(), SetupComponent::donePage);
    EXPECT_EQ (s.primaryButton.getButtonText(), juce::String::fromUTF8 ("Dokončit"));
    EXPECT_TRUE (shown (s.primaryButton) && shown (s.launchRow));
    EXPECT_FALSE (shown (s.secondaryButton) || shown (s.changeButton) || shown (s.desktopRow));
    EXPECT_FALSE (desktopShortcutFile().exists());
    EXPECT_EQ (w.quits, 0);

    s.primaryClicked();
    EXPECT_EQ (w.started, juce::StringArray (defaultInstallFolder().getChildFile ("Brenvo").getFullPathName()));
    EXPECT_EQ (w.quits, 1);

    // Unticked, "Dokončit" only ends the installer.
    w.started.clear();
    s.launchRow.ticked = false;
    s.primaryClicked();
    EXPECT_TRUE (w.started.isEmpty());
    EXPECT_EQ (w.quits, 2);
}

TEST (SetupComponent, AFailedJobShowsItsTextOnTheFailurePage)
{
    test::InstallerHome user;
    Wizard w (false, juce::MemoryBlock ("rozbite", 7));
    w.setup.primaryClicked();
    w.finishInstall();
    EXPECT_EQ (w.setup.getPage(), SetupComponent::failedPage);
    EXPECT_EQ (w.setup.primaryButton.getButtonText(), juce::String::fromUTF8 ("Zavřít"));
    EXPECT_TRUE (w.setup.getJob()->getErrorText().startsWith (juce::String::fromUTF8 ("Rozbalení souborů se nepovedlo: ")));
    w.setup.primaryClicked();
    EXPECT_TRUE (w.started.isEmpty());
    EXPECT_EQ (w.quits, 1);
}

// Whoever started the installer (a script, the workstation's update) learns of a failure from
// the process's status: the wizard's and the update's alike.
TEST (SetupComponent, TheExitStatusIsNonZeroOnlyAfterAFailedInstallation)
{
    struct Case
    {
        const char* name;
        bool update, brokenArchive, install;
        bool failed;
    };
    const Case cases[] = {
        { "wizard left without installing", false, false, false, false },
        { "wizard installed", false, false, true, false },
        { "wizard failed", false, true, true, true },
        { "update installed", true, false, true, false },
        { "update failed", true, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::InstallerHome user;
        Wizard w (c.update, c.brokenArchive ? juce::MemoryBlock ("rozbite", 7) : goodArchive());
        if (c.install && ! c.update)
            w.setup.primaryClicked();
        if (c.install)
            w.finishInstall();
        EXPECT_EQ (w.setup.getPage(), c.failed ? SetupComponent::failedPage : c.install ? SetupComponent::donePage
                                                                                      : SetupComponent::welcomePage);
        w.setup.requestClose();
        EXPECT_EQ (w.quits, 1);
        EXPECT_EQ (w.setup.exitStatus() != 0, c.failed);
    }
}

TEST (SetupComponent, UpdateModeInstallsAtOnceIntoTheRecordedFolderKeepingTheDesktopAsItWas)
{
    for (const bool hadShortcut : { false, true })
    {
        SCOPED_TRACE (hadShortcut);
        test::InstallerHome user;
        const auto folder = user.home.getChildFile ("Programy/Brenvo");
        test::installOrFail (goodArchive(), folder, hadShortcut);

        Wizard w (true, goodArchive());
        EXPECT_EQ (w.setup.getPage(), SetupComponent::installingPage);
        EXPECT_EQ (w.setup.getFolder(), folder);
        EXPECT_EQ (w.setup.desktopRow.ticked, hadShortcut);
        w.finishInstall();
        EXPECT_EQ (w.setup.getPage(), SetupComponent::donePage);
        EXPECT_EQ (desktopShortcutFile().existsAsFile(), hadShortcut);
    }
}

// A record naming a folder that holds no installation (here ~/bin with the user's own programs
// of the same names) sends the update to the default folder and leaves that folder as it was.
TEST (SetupComponent, UpdateModeNeverWritesIntoARecordedFolderThatIsNoInstallation)
{
    test::InstallerHome user;
    const auto bin = user.home.getChildFile ("bin");
    const auto ownProgram = test::plantDocument (programFileIn (bin));
    const auto ownUninstall = test::plantDocument (uninstallerFileIn (bin));
    auto record = recordFor (bin);
    record.files = { ownProgram.getFullPathName(), ownUninstall.getFullPathName() };
    juce::String error;
    ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error)) << error;
    const auto before = test::listingOf (bin);

    Wizard w (true, goodArchive());
    EXPECT_EQ (w.setup.getFolder().getFullPathName(), defaultInstallFolder().getFullPathName());
    w.finishInstall();
    EXPECT_EQ (w.setup.getPage(), SetupComponent::donePage);
    EXPECT_EQ (test::listingOf (bin), before);
    EXPECT_EQ (programFileIn (defaultInstallFolder()).loadFileAsString(), "#!/bin/sh\n");
}

// A record naming a folder called "Brenvo" that holds the user's own files named "Brenvo" and
// "Uninstall", directly or through a linked folder: nothing proves them the installer's (an older
// record keeps no digests, a newer one keeps those of other files), so the update goes to the
// default folder and the user's files stay as they were.
TEST (SetupComponent, UpdateModeWritesOnlyOverFilesThatAreStillTheInstallersOwn)
{
    struct Case
    {
        const char* name;
        const char* recorded; // below the home folder
        bool checks;          // the record keeps digests, of the files an installation wrote there earlier
    };
    const Case cases[] = {
        { "an older record", "jinde/Brenvo", false },
        { "an older record through a link", "odkaz/Brenvo", false },
        { "a record with other files' digests", "jinde/Brenvo", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::InstallerHome user;
        const auto own = user.home.getChildFile ("jinde/Brenvo");
        ASSERT_TRUE (own.createDirectory());
        ASSERT_TRUE (user.home.getChildFile ("jinde").createSymbolicLink (user.home.getChildFile ("odkaz"), true));
        const auto folder = user.home.getChildFile (c.recorded);

        auto record = recordFor (folder);
        for (const auto& file : { programFileIn (folder), uninstallerFileIn (folder) })
        {
            record.files.add (file.getFullPathName());
            if (c.checks)
            {
                test::plantDocument (file, 1000);
                record.checks.push_back (checkOfFile (file, file.getFullPathName()));
            }
            test::plantDocument (file);
        }
        juce::String error;
        ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error)) << error;
        const auto before = test::listingOf (own);

        Wizard w (true, goodArchive());
        EXPECT_EQ (w.setup.getFolder().getFullPathName(), defaultInstallFolder().getFullPathName());
        w.finishInstall();
        EXPECT_EQ (w.setup.getPage(), SetupComponent::donePage);
        EXPECT_EQ (test::listingOf (own), before);
        EXPECT_EQ (programFileIn (defaultInstallFolder()).loadFileAsString(), "#!/bin/sh\n");
    }
}

// What an installation records proves its folder to the next update, and the uninstaller still
// reads a record an older installer wrote.
TEST (SetupComponent, AnInstallationsRecordKeepsItsFilesDigestsAndOlderRecordsStillUninstall)
{
    test::InstallerHome user;
    const auto folder = user.home.getChildFile ("Programy/Brenvo");
    test::installOrFail (goodArchive(), folder, false);
    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    for (const auto& file : { programFileIn (folder), uninstallerFileIn (folder) })
    {
        const auto* check = findCheck (record, file.getFullPathName());
        ASSERT_NE (check, nullptr) << file.getFullPathName();
        EXPECT_EQ (check->size, file.getSize());
        EXPECT_TRUE (stillMatches (*check));
    }
    EXPECT_EQ (recordedInstallFolder (record), folder);

    // The record as installers before the digests wrote it.
    juce::StringArray files;
    for (const auto& f : record.files)
        files.add ("\"" + f + "\"");
    ASSERT_TRUE (uninstallRecordFile().replaceWithText ("{\"DisplayName\": \"Brenvo\", \"InstallLocation\": \""
                                                        + folder.getFullPathName() + "\", \"Files\": [" + files.joinIntoString (", ") + "]}"));
    const auto outcome = runUninstall (false);
    EXPECT_TRUE (outcome.kept.isEmpty()) << outcome.kept.joinIntoString (", ");
    EXPECT_FALSE (programFileIn (folder).exists());
    EXPECT_FALSE (folder.exists());
}

TEST (SetupComponent, ChosenFolderIsTakenUnlessItWouldHarmTheUsersFiles)
{
    test::InstallerHome user;
    Wizard w (false, goodArchive());
    w.setup.folderChosen (user.home.getChildFile ("Aplikace"));
    EXPECT_EQ (w.setup.getFolder(), user.home.getChildFile ("Aplikace/Brenvo"));

    w.setup.folderChosen (juce::File());
    EXPECT_EQ (w.setup.getFolder(), user.home.getChildFile ("Aplikace/Brenvo"));

    // ~/.config/Brenvo is the settings folder: refused, the last good choice stays.
    w.setup.folderChosen (user.home.getChildFile (".config"));
    EXPECT_EQ (w.setup.getFolder(), user.home.getChildFile ("Aplikace/Brenvo"));
}

TEST (SetupComponent, CloseGlyphAndWindowCloseQuitExceptWhileInstalling)
{
    test::InstallerHome user;
    Wizard w (false, goodArchive());
    auto press = [&w] (juce::Point<float> at) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &w.setup, &w.setup, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        w.setup.mouseDown (e);
    };

    press ({ 500.0f, 30.0f }); // not the glyph: starts a window drag
    EXPECT_EQ (w.quits, 0);

    w.setup.setPage (SetupComponent::installingPage);
    press ({ 725.0f, 30.0f });
    EXPECT_EQ (w.quits, 0);

    w.setup.setPage (SetupComponent::welcomePage);
    press ({ 739.0f, 45.0f });
    EXPECT_EQ (w.quits, 1);

    // The window manager's close (Alt+F4, which the window hands to requestClose) follows the
    // glyph's rule.
    w.setup.setPage (SetupComponent::installingPage);
    w.setup.requestClose();
    EXPECT_EQ (w.quits, 1);
    w.setup.setPage (SetupComponent::donePage);
    w.setup.requestClose();
    EXPECT_EQ (w.quits, 2);
}
