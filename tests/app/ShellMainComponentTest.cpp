/*
 * Drives MainComponent through start-up, recovery, autosaving, saving, opening, quitting and
 * playhead moves, and checks the state and the files each leaves behind. The ShellMain fixture
 * empties the recovery folder around its tests, so a test that wants a recovery offer plants a
 * running marker and an autosave before it calls makeMain. Much of the work ends later, on the
 * message loop or on workers, so tests pump messages or wait for a condition before they look. One
 * test starts this same binary as a second process and hands it its paths through environment
 * variables.
 */
#include "GuiTestKit.h"
#include "SaveWaits.h"

#include "platform/InstanceGuard.h"
#include "project/Autosave.h"
#include "app/AudioSettingsOverlay.h"
#include "app/MainComponent.h"
#include "app/MessageOverlay.h"
#include "platform/InterProcessLock.h"
#include "project/ProjectJson.h"
#include "project/TempoMap.h"
#include "platform/UserFolders.h"
#include "support/FakeAudioDevice.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using brenvo::test::pumpMessages;

namespace
{
// juce::String's plain char constructor expects ASCII, so literals with Czech letters have to be
// decoded as UTF-8 explicitly.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Writes a one-track project whose track carries the given name.
void writeSong (const juce::File& file, const juce::String& trackName)
{
    brenvo::Project song;
    // Has to come before the name is set: tracks[0] is the one track that reset leaves in the
    // project.
    song.reset();
    song.tracks[0].name = trackName;
    juce::String error;
    ASSERT_TRUE (brenvo::writeProjectFile (song, file, error)) << error;
}

// Gives null both when no overlay is up and when the overlay is of another kind, since
// dynamic_cast fails in either case.
MessageOverlay* messageShown (MainComponent& main)
{
    return dynamic_cast<MessageOverlay*> (main.getOverlay());
}

// The recovery question is asked from the window's timer, which a busy machine runs late.
bool recoveryAsked (MainComponent& main)
{
    // A pending recovery alone is not enough, because it is already set before the timer puts the
    // question up. The two buttons tell the question from other messages, such as the three-button
    // one on quitting.
    return brenvo::test::waitFor ([&main] {
        return messageShown (main) != nullptr && messageShown (main)->getButtons().size() == 2 && main.isRecoveryPending();
    });
}

// Test bodies own their main components as locals, so these are destroyed before TearDown deletes
// the folder and before the fixture goes away, whose counter their quit callback refers to.
class ShellMain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = brenvo::recovery::folder();
        // Clears what a run that never reached TearDown may have left; an old marker with an
        // autosave would bring up a recovery offer in a test that expects none.
        folder.deleteRecursively();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // A main component whose quit only counts.
    std::unique_ptr<MainComponent> makeMain()
    {
        auto main = std::make_unique<MainComponent>();
        main->quitApplication = [this] { ++quits; };
        pumpMessages (60); // the posted start-up checks
        return main;
    }

    juce::File folder;
    int quits = 0;
};
} // namespace

TEST_F (ShellMain, FirstInstanceMarksItsRunAndCleansUpSecondOneTouchesNothing)
{
    auto first = makeMain();
    ASSERT_TRUE (first->holdsInstanceLock);
    // The marker lies in the folder while the lock's holder runs and goes when it ends normally.
    // Found at the next start together with an autosave, it leads to the recovery question.
    EXPECT_EQ (folder.getChildFile ("bezi.flag").loadFileAsString(), "1");
    EXPECT_FALSE (first->isRecoveryPending());

    // What an autosave would have left.
    folder.getChildFile ("autosave.brenvo").replaceWithText ("{}");
    // The first line is the path of the song's file, the second its name. The path is empty here.
    folder.getChildFile ("autosave.info").replaceWithText ("\nSong");
    {
        // Built while the first one is alive and holds the lock, so this one has to go without it.
        auto second = makeMain();
        EXPECT_FALSE (second->holdsInstanceLock);
        EXPECT_FALSE (second->isRecoveryPending()); // marker and autosave are there, but not its business
    }
    // The second one's end removed nothing.
    EXPECT_TRUE (folder.getChildFile ("bezi.flag").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("autosave.brenvo").existsAsFile());

    // Destroying the component is what removes the recovery files and releases the lock, so the
    // checks for both come after this.
    first.reset();
    EXPECT_FALSE (folder.getChildFile ("bezi.flag").exists());
    EXPECT_FALSE (folder.getChildFile ("autosave.brenvo").exists());
    EXPECT_FALSE (folder.getChildFile ("autosave.info").exists());

    // The lock went with it.
    brenvo::platform::InterProcessLock lock (juce::String (brenvo::instanceLockName));
    EXPECT_TRUE (lock.enter (0));
}

