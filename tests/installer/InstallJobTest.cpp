#include "installer/InstallerTestKit.h"

#include "installer/InstallJob.h"
#include "installer/SetupPaths.h"
#include "installer/UninstallRecord.h"
#include "platform/FileTypeRegistration.h"
#include "platform/InstanceGuard.h"
#include "platform/InterProcessLock.h"
#include "platform/UserFolders.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>


using namespace brenvo;
using namespace brenvo::installer;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

const juce::String programV1 = "#!/bin/sh\necho Brenvo 1\n";
const juce::String programV2 = "#!/bin/sh\necho Brenvo 2 -- newer\n";

struct Outcome
{
    bool finished = false, failed = false;
    juce::String error;
};

Outcome install (const juce::MemoryBlock& archive, const juce::File& folder, bool desktopShortcut = true,
                 const juce::File& setup = test::fakeSetupProgram())
{
    InstallJob job (folder, desktopShortcut, { archive.getData(), archive.getSize(), setup });
    job.refreshDesktopDatabases = false;
    test::runToEnd (job);
    return { job.isFinished(), job.hasFailed(), job.getErrorText() };
}

juce::String writeFailed (const juce::File& f) { return cz ("Nepodařilo se zapsat soubor ") + f.getFullPathName(); }
} // namespace

TEST (InstallJob, InstallsProgramUninstallerEntriesShortcutAndRecord)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    const auto archive = test::makeArchive ({ { "Brenvo", programV1 } });
    const auto setup = test::fakeSetupProgram();

    InstallJob job (folder, true, { archive.getData(), archive.getSize(), setup });
    job.refreshDesktopDatabases = false;
    EXPECT_EQ (job.getThreadName(), "Brenvo instalace");
    test::runToEnd (job);
    ASSERT_TRUE (job.isFinished());
    ASSERT_FALSE (job.hasFailed()) << job.getErrorText();
    EXPECT_EQ (job.getProgress(), 1.0f);
    EXPECT_EQ (job.getStage(), stageFinishing);

    const auto program = folder.getChildFile ("Brenvo");
    const auto uninstaller = folder.getChildFile ("Uninstall");
    EXPECT_EQ (folder, user.home.getChildFile (".local/share/Brenvo"));
    EXPECT_EQ (program.loadFileAsString(), programV1);
    EXPECT_EQ (test::fileMode (program), 0755);
    EXPECT_EQ (uninstaller.loadFileAsString(), setup.loadFileAsString());
    EXPECT_EQ (test::fileMode (uninstaller), 0755);
    // Nothing half-written stays behind.
    EXPECT_EQ (test::entriesOf (folder), juce::StringArray ({ "Brenvo", "Uninstall" }));

    EXPECT_EQ (menuEntryFile().loadFileAsString(), desktopEntryFor (program));
    EXPECT_EQ (mimePackageFile().loadFileAsString(), projectMimePackage());
    EXPECT_EQ (desktopShortcutFile(), user.home.getChildFile ("Plocha/brenvo.desktop"));
    EXPECT_EQ (desktopShortcutFile().loadFileAsString(), desktopEntryFor (program));
    EXPECT_EQ (test::fileMode (desktopShortcutFile()), 0755);
    const auto uninstallEntry = uninstallEntryFile().loadFileAsString();
    EXPECT_TRUE (uninstallEntry.contains (cz ("Name=Odinstalovat Brenvo\n"))) << uninstallEntry;
    EXPECT_TRUE (uninstallEntry.contains ("Exec=\"" + uninstaller.getFullPathName() + "\" --uninstall\n")) << uninstallEntry;

    EXPECT_EQ (uninstallRecordFile(), user.home.getChildFile (".local/share/Brenvo-Setup/uninstall.json"));
    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    EXPECT_EQ (record.displayName, "Brenvo");
    EXPECT_EQ (record.displayVersion, "0.9.3");
    EXPECT_EQ (record.publisher, "Kalmer Rovozovizu");
    EXPECT_EQ (record.installLocation, folder.getFullPathName());
    EXPECT_EQ (record.displayIcon, program.getFullPathName());
    EXPECT_EQ (record.uninstallString, "\"" + uninstaller.getFullPathName() + "\" --uninstall");
    auto files = record.files;
    files.sort (false);
    juce::StringArray expected { program.getFullPathName(), uninstaller.getFullPathName(), menuEntryFile().getFullPathName(),
                                 mimePackageFile().getFullPathName(), uninstallEntryFile().getFullPathName(),
                                 desktopShortcutFile().getFullPathName() };
    expected.sort (false);
    EXPECT_EQ (files, expected);
}

