/*
 * Runs real install jobs against a throwaway user home and checks what they leave on disk, in the
 * uninstall record and in the error text. The tests create an InstallerHome before they ask for an
 * installer path, because those paths follow the environment it sets. An archive is then built in
 * memory and handed to a job, mostly through install() or installOrFail(). Failure tests put a
 * known state in place first, an installed version 1 or a listing of the home, and require that
 * state back after the failed run. Others cover links at the installer's own names, refused
 * folders and a workstation holding the instance lock.
 */
#include "installer/InstallerTestKit.h"

#include "installer/InstallJob.h"
#include "installer/SetupPaths.h"
#include "installer/UninstallRecord.h"
#include "platform/FileTypeRegistration.h"
#include "platform/InstanceGuard.h"
#include "platform/InterProcessLock.h"
#include "platform/UserFolders.h"
#include "installer/MenuEntries.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <optional>

using namespace brenvo;
using namespace brenvo::installer;

namespace
{
// JUCE expects a plain char literal to be ASCII, so Czech text with accents has to go through
// fromUTF8 to compare equal with the job's messages.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The two texts differ, so loading the installed file tells which version is on disk after a
// failed or repeated run.
const juce::String programV1 = "#!/bin/sh\necho Brenvo 1\n";
const juce::String programV2 = "#!/bin/sh\necho Brenvo 2 -- newer\n";

// Copied out of the job before install() destroys it, so a test can still judge how the run ended.
struct Outcome
{
    bool finished = false, failed = false;
    juce::String error;
};

// Runs one job to its end and hands back the result without demanding success, which the failure
// tests need; installOrFail() is the counterpart for set-up steps. The job gets a pointer and a
// size into the archive, so the archive has to outlive the job. It does here, because the job is
// local and the caller owns the archive.
Outcome install (const juce::MemoryBlock& archive, const juce::File& folder, bool desktopShortcut = true,
                 const juce::File& setup = test::fakeSetupProgram())
{
    InstallJob job (folder, desktopShortcut, { archive.getData(), archive.getSize(), setup });
    // Set before runToEnd() starts the thread, so this write can't race with the job.
    job.refreshDesktopDatabases = false;
    test::runToEnd (job);
    return { job.isFinished(), job.hasFailed(), job.getErrorText() };
}

// The common start of a write error. The reason is appended by the test, as in ": soubor je příliš
// velký.", so path and reason are both compared.
juce::String writeFailed (const juce::File& f) { return cz ("Nepodařilo se zapsat soubor ") + f.getFullPathName(); }
} // namespace

TEST (InstallJob, InstallsProgramUninstallerEntriesShortcutAndRecord)
{
    // Has to come before the first path call: defaultInstallFolder() gives .local/share/Brenvo
    // below this home only once the variables point here.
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
    // makeArchive() passes no file mode to the ZIP builder, so the executable bits have to come
    // from the job.
    EXPECT_EQ (test::fileMode (program), 0755);
    EXPECT_EQ (uninstaller.loadFileAsString(), setup.loadFileAsString());
    EXPECT_EQ (test::fileMode (uninstaller), 0755);
    // Nothing half-written stays behind.
    EXPECT_EQ (test::entriesOf (folder), juce::StringArray ({ "Brenvo", "Uninstall" }));

    EXPECT_EQ (menuEntryFile().loadFileAsString(), desktopEntryFor (program));
    EXPECT_EQ (mimePackageFile().loadFileAsString(), projectMimePackage());
    // The desktop is "Plocha" because InstallerHome sets XDG_DESKTOP_DIR to that folder.
    EXPECT_EQ (desktopShortcutFile(), user.home.getChildFile ("Plocha/brenvo.desktop"));
    EXPECT_EQ (desktopShortcutFile().loadFileAsString(), desktopEntryFor (program));
    EXPECT_EQ (test::fileMode (desktopShortcutFile()), 0755);
    const auto uninstallEntry = uninstallEntryFile().loadFileAsString();
    EXPECT_TRUE (uninstallEntry.contains (cz ("Name=Odinstalovat Brenvo\n"))) << uninstallEntry;
    EXPECT_TRUE (uninstallEntry.contains ("Exec=\"" + uninstaller.getFullPathName() + "\" --uninstall\n")) << uninstallEntry;

    EXPECT_EQ (uninstallRecordFile(), user.home.getChildFile (".local/share/Brenvo-Setup/uninstall.json"));
    UninstallRecord record;
    // Fatal on failure, since the field checks below mean nothing for a record that was not read.
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    EXPECT_EQ (record.displayName, "Brenvo");
    EXPECT_EQ (record.displayVersion, "0.9.3");
    EXPECT_EQ (record.publisher, "Kalmer Rovozovizu");
    EXPECT_EQ (record.installLocation, folder.getFullPathName());
    EXPECT_EQ (record.displayIcon, program.getFullPathName());
    EXPECT_EQ (record.uninstallString, "\"" + uninstaller.getFullPathName() + "\" --uninstall");
    // Sorted on a copy, like the expected list, so the order in which the job recorded its files
    // doesn't matter. The comparison still catches a missing, extra or doubled path.
    auto files = record.files;
    files.sort (false);
    juce::StringArray expected { program.getFullPathName(), uninstaller.getFullPathName(), menuEntryFile().getFullPathName(),
                                 mimePackageFile().getFullPathName(), uninstallEntryFile().getFullPathName(),
                                 desktopShortcutFile().getFullPathName() };
    expected.sort (false);
    EXPECT_EQ (files, expected);

    // Looking for a running workstation leaves nothing in the settings.
    EXPECT_FALSE (platform::appDataFolder().exists());
}