// The second copy of the program as a process of its own: the parent test below runs this binary
// again with only this test, pointed at the parent's settings folder (its lock and its recovery
// folder). It saves a song, runs an autosave step, discards an offer and quits.
TEST (ShellSecondProcess, DISABLED_SavesAutosavesAndQuitsBesideTheFirst)
{
    // The parent test sets both variables, so a run of the disabled tests without it skips here
    // before any component is built.
    const char* config = std::getenv ("BRENVO_FIRST_INSTANCE_CONFIG");
    const char* song = std::getenv ("BRENVO_SECOND_INSTANCE_SONG");
    if (config == nullptr || song == nullptr)
        GTEST_SKIP() << "only run by ShellMain.SecondProcessLeavesTheFirstOnesRecoveryFilesAlone";
    ::setenv ("XDG_CONFIG_HOME", config, 1);

    // Built only after XDG_CONFIG_HOME points at the parent's folder, because start-up looks there
    // for the lock and the recovery files.
    auto second = std::make_unique<MainComponent>();
    pumpMessages (60);
    ASSERT_FALSE (second->holdsInstanceLock);
    EXPECT_EQ (second->getOverlay(), nullptr); // no recovery offered

    second->project.tracks[0].name = "Druha";
    second->unsavedChanges = true;
    second->saveChosenFile (juce::File (juce::String::fromUTF8 (song)), nullptr);
    ASSERT_TRUE (brenvo::test::saveEnds (*second));
    EXPECT_FALSE (second->unsavedChanges);

    // The save has just cleared the flag; it is set again so that there are changes to autosave.
    second->unsavedChanges = true;
    // Dates the clock's start one interval and one millisecond back, so the interval has already
    // run out when writeAutosave is called and the test need not sit through it.
    second->autosaveClock.start (juce::Time::getMillisecondCounter() - brenvo::recovery::autosaveIntervalMs - 1);
    second->writeAutosave();
    ASSERT_TRUE (brenvo::test::autosaveEnds (*second));
    second->applyRecoveryChoice (1, {}); // "Zahodit", had it been asked
    // Ends the component inside the test, so that its clean-up on quitting has run too when the
    // parent looks at its files.
    second.reset();
}

TEST_F (ShellMain, SecondProcessLeavesTheFirstOnesRecoveryFilesAlone)
{
    auto first = makeMain();
    ASSERT_TRUE (first->holdsInstanceLock);
    first->project.tracks[0].name = "Prvni";
    first->unsavedChanges = true;
    first->autosaveClock.start (juce::Time::getMillisecondCounter() - brenvo::recovery::autosaveIntervalMs - 1);
    first->writeAutosave();
    ASSERT_TRUE (brenvo::test::autosaveEnds (*first));
    const auto autosave = folder.getChildFile ("autosave.brenvo");
    const auto info = folder.getChildFile ("autosave.info");
    ASSERT_TRUE (autosave.loadFileAsString().contains ("Prvni"));
    // Both texts are kept because the files' mere existence after the child's run would not show
    // that they had been rewritten.
    const auto autosaveText = autosave.loadFileAsString();
    const auto infoText = info.loadFileAsString();

    // Lies outside the recovery folder, so the child's save has its own target and proves later
    // that the child really worked.
    const auto song = brenvo::test::freshFolder ("second").getChildFile ("Druha/Druha.brenvo");
    ::setenv ("BRENVO_FIRST_INSTANCE_CONFIG", brenvo::platform::roamingAppDataFolder().getFullPathName().toRawUTF8(), 1);
    ::setenv ("BRENVO_SECOND_INSTANCE_SONG", song.getFullPathName().toRawUTF8(), 1);
    // The child inherits the two variables set above. The filter picks the one test, and the
    // second flag is needed because googletest otherwise leaves out tests whose names start with
    // DISABLED_.
    const auto child = brenvo::test::runTool ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                "--gtest_filter=ShellSecondProcess.DISABLED_SavesAutosavesAndQuitsBesideTheFirst",
                                                "--gtest_also_run_disabled_tests" },
                                              60000);
    ::unsetenv ("BRENVO_FIRST_INSTANCE_CONFIG");
    ::unsetenv ("BRENVO_SECOND_INSTANCE_SONG");
    ASSERT_EQ (child.exitCode, 0) << child.output;
    // An exit code of 0 is not enough: googletest also returns it when the test was skipped or
    // when the filter matched nothing. The output must therefore report one passed test and no
    // skip.
    ASSERT_TRUE (child.output.contains ("[  PASSED  ] 1 test") && ! child.output.contains ("SKIPPED")) << child.output;
    ASSERT_TRUE (song.loadFileAsString().contains ("Druha")); // its save did happen

    // The first one's autosave, info and marker are as it left them.
    EXPECT_EQ (autosave.loadFileAsString(), autosaveText);
    EXPECT_EQ (info.loadFileAsString(), infoText);
    EXPECT_TRUE (folder.getChildFile ("bezi.flag").existsAsFile());

    // Its own save and quit still clean up.
    first.reset();
    EXPECT_FALSE (autosave.exists());
    EXPECT_FALSE (folder.getChildFile ("bezi.flag").exists());
}