TEST (InstallJob, ReinstallReplacesTheProgramAndKeepsOtherFiles)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder, true);
    const auto planted = folder.getChildFile ("moje-poznamky.txt");
    planted.replaceWithText ("neztratit");

    // The second run writes no desktop shortcut; the one of the first stays recorded.
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV2 }, { "zvuky/klik.txt", "klik" } }), folder, false);
    EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV2);
    EXPECT_EQ (test::fileMode (folder.getChildFile ("Brenvo")), 0755);
    EXPECT_EQ (folder.getChildFile ("zvuky/klik.txt").loadFileAsString(), "klik");
    EXPECT_EQ (test::fileMode (folder.getChildFile ("zvuky/klik.txt")), 0644);
    EXPECT_EQ (planted.loadFileAsString(), "neztratit");
    EXPECT_TRUE (desktopShortcutFile().existsAsFile());

    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    EXPECT_TRUE (record.files.contains (desktopShortcutFile().getFullPathName()));
    EXPECT_TRUE (record.files.contains (folder.getChildFile ("zvuky/klik.txt").getFullPathName()));
    EXPECT_FALSE (record.files.contains (planted.getFullPathName()));
}

TEST (InstallJob, ABrokenArchiveKeepsTheOldProgram)
{
    const auto good = test::makeArchive ({ { "Brenvo", juce::String::repeatedString (programV2, 200) } }, true);

    // The same archive with one byte of the program changed: only the checksum can tell.
    auto flipped = good;
    const auto* bytes = static_cast<const char*> (good.getData());
    const std::string marker = "Brenvo 2";
    const auto at = std::search (bytes, bytes + good.getSize(), marker.begin(), marker.end()) - bytes;
    ASSERT_LT (at + 2000, (long) good.getSize());
    static_cast<char*> (flipped.getData())[at + 2000] ^= 0x20;

    auto cut = good;
    cut.setSize (good.getSize() - 10);

    juce::MemoryBlock notAnArchive ("tohle neni zip", 14);

    struct Case
    {
        const char* name;
        juce::MemoryBlock archive;
        juce::String error;
    };
    const juce::String broken = cz ("Rozbalení souborů se nepovedlo: ");
    const Case cases[] = {
        { "changed byte", flipped, broken },
        { "cut short", cut, broken },
        { "not a zip", notAnArchive, broken },
        { "escaping name", test::makeArchive ({ { "Brenvo", programV2 }, { "../unikl", "x" } }), broken },
        { "absolute name", test::makeArchive ({ { "Brenvo", programV2 }, { test::testHome().getFullPathName() + "/unikl", "x" } }), broken },
        { "home name", test::makeArchive ({ { "Brenvo", programV2 }, { "~/unikl", "x" } }), broken },
        { "no program", test::makeArchive ({ { "readme.txt", "x" } }), cz ("Po rozbalení chybí Brenvo.") },
        { "empty", juce::MemoryBlock(), broken },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::InstallerHome user;
        const auto folder = defaultInstallFolder();
        test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder);

        const auto outcome = install (c.archive, folder);
        EXPECT_TRUE (outcome.failed);
        EXPECT_TRUE (outcome.error.startsWith (c.error)) << outcome.error;
        EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV1);
        EXPECT_FALSE (folder.getSiblingFile ("unikl").exists());
        EXPECT_FALSE (test::testHome().getChildFile ("unikl").exists());
        EXPECT_FALSE (user.home.getChildFile ("unikl").exists());
        EXPECT_EQ (test::entriesOf (folder), juce::StringArray ({ "Brenvo", "Uninstall" }));
    }
}

TEST (InstallJob, ALinkPlantedInTheFolderCarriesNoFileOut)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder);
    ASSERT_TRUE (user.home.createSymbolicLink (folder.getChildFile ("zvuky"), true));

    const auto outcome = install (test::makeArchive ({ { "Brenvo", programV2 }, { "zvuky/.profile", "x" } }), folder);
    EXPECT_TRUE (outcome.failed);
    EXPECT_FALSE (user.home.getChildFile (".profile").exists());
    EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV1);
}

