/*
 * Runs the uninstaller against homes prepared on disk and checks both what goes and what must
 * stay. Most tests install with test::installOrFail or write a record by hand, add files, links or
 * record entries that aren't the installation's, call runUninstall() and then look at the disk,
 * the outcome and the text shown to the user. The record is the shared state: the installer writes
 * it, the uninstaller goes by it, and whatever it leaves in place is written back to it. The last
 * two tests deal with temporaries left by killed runs, which are recognised by name and not by the
 * record.
 */
#include "installer/InstallerTestKit.h"

#include "installer/SetupPaths.h"
#include "installer/Uninstall.h"
#include "installer/UninstallRecord.h"
#include "platform/UserFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace brenvo;
using namespace brenvo::installer;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Makes a new archive at each call. The second file sits in a subfolder, so an uninstall has to
// clear a nested folder as well before the install folder can go.
const auto archive = [] { return test::makeArchive ({ { "Brenvo", "#!/bin/sh\n" }, { "zvuky/klik.txt", "klik" } }); };

// Creates missing parent folders and returns the file, so that a test can plant and name it in one
// step. A path through a linked folder writes into the folder the link leads to.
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

    // Planted after the installation, so the record knows nothing of it although it lies in the
    // install folder.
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
    // The first uninstall deleted the record along with the files, so this is a complete
    // installation again, this time without the shortcut.
    test::installOrFail (archive(), folder, false);
    EXPECT_TRUE (runUninstall (false).folderRemoved);
    EXPECT_FALSE (folder.exists());
    // The folder that held the record goes as well, not just the record.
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
    // Added to a genuine record: the user's files by full path, relative names, a path that starts
    // in the install folder and climbs out of it, and whole folders. With the default folder at
    // ~/.local/share/Brenvo, the three steps up lead to the home, so that path means ~/.profile.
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
    // The foreign names don't stop the uninstall: the installation's own files in the same record
    // still go.
    EXPECT_FALSE (folder.getChildFile ("Brenvo").exists());

    // What stayed stays recorded.
    UninstallRecord after;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), after));
    // The refused names are kept word for word and in their order, while the removed files have
    // dropped out of the list.
    EXPECT_EQ (after.files, foreign);

    // A record that names the home folder as the installation removes nothing there.
    after.installLocation = user.home.getFullPathName();
    // The file does lie directly in the recorded folder this time, so being inside it can't be
    // enough to have it deleted.
    after.files = { user.home.getChildFile (".profile").getFullPathName() };
    ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), after, error));
    runUninstall (false);
    EXPECT_TRUE (profile.existsAsFile());
    EXPECT_TRUE (user.home.isDirectory());
}

// The record kept as a link to the user's own copy: what stays is recorded in the link's place.
TEST (Uninstall, RewritesTheRecordInPlaceOfALink)
{
    test::InstallerHome user;
    test::installOrFail (archive(), defaultInstallFolder(), false);
    const auto profile = plant (user.home.getChildFile (".profile"), "PATH=x");
    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    // A name the uninstaller must refuse. Without something left over the record would be deleted,
    // and no rewriting would take place.
    record.files.add (profile.getFullPathName());
    const auto copy = platform::documentsFolder().getChildFile ("zaznam.json");
    juce::String error;
    ASSERT_TRUE (writeUninstallRecord (copy, record, error)) << error;
    // The record makes room for a link to the copy, so the uninstaller reads the same contents
    // through the link.
    ASSERT_TRUE (uninstallRecordFile().deleteFile());
    ASSERT_TRUE (copy.createSymbolicLink (uninstallRecordFile(), true));
    const auto copyBefore = copy.loadFileAsString();

    const auto outcome = runUninstall (false);
    EXPECT_EQ (outcome.kept, juce::StringArray (profile.getFullPathName()));
    // Had the new record been written through the link, the user's copy would now hold the
    // shortened list.
    EXPECT_EQ (copy.loadFileAsString(), copyBefore);
    EXPECT_FALSE (uninstallRecordFile().isSymbolicLink());
    UninstallRecord after;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), after));
    EXPECT_EQ (after.files, outcome.kept);
}