TEST (InstallJob, ReinstallReplacesTheProgramAndKeepsOtherFiles)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder, true);
    // A file the archive doesn't contain. It has to survive the update and stay out of the record,
    // which lists what the installer itself put there.
    const auto planted = folder.getChildFile ("moje-poznamky.txt");
    planted.replaceWithText ("neztratit");

    // The second run writes no desktop shortcut; the one of the first stays recorded.
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV2 }, { "zvuky/klik.txt", "klik" } }), folder, false);
    EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV2);
    EXPECT_EQ (test::fileMode (folder.getChildFile ("Brenvo")), 0755);
    EXPECT_EQ (folder.getChildFile ("zvuky/klik.txt").loadFileAsString(), "klik");
    // A member other than the program comes out without the executable bit.
    EXPECT_EQ (test::fileMode (folder.getChildFile ("zvuky/klik.txt")), 0644);
    EXPECT_EQ (planted.loadFileAsString(), "neztratit");
    EXPECT_TRUE (desktopShortcutFile().existsAsFile());

    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    // The second run was asked for no shortcut, so this path can only come from the record of the
    // first run. Dropping it would leave a file on the desktop that no record knows about.
    EXPECT_TRUE (record.files.contains (desktopShortcutFile().getFullPathName()));
    EXPECT_TRUE (record.files.contains (folder.getChildFile ("zvuky/klik.txt").getFullPathName()));
    EXPECT_FALSE (record.files.contains (planted.getFullPathName()));
}