// Tests build main components by the hundred, under load and in parallel: none of them may start
// the audio drivers (JACK's client close has hung there). A device opened later still plays.
TEST_F (ShellMain, WithoutAWindowNoAudioDriverIsScannedButALaterDeviceRuns)
{
    auto main = makeMain();
    auto& devices = main->engine.deviceManager;
    EXPECT_EQ (devices.getCurrentDeviceTypeObject(), nullptr); // a scan would have made ALSA's and JACK's types
    EXPECT_TRUE (main->deviceError.isEmpty());
    EXPECT_EQ (main->getOverlay(), nullptr);

    auto card = brenvo::test::stereoCard();
    // With a single rate on offer, the 96000 checked in the engine below can be tied to this card.
    card.rates = { 96000.0 };
    // The array takes ownership of the new type. The card is copied into the lambda, so the
    // factory does not depend on the local variable.
    devices.typeFactory = [card] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (new brenvo::test::FakeDeviceType ("Fake", card));
    };
    // The call may return before the device is open, so the checks wait until the engine no longer
    // reports an opening.
    main->openAudioDevice();
    ASSERT_TRUE (brenvo::test::waitFor ([&] { return ! main->engine.isOpeningDevices(); })) << "the device to open";
    EXPECT_TRUE (main->deviceError.isEmpty()) << main->deviceError;
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Fake card");
    EXPECT_EQ (main->engine.sampleRate.load(), 96000.0); // the engine is the device's callback

    main.reset();
    pumpMessages (20);
    AudioEngine::deviceStateFile().deleteFile(); // the fake card, kept as the chosen device
}

// Recording and the audio settings asked for while the drivers are still being scanned wait for
// the device instead of refusing for want of inputs, then go ahead.
TEST_F (ShellMain, WhatNeedsTheDeviceWaitsForItsOpening)
{
    // Here ask starts the action and done tells whether it has taken effect, so one loop body can
    // test both actions.
    struct Action
    {
        const char* what;
        std::function<void (MainComponent&)> ask;
        std::function<bool (MainComponent&)> done;
    };
    const Action actions[] = {
        { "record", [] (MainComponent& m) { m.startRecording(); }, [] (MainComponent& m) { return m.engine.recording.load(); } },
        { "audio settings", [] (MainComponent& m) { m.openAudioSettings(); },
          [] (MainComponent& m) { return dynamic_cast<AudioSettingsOverlay*> (m.getOverlay()) != nullptr; } },
    };
    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.what);
        auto main = makeMain();
        // The track gets its input and is armed while no device is open, so that the recording has
        // a track to go to once the inputs arrive.
        main->project.tracks[0].input = 0;
        main->armTrack (0);

        juce::WaitableEvent release;
        // A fake driver whose scan blocks until the event is signalled, which keeps the opening
        // under way for as long as the test needs. If the signal never comes, the scan goes on by
        // itself after 60000 ms.
        struct HeldType : brenvo::test::FakeDeviceType
        {
            explicit HeldType (juce::WaitableEvent& r) : FakeDeviceType ("Fake", brenvo::test::stereoCard()), go (r) {}
            void scanForDevices() override { go.wait (60000); }
            juce::WaitableEvent& go;
        };
        main->engine.deviceManager.typeFactory = [&release] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            types.add (new HeldType (release));
        };
        main->openAudioDevice();
        action.ask (*main);
        // Gives a refusal or a start that comes too early time to show itself before the checks
        // that neither happened.
        pumpMessages (30);
        EXPECT_TRUE (main->engine.isOpeningDevices());
        EXPECT_FALSE (action.done (*main));
        EXPECT_EQ (main->getOverlay(), nullptr); // no refusal either

        // The event keeps its signal until a wait takes it, so the scan may reach its wait before
        // or after this line.
        release.signal();
        ASSERT_TRUE (brenvo::test::waitFor ([&] { return ! main->engine.isOpeningDevices(); })) << "the device to open";
        ASSERT_NE (main->engine.deviceManager.getCurrentAudioDevice(), nullptr);
        // Checked without another wait: the held-back action must have gone ahead by the time the
        // opening counts as ended.
        EXPECT_TRUE (action.done (*main));

        main->endRecordings();
        main->closeOverlay();
        // The factory and the device type refer to release, which is declared after main and would
        // be destroyed before it at the end of the round, so main has to go first here.
        main.reset();
        pumpMessages (20);
    }
    AudioEngine::deviceStateFile().deleteFile();
}