// Links planted in the install folder to the home, settings and projects folders, and a record
// naming files through them: only the installation goes.
TEST (Uninstall, LinksInTheInstallFolderLeadNowhere)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (archive(), folder, false);

    const auto projects = platform::appDocumentsFolder().getChildFile ("Projekty");
    const auto profile = plant (user.home.getChildFile (".profile"), "PATH=x");
    const auto settings = plant (platform::appDataFolder().getChildFile ("nastaveni.json"), "{}");
    const auto song = plant (projects.getChildFile ("a.brenvo"), "{}");
    // Three links to folders and one to a file. The one to the settings sits a level deeper, in a
    // folder the installation made itself, so the links must be noticed at every depth and not
    // only at the top.
    ASSERT_TRUE (user.home.createSymbolicLink (folder.getChildFile ("domov"), true));
    ASSERT_TRUE (platform::appDataFolder().createSymbolicLink (folder.getChildFile ("zvuky/nastaveni"), true));
    ASSERT_TRUE (projects.createSymbolicLink (folder.getChildFile ("projekty"), true));
    ASSERT_TRUE (profile.createSymbolicLink (folder.getChildFile ("profil"), true));

    UninstallRecord record;
    ASSERT_TRUE (readUninstallRecord (uninstallRecordFile(), record));
    // Each of these starts with the install folder's path and looks like a file inside it, but a
    // linked folder on the way takes it elsewhere: "domov/.profile" is the user's own ~/.profile.
    const juce::StringArray through { folder.getFullPathName() + "/domov/.profile",
                                      folder.getFullPathName() + "/zvuky/nastaveni/nastaveni.json",
                                      folder.getFullPathName() + "/projekty/a.brenvo",
                                      folder.getFullPathName() + "/domov/.local/share/Brenvo-Setup/uninstall.json" };
    record.files.addArray (through);
    record.files.add (folder.getChildFile ("profil").getFullPathName()); // a link in a file's place
    juce::String error;
    ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error)) << error;

    const auto outcome = runUninstall (false);
    // Leaving some names in place doesn't change the status, since the installation itself was
    // removed.
    EXPECT_EQ (outcome.status, UninstallOutcome::done);
    EXPECT_EQ (profile.loadFileAsString(), "PATH=x");
    EXPECT_EQ (settings.loadFileAsString(), "{}");
    EXPECT_EQ (song.loadFileAsString(), "{}");
    EXPECT_FALSE (folder.getChildFile ("Brenvo").exists());
    EXPECT_FALSE (folder.getChildFile ("profil").isSymbolicLink()); // the link went, not its target
    // The "profil" entry isn't among the kept ones: there the recorded name is itself the link and
    // can be removed without touching its target. In the other four the link is a folder along the
    // way.
    EXPECT_EQ (outcome.kept, through);
    EXPECT_TRUE (folder.getChildFile ("zvuky/nastaveni").isSymbolicLink()); // unrecorded: the folder keeps it
    EXPECT_TRUE (folder.isDirectory());
    // The folder stayed, so the report has to tell the user where it is.
    EXPECT_TRUE (uninstallReport (outcome).contains (folder.getFullPathName()));
}