TEST (InstallJob, ABrokenArchiveKeepsTheOldProgram)
{
    // Stored rather than deflated, so the program's text stands in the archive as plain bytes and
    // can be found and changed in place.
    const auto good = test::makeArchive ({ { "Brenvo", juce::String::repeatedString (programV2, 200) } }, true);

    // The same archive with one byte of the program changed: only the checksum can tell.
    auto flipped = good;
    const auto* bytes = static_cast<const char*> (good.getData());
    // The " 2" matters: the member name "Brenvo" stands in the archive as well, and a search for
    // it alone would stop there instead of in the content.
    const std::string marker = "Brenvo 2";
    const auto at = std::search (bytes, bytes + good.getSize(), marker.begin(), marker.end()) - bytes;
    ASSERT_LT (at + 2000, (long) good.getSize());
    // The content is 200 copies of a 33-byte text, 6600 bytes. The marker begins 15 bytes into the
    // first copy, so 2000 bytes further on is still content, well before the ZIP's directory.
    // Flipping one bit there leaves the sizes and the structure intact.
    static_cast<char*> (flipped.getData())[at + 2000] ^= 0x20;

    auto cut = good;
    // A ZIP is read from the directory record at its end, so losing the last 10 bytes damages that
    // record while the program's bytes are all still present.
    cut.setSize (good.getSize() - 10);

    // 14 is the length of the text without its terminating zero.
    juce::MemoryBlock notAnArchive ("tohle neni zip", 14);

    struct Case
    {
        const char* name;
        juce::MemoryBlock archive;
        juce::String error;
    };
    const juce::String broken = cz ("Rozbalení souborů se nepovedlo: ");
    // The three "unikl" members try to get out by a parent step, an absolute path and a home
    // shorthand. Each of those archives also holds a valid program, so the bad name alone has to
    // fail the whole run. For unpacking errors only the start of the message is listed, as the
    // detail after the colon differs from case to case.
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
        // A new home for each case, so leftovers of one can't hide or cause a failure in the next.
        test::InstallerHome user;
        const auto folder = defaultInstallFolder();
        test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder);

        const auto outcome = install (c.archive, folder);
        EXPECT_TRUE (outcome.failed);
        EXPECT_TRUE (outcome.error.startsWith (c.error)) << outcome.error;
        EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV1);
        // The places the three names lead to when taken from the install folder: beside it, in the
        // test home and in the user's home. They are checked for every case, not just the matching
        // one.
        EXPECT_FALSE (folder.getSiblingFile ("unikl").exists());
        EXPECT_FALSE (test::testHome().getChildFile ("unikl").exists());
        EXPECT_FALSE (user.home.getChildFile ("unikl").exists());
        // Hidden entries count too, so a temporary file or folder left by the failed unpacking
        // would show up here.
        EXPECT_EQ (test::entriesOf (folder), juce::StringArray ({ "Brenvo", "Uninstall" }));
    }
}

TEST (InstallJob, ALinkPlantedInTheFolderCarriesNoFileOut)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder);
    // Makes "zvuky" in the install folder a link to the home itself. Writing the member
    // "zvuky/.profile" by its plain path would then create .profile in the user's home.
    ASSERT_TRUE (user.home.createSymbolicLink (folder.getChildFile ("zvuky"), true));

    const auto outcome = install (test::makeArchive ({ { "Brenvo", programV2 }, { "zvuky/.profile", "x" } }), folder);
    EXPECT_TRUE (outcome.failed);
    EXPECT_FALSE (user.home.getChildFile (".profile").exists());
    // The program in the same archive is harmless, yet it must not be replaced either: one bad
    // member fails the update as a whole.
    EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV1);
}