TEST_F (ShellMain, RecoveryRestoresTheAutosavedSongAsChanged)
{
    // Only the path is used: the song's file is not written in this test, and the restored project
    // still takes it over from autosave.info.
    const auto songFile = brenvo::test::freshFolder ("songs").getChildFile ("Song/Song.brenvo");
    // Marker and autosave have to be in place before makeMain, whose start-up checks look for
    // them.
    brenvo::recovery::writeRunningMarker (folder);
    writeSong (folder.getChildFile ("autosave.brenvo"), cz ("Zpěv"));
    folder.getChildFile ("autosave.info").replaceWithText (songFile.getFullPathName() + "\nSong");

    auto main = makeMain();
    ASSERT_TRUE (main->isRecoveryPending());
    ASSERT_TRUE (recoveryAsked (*main));
    auto* question = messageShown (*main);
    ASSERT_EQ (question->getButtonRects().size(), 2u);

    question->choose (0); // "Obnovit"
    EXPECT_TRUE (brenvo::test::waitFor ([&] { return ! main->isRecoveryPending(); }));
    EXPECT_EQ (main->getOverlay(), nullptr);
    ASSERT_EQ (main->project.tracks.size(), 1u);
    EXPECT_EQ (main->project.tracks[0].name, cz ("Zpěv"));
    EXPECT_EQ (main->projectFile, songFile);
    // The restored content is not in the song's own file yet, so it counts as unsaved.
    EXPECT_TRUE (main->unsavedChanges);
    EXPECT_EQ (main->getSongName(), "Song");
    // Kept until the next autosave step rewrites them.
    EXPECT_TRUE (folder.getChildFile ("autosave.brenvo").existsAsFile());
}

TEST_F (ShellMain, DiscardingTheRecoveryDeletesTheAutosave)
{
    brenvo::recovery::writeRunningMarker (folder);
    // No autosave.info is written here; the marker and the autosave are enough for the question.
    writeSong (folder.getChildFile ("autosave.brenvo"), "X");

    auto main = makeMain();
    ASSERT_TRUE (recoveryAsked (*main));
    messageShown (*main)->choose (1); // "Zahodit"
    pumpMessages (60);
    EXPECT_FALSE (folder.getChildFile ("autosave.brenvo").exists());
    // Discarding must not leave a copy under another name either.
    EXPECT_TRUE (brenvo::recovery::setAsideAutosaves (folder).isEmpty());
    EXPECT_EQ (main->getOverlay(), nullptr);
    // The song is the one from a plain start: the default track name, no file and no changes.
    EXPECT_EQ (main->project.tracks[0].name, "Stopa 1");
    EXPECT_EQ (main->projectFile, juce::File());
    EXPECT_FALSE (main->unsavedChanges);
}