// A record whose install folder is not an installation removes nothing there, nor the folder.
TEST (Uninstall, AForeignInstallFolderIsLeftAlone)
{
    // Each case breaks one thing an installation must have: the folder's name, the program in it,
    // or being a real folder and not a link.
    struct Case
    {
        const char* name;
        const char* folder;     // below the home folder
        bool plantProgram;      // a file named as the program, recorded
        const char* linkToHome; // made a link to the home folder instead, when set
    };
    const Case cases[] = {
        { "ssh keys", ".ssh", true, nullptr },
        { "a Brenvo folder without the program", "Cizi/Brenvo", false, nullptr },
        { "a link to the home folder named Brenvo", "Odkazy/Brenvo", true, "Odkazy/Brenvo" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::InstallerHome user;
        const auto folder = user.home.getChildFile (c.folder);
        if (c.linkToHome != nullptr)
        {
            // The link needs an existing parent folder, and it must be there before anything is
            // planted, or the planting would create an ordinary folder in its place.
            folder.getParentDirectory().createDirectory();
            ASSERT_TRUE (user.home.createSymbolicLink (folder, true));
        }
        // In the link case this writes to the home folder itself, so deleting it through the link
        // would cost the user a real file.
        const auto key = plant (folder.getChildFile ("id_ed25519"), "tajne");
        UninstallRecord record = recordFor (folder);
        record.files = { key.getFullPathName() };
        // Without the program the folder has only its name in its favour, and the key is the
        // single recorded file.
        if (c.plantProgram)
            record.files.add (plant (folder.getChildFile ("Brenvo"), "#!/bin/sh\n").getFullPathName());
        juce::String error;
        ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error)) << error;

        const auto outcome = runUninstall (false);
        EXPECT_EQ (key.loadFileAsString(), "tajne");
        // isDirectory() follows links, so in the link case this also says that the home folder is
        // still there.
        EXPECT_TRUE (folder.isDirectory());
        // Everything recorded is kept, the file named as the program included: in a folder that
        // isn't an installation, its name earns it nothing.
        EXPECT_EQ (outcome.kept, record.files);
        EXPECT_FALSE (outcome.folderRemoved);
        // Removing nothing is no uninstall, and the user is warned.
        EXPECT_TRUE (uninstallReportIsWarning (outcome));
        EXPECT_EQ (uninstallReport (outcome), cz ("Nic jsem neodstranil: záznam o instalaci neuvádí nic, co by patřilo k instalaci Brenva. "
                                                  "Tyhle soubory jsem nechal na místě: ")
                                                  + record.files.joinIntoString (", "));
    }

    // A record whose files are all gone already.
    test::InstallerHome user;
    // The program is recorded but was never planted in this new home, so there is nothing to
    // remove and nothing to keep. The outcome still counts as a warning, and the record, having
    // nothing left to tell, is deleted.
    auto record = recordFor (defaultInstallFolder());
    record.files = { programFileIn (defaultInstallFolder()).getFullPathName() };
    juce::String error;
    ASSERT_TRUE (writeUninstallRecord (uninstallRecordFile(), record, error)) << error;
    const auto outcome = runUninstall (false);
    EXPECT_TRUE (uninstallReportIsWarning (outcome));
    EXPECT_EQ (uninstallReport (outcome), cz ("Nic jsem neodstranil: soubory ze záznamu o instalaci už tu nejsou. Záznam jsem smazal."));
    EXPECT_FALSE (uninstallRecordFile().exists());
}

TEST (Uninstall, WithoutAUsableRecordNothingIsTouchedAndTheUserIsTold)
{
    test::InstallerHome user;
    // A program in the default folder but no record: the uninstaller must not conclude from the
    // place alone that the file is its own.
    const auto program = plant (defaultInstallFolder().getChildFile ("Brenvo"), "x");
    auto outcome = runUninstall (false);
    EXPECT_EQ (outcome.status, UninstallOutcome::noRecord);
    EXPECT_TRUE (outcome.removed.isEmpty());
    EXPECT_TRUE (uninstallReportIsWarning (outcome));
    // Looking for a running workstation leaves nothing in the settings.
    EXPECT_FALSE (platform::appDataFolder().exists());
    EXPECT_TRUE (uninstallReport (outcome).contains (cz ("Záznam o instalaci chybí")));

    // JSON that breaks off in the middle. The file exists but can't be read as a record, which has
    // its own status and its own text, apart from a missing one.
    plant (uninstallRecordFile(), "{ \"Files\": [");
    outcome = runUninstall (false);
    EXPECT_EQ (outcome.status, UninstallOutcome::brokenRecord);
    EXPECT_EQ (uninstallReport (outcome), cz ("Záznam o instalaci je poškozený, takže jsem nic neodstranil. Složku s Brenvem smaž ručně."));
    EXPECT_TRUE (program.existsAsFile());
}