// Every failure before the end takes back what the job made: the home is as it was, and the
// error says which file and why.
TEST (InstallJob, AFailedInstallNamesTheFileAndLeavesTheHomeAsItWas)
{
    // The paths are kept as functions because the table is built before any InstallerHome exists.
    // Called inside the loop, they resolve in the home of the current case.
    const auto program = [] { return defaultInstallFolder().getChildFile ("Brenvo"); };
    // 300,000 bytes, well over the 65,536 that the full-disk case allows for one file.
    const auto big = juce::String::repeatedString ("0123456789", 30000);
    // A case needs `blocked` or `error`, because the expected text falls back to the blocked name
    // when `error` is empty. With both empty, that fallback would call an empty std::function,
    // which throws.
    struct Case
    {
        const char* name;
        std::function<juce::File()> blocked; // a folder with something in it stands at this name
        juce::String archiveProgram;         // none: an archive without the program
        bool fullDisk;
        std::function<juce::String()> error; // else the blocked name's
    };
    const Case cases[] = {
        { "program", program, programV1, false, nullptr },
        { "uninstaller", [] { return defaultInstallFolder().getChildFile ("Uninstall"); }, programV1, false, nullptr },
        { "menu entry", menuEntryFile, programV1, false, nullptr },
        { "uninstall entry", uninstallEntryFile, programV1, false, nullptr },
        { "desktop shortcut", desktopShortcutFile, programV1, false, nullptr },
        { "record", uninstallRecordFile, programV1, false, nullptr },
        { "full disk", nullptr, big, true, [&] { return writeFailed (program()) + cz (": soubor je příliš velký."); } },
        { "missing program", nullptr, {}, false, [] { return cz ("Po rozbalení chybí Brenvo."); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::InstallerHome user;
        if (c.blocked != nullptr)
        {
            // create() makes missing parent folders, so the blocked name itself becomes a folder.
            // The file inside keeps it from being empty, so it can't be swapped for a file without
            // losing something the listing shows.
            ASSERT_TRUE (c.blocked().getChildFile ("obsah").create());
        }
        // Taken after the obstacle is planted, so the obstacle also has to survive the failed run.
        const auto before = test::listingOf (user.home);

        const auto archive = c.archiveProgram.isEmpty() ? test::makeArchive ({ { "readme.txt", "x" } })
                                                        : test::makeArchive ({ { "Brenvo", c.archiveProgram } }, true);
        Outcome outcome;
        {
            // The optional applies the limit to the full-disk case alone, and the inner block ends
            // it before the checks below run.
            std::optional<test::ScopedFileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace (65536);
            outcome = install (archive, defaultInstallFolder());
        }
        EXPECT_TRUE (outcome.failed);
        // For the "menu entry" case this expects the write error with the full path of
        // menuEntryFile() and then the reason that a folder stands in its place.
        EXPECT_EQ (outcome.error, c.error != nullptr ? c.error() : writeFailed (c.blocked()) + cz (": na jeho místě je složka."));
        // Equal listings mean that no file, folder or temporary name was left, and that nothing
        // already there changed its content.
        EXPECT_EQ (test::listingOf (user.home), before);
    }
}

// A record that can be neither read nor written: the earlier installation stays whole.
TEST (InstallJob, AnUnrecordableUpdateKeepsThePreviousInstallation)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder, true);
    ASSERT_TRUE (uninstallRecordFile().deleteFile());
    // With a folder at the record's name, the job can neither learn what was installed earlier nor
    // put a new record in place.
    ASSERT_TRUE (uninstallRecordFile().getChildFile ("obsah").create());
    const auto before = test::listingOf (user.home);

    // The update brings a changed program and a member in a new folder, so going back means both
    // restoring an old file and removing what was added.
    const auto outcome = install (test::makeArchive ({ { "Brenvo", programV2 }, { "zvuky/klik.txt", "klik" } }), folder);
    EXPECT_TRUE (outcome.failed);
    // Only the start is compared; the reason behind the path is left open here.
    EXPECT_TRUE (outcome.error.startsWith (writeFailed (uninstallRecordFile()))) << outcome.error;
    EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV1);
    EXPECT_EQ (test::listingOf (user.home), before);
}

