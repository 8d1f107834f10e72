/*
 * Drives a real main component through handing over to an installer: the song is saved if needed,
 * its path is left in a file, the installer starts and the program asks to quit. The fixture
 * replaces the quit with a counter, and the installers are shell scripts that log their arguments,
 * so both ends of the hand-over can be observed. The later tests cover what leads there: the menu
 * check against a local server, the badge and the timed check.
 */
#include "CommandsTestKit.h"
#include "UpdateTestKit.h"

#include "app/ShellRules.h"
#include "app/UpdateOverlay.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace brenvo::test;

namespace
{
// A stand-in installer: writes its arguments, one a line, into `log`.
juce::File writeLoggingInstaller (const juce::File& installer, const juce::File& log)
{
    // No byte-order mark and plain "\n" line ends: the system runs a file as a script only if its
    // very first bytes are "#!", and a carriage return would become part of the interpreter's
    // name. printf repeats its format per argument, so a single --update logs as "--update\n".
    installer.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.getFullPathName() + "'\n", false, false, "\n");
    return installer;
}

// The permission bits alone, or -1 when the file cannot be examined, which equals no real mode.
int modeOf (const juce::File& file)
{
    struct stat s {};
    return ::stat (file.getFullPathName().toRawUTF8(), &s) == 0 ? (int) (s.st_mode & 0777) : -1;
}

class UpdateHandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both go before the component is made, so a path or song left by an earlier test cannot
        // be taken for this test's result.
        afterUpdate.deleteFile();
        projects.deleteRecursively();
        main = makeMainComponent();
        main->quitApplication = [this] { ++quits; };
    }
    void TearDown() override
    {
        // The component holds a callback that increments `quits`, so it is destroyed here while
        // the fixture is still whole.
        main.reset();
        afterUpdate.deleteFile();
    }

    const juce::File afterUpdate = brenvo::shell::afterUpdateFile();
    const juce::File projects = brenvo::platform::appDocumentsFolder().getChildFile ("Projekty");
    const juce::File log = freshFolder ("installer-log").getChildFile ("arguments.txt");
    std::unique_ptr<MainComponent> main;
    int quits = 0;
};
} // namespace

TEST_F (UpdateHandOver, NeverSavedSongIsSavedAndTheInstallerStartsWithUpdateWithoutAShell)
{
    // The version becomes part of the installer's file name. If a shell ever read that path, the
    // substitution would run and create PWNED; started directly, it is just characters in a name.
    const auto hostile = juce::String ("1$(touch PWNED) x");
    const auto installer = writeLoggingInstaller (brenvo::update::installerFileFor (hostile), log);
    main->project.tracks[0].name = "Kytara";
    main->unsavedChanges = true;

    EXPECT_EQ (main->installUpdate (installer), "");

    // SetUp removed this folder, so the one match can only come from the save made by
    // installUpdate.
    const auto saved = projects.findChildFiles (juce::File::findFiles, false, "Neulozeny-projekt-*.brenvo");
    ASSERT_EQ (saved.size(), 1);
    EXPECT_EQ (main->projectFile, saved[0]);
    EXPECT_FALSE (main->unsavedChanges);

    // Exactly the path's bytes: no byte-order mark, no line end.
    juce::MemoryBlock written;
    // Read as raw bytes, because loading it as text would strip a byte-order mark and hide it.
    ASSERT_TRUE (afterUpdate.loadFileAsData (written));
    EXPECT_EQ (written.toString(), saved[0].getFullPathName());
    EXPECT_EQ (written.getSize(), strlen (saved[0].getFullPathName().toRawUTF8()));

    // The shell makes the file before it writes into it: the content is what is waited for.
    EXPECT_TRUE (waitFor ([this] { return log.loadFileAsString() == "--update\n"; })) << "the installer to start";
    EXPECT_EQ (log.loadFileAsString(), "--update\n");
    // The helper sets no permissions, so the hand-over itself has to make the file executable, and
    // for its owner only.
    EXPECT_EQ (modeOf (installer), 0700);
    EXPECT_TRUE (waitFor ([this] { return quits == 1; })) << "the quit, with no question asked";
    EXPECT_EQ (main->getOverlay(), nullptr);

    // The touch names a relative path, so these are the folders it could plausibly have run in.
    for (const auto& folder : { juce::File::getCurrentWorkingDirectory(), brenvo::platform::tempFolder(), testHome() })
        EXPECT_FALSE (folder.getChildFile ("PWNED").exists()) << folder.getFullPathName();
}