TEST (Uninstall, ARunningWorkstationIsRefusedAndAFinishedUninstallSaysSo)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (archive(), folder, true);
    {
        // Lives only to the end of this block, so the second uninstall below finds no workstation
        // running.
        test::RunningWorkstation running;
        ASSERT_TRUE (running.holding);
        const auto outcome = runUninstall (false);
        EXPECT_EQ (outcome.status, UninstallOutcome::workstationRunning);
        EXPECT_EQ (uninstallReport (outcome), cz ("Brenvo právě běží. Zavři ho a spusť odinstalaci znovu."));
        // The refusal comes before the first deletion: program, menu entry and record are all
        // still there, so the uninstall can simply be started again.
        EXPECT_TRUE (folder.getChildFile ("Brenvo").existsAsFile());
        EXPECT_TRUE (menuEntryFile().existsAsFile());
        EXPECT_TRUE (uninstallRecordFile().existsAsFile());
    }
    const auto outcome = runUninstall (false);
    EXPECT_EQ (outcome.status, UninstallOutcome::done);
    EXPECT_TRUE (outcome.folderRemoved);
    EXPECT_EQ (uninstallReport (outcome), cz ("Brenvo je odinstalované. Tvoje nahrávky a projekty v Dokumentech zůstaly."));
    EXPECT_FALSE (uninstallReportIsWarning (outcome));
}

// An installer or uninstaller killed while writing leaves its temporaries in the installation:
// the next install removes them, and so does an uninstall, which then removes the folder. A
// temporary of a run still going stays.
TEST (Uninstall, AKilledInstallersTemporariesAreItsOwnAndGo)
{
    test::InstallerHome user;
    const auto folder = defaultInstallFolder();
    test::installOrFail (archive(), folder, false);

    // Backdated by half an hour, so that the leftovers don't look like files being written at this
    // moment.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (30);
    // Called twice, because the second installation removes the first set and the uninstall needs
    // its own.
    const auto leave = [&] {
        juce::Array<juce::File> left;
        // The number after "tmp-" is the process id of the run. Linux hands out none above
        // 4194304, so 999999999 can't belong to a live one. The second name has no number at all
        // and must go as well.
        for (const auto* name : { ".Brenvo.tmp-999999999-Ab3dE5", ".Uninstall.tmp-Zx81Qq", "zvuky/.klik.txt.tmp-999999999-Ab3dE5" })
        {
            const auto f = plant (folder.getChildFile (name), "x");
            EXPECT_TRUE (f.setLastModificationTime (old)) << name;
            left.add (f);
        }
        return left;
    };

    auto left = leave();
    // Process 1 is running for as long as the system is, so this temporary counts as one still in
    // use.
    const auto live = plant (folder.getChildFile (".Brenvo.tmp-1-Ab3dE5"), "x");
    test::installOrFail (archive(), folder, false);
    for (const auto& f : left)
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
    EXPECT_TRUE (live.existsAsFile());
    // It has to go by hand before the uninstall: a file left in the folder would keep the folder,
    // and folderRemoved would be false.
    ASSERT_TRUE (live.deleteFile());

    left = leave();
    const auto outcome = runUninstall (false);
    EXPECT_TRUE (outcome.kept.isEmpty()) << outcome.kept.joinIntoString (", ");
    EXPECT_TRUE (outcome.folderRemoved);
    EXPECT_FALSE (folder.exists());
}