// The user's documents linked at every name the installer writes: an update replaces the links
// and leaves what they led to byte for byte.
TEST (InstallJob, AnUpdateReplacesLinksAtItsNamesAndNeverWritesWhereTheyLead)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder, true);
    const auto setup = test::fakeSetupProgram();
    const auto program = folder.getChildFile ("Brenvo"), uninstaller = folder.getChildFile ("Uninstall");

    const auto documents = user.home.getChildFile ("Dokumenty");
    const auto bashrc = test::plantDocument (user.home.getChildFile (".bashrc"));
    const auto recordCopy = documents.getChildFile ("zaznam.json");
    // A copy of the real record instead of random bytes: installedLocation() is called below when
    // the record's name is already a link, and the recorded folder still has to be found through
    // it.
    ASSERT_TRUE (uninstallRecordFile().copyFileTo (recordCopy));
    // Is not created, so the link to it dangles. Writing through such a link would bring the file
    // into being, which the check after the update would notice.
    const auto nowhere = user.home.getChildFile ("nikde.desktop");
    struct Link
    {
        juce::File name, leadsTo;
        // Empty for the record, whose content is checked by reading it back at the end of the
        // test.
        juce::String expected;
    };
    const Link links[] = {
        { program, test::plantDocument (documents.getChildFile ("dopis.odt"), 20000), programV2 },
        { uninstaller, test::plantDocument (documents.getChildFile ("smlouva.pdf")), setup.loadFileAsString() },
        { menuEntryFile(), bashrc, desktopEntryFor (program) },
        { mimePackageFile(), test::plantDocument (documents.getChildFile ("tabulka.ods")), projectMimePackage() },
        { desktopShortcutFile(), test::plantDocument (documents.getChildFile ("foto.jpg")), desktopEntryFor (program) },
        { uninstallEntryFile(), nowhere, uninstallEntryFor (uninstaller) },
        { uninstallRecordFile(), recordCopy, {} },
    };
    for (const auto& link : links)
    {
        // The installed file has to go first: JUCE's overwrite flag replaces an existing link, not
        // an ordinary file.
        ASSERT_TRUE (link.name.deleteFile());
        ASSERT_TRUE (link.leadsTo.createSymbolicLink (link.name, true)) << link.name.getFullPathName();
    }
    const auto documentsBefore = test::listingOf (documents);
    // .bashrc lies outside the documents folder, so the listing above doesn't cover it and its
    // bytes are compared separately.
    juce::MemoryBlock bashrcBytes;
    bashrc.loadFileAsData (bashrcBytes);

    // As `--update` runs it: into the recorded folder, the desktop shortcut renewed.
    const auto outcome = install (test::makeArchive ({ { "Brenvo", programV2 } }), installedLocation(), true, setup);
    ASSERT_FALSE (outcome.failed) << outcome.error;

    EXPECT_EQ (test::listingOf (documents), documentsBefore);
    juce::MemoryBlock bashrcAfter;
    bashrc.loadFileAsData (bashrcAfter);
    EXPECT_TRUE (bashrcAfter == bashrcBytes);
    EXPECT_FALSE (nowhere.exists());
    for (const auto& link : links)
    {
        SCOPED_TRACE (link.name.getFullPathName());
        // Both checks are needed: existsAsFile() follows links and would also be true for a link
        // that leads to a file.
        EXPECT_FALSE (link.name.isSymbolicLink());
        EXPECT_TRUE (link.name.existsAsFile());
        if (link.expected.isNotEmpty())
        {
            EXPECT_EQ (link.name.loadFileAsString(), link.expected);
        }
    }
    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    EXPECT_TRUE (record.files.contains (program.getFullPathName()));
    EXPECT_TRUE (record.files.contains (desktopShortcutFile().getFullPathName()));
}

// A link at the install folder or the record's folder leads to someone else's folder: nothing is
// written there. Folders of the user's own layout (the applications folder kept elsewhere) are
// used as they are.
TEST (InstallJob, TheInstallersOwnFoldersAreNeverReachedThroughALink)
{
    // Functions again, because each pass of the loop has its own home and the paths must be
    // resolved there.
    const std::function<juce::File()> ownFolders[] = { defaultInstallFolder, [] { return uninstallRecordFile().getParentDirectory(); } };
    for (const auto& own : ownFolders)
    {
        test::InstallerHome user;
        const auto elsewhere = user.home.getChildFile ("Dokumenty/Cizi");
        // Named like the installer's own files, so writing through the link would overwrite them
        // and change their hashes in the listing.
        test::plantDocument (elsewhere.getChildFile ("Uninstall"));
        test::plantDocument (elsewhere.getChildFile ("uninstall.json"));
        // Creates the link at own() and lets it lead to `elsewhere`, so the job meets the link
        // where it would expect its own folder.
        ASSERT_TRUE (elsewhere.createSymbolicLink (own(), true));
        const auto before = test::listingOf (user.home);

        const auto outcome = install (test::makeArchive ({ { "Brenvo", programV1 } }), defaultInstallFolder());
        EXPECT_TRUE (outcome.failed);
        EXPECT_EQ (outcome.error, linkedFolderProblem (own()));
        EXPECT_EQ (test::listingOf (user.home), before);
    }

    test::InstallerHome user;
    const auto dotfiles = user.home.getChildFile ("dotfiles/applications");
    ASSERT_TRUE (dotfiles.createDirectory());
    // The opposite case: the applications folder is the user's, not the installer's, so a link
    // there is followed. The entry has to arrive in the linked folder and the link has to stay.
    ASSERT_TRUE (dotfiles.createSymbolicLink (menuEntryFile().getParentDirectory(), true));
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), defaultInstallFolder());
    EXPECT_TRUE (menuEntryFile().getParentDirectory().isSymbolicLink());
    EXPECT_TRUE (dotfiles.getChildFile ("brenvo.desktop").existsAsFile());
}