TEST_F (UpdateHandOver, SavedSongWithoutChangesIsNotWrittenAgainButReopensAfterwards)
{
    const auto song = freshFolder ("song").getChildFile ("Moje.brenvo");
    ASSERT_EQ (main->writeProjectFile (song), "");
    main->projectFile = song;
    main->unsavedChanges = false;
    // juce::Time counts months from 0, so this is 1 January 2020. Any rewrite would move the year
    // to the present.
    song.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));

    const auto installer = writeLoggingInstaller (brenvo::update::installerFileFor ("0.9.4"), log);
    EXPECT_EQ (main->installUpdate (installer), "");
    EXPECT_EQ (afterUpdate.loadFileAsString(), song.getFullPathName());
    EXPECT_EQ (song.getLastModificationTime().getYear(), 2020);
    EXPECT_FALSE (projects.exists());
    EXPECT_TRUE (waitFor ([this] { return log.existsAsFile(); })) << "the installer to start";
}

TEST_F (UpdateHandOver, InstallerThatDoesNotStartLeavesNoAfterUpdateFileAndNoQuit)
{
    const auto song = freshFolder ("song").getChildFile ("Moje.brenvo");
    ASSERT_EQ (main->writeProjectFile (song), "");
    main->projectFile = song;

    const auto notAProgram = brenvo::update::installerFileFor ("0.9.5");
    notAProgram.replaceWithData (installerBytes (1000).getData(), 1000);
    // Three ways to fail: a path where this test wrote nothing, a file of random bytes that is no
    // program, and an empty path. Each must also leave the after-update file absent.
    for (const auto& installer : { brenvo::update::installerFileFor ("0.9.6"), notAProgram, juce::File() })
    {
        EXPECT_EQ (main->installUpdate (installer), cz ("Instalátor se nepodařilo spustit.")) << installer.getFullPathName();
        EXPECT_FALSE (afterUpdate.exists());
    }
    // The quit may arrive through the message loop, so the loop runs for a while before the count
    // is trusted to be zero.
    pumpMessages (50);
    EXPECT_EQ (quits, 0);
}

TEST_F (UpdateHandOver, SongThatCannotBeSavedStartsNothing)
{
    // No folder can be made under /proc, so the save fails whatever rights the tests run with. The
    // unsaved flag matters: without it the song would not be written at all.
    main->projectFile = juce::File ("/proc/brenvo-no/Moje.brenvo");
    main->unsavedChanges = true;
    const auto installer = writeLoggingInstaller (brenvo::update::installerFileFor ("0.9.4"), log);
    EXPECT_TRUE (main->installUpdate (installer).startsWith (cz ("Projekt se nepodařilo uložit, takže jsem nic nespouštěl. ")));
    // Long enough for a wrongly started script to have written its log.
    pumpMessages (300);
    EXPECT_FALSE (log.exists());
    EXPECT_FALSE (afterUpdate.exists());
    EXPECT_EQ (quits, 0);
}