TEST_F (ShellMain, DamagedAutosaveIsReportedAndLeavesTheSongUnnamed)
{
    // Plain garbage, and brackets in an overlong UTF-8 form (C1 9B) that the parser would read as
    // "[" past the stack's depth.
    std::string disguised;
    // Each round adds one two-byte form, which makes 300000 openings without a closing one, 600000
    // bytes in all.
    for (int i = 0; i < 300000; ++i)
        disguised += "\xc1\x9b";
    for (const std::string& content : { std::string ("not json"), disguised })
    {
        SCOPED_TRACE (content.substr (0, 8));
        // The fixture cleans only between tests, so the second round has to clear the first one's
        // files itself.
        folder.deleteRecursively();
        brenvo::recovery::writeRunningMarker (folder);
        // Written as raw bytes, so the malformed sequences reach the disk unchanged instead of
        // passing through a juce::String.
        ASSERT_TRUE (folder.getChildFile ("autosave.brenvo").replaceWithData (content.data(), content.size()));
        folder.getChildFile ("autosave.info").replaceWithText ("/somewhere/Other.brenvo\nOther");

        // Destroyed at the end of each round, which frees the instance lock for the next round's
        // component.
        auto main = makeMain();
        ASSERT_TRUE (recoveryAsked (*main));
        messageShown (*main)->choose (0);
        // The failure message is up; the next save must not go to the other song's file.
        ASSERT_TRUE (brenvo::test::waitFor ([&] { return messageShown (*main) != nullptr
                                                          && messageShown (*main)->getTitle() == cz ("Projekt se nepodařilo otevřít"); }));
        EXPECT_TRUE (messageShown (*main)->getDetail().startsWith (cz ("Soubor je poškozený"))) << messageShown (*main)->getDetail();
        // The path in autosave.info names another song, so it must be dropped when the content
        // can't be loaded.
        EXPECT_EQ (main->projectFile, juce::File());
        EXPECT_FALSE (main->unsavedChanges);
        EXPECT_FALSE (main->isRecoveryPending());
    }
}

TEST_F (ShellMain, MarkerWithoutAutosaveOffersNothing)
{
    brenvo::recovery::writeRunningMarker (folder);
    auto main = makeMain();
    // Holding the lock shows that this instance was entitled to offer a recovery, so the lack of
    // an offer comes from the missing autosave.
    EXPECT_TRUE (main->holdsInstanceLock);
    EXPECT_FALSE (main->isRecoveryPending());
}

TEST_F (ShellMain, QuitAsksOnlyAboutUnsavedChanges)
{
    auto main = makeMain();
    main->closeOverlay(); // a device error message may be up
    // Without unsaved changes the quit is counted within this call, so no messages are pumped
    // before the check.
    main->requestQuit();
    EXPECT_EQ (quits, 1);

    main->unsavedChanges = true;
    main->requestQuit();
    ASSERT_NE (messageShown (*main), nullptr);
    // The tests choose by index: 0 cancels, 1 quits without saving and 2 saves first.
    EXPECT_EQ (messageShown (*main)->getButtonRects().size(), 3u);
    EXPECT_EQ (quits, 1);

    messageShown (*main)->choose (0); // "Zrušit"
    pumpMessages (40);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_EQ (quits, 1);

    main->requestQuit();
    messageShown (*main)->dismiss(); // Escape is "Zrušit"
    pumpMessages (40);
    EXPECT_EQ (quits, 1);

    main->requestQuit();
    messageShown (*main)->choose (1); // "Neukládat"
    // The count of 2 is the quit without changes at the top plus this one; the two cancelled
    // requests added nothing.
    EXPECT_TRUE (brenvo::test::waitFor ([this] { return quits == 2; })) << "the quit";
}

TEST_F (ShellMain, SaveAndCloseWritesTheSongBeforeQuitting)
{
    auto main = makeMain();
    const auto file = brenvo::test::freshFolder ("save").getChildFile ("Song/Song.brenvo");
    // With a file already set, the save has its target and nobody has to choose one.
    main->projectFile = file;
    main->project.tracks[0].name = "Bas";
    main->unsavedChanges = true;

    main->requestQuit();
    ASSERT_NE (messageShown (*main), nullptr);
    messageShown (*main)->choose (2); // "Uložit a zavřít"
    // The quit is counted only after the save has ended, so the flag and the file can be checked
    // right after it.
    ASSERT_TRUE (brenvo::test::waitFor ([this] { return quits == 1; })) << "the save to end and the quit";
    EXPECT_FALSE (main->unsavedChanges);
    EXPECT_TRUE (file.loadFileAsString().contains ("\"Bas\""));
}