TEST (InstallJob, RefusesFoldersWhoseRemovalWouldTouchTheUsersFiles)
{
    test::InstallerHome user;
    const auto archive = test::makeArchive ({ { "Brenvo", programV1 } });
    // Only folders inside the test's own home are tried for real; the root is checked by its rule.
    EXPECT_TRUE (installFolderProblem (juce::File ("/")).isNotEmpty());
    // Folders that hold or may hold the user's own things: the home, its parent, the settings, a
    // folder inside the settings, and the documents.
    const juce::File refused[] = { user.home, user.home.getParentDirectory(), platform::appDataFolder(),
                                   platform::appDataFolder().getChildFile ("Brenvo"), platform::appDocumentsFolder() };
    for (const auto& folder : refused)
    {
        SCOPED_TRACE (folder.getFullPathName());
        const auto outcome = install (archive, folder);
        EXPECT_TRUE (outcome.failed);
        // The job has to report the same text that installFolderProblem() gives, so a caller
        // asking beforehand and the job itself agree on the reason.
        EXPECT_EQ (outcome.error, installFolderProblem (folder));
        EXPECT_FALSE (folder.getChildFile ("Brenvo").existsAsFile());
        EXPECT_FALSE (uninstallRecordFile().exists());
    }
    EXPECT_TRUE (installFolderProblem (user.home.getChildFile ("Programy/Brenvo")).isEmpty());
    // A subfolder of the documents is accepted although the documents folder itself is refused
    // above.
    EXPECT_TRUE (installFolderProblem (platform::documentsFolder().getChildFile ("Programy/Brenvo")).isEmpty());
}


TEST (InstallJob, ARunningWorkstationFailsTheJobAfterAboutFifteenSeconds)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    // Has to run before the lock is taken, or this first installation would be held up as well.
    test::installOrFail (test::makeArchive ({ { "Brenvo", programV1 } }), folder);

    test::RunningWorkstation running;
    // Without the lock actually held, the update would have nothing to wait for and the test would
    // prove nothing.
    ASSERT_TRUE (running.holding);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = install (test::makeArchive ({ { "Brenvo", programV2 } }), folder);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    EXPECT_TRUE (outcome.failed);
    EXPECT_EQ (outcome.error, cz ("Brenvo právě běží. Zavři ho a spusť instalaci znovu."));
    // A job that gave up at once would report failure too; the lower bound shows that it really
    // waited.
    EXPECT_GT (seconds, 13.5);
    EXPECT_LT (seconds, 45.0); // the 15 s, with room for a busy machine
    EXPECT_EQ (folder.getChildFile ("Brenvo").loadFileAsString(), programV1);
}

TEST (InstallJob, DeletingAWaitingJobStopsItAtOnceWithoutFinishing)
{
    test::InstallerHome user;
    test::RunningWorkstation running;
    ASSERT_TRUE (running.holding);
    // Taken after RunningWorkstation, whose constructor creates the lock file, so that file can't
    // appear as a difference later.
    const auto before = test::listingOf (user.home);

    const auto archive = test::makeArchive ({ { "Brenvo", programV1 } });
    // Held by pointer so that its destruction can be timed. The archive is declared first and
    // therefore outlives the job that reads from it.
    auto job = std::make_unique<InstallJob> (defaultInstallFolder(), true, InstallSource { archive.getData(), archive.getSize(), test::fakeSetupProgram() });
    job->refreshDesktopDatabases = false;
    job->startThread();
    // Compares with < because a poll every 5 ms may miss a short stage; a later one ends the loop
    // as well.
    while (job->getStage() < stageWaiting)
        juce::Thread::sleep (5);
    // Gives the job time to settle into its wait, so the deletion interrupts a wait in progress
    // and not just its start.
    juce::Thread::sleep (100);

    // Has to be asked before reset(), after which there is no job left to ask.
    EXPECT_FALSE (job->isFinished());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    job.reset();
    // Waiting for the workstation would take the job's 15 s; a busy machine is slow by far less.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_EQ (test::listingOf (user.home), before); // the folder it made goes again
}