// A first installation killed before it wrote its record leaves temporaries in the install folder
// and beside the menu entries, the type package, the shortcut and the record, where no uninstall
// would ever find them: every start of the installer or the uninstaller clears them away, record
// or not. A live run's stays, and so does every other name, link and folder.
TEST (Uninstall, AFirstInstallationKilledBeforeItsRecordLeavesNothingForGood)
{
    test::InstallerHome user;
    ASSERT_FALSE (uninstallRecordFile().exists());
    const auto folder = defaultInstallFolder();
    // The parent process is alive for as long as the test needs it, and it isn't the test's own
    // process.
    const auto live = juce::String ((int) ::getppid());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    // Builds the temporary's name beside its target: for "klik.txt" and run 999999999 it gives
    // ".klik.txt.tmp-999999999-Ab3dE5" in the same folder.
    const auto temporaryOf = [] (const juce::File& f, const juce::String& run) {
        return f.getSiblingFile ("." + f.getFileName() + ".tmp-" + run + "-Ab3dE5");
    };

    struct Left
    {
        juce::File file;
        // False for a live run's temporaries and for three near misses: a file name the installer
        // doesn't write, an ending of four characters instead of six, and a name without the
        // leading dot.
        bool goes;
    };
    std::vector<Left> left;
    // Every place an installation writes to gets a pair that differs only in the run's number, one
    // dead and one live.
    for (const auto& own : { programFileIn (folder), uninstallerFileIn (folder), folder.getChildFile ("zvuky/klik.txt"),
                             menuEntryFile(), uninstallEntryFile(), mimePackageFile(), desktopShortcutFile(), uninstallRecordFile() })
    {
        left.push_back ({ temporaryOf (own, "999999999"), true });
        left.push_back ({ temporaryOf (own, live), false });
    }
    // Names of the user's beside the menu entries and on the desktop.
    for (const auto& users : { menuEntryFile().getSiblingFile (".jiny.desktop.tmp-999999999-Ab3dE5"),
                               desktopShortcutFile().getSiblingFile (".brenvo.desktop.tmp-999999999-Ab3d"),
                               desktopShortcutFile().getSiblingFile ("brenvo.desktop.tmp-999999999-Ab3dE5") })
        left.push_back ({ users, false });
    // The live run's files and the user's get the same old time as the dead run's, so age alone
    // can't be what spares them.
    for (const auto& l : left)
        ASSERT_TRUE (plant (l.file, "x").setLastModificationTime (old)) << l.file.getFullPathName();
    const auto elsewhere = plant (test::freshFolder ("installer-elsewhere").getChildFile ("menu.desktop"), "jinde");
    // Its name fits a dead run exactly, and the number differs from the others' so that it doesn't
    // collide with the menu entry's own leftover. It must stay because it is a link.
    const auto link = temporaryOf (menuEntryFile(), "999999998");
    ASSERT_TRUE (elsewhere.setLastModificationTime (old) && elsewhere.createSymbolicLink (link, true));

    // True when every file is as its row says. A file that exists though it should go, or is
    // missing though it should stay, makes the two sides equal and ends the check. The link and
    // the file behind it must be untouched too.
    const auto stays = [&] {
        for (const auto& l : left)
            if (l.file.existsAsFile() == l.goes)
                return false;
        return link.isSymbolicLink() && elsewhere.loadFileAsString() == "jinde";
    };

    // The uninstaller, which has no record to go by.
    const auto outcome = runUninstall (false);
    // The uninstall ends without a record, yet the temporaries are gone: clearing them doesn't
    // depend on finding one.
    EXPECT_EQ (outcome.status, UninstallOutcome::noRecord);
    EXPECT_TRUE (stays());
    // Goes over the same files once more so that a failure names the file, which the single answer
    // of stays() can't do.
    for (const auto& l : left)
        EXPECT_EQ (l.file.existsAsFile(), ! l.goes) << l.file.getFullPathName();

    // The installer's start, before anything is chosen.
    for (auto& l : left)
        if (l.goes)
            ASSERT_TRUE (plant (l.file, "x").setLastModificationTime (old));
    // Called directly, with the dead run's files planted anew, because the uninstall above has
    // already removed the first set.
    removeKilledInstallersTemporaries();
    EXPECT_TRUE (stays());
}