TEST_F (ShellMain, OpeningAProjectReplacesTheSongAndANonProjectChangesNothing)
{
    auto main = makeMain();
    const auto dir = brenvo::test::freshFolder ("open");
    const auto good = dir.getChildFile ("Song/Song.brenvo");
    writeSong (good, "Kytara");
    // It carries the project extension, so the refusal has to come from the content and not from
    // the name.
    const auto bad = dir.getChildFile ("notes.brenvo");
    bad.replaceWithText ("hello");

    // Editing through this call records an undo step and marks the song as changed, which gives
    // the failed opening something to preserve.
    main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = "Edited"; });
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);

    EXPECT_FALSE (brenvo::test::openSong (*main, bad));
    EXPECT_EQ (main->project.tracks[0].name, "Edited");
    EXPECT_TRUE (main->unsavedChanges);
    EXPECT_EQ (main->projectFile, juce::File());

    // Both values differ from 0, so the zeros checked after the opening show that the view was
    // reset.
    main->timeline.view.selectedTrack = 3;
    main->timeline.view.viewStart = 12.0;
    EXPECT_TRUE (brenvo::test::openSong (*main, good));
    EXPECT_EQ (main->project.tracks[0].name, "Kytara");
    EXPECT_EQ (main->projectFile, good);
    EXPECT_FALSE (main->unsavedChanges);
    // The undo steps belonged to the replaced song and must not be applied to the new one.
    EXPECT_FALSE (main->undoHistory.canUndo());
    EXPECT_EQ (main->timeline.view.selectedTrack, 0);
    EXPECT_EQ (main->timeline.view.viewStart, 0.0);
    EXPECT_EQ (main->getSongName(), "Song");
}

TEST_F (ShellMain, StructureTabsAndPanelInterfaces)
{
    auto main = makeMain();
    EXPECT_EQ (main->tabStrip.tabs, juce::StringArray ({ "Efekty", "Piano roll", "Sekvencer", "Vzory" }));
    EXPECT_EQ (main->tabStrip.selected, 0);
    main->setSize (1600, 860);
    EXPECT_TRUE (main->chainPanel.isVisible());
    EXPECT_FALSE (main->pianoRoll.isVisible());
    EXPECT_EQ (main->project.tracks.size(), 1u);
    EXPECT_EQ (main->getSongName(), cz ("Nová skladba"));

    // Index 7 lies past the four tabs and is limited to the last one, 3, which shows the pattern
    // panel.
    main->tabStrip.onTabChanged (7);
    EXPECT_EQ (main->tabStrip.selected, 3);
    EXPECT_TRUE (main->patternPanel.isVisible());
    EXPECT_FALSE (main->chainPanel.isVisible());

    MixActions& mix = *main;
    // A selection of -1 is accepted and kept as it is, and selecting alone does not mark the song
    // as changed.
    mix.mixSelectTrack (-1);
    EXPECT_EQ (mix.mixSelectedTrack(), -1);
    EXPECT_FALSE (main->unsavedChanges);
    mix.mixChanged();
    EXPECT_TRUE (main->unsavedChanges);
    // Comparing addresses shows that the interface hands out the component's own objects and not
    // copies.
    EXPECT_EQ (&mix.mixProject(), &main->project);
    EXPECT_EQ (&mix.mixFormatManager(), &main->engine.formatManager);

    mix.mixToggleFlag (0, 1);
    EXPECT_TRUE (main->project.tracks[0].solo);
    mix.mixToggleFlag (5, 0); // no such track
    // Only the solo toggle left an undo step; neither mixChanged nor the call for the missing
    // track added one.
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);

    // With the toggle's step this makes 71 pushes, of which the history keeps 60.
    for (int i = 0; i < 70; ++i)
        main->pushUndo();
    EXPECT_EQ (main->undoHistory.undoCount(), 60u);
}

TEST_F (ShellMain, BarForwardGoesToTheNextBarLine)
{
    auto main = makeMain();
    const auto& map = main->project.tempoMap;
    // Starts 0.3 s inside bar 3, so the next line is that of bar 4. Bars count from 0.
    main->setPlayhead (brenvo::secondsAtBar (map, 3) + 0.3);
    // triggerClick only posts the click, so messages must be pumped before the position is read.
    main->iconButtons[IconButton::barForward].triggerClick();
    pumpMessages (20);
    EXPECT_NEAR (main->engine.position.load(), brenvo::secondsAtBar (map, 4), 1e-9);

    // Standing exactly on the line of bar 0, the playhead must still move on to bar 1 and not stay
    // put.
    main->setPlayhead (0.0);
    main->iconButtons[IconButton::barForward].triggerClick();
    pumpMessages (20);
    EXPECT_NEAR (main->engine.position.load(), brenvo::secondsAtBar (map, 1), 1e-9);
}