TEST (InstallJob, AFailedWriteFailsTheJobNamingTheFile)
{
    struct Case
    {
        const char* name;
        std::function<juce::File()> blocked;
    };
    const Case cases[] = {
        { "program", [] { return defaultInstallFolder().getChildFile ("Brenvo"); } },
        { "uninstaller", [] { return defaultInstallFolder().getChildFile ("Uninstall"); } },
        { "menu entry", [] { return menuEntryFile(); } },
        { "uninstall entry", [] { return uninstallEntryFile(); } },
        { "desktop shortcut", [] { return desktopShortcutFile(); } },
        { "record", [] { return uninstallRecordFile(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::InstallerHome user;
        // A folder with something in it where the file belongs: no rename can replace it, even as root.
        const auto blocked = c.blocked();
        blocked.getChildFile ("obsah").create();

        const auto outcome = install (test::makeArchive ({ { "Brenvo", programV1 } }), defaultInstallFolder());
        EXPECT_TRUE (outcome.failed);
        EXPECT_EQ (outcome.error, writeFailed (blocked));

        // Whatever was written is recorded, so the uninstaller can remove it.
        UninstallRecord record;
        const bool recorded = readUninstallRecord (uninstallRecordFile(), record);
        for (const auto& file : { defaultInstallFolder().getChildFile ("Brenvo"), defaultInstallFolder().getChildFile ("Uninstall"),
                                  menuEntryFile(), uninstallEntryFile(), mimePackageFile() })
        {
            if (file.existsAsFile())
            {
                EXPECT_TRUE (recorded && record.files.contains (file.getFullPathName())) << file.getFullPathName();
            }
        }
    }
}

TEST (InstallJob, RefusesFoldersWhoseRemovalWouldTouchTheUsersFiles)
{
    test::InstallerHome user;
    const auto archive = test::makeArchive ({ { "Brenvo", programV1 } });
    // Only folders inside the test's own home are tried for real; the root is checked by its rule.
    EXPECT_TRUE (installFolderProblem (juce::File ("/")).isNotEmpty());
    const juce::File refused[] = { user.home, user.home.getParentDirectory(), platform::appDataFolder(),
                                   platform::appDataFolder().getChildFile ("Brenvo"), platform::appDocumentsFolder() };
    for (const auto& folder : refused)
    {
        SCOPED_TRACE (folder.getFullPathName());
        const auto outcome = install (archive, folder);
        EXPECT_TRUE (outcome.failed);
        EXPECT_EQ (outcome.error, installFolderProblem (folder));
        EXPECT_FALSE (folder.getChildFile ("Brenvo").existsAsFile());
        EXPECT_FALSE (uninstallRecordFile().exists());
    }
    EXPECT_TRUE (installFolderProblem (user.home.getChildFile ("Programy/Brenvo")).isEmpty());
    EXPECT_TRUE (installFolderProblem (platform::documentsFolder().getChildFile ("Programy/Brenvo")).isEmpty());
}


TEST (InstallJob, ARunningWorkstationFailsTheJobAfterAboutFifteenSeconds)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder);

    test::RunningWorkstation running;
    ASSERT_TRUE (running.holding);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = install (test::makeArchive ({ { "Brenvo", programV2 } }), folder);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    EXPECT_TRUE (outcome.failed);
    EXPECT_EQ (outcome.error, cz ("Brenvo právě běží. Zavři ho a spusť instalaci znovu."));
    EXPECT_GT (seconds, 13.5);
    EXPECT_LT (seconds, 20.0);
    EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV1);
}

TEST (InstallJob, DeletingAWaitingJobStopsItAtOnceWithoutFinishing)
{
    test::InstallerHome user;
    test::RunningWorkstation running;
    ASSERT_TRUE (running.holding);

    const auto archive = test::makeArchive ({ { "Brenvo", programV1 } });
    auto job = std::make_unique<InstallJob> (defaultInstallFolder(), true, InstallSource { archive.getData(), archive.getSize(), test::fakeSetupProgram() });
    job->refreshDesktopDatabases = false;
    job->startThread();
    while (job->getStage() < stageWaiting)
        juce::Thread::sleep (5);
    juce::Thread::sleep (100);

    EXPECT_FALSE (job->isFinished());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    job.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 400.0);
    EXPECT_FALSE (defaultInstallFolder().getChildFile ("Brenvo").exists());
}