TEST_F (UpdateHandOver, ManualCheckShowsEachOutcome)
{
    UpdateServer server (installerBytes());
    ASSERT_TRUE (server.isRunning());
    // The server's certificate comes from its own throwaway authority, which the check must be
    // told about to accept the connection.
    main->updateCaFile = server.caFile();

    struct Case
    {
        const char* path;
        juce::String title;
    };
    for (const auto& c : { Case { "/same", cz ("Máš nejnovější verzi") }, Case { "/missing", cz ("Web teď nejde zkontrolovat") } })
    {
        ScopedUpdateAddress address (server.url (c.path));
        main->runMenuCommand (602);
        ASSERT_NE (messageOf (*main), nullptr);
        // Seen straight after the command, before the answer has replaced the waiting box.
        EXPECT_EQ (messageOf (*main)->getTitle(), cz ("Hledám novou verzi…"));
        EXPECT_TRUE (waitFor ([&] { return messageOf (*main) != nullptr && messageOf (*main)->getTitle() == c.title; }, 10000)) << c.path;
        main->closeOverlay();
    }
    EXPECT_EQ (main->pendingUpdate, nullptr);

    // Closing the box before the answer still records the newer version, without a dialog.
    {
        ScopedUpdateAddress address (server.url ("/latest"));
        main->runMenuCommand (602);
        main->closeOverlay();
        EXPECT_TRUE (waitFor ([&] { return main->pendingUpdate != nullptr; }, 10000));
        EXPECT_EQ (main->getOverlay(), nullptr);
        EXPECT_EQ (main->pendingUpdate->version, "0.9.4");
    }

    // With a version known, the item offers it at once.
    main->runMenuCommand (602);
    // The server's address is out of scope by now: the offer comes from pendingUpdate, with no
    // waiting.
    EXPECT_NE (dynamic_cast<UpdateOverlay*> (main->getOverlay()), nullptr);
}

TEST_F (UpdateHandOver, BadgeOffersThePendingVersionAndRecordingRefuses)
{
    snapshot (*main);
    EXPECT_TRUE (main->updateBadgeRect.isEmpty());

    brenvo::update::Info info;
    info.version = "0.9.4";
    main->pendingUpdate = std::make_unique<brenvo::update::Info> (info);
    snapshot (*main);
    ASSERT_FALSE (main->updateBadgeRect.isEmpty());
    const auto badge = main->updateBadgeRect.getCentre().roundToInt();

    // The flags are set directly, so no audio device is needed. Recording blocks the offer with a
    // message, while playback is merely stopped and the offer shown.
    main->engine.recording.store (true);
    main->mouseDown (mouseAt (*main, badge));
    ASSERT_NE (messageOf (*main), nullptr);
    EXPECT_EQ (messageOf (*main)->getTitle(), cz ("Teď nejde aktualizovat"));
    main->closeOverlay();
    main->engine.recording.store (false);

    main->engine.playing.store (true);
    main->mouseDown (mouseAt (*main, badge));
    EXPECT_NE (dynamic_cast<UpdateOverlay*> (main->getOverlay()), nullptr);
    EXPECT_FALSE (main->engine.playing.load());
}

TEST_F (UpdateHandOver, AutomaticCheckRepeatsEveryThreeHoursUntilAVersionIsKnown)
{
    ASSERT_TRUE (waitFor ([this] { return ! main->autoUpdateChecker->isThreadRunning(); })) << "the automatic check to end";
    const auto now = juce::Time::getMillisecondCounter();

    // One minute short of the interval, so the tick must leave the time as it is. Below, one
    // millisecond past it makes the check due, and the tick moves the time to now or later.
    main->lastAutoCheckMs = now - brenvo::update::autoCheckIntervalMs + 60000; // not due yet
    main->runTimerTick();
    EXPECT_EQ (main->lastAutoCheckMs, now - brenvo::update::autoCheckIntervalMs + 60000);

    main->lastAutoCheckMs = now - brenvo::update::autoCheckIntervalMs - 1;
    main->runTimerTick();
    EXPECT_GE (main->lastAutoCheckMs, now);

    ASSERT_TRUE (waitFor ([this] { return ! main->autoUpdateChecker->isThreadRunning(); })) << "the automatic check to end";
    // A known version suppresses even a check that is due, which shows as an unchanged time.
    main->pendingUpdate = std::make_unique<brenvo::update::Info>();
    main->lastAutoCheckMs = now - brenvo::update::autoCheckIntervalMs - 1;
    main->runTimerTick();
    EXPECT_EQ (main->lastAutoCheckMs, now - brenvo::update::autoCheckIntervalMs - 1);
}
