// The main window's file side driven as the menus and dialogs drive it: saving with audio,
// opening, packages, new songs, autosave and recovery.
#include "GuiTestKit.h"
#include "SaveWaits.h"

#include "app/MainComponent.h"
#include "app/JobOverlay.h"
#include "app/LeftJobs.h"
#include "app/MessageOverlay.h"
#include "platform/UserFolders.h"
#include "project/Autosave.h"
#include "project/LifecycleTestKit.h"
#include "project/ProjectSaving.h"
#include "project/TakeRecords.h"
#include "project/TempoMap.h"
#include "support/FileSizeLimit.h"
#include "support/Tools.h"

#include <algorithm>
#include <cstring>
#include <optional>

using brenvo::test::pumpMessages;
using brenvo::test::u8;
using brenvo::test::waitFor;

namespace
{
MessageOverlay* messageShown (MainComponent& main)
{
    return dynamic_cast<MessageOverlay*> (main.getOverlay());
}

int buttonsShown (MainComponent& main)
{
    auto* m = messageShown (main);
    return m != nullptr ? (int) m->getButtonRects().size() : 0;
}

// Answers the question or message that is up and lets its posted callback run.
void answer (MainComponent& main, int choice)
{
    auto* m = messageShown (main);
    ASSERT_NE (m, nullptr);
    if (choice < 0)
        m->dismiss();
    else
        m->choose (choice);
    pumpMessages (30);
}

// Whether the song in the window plays the take.
bool holds (const MainComponent& main, const juce::File& take)
{
    const auto files = main.songAudioFiles();
    return std::any_of (files.begin(), files.end(), [&take] (const brenvo::BytePath& f) { return f == brenvo::BytePath::of (take); });
}

// "Obnovit", and the wait until the crashed song is read in.
void recover (MainComponent& main)
{
    answer (main, 0);
    EXPECT_TRUE (waitFor ([&main] { return ! main.isRecoveryPending(); }));
}

// Records every call of a save's completion.
struct DoneLog
{
    std::vector<bool> calls;
    std::function<void (bool)> callback()
    {
        return [this] (bool ok) { calls.push_back (ok); };
    }
};

class Lifecycle : public brenvo::test::LifecycleTest
{
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        recovery = brenvo::recovery::folder();
        recovery.deleteRecursively();
        brenvo::projectsFolder().deleteRecursively();
    }

    void TearDown() override
    {
        recovery.deleteRecursively();
        brenvo::projectsFolder().deleteRecursively();
    }

    std::unique_ptr<MainComponent> makeMain()
    {
        auto main = std::make_unique<MainComponent>();
        main->quitApplication = [] {};
        pumpMessages (60);
        if (! main->isRecoveryPending())
            main->closeOverlay(); // a device error message may be up
        return main;
    }

    // The autosave step as the timer runs it once 90 s have passed since the last one.
    static void autosaveNow (MainComponent& main)
    {
        main.autosaveClock.start (juce::Time::getMillisecondCounter() - brenvo::recovery::autosaveIntervalMs - 1);
        main.writeAutosave();
        EXPECT_TRUE (brenvo::test::autosaveEnds (main));
    }

    void leaveAutosave()
    {
        recovery.createDirectory();
        ASSERT_TRUE (recovery.getChildFile (brenvo::recovery::autosaveFileName).replaceWithText ("{}"));
        ASSERT_TRUE (recovery.getChildFile (brenvo::recovery::infoFileName).replaceWithText ("\nX"));
    }

    bool autosaveThere() const { return recovery.getChildFile (brenvo::recovery::autosaveFileName).existsAsFile(); }
    // The crashed run's autosave, set aside at the start for the user's answer.
    juce::File offered() const { return recovery.getChildFile ("odlozena-1.brenvo"); }
    juce::String offeredSong() const { return offered().loadFileAsString(); }

    static void addClip (MainComponent& main, int track, std::shared_ptr<brenvo::Source> s, double start)
    {
        const brenvo::ScopedLock hold (main.project.lock);
        main.project.tracks[(size_t) track].clips.push_back (audioClip (main.project, std::move (s), start));
    }

    juce::File recovery;
};
} // namespace

TEST_F (Lifecycle, SaveAsPutsSongAndAudioIntoAFolderOfItsOwnAndReopensFromThere)
{
    auto main = makeMain();
    auto take = source (wav (root.getChildFile ("ext/take.wav"), 0.5, 220.0));
    auto other = source (wav (root.getChildFile ("other/take.wav"), 0.25, 440.0));
    addClip (*main, 0, take, 0.0);
    addClip (*main, 0, take, 2.0); // shares the first one's audio
    addClip (*main, 0, other, 4.0);
    main->unsavedChanges = true;
    leaveAutosave();

    // "Song.wav" picked in the chooser: the song gets a folder of its own.
    DoneLog done;
    main->saveChosenFile (root.getChildFile ("Projekty/Song.wav"), done.callback());
    brenvo::test::saveEnds (*main);
    const auto file = root.getChildFile ("Projekty/Song/Song.brenvo");
    EXPECT_EQ (done.calls, std::vector<bool> { true });
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (main->projectFile, file);
    EXPECT_EQ (main->getSongName(), "Song");
    EXPECT_FALSE (main->unsavedChanges);
    EXPECT_FALSE (autosaveThere()); // a saved song is never offered for recovery
    EXPECT_EQ (main->getOverlay(), nullptr);

    const auto audio = file.getSiblingFile ("Zvuk");
    EXPECT_EQ (take->file, brenvo::BytePath::of (audio.getChildFile ("take.wav")));
    EXPECT_EQ (other->file, brenvo::BytePath::of (audio.getChildFile ("take(2).wav")));
    EXPECT_TRUE (file.loadFileAsString().contains ("Zvuk/take(2).wav"));
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    // Saving again copies nothing new.
    main->unsavedChanges = true;
    main->saveProject (false, done.callback());
    brenvo::test::saveEnds (*main);
    EXPECT_EQ (done.calls, (std::vector<bool> { true, true }));
    EXPECT_EQ (audio.getNumberOfChildFiles (juce::File::findFiles), 2);

    // The project stands on its own copies once the originals are gone.
    ASSERT_TRUE (root.getChildFile ("ext").deleteRecursively());
    ASSERT_TRUE (root.getChildFile ("other").deleteRecursively());
    main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks.clear(); });
    ASSERT_TRUE (brenvo::test::openSong (*main, file));
    pumpMessages (20);
    EXPECT_EQ (main->getOverlay(), nullptr); // nothing missing
    ASSERT_EQ (main->project.tracks.size(), 1u);
    const auto& clips = main->project.tracks[0].clips;
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_TRUE (sameAudio (*clips[0].source, *take));
    EXPECT_TRUE (sameAudio (*clips[2].source, *other));
    EXPECT_EQ (clips[1].start, 2.0);
    EXPECT_FALSE (main->undoHistory.canUndo());
    EXPECT_FALSE (main->unsavedChanges);
}

TEST_F (Lifecycle, OverwriteQuestionGuardsOnlyAnotherProject)
{
    auto main = makeMain();
    const auto existing = root.getChildFile ("P/Other/Other.brenvo");
    existing.getParentDirectory().createDirectory();
    ASSERT_TRUE (existing.replaceWithText ("puvodni"));
    main->project.tracks[0].name = "Nova";
    main->unsavedChanges = true;

    DoneLog done;
    for (const int refusal : { 0, -1 }) // "Zrušit", Escape
    {
        main->saveChosenFile (existing, done.callback());
        brenvo::test::saveEnds (*main);
        ASSERT_EQ (buttonsShown (*main), 2);
        answer (*main, refusal);
        EXPECT_EQ (main->getOverlay(), nullptr);
        EXPECT_EQ (existing.loadFileAsString(), "puvodni");
        EXPECT_EQ (main->projectFile, juce::File());
        EXPECT_TRUE (main->unsavedChanges);
    }
    EXPECT_EQ (done.calls, (std::vector<bool> { false, false }));

    main->saveChosenFile (existing, done.callback());
    brenvo::test::saveEnds (*main);
    answer (*main, 1); // "Přepsat"
    brenvo::test::saveEnds (*main);
    EXPECT_EQ (done.calls.back(), true);
    EXPECT_TRUE (existing.loadFileAsString().contains ("\"Nova\""));
    EXPECT_EQ (main->projectFile, existing);

    // Saving as onto the song's own file is no question.
    main->saveChosenFile (existing, done.callback());
    brenvo::test::saveEnds (*main);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_EQ (done.calls, (std::vector<bool> { false, false, true, true }));
}

// A file that is there already is saved onto where it lies, as the chooser's overwrite question
// said: the song's own file beside other files (also reached through a link) keeps its folder
// layout, and another project there is overwritten once "Přepsat" is answered.
TEST_F (Lifecycle, SaveAsOntoAnExistingFileWritesThatFile)
{
    auto main = makeMain();
    auto take = source (wav (root.getChildFile ("ext/take.wav"), 0.25, 220.0));
    addClip (*main, 0, take, 0.0);
    const auto own = root.getChildFile ("flat/Song.brenvo");
    DoneLog done;
    main->saveToFile (own, done.callback());
    brenvo::test::saveEnds (*main);
    ASSERT_TRUE (own.existsAsFile());
    EXPECT_EQ (take->file, brenvo::BytePath::of (root.getChildFile ("flat/Song_zvuk/take.wav")));

    const auto link = root.getChildFile ("odkaz.brenvo");
    ASSERT_TRUE (own.createSymbolicLink (link, true));
    for (const auto& chosen : { own, link })
    {
        SCOPED_TRACE (chosen.getFullPathName());
        main->project.tracks[0].name = chosen.getFileNameWithoutExtension();
        main->unsavedChanges = true;
        main->saveChosenFile (chosen, done.callback());
        brenvo::test::saveEnds (*main);
        EXPECT_EQ (main->getOverlay(), nullptr);
        EXPECT_EQ (done.calls.back(), true);
        EXPECT_EQ (main->projectFile, own);
        EXPECT_FALSE (main->unsavedChanges);
        EXPECT_TRUE (own.loadFileAsString().contains ("\"" + chosen.getFileNameWithoutExtension() + "\""));
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_FALSE (root.getChildFile ("flat/Song").exists());
        EXPECT_FALSE (root.getChildFile ("odkaz").exists());
        EXPECT_EQ (take->file, brenvo::BytePath::of (root.getChildFile ("flat/Song_zvuk/take.wav")));
    }

    const auto other = root.getChildFile ("flat/Jina.brenvo");
    ASSERT_TRUE (other.replaceWithText ("puvodni"));
    main->saveChosenFile (other, done.callback());
    brenvo::test::saveEnds (*main);
    ASSERT_EQ (buttonsShown (*main), 2);
    answer (*main, 1); // "Přepsat"
    brenvo::test::saveEnds (*main);
    EXPECT_EQ (done.calls.back(), true);
    EXPECT_EQ (main->projectFile, other);
    EXPECT_TRUE (other.loadFileAsString().contains ("\"tracks\""));
    EXPECT_FALSE (root.getChildFile ("flat/Jina").exists());
}

TEST_F (Lifecycle, FailedSaveKeepsFileChangedFlagAndAutosave)
{
    auto main = makeMain();
    auto take = source (wav (root.getChildFile ("ext/take.wav"), 0.25));
    addClip (*main, 0, take, 0.0);
    leaveAutosave();

    // A file where the project folder should be; then a file where its audio folder should be.
    ASSERT_TRUE (root.getChildFile ("blocked").replaceWithText ("x"));
    const auto noFolder = root.getChildFile ("blocked/Song/Song.brenvo");
    const auto noAudioFolder = root.getChildFile ("ok/Song/Song.brenvo");
    noAudioFolder.getParentDirectory().createDirectory();
    ASSERT_TRUE (noAudioFolder.getSiblingFile ("Zvuk").replaceWithText ("x"));

    for (const auto& target : { noFolder, noAudioFolder })
    {
        main->projectFile = target;
        main->unsavedChanges = true;
        DoneLog done;
        main->saveProject (false, done.callback());
        brenvo::test::saveEnds (*main);
        EXPECT_EQ (done.calls, std::vector<bool> { false }) << target.getFullPathName();
        EXPECT_EQ (buttonsShown (*main), 1); // "Uložení se nepovedlo"
        answer (*main, 0);
        EXPECT_TRUE (main->unsavedChanges);
        EXPECT_EQ (main->projectFile, target);
        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (autosaveThere());
        EXPECT_EQ (take->file, brenvo::BytePath::of (root.getChildFile ("ext/take.wav")));
    }
}

// The song is taken at once and written on a worker behind a card: the window goes on, and what
// changes meanwhile stays a change to save.
TEST_F (Lifecycle, SavingWritesACopyOnAWorkerAndEditsMadeMeanwhileStayUnsaved)
{
    auto main = makeMain();
    const auto file = root.getChildFile ("Song/Song.brenvo");
    main->projectFile = file;
    main->project.tracks[0].name = "Pred";
    main->unsavedChanges = true;
    leaveAutosave();

    DoneLog done;
    main->saveProject (false, done.callback());
    EXPECT_NE (dynamic_cast<JobOverlay*> (main->getOverlay()), nullptr);
    EXPECT_TRUE (done.calls.empty());
    main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = "Behem"; });
    main->writeAutosave(); // the autosave waits for the save to decide about it
    ASSERT_TRUE (brenvo::test::saveEnds (*main));

    EXPECT_EQ (done.calls, std::vector<bool> { true });
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_TRUE (file.loadFileAsString().contains ("\"Pred\""));
    EXPECT_FALSE (file.loadFileAsString().contains ("Behem"));
    EXPECT_TRUE (main->unsavedChanges);
    EXPECT_TRUE (autosaveThere()); // the edit after the copy is not saved yet

    // Nothing changed while it wrote: the song is saved and its autosave goes.
    main->saveProject (false, done.callback());
    ASSERT_TRUE (brenvo::test::saveEnds (*main));
    EXPECT_FALSE (main->unsavedChanges);
    EXPECT_FALSE (autosaveThere());
    EXPECT_TRUE (file.loadFileAsString().contains ("Behem"));

    // A quit asked for while it writes is asked again once the file is there.
    int quits = 0;
    main->quitApplication = [&quits] { ++quits; };
    main->unsavedChanges = true;
    main->saveProject (false, nullptr);
    main->requestQuit();
    EXPECT_EQ (quits, 0);
    // The card says so at once.
    auto* card = dynamic_cast<JobOverlay*> (main->getOverlay());
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (card->getStatusText().contains (u8 ("Po uložení se Brenvo zavře"))) << card->getStatusText();
    ASSERT_TRUE (brenvo::test::saveEnds (*main));
    ASSERT_TRUE (waitFor ([&quits] { return quits == 1; }));
}

// The reason the writer gave reaches the user, with what became of the file on disk.
TEST_F (Lifecycle, AFailedSaveSaysWhyAndThatTheFileOnDiskIsAsItWas)
{
    auto main = makeMain();
    const auto file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("puvodni"));
    main->projectFile = file;
    main->project.tracks[0].name = juce::String::repeatedString ("dlouhy nazev ", 400);
    main->unsavedChanges = true;

    {
        const brenvo::test::ScopedFileSizeLimit fullDisk (1000);
        main->saveProject (false, nullptr);
        ASSERT_TRUE (brenvo::test::saveEnds (*main));
    }
    auto* message = messageShown (*main);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), u8 ("Uložení se nepovedlo"));
    EXPECT_TRUE (message->getText().contains (u8 ("příliš velký"))) << message->getText();
    EXPECT_TRUE (message->getText().contains (file.getFullPathName())) << message->getText();
    EXPECT_EQ (message->getDetail(), u8 ("Soubor „Song.brenvo“ na disku zůstal, jak byl. Skladba je dál otevřená i se změnami."));
    EXPECT_EQ (file.loadFileAsString(), "puvodni");
    EXPECT_TRUE (main->unsavedChanges);
}

// An autosave that cannot be written says so once, not at every step, and again only after one
// has been written since.
TEST_F (Lifecycle, AFailedAutosaveIsToldOnce)
{
    auto main = makeMain();
    main->unsavedChanges = true;
    recovery.deleteRecursively();
    ASSERT_TRUE (recovery.replaceWithText ("ne slozka")); // the folder cannot be made

    autosaveNow (*main);
    main->writeAutosave();
    auto* message = messageShown (*main);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), u8 ("Automatická záloha se nepovedla"));
    EXPECT_TRUE (message->getText().contains (recovery.getFullPathName())) << message->getText();
    answer (*main, 0);

    autosaveNow (*main);
    main->writeAutosave();
    EXPECT_EQ (main->getOverlay(), nullptr);

    ASSERT_TRUE (recovery.deleteFile());
    autosaveNow (*main);
    EXPECT_TRUE (autosaveThere());
    ASSERT_TRUE (recovery.deleteRecursively());
    ASSERT_TRUE (recovery.replaceWithText ("ne slozka"));
    autosaveNow (*main);
    main->writeAutosave();
    EXPECT_NE (messageShown (*main), nullptr);
}

TEST_F (Lifecycle, OpeningReportsMissingAudioAndLoadsTheRest)
{
    auto main = makeMain();
    for (int i = 0; i < 3; ++i)
        addClip (*main, 0, source (wav (root.getChildFile ("ext/t" + juce::String (i) + ".wav"), 0.25)), i * 1.0);
    const auto file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (main->writeProjectFile (file).isEmpty());
    ASSERT_TRUE (file.getSiblingFile ("Zvuk/t0.wav").deleteFile());
    ASSERT_TRUE (file.getSiblingFile ("Zvuk/t2.wav").deleteFile());

    main->timeline.view.selectedClip = { 0, 5 };
    main->timeline.view.scrollY = 40.0f;
    ASSERT_TRUE (brenvo::test::openSong (*main, file));
    EXPECT_EQ (buttonsShown (*main), 1); // "Chybí zvukové soubory"
    // The two without audio stay where they were, silent; the one with audio plays.
    const auto& clips = main->project.tracks[0].clips;
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_TRUE (brenvo::isMissingAudio (clips[0]) && brenvo::isMissingAudio (clips[2]));
    ASSERT_NE (clips[1].source, nullptr);
    EXPECT_EQ (clips[1].start, 1.0);
    EXPECT_EQ (clips[2].start, 2.0);
    EXPECT_EQ (main->timeline.view.selectedClip.track, -1);
    EXPECT_EQ (main->timeline.view.scrollY, 0.0f);
    EXPECT_EQ (main->projectFile, file);
}

TEST_F (Lifecycle, PackageCarriesTheSongAndOpensIntoNumberedFolders)
{
    auto main = makeMain();
    auto take = source (wav (root.getChildFile ("ext/take.wav"), 0.5));
    for (int i = 0; i < 3; ++i)
        addClip (*main, 0, take, i * 1.0);
    main->project.tracks[0].name = u8 ("Zpěv");
    main->unsavedChanges = true;

    ASSERT_TRUE (root.getChildFile ("out").createDirectory()); // the chooser picks an existing folder
    main->writePackage (root.getChildFile ("out/Song")); // no extension: ".brenvobalik" is added
    EXPECT_NE (dynamic_cast<JobOverlay*> (main->getOverlay()), nullptr); // written behind a card
    ASSERT_TRUE (waitFor ([&main] { return buttonsShown (*main) == 1; })); // "Balík je hotový"
    const auto package = root.getChildFile ("out/Song.brenvobalik");
    ASSERT_TRUE (package.existsAsFile());
    answer (*main, 0);
    // The song in memory is the same song as before.
    EXPECT_EQ (take->file, brenvo::BytePath::of (root.getChildFile ("ext/take.wav")));
    EXPECT_EQ (main->projectFile, juce::File());
    EXPECT_TRUE (main->unsavedChanges);

    if (brenvo::test::haveTool ("zipinfo"))
    {
        const auto listing = brenvo::test::runTool ({ "zipinfo", "-v", package.getFullPathName() });
        EXPECT_EQ (listing.exitCode, 0) << listing.output;
        EXPECT_TRUE (listing.output.contains ("projekt.brenvo")) << listing.output;
        EXPECT_TRUE (listing.output.contains ("projekt_zvuk/take.wav")) << listing.output;
        EXPECT_FALSE (listing.output.contains ("projekt_zvuk/take(2)")) << listing.output;
        EXPECT_FALSE (listing.output.contains ("deflated")) << listing.output;
    }
    if (brenvo::test::haveTool ("unzip"))
    {
        const auto tested = brenvo::test::runTool ({ "unzip", "-t", package.getFullPathName() });
        EXPECT_EQ (tested.exitCode, 0) << tested.output;
    }

    ASSERT_TRUE (root.getChildFile ("ext").deleteRecursively()); // the package alone must do
    const auto projects = brenvo::projectsFolder();
    for (const auto* folder : { "Song", "Song(2)" })
    {
        main->openPackageFile (package);
        ASSERT_TRUE (brenvo::test::waitFor ([&] { return main->getOverlay() == nullptr; }));
        const auto opened = projects.getChildFile (folder).getChildFile ("Song.brenvo");
        EXPECT_EQ (main->projectFile, opened) << folder;
        EXPECT_EQ (main->getOverlay(), nullptr) << folder;
        EXPECT_FALSE (main->unsavedChanges);
        ASSERT_EQ (main->project.tracks.size(), 1u);
        EXPECT_EQ (main->project.tracks[0].name, u8 ("Zpěv"));
        ASSERT_EQ (main->project.tracks[0].clips.size(), 3u);
        EXPECT_TRUE (sameAudio (*main->project.tracks[0].clips[2].source, *take));
    }

    // Not a package: refused, the open song stays.
    const auto bad = root.getChildFile ("Bad.brenvobalik");
    ASSERT_TRUE (bad.replaceWithText ("not a zip"));
    main->openPackageFile (bad);
    EXPECT_TRUE (waitFor ([&] { return buttonsShown (*main) == 1; })); // "Balík se nepodařilo otevřít"
    EXPECT_EQ (main->projectFile, projects.getChildFile ("Song(2)/Song.brenvo"));
    EXPECT_EQ (main->project.tracks[0].clips.size(), 3u);
    answer (*main, 0);

    // A package whose song is broken unpacks, but its song does not open: the folder goes again,
    // and the refusal names the package and the song as the package holds it, never the path of
    // the unpacked copy that is going.
    const struct
    {
        const char* what;
        const char* song;
        const char* reason;
    } broken[] = {
        { "cut short", "{\"format\": ", "Soubor je poškozený nebo to není JSON" },
        { "another program's", "{\"format\": \"jiny-program\", \"tracks\": []}", "Soubor není projekt Brenvo: má jiný formát" },
    };
    for (const auto& b : broken)
    {
        SCOPED_TRACE (b.what);
        const auto brokenSong = root.getChildFile ("Song.brenvobalik");
        {
            juce::ZipFile::Builder builder;
            const juce::String text (b.song);
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0,
                              "projekt.brenvo", juce::Time::getCurrentTime());
            juce::FileOutputStream out (brokenSong);
            ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
        }
        main->openPackageFile (brokenSong);
        ASSERT_TRUE (waitFor ([&] { return buttonsShown (*main) == 1; }));
        const auto* shown = messageShown (*main);
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->getTitle(), u8 ("Balík se nepodařilo otevřít"));
        EXPECT_EQ (shown->getText(), u8 ("Projekt v balíku ") + brokenSong.getFullPathName()
                                         + u8 (" se nepodařilo otevřít. Co se z balíku rozbalilo, zase mažu."));
        EXPECT_TRUE (shown->getDetail().startsWith (u8 (b.reason))) << shown->getDetail();
        EXPECT_FALSE ((shown->getText() + shown->getDetail()).contains (projects.getChildFile ("Song(3)").getFullPathName()));
        EXPECT_TRUE (waitFor ([&] { return ! projects.getChildFile ("Song(3)").exists(); }));
        EXPECT_EQ (main->projectFile, projects.getChildFile ("Song(2)/Song.brenvo"));
        answer (*main, 0);
    }
}

// Closing the window while a package is written stops it at once, with the card saying so; the
// question then says the package was not made, also when nothing is unsaved, and either answer
// holds. Neither the quit nor the package is dropped without a word.
TEST_F (Lifecycle, ClosingTheWindowDuringAPackageStopsItSaysSoAndAsks)
{
    auto main = makeMain();
    int quits = 0;
    main->quitApplication = [&quits] { ++quits; };
    // A take of 128 MB: its copy alone takes far longer than the quit takes to come.
    const auto take = brenvo::test::bigTake (root.getChildFile ("ext/velky.wav"));
    ASSERT_NE (take, nullptr);
    addClip (*main, 0, take, 0.0);
    const auto out = root.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const auto nothingWritten = [&out] { return out.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0; };

    struct Case
    {
        bool unsaved;
        const char* title;
        int quitChoice; // the button that quits
    };
    for (const auto& c : { Case { false, "Zavřít Brenvo?", 1 }, Case { true, "Uložit změny?", 1 } })
    {
        SCOPED_TRACE (c.title);
        main->unsavedChanges = c.unsaved;
        for (const bool quitAtLast : { false, true })
        {
            main->writePackage (out.getChildFile ("Song"));
            auto* card = dynamic_cast<JobOverlay*> (main->getOverlay());
            ASSERT_NE (card, nullptr);
            main->requestQuit();
            EXPECT_EQ (quits, 0);
            EXPECT_TRUE (card->isCardShown()) << "what happens shows at once";
            EXPECT_TRUE (card->getStatusText().contains (u8 ("zavírání"))) << card->getStatusText();

            ASSERT_TRUE (waitFor ([&main] { return messageShown (*main) != nullptr; }, 20000));
            auto* question = messageShown (*main);
            EXPECT_EQ (question->getTitle(), u8 (c.title));
            EXPECT_TRUE ((question->getText() + question->getDetail()).contains (u8 ("Balení projektu jsem kvůli zavírání přerušil")))
                << question->getText() << " / " << question->getDetail();
            EXPECT_TRUE (waitFor (nothingWritten, 20000)) << "no package, no temporary";
            EXPECT_EQ (quits, 0);

            answer (*main, quitAtLast ? c.quitChoice : 0);
            EXPECT_EQ (quits, quitAtLast ? 1 : 0);
            EXPECT_EQ (main->getOverlay(), nullptr);
            quits = 0;
        }
    }
    EXPECT_TRUE (LeftJobs::waitForAll (20000));
    EXPECT_TRUE (main->unsavedChanges);
}

// The work has returned but the card's timer has not looked yet; nothing else runs meanwhile.
bool workReturns (JobOverlay& card)
{
    for (int i = 0; i < 4000 && ! card.isWorkDone(); ++i)
        juce::Thread::sleep (5);
    return card.isWorkDone();
}

// A close queued behind the tick in which the card found the work ended (its report posted, not
// run yet) is continued by that report: the window quits, also for a package, whose ready message
// is read first.
TEST_F (Lifecycle, ACloseRightAfterTheCardsLastTickQuits)
{
    auto main = makeMain();
    int quits = 0;
    main->quitApplication = [&quits] { ++quits; };
    main->projectFile = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (root.getChildFile ("out").createDirectory());

    for (const bool package : { false, true })
    {
        SCOPED_TRACE (package ? "package" : "save");
        quits = 0;
        main->unsavedChanges = ! package;
        if (package)
            main->writePackage (root.getChildFile ("out/Song"));
        else
            main->saveProject (false, nullptr);
        auto* card = dynamic_cast<JobOverlay*> (main->getOverlay());
        ASSERT_NE (card, nullptr);
        ASSERT_TRUE (workReturns (*card));
        card->poll();
        main->requestQuit();
        if (package)
        {
            ASSERT_TRUE (waitFor ([&main] { return buttonsShown (*main) == 1; }));
            EXPECT_EQ (messageShown (*main)->getTitle(), u8 ("Balík je hotový"));
            EXPECT_TRUE (root.getChildFile ("out/Song.brenvobalik").existsAsFile());
            answer (*main, 0);
        }
        EXPECT_TRUE (waitFor ([&quits] { return quits == 1; })) << "the close was lost";
        EXPECT_FALSE (main->isQuitWaitingForJob());
        EXPECT_EQ (main->getOverlay(), nullptr);
    }
}

// A close that comes after the package's last step stops nothing: the package is there, the
// message says so, and the quit's question (asked only when something is unsaved) never says the
// package was not made.
TEST_F (Lifecycle, ACloseAfterThePackagesLastStepSaysThePackageIsThere)
{
    auto main = makeMain();
    int quits = 0;
    main->quitApplication = [&quits] { ++quits; };
    ASSERT_TRUE (root.getChildFile ("out").createDirectory());
    const auto package = root.getChildFile ("out/Song.brenvobalik");

    for (const bool unsaved : { false, true })
    {
        SCOPED_TRACE (unsaved ? "unsaved" : "saved");
        package.deleteFile();
        quits = 0;
        main->unsavedChanges = unsaved;
        main->writePackage (root.getChildFile ("out/Song"));
        auto* card = dynamic_cast<JobOverlay*> (main->getOverlay());
        ASSERT_NE (card, nullptr);
        ASSERT_TRUE (workReturns (*card));
        main->requestQuit();

        ASSERT_TRUE (waitFor ([&main] { return messageShown (*main) != nullptr; }));
        EXPECT_EQ (messageShown (*main)->getTitle(), u8 ("Balík je hotový"));
        EXPECT_TRUE (package.existsAsFile());
        answer (*main, 0);
        if (! unsaved)
        {
            EXPECT_EQ (quits, 1) << "nothing unsaved and nothing stopped";
            continue;
        }
        auto* question = messageShown (*main);
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getTitle(), u8 ("Uložit změny?"));
        EXPECT_FALSE ((question->getText() + question->getDetail()).contains (u8 ("nevznikl")))
            << question->getText() << " / " << question->getDetail();
        answer (*main, 0);
        EXPECT_EQ (quits, 0);
    }
}

// A package is unpacked behind its card, and however the card goes before the song is in (its
// "Zrušit", another dialog taking its place, the opening card after it cancelled) nothing of the
// package stays on disk and nothing more happens.
TEST_F (Lifecycle, PackageUnpacksBehindACardAndACancelLeavesNothing)
{
    auto main = makeMain();
    // Long enough audio that the unpacking takes several pieces.
    auto take = source (wav (root.getChildFile ("ext/take.wav"), 240.0));
    addClip (*main, 0, take, 0.0);
    ASSERT_TRUE (root.getChildFile ("out").createDirectory());
    main->writePackage (root.getChildFile ("out/Song"));
    ASSERT_TRUE (waitFor ([&main] { return buttonsShown (*main) == 1; })) << "the package to be written";
    answer (*main, 0); // "Balík je hotový"
    const auto package = root.getChildFile ("out/Song.brenvobalik");
    ASSERT_TRUE (package.existsAsFile());

    const auto old = root.getChildFile ("Stara/Stara.brenvo");
    main->projectFile = old;
    main->unsavedChanges = true;
    const auto projects = brenvo::projectsFolder();
    const auto nothingUnpacked = [&projects] {
        return projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0;
    };
    const auto songStays = [&main, &old] {
        EXPECT_EQ (main->projectFile, old);
        EXPECT_TRUE (main->unsavedChanges);
        EXPECT_EQ (main->project.tracks[0].clips.size(), 1u);
    };

    // The card is up at once: nothing was unpacked on the message thread.
    main->openPackageFile (package);
    auto* card = dynamic_cast<JobOverlay*> (main->getOverlay());
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getTitle(), u8 ("Rozbaluji balík…"));
    card->dismiss(); // Escape, "Zrušit" or the close glyph
    EXPECT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }));
    EXPECT_TRUE (waitFor (nothingUnpacked)) << projects.getFullPathName();
    songStays();

    // Another dialog takes the card's place: its cancel, reported once its work has ended,
    // closes nothing and opens nothing.
    main->openPackageFile (package);
    main->showMessage ("Jina zprava", "text", {});
    EXPECT_TRUE (LeftJobs::waitForAll (30000)) << "the replaced card's work to end";
    pumpMessages (30);
    ASSERT_NE (messageShown (*main), nullptr);
    EXPECT_EQ (messageShown (*main)->getTitle(), "Jina zprava");
    EXPECT_TRUE (nothingUnpacked());
    songStays();
    answer (*main, 0);

    // Unpacked whole, then the opening's card follows at once and is cancelled: the unpacked
    // folder goes too. The unpacking reports once its work has returned, and what its report
    // leaves is looked at right behind it, before the opening can end however quick it is.
    main->openPackageFile (package);
    auto* unpacking = dynamic_cast<JobOverlay*> (main->getOverlay());
    ASSERT_NE (unpacking, nullptr);
    ASSERT_TRUE (workReturns (*unpacking));
    unpacking->poll();
    struct Opening
    {
        bool looked = false, up = false, cardShown = false;
    };
    auto opening = std::make_shared<Opening>();
    juce::MessageManager::callAsync ([opening, safe = juce::Component::SafePointer<MainComponent> (main.get())] {
        opening->looked = true;
        auto* job = safe != nullptr ? dynamic_cast<JobOverlay*> (safe->getOverlay()) : nullptr;
        if (job == nullptr || job->getTitle() != u8 ("Otevírám projekt…"))
            return;
        opening->up = true;
        opening->cardShown = job->isCardShown();
        job->requestCancel();
    });
    ASSERT_TRUE (waitFor ([opening] { return opening->looked; }));
    ASSERT_TRUE (opening->up) << "the opening's card after the unpacking's";
    EXPECT_TRUE (opening->cardShown);
    EXPECT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }));
    EXPECT_TRUE (waitFor (nothingUnpacked));
    songStays();

    // Not cancelled: the song opens from its new folder.
    main->openPackageFile (package);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; })) << "the package to open";
    EXPECT_EQ (main->projectFile, projects.getChildFile ("Song/Song.brenvo"));
    EXPECT_FALSE (main->unsavedChanges);
}

TEST_F (Lifecycle, NewProjectAsksAboutChangesAndStartsFromTheTemplate)
{
    auto main = makeMain();
    const auto file = root.getChildFile ("Song/Song.brenvo");
    main->projectFile = file;
    main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = "Stara"; });
    main->timeline.view.viewStart = 30.0;

    main->newProject (0);
    ASSERT_EQ (buttonsShown (*main), 3);
    answer (*main, 0); // "Zrušit": the old song stays as it was
    EXPECT_EQ (main->project.tracks[0].name, "Stara");
    EXPECT_EQ (main->projectFile, file);
    EXPECT_TRUE (main->unsavedChanges);

    main->newProject (0);
    answer (*main, 1); // "Neukládat"
    EXPECT_FALSE (file.exists());
    const auto& tracks = main->project.tracks;
    ASSERT_EQ (tracks.size(), 4u);
    const std::pair<const char*, size_t> rap[] = { { "Beat", 0 }, { "Hlavní vokál", 5 }, { "Zdvojení", 2 }, { "Ad-libs", 3 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (tracks[i].name, u8 (rap[i].first));
        EXPECT_EQ (tracks[i].effects.size(), rap[i].second) << i;
    }
    EXPECT_EQ (main->project.tempoMap.front().bpm, 90.0);
    EXPECT_EQ (main->project.masterVolume.load(), 0.8f);
    EXPECT_EQ (main->projectFile, juce::File());
    EXPECT_EQ (main->getSongName(), u8 ("Nová skladba"));
    EXPECT_FALSE (main->unsavedChanges);
    EXPECT_FALSE (main->undoHistory.canUndo());
    EXPECT_EQ (main->timeline.view.viewStart, 0.0);

    // Unchanged: no question, straight to the empty song.
    main->newProject (-1);
    EXPECT_EQ (main->getOverlay(), nullptr);
    ASSERT_EQ (main->project.tracks.size(), 1u);
    EXPECT_EQ (main->project.tracks[0].name, "Stopa 1");
    EXPECT_EQ (main->project.tempoMap.front().bpm, 120.0);

    main->applyTemplate (2);
    EXPECT_EQ (main->project.tracks.size(), 3u);
    EXPECT_EQ (main->project.tracks[0].name, "Mikrofon");
    EXPECT_FALSE (main->unsavedChanges);
}

TEST_F (Lifecycle, AutosaveStepFollowsTheChangedFlagAndTheClock)
{
    auto main = makeMain();
    ASSERT_TRUE (main->holdsInstanceLock);
    const auto info = recovery.getChildFile (brenvo::recovery::infoFileName);

    // Not before 90 s since the lock was taken.
    main->unsavedChanges = true;
    main->writeAutosave();
    EXPECT_FALSE (autosaveThere());

    main->project.tracks[0].name = "Rozpracovana";
    autosaveNow (*main);
    ASSERT_TRUE (autosaveThere());
    EXPECT_TRUE (recovery.getChildFile (brenvo::recovery::autosaveFileName).loadFileAsString().contains ("Rozpracovana"));
    EXPECT_EQ (info.loadFileAsString(), u8 ("\nNová skladba"));

    // With a file, the info names it; saving removes the autosave at once.
    const auto file = root.getChildFile ("Song/Song.brenvo");
    main->projectFile = file;
    autosaveNow (*main);
    EXPECT_EQ (info.loadFileAsString(), file.getFullPathName() + "\nSong");
    main->saveProject (false, nullptr);
    brenvo::test::saveEnds (*main);
    EXPECT_FALSE (autosaveThere());
    EXPECT_FALSE (info.exists());

    // An unchanged song leaves no autosave behind.
    leaveAutosave();
    autosaveNow (*main);
    EXPECT_FALSE (autosaveThere());
}

// Opening decodes the song's audio on a worker behind the progress card that import uses: the
// message loop runs on meanwhile, the song in memory stays as it is until the new one is read
// whole, and "Zrušit" keeps it.
TEST_F (Lifecycle, OpeningReadsBehindTheProgressCardAndACancelKeepsTheSong)
{
    const auto file = root.getChildFile ("Dlouha/Dlouha.brenvo");
    {
        brenvo::Project song;
        song.tracks[0].name = "Dlouha";
        song.tracks[0].clips.push_back (audioClip (song, source (wav (root.getChildFile ("ext/dlouhy.wav"), 120.0)), 0.0));
        juce::String error;
        ASSERT_TRUE (brenvo::writeProjectFile (song, file, error)) << error;
    }

    auto main = makeMain();
    main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = "Moje"; });
    const auto undoSteps = main->undoHistory.undoCount();

    for (const bool cancel : { true, false })
    {
        // Posted before the open: it runs while the card is still up, over the old song.
        auto seenMeanwhile = std::make_shared<std::optional<juce::String>>();
        juce::MessageManager::callAsync ([seenMeanwhile, safe = juce::Component::SafePointer<MainComponent> (main.get())] {
            if (safe != nullptr && dynamic_cast<JobOverlay*> (safe->getOverlay()) != nullptr)
                *seenMeanwhile = safe->project.tracks[0].name;
        });
        main->loadProjectFile (file);
        auto* card = dynamic_cast<JobOverlay*> (main->getOverlay());
        EXPECT_NE (card, nullptr);
        if (card != nullptr)
        {
            EXPECT_EQ (card->getTitle(), u8 ("Otevírám projekt…"));
            if (cancel)
                card->requestCancel();
        }
        ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }, 30000));
        EXPECT_EQ (*seenMeanwhile, juce::String ("Moje")) << cancel;
        pumpMessages (30);

        if (cancel)
        {
            EXPECT_EQ (main->project.tracks[0].name, "Moje");
            EXPECT_EQ (main->projectFile, juce::File());
            EXPECT_TRUE (main->unsavedChanges);
            EXPECT_EQ (main->undoHistory.undoCount(), undoSteps);
            continue;
        }
        EXPECT_EQ (main->project.tracks[0].name, "Dlouha");
        ASSERT_EQ (main->project.tracks[0].clips.size(), 1u);
        const auto& clip = main->project.tracks[0].clips[0];
        EXPECT_NEAR (clip.length, 120.0, 1.0e-6);
        ASSERT_NE (clip.source, nullptr);
        EXPECT_EQ (main->projectFile, file);
        EXPECT_FALSE (main->unsavedChanges);
    }
}

TEST_F (Lifecycle, RecoveryAfterACrashRestoresEveryEditUpToTheLastAutosave)
{
    const auto file = root.getChildFile ("Song/Song.brenvo");
    juce::String atLastAutosave;
    {
        auto first = makeMain();
        ASSERT_TRUE (first->holdsInstanceLock);
        auto take = source (wav (root.getChildFile ("ext/take.wav"), 0.5));
        addClip (*first, 0, take, 1.0);
        first->saveChosenFile (file, nullptr);
        brenvo::test::saveEnds (*first);
        ASSERT_EQ (first->projectFile, file);

        // Edits after the save, then the autosave, then one edit too late.
        first->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = u8 ("Zpěv"); });
        first->fxEditTracks ([&] (std::vector<brenvo::Track>& tracks) { tracks.push_back (first->project.createMidiTrack (2, 1)); });
        first->project.markers.push_back ({ ++first->project.nextId, 4.0, u8 ("Refrén") });
        brenvo::setTempoPoint (first->project.tempoMap, { 2, 133.0, 3, 4 });
        first->project.masterVolume = 0.55f;
        addClip (*first, 0, take, 6.0);
        first->unsavedChanges = true;
        autosaveNow (*first);
        atLastAutosave = brenvo::projectToText (first->project, file);
        first->project.tracks[0].name = "pozde";

        // The process dies: no shutdown removes the marker and the autosave.
        first->holdsInstanceLock = false;
    }
    ASSERT_TRUE (autosaveThere());
    ASSERT_TRUE (recovery.getChildFile ("bezi.flag").existsAsFile());

    auto second = makeMain();
    ASSERT_TRUE (second->isRecoveryPending());
    ASSERT_TRUE (waitFor ([&second] { return buttonsShown (*second) == 2; })) << "the recovery question";

    // The clock running out while the question is open must not take the offered files away.
    second->unsavedChanges = false;
    autosaveNow (*second);
    EXPECT_TRUE (offered().existsAsFile());

    recover (*second);
    EXPECT_EQ (second->getOverlay(), nullptr);
    EXPECT_FALSE (offered().exists()); // the autosave again, until this run's next step
    EXPECT_TRUE (autosaveThere());
    EXPECT_EQ (brenvo::projectToText (second->project, file), atLastAutosave);
    EXPECT_EQ (second->projectFile, file);
    EXPECT_EQ (second->getSongName(), "Song");
    EXPECT_TRUE (second->unsavedChanges);

    // The next save goes to the song's own file and ends the recovery.
    second->saveProject (false, nullptr);
    brenvo::test::saveEnds (*second);
    EXPECT_FALSE (second->unsavedChanges);
    EXPECT_FALSE (autosaveThere());
    EXPECT_TRUE (file.loadFileAsString().contains (u8 ("Refrén")));
}

TEST_F (Lifecycle, RecoveryQuestionWaitsForAMessageShownBeforeIt)
{
    recovery.createDirectory();
    brenvo::recovery::writeRunningMarker (recovery);
    brenvo::Project crashed;
    crashed.reset();
    crashed.tracks[0].name = "Zachranit";
    juce::String error;
    ASSERT_TRUE (brenvo::recovery::writeAutosaveFiles (crashed, recovery, {}, {}, error)) << error;

    // A project opened at start-up reports something before the posted start-up check runs.
    auto main = std::make_unique<MainComponent>();
    main->showMessage ("Chybí zvukové soubory", "2", {});
    pumpMessages (60);
    EXPECT_EQ (buttonsShown (*main), 1);
    EXPECT_TRUE (main->isRecoveryPending());
    autosaveNow (*main); // unchanged song, 90 s gone: the offered files must stay
    EXPECT_TRUE (offeredSong().contains ("Zachranit"));

    answer (*main, 0);
    ASSERT_TRUE (waitFor ([&main] { return buttonsShown (*main) == 2; })) << "the recovery question";
    recover (*main);
    EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
    EXPECT_TRUE (main->unsavedChanges);
}

// After a crash the song's file was opened, changed and saved again before its autosave is
// recovered: the question says so with both times (also after a further crash of the run that
// recovered it), and the older song goes over that newer save only once a question naming the
// file is answered "Přepsat" (Ctrl+S, the quit's save, or saving as onto the same file);
// "Zrušit" leaves the file as it is.
TEST_F (Lifecycle, ARecoveredSongAsksBeforeItReplacesANewerSaveOfItsFile)
{
    const auto file = root.getChildFile ("Song/Song.brenvo");
    recovery.createDirectory();
    brenvo::recovery::writeRunningMarker (recovery);
    {
        brenvo::Project crashed;
        crashed.reset();
        crashed.tracks[0].name = "Zachranit";
        juce::String error;
        ASSERT_TRUE (brenvo::recovery::writeAutosaveFiles (crashed, recovery, {}, file, error)) << error;
        const auto autosaved = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
        ASSERT_TRUE (recovery.getChildFile (brenvo::recovery::autosaveFileName).setLastModificationTime (autosaved));
        brenvo::Project newer;
        newer.tracks[0].name = "Novejsi";
        ASSERT_TRUE (brenvo::writeProjectFile (newer, file, error)) << error;
    }
    const auto newerText = file.loadFileAsString();
    const auto savedAt = brenvo::recovery::timeText (file.getLastModificationTime());

    std::unique_ptr<MainComponent> main;
    const auto startAndRecover = [&] {
        main = std::make_unique<MainComponent>();
        ASSERT_TRUE (waitFor ([&main] { return buttonsShown (*main) == 2; }));
        EXPECT_TRUE (messageShown (*main)->getDetail().contains (savedAt)) << messageShown (*main)->getDetail();
        recover (*main);
        ASSERT_EQ (main->projectFile, file);
        EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
    };
    startAndRecover();
    // It crashes again after an autosave, which is newer than the file: the next start still knows.
    autosaveNow (*main);
    main->holdsInstanceLock = false;
    main.reset();
    startAndRecover();

    int quits = 0;
    main->quitApplication = [&quits] { ++quits; };
    const auto askedAboutTheNewerSave = [&main, &savedAt] {
        auto* m = messageShown (*main);
        return m != nullptr && m->getButtons().size() == 3 && m->getTitle() == u8 ("Přepsat novější uložení?")
               && m->getText().contains (u8 ("„Song.brenvo“")) && m->getText().contains (savedAt);
    };
    DoneLog done;
    const std::vector<std::pair<const char*, std::function<void()>>> saves {
        { "Ctrl+S", [&] { main->saveProject (false, done.callback()); } },
        { "zavřít a uložit", [&] {
              main->requestQuit();
              answer (*main, 2); // "Uložit a zavřít"
          } },
        { "uložit jako", [&] { main->saveChosenFile (file, done.callback()); } },
    };
    for (const auto& [what, save] : saves)
    {
        save();
        ASSERT_TRUE (askedAboutTheNewerSave()) << what;
        answer (*main, 0); // "Zrušit"
        EXPECT_EQ (main->getOverlay(), nullptr) << what;
        EXPECT_EQ (file.loadFileAsString(), newerText) << what;
        EXPECT_TRUE (main->unsavedChanges);
    }
    EXPECT_EQ (done.calls, (std::vector<bool> { false, false }));
    EXPECT_EQ (quits, 0);

    main->saveProject (false, done.callback());
    ASSERT_TRUE (askedAboutTheNewerSave());
    answer (*main, 2); // "Přepsat"
    ASSERT_TRUE (brenvo::test::saveEnds (*main));
    EXPECT_EQ (done.calls.back(), true);
    EXPECT_TRUE (file.loadFileAsString().contains ("Zachranit"));

    // Asked once: the song's own saves go on as usual.
    main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = "Dal"; });
    main->saveProject (false, done.callback());
    ASSERT_TRUE (brenvo::test::saveEnds (*main));
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_TRUE (file.loadFileAsString().contains ("Dal"));
}

// What the autosave step does after the recovery question ended one way or another: it runs
// again, so the song in memory is kept from then on.
class RecoveryAnswered : public Lifecycle
{
protected:
    void SetUp() override
    {
        Lifecycle::SetUp();
        MainComponent::spikeNoticeShown() = false;
        startAfterCrash();
    }

    // The crashed run's autosave and marker, and the next start with its question up. The song
    // may have a MIDI track with `notes` notes, to take a while to read.
    void startAfterCrash (int notes = 0)
    {
        recovery.createDirectory();
        brenvo::recovery::writeRunningMarker (recovery);
        brenvo::Project crashed;
        crashed.reset();
        crashed.tracks[0].name = "Zachranit";
        if (notes > 0)
        {
            auto midi = crashed.createMidiTrack (2, 1);
            brenvo::Clip clip;
            clip.id = ++crashed.nextId;
            clip.midi = true;
            clip.length = notes * 0.01;
            for (int i = 0; i < notes; ++i)
                clip.notes.push_back ({ ++crashed.nextId, i * 0.01, 0.01, 40 + i % 40, 90 });
            midi.clips.push_back (std::move (clip));
            crashed.tracks.push_back (std::move (midi));
        }
        juce::String error;
        ASSERT_TRUE (brenvo::recovery::writeAutosaveFiles (crashed, recovery, {}, {}, error)) << error;

        main = std::make_unique<MainComponent>();
        ASSERT_TRUE (waitFor ([this] { return buttonsShown (*main) == 2; }));
        ASSERT_TRUE (main->isRecoveryPending());
        question = messageShown (*main);
    }

    void TearDown() override
    {
        if (main != nullptr)
        {
            main->engine.spikeCount = 0;
            main->engine.spikePeak = 0.0f;
        }
        main.reset();
        MainComponent::spikeNoticeShown() = false;
        Lifecycle::TearDown();
    }

    // A changed song and 90 s gone: the step must write it into the autosave.
    void expectAutosaveResumes()
    {
        EXPECT_FALSE (main->isRecoveryPending());
        main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = "Po otazce"; });
        autosaveNow (*main);
        EXPECT_TRUE (recovery.getChildFile (brenvo::recovery::autosaveFileName).loadFileAsString().contains ("Po otazce"));
    }

    std::unique_ptr<MainComponent> main;
    MessageOverlay* question = nullptr;
};

TEST_F (RecoveryAnswered, AMessageThatReplacesTheQuestionIsNoAnswerAndTheQuestionComesBack)
{
    main->showMessage (u8 ("Chybí zvukové soubory"), "2", {});
    auto* message = main->getOverlay();
    pumpMessages (60);
    EXPECT_EQ (main->getOverlay(), message); // the question's late report closed nothing

    // However late the autosave step comes, what is offered stays as it was, and this run's own
    // song is autosaved beside it.
    EXPECT_TRUE (main->isRecoveryPending());
    main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) { tracks[0].name = "Po zprave"; });
    autosaveNow (*main);
    EXPECT_TRUE (recovery.getChildFile (brenvo::recovery::autosaveFileName).loadFileAsString().contains ("Po zprave"));
    EXPECT_TRUE (offeredSong().contains ("Zachranit"));

    // The message read, the question is asked again and "Obnovit" brings the crashed song back.
    answer (*main, 0);
    ASSERT_TRUE (waitFor ([this] { return buttonsShown (*main) == 2; })) << "the recovery question";
    recover (*main);
    EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
    expectAutosaveResumes();
}

// As a file manager starts the program after a crash: the song it names waits for the recovery's
// answer instead of taking the question's place. Escape leaves the crashed song for the next
// start; the named song then opens and reports its missing audio.
TEST_F (RecoveryAnswered, ASongHandedOverAtStartWaitsForTheAnswer)
{
    const auto song = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (song.getParentDirectory().createDirectory());
    ASSERT_TRUE (song.replaceWithText (R"({"format": "brenvo-project", "tracks": [
        {"uid": 1, "name": "Zpev", "clips": [{"file": "Zvuk/pryc.wav", "start": 0, "length": 4}]}]})"));

    main->openHandedOverSong (song);
    autosaveNow (*main); // the timer runs on meanwhile
    EXPECT_EQ (main->getOverlay(), question);
    EXPECT_TRUE (main->isRecoveryPending());
    EXPECT_EQ (main->project.tracks[0].name, "Stopa 1");
    EXPECT_TRUE (offeredSong().contains ("Zachranit"));

    answer (*main, -1); // Escape: not now
    ASSERT_TRUE (waitFor ([this] {
        return messageShown (*main) != nullptr && messageShown (*main)->getTitle() == u8 ("Chybí zvukové soubory");
    }, 30000));
    EXPECT_EQ (main->projectFile, song);
    EXPECT_EQ (main->project.tracks[0].name, "Zpev");
    answer (*main, 0); // "Rozumím"
    autosaveNow (*main);
    EXPECT_TRUE (offeredSong().contains ("Zachranit"));

    main.reset();
    EXPECT_TRUE (offeredSong().contains ("Zachranit"));
}

// A song handed over while the crashed one is asked about or read after "Obnovit" takes nothing
// away: the crashed song comes in, and the handed-over one then asks about it as Ctrl+O does.
// "Zrušit" keeps it changed (a quit asks about it, its autosave is the crashed song), "Neukládat"
// lets the other song in.
TEST_F (RecoveryAnswered, ASongHandedOverMeanwhileAsksBeforeTheRecoveredSongGoes)
{
    const auto other = root.getChildFile ("Jina/Jina.brenvo");
    {
        brenvo::Project song;
        song.tracks[0].name = "Jina";
        juce::String error;
        ASSERT_TRUE (brenvo::writeProjectFile (song, other, error)) << error;
    }

    struct Case
    {
        bool whileReading; // handed over while the crashed song is read, else while it is asked about
        int answer;        // to "Uložit změny?": "Zrušit" (0) or "Neukládat" (1)
    };
    for (const auto c : { Case { false, 0 }, Case { true, 1 }, Case { true, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.whileReading << " " << c.answer);
        if (main == nullptr)
            startAfterCrash();
        if (! c.whileReading)
            main->openHandedOverSong (other);
        question->choose (0); // "Obnovit"
        bool cardUp = false;
        // Queued behind the answer's report, so it comes while the crashed song is read.
        juce::MessageManager::callAsync ([other, c, &cardUp, safe = juce::Component::SafePointer<MainComponent> (main.get())] {
            if (safe == nullptr || ! c.whileReading)
                return;
            cardUp = dynamic_cast<JobOverlay*> (safe->getOverlay()) != nullptr;
            safe->openHandedOverSong (other);
        });
        ASSERT_TRUE (waitFor ([this] {
            return messageShown (*main) != nullptr && messageShown (*main)->getTitle() == u8 ("Uložit změny?");
        }, 30000));
        EXPECT_EQ (cardUp, c.whileReading);
        EXPECT_FALSE (main->isRecoveryPending());
        EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
        EXPECT_TRUE (main->unsavedChanges);
        EXPECT_TRUE (recovery.getChildFile (brenvo::recovery::autosaveFileName).loadFileAsString().contains ("Zachranit"));

        answer (*main, c.answer);
        if (c.answer == 1)
        {
            ASSERT_TRUE (waitFor ([this, other] { return main->projectFile == other && main->getOverlay() == nullptr; }, 30000));
            EXPECT_EQ (main->project.tracks[0].name, "Jina");
            EXPECT_FALSE (main->unsavedChanges);
        }
        else
        {
            EXPECT_EQ (main->getOverlay(), nullptr);
            EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
            EXPECT_TRUE (main->unsavedChanges);
            int quits = 0;
            main->quitApplication = [&quits] { ++quits; };
            main->requestQuit();
            ASSERT_NE (messageShown (*main), nullptr);
            EXPECT_EQ (messageShown (*main)->getTitle(), u8 ("Uložit změny?"));
            answer (*main, 0);
            EXPECT_EQ (quits, 0);
            expectAutosaveResumes();
        }
        main.reset();
    }
}

// "Obnovit" reads the autosave behind the progress card; its "Zrušit" is no answer either.
TEST_F (RecoveryAnswered, ACancelledRecoveryKeepsTheSongAndAsksAgain)
{
    // Queued behind the answer's report, so it runs before the card's first poll however quick the read.
    question->choose (0); // "Obnovit"
    bool cardCancelled = false;
    juce::MessageManager::callAsync ([&cardCancelled, safe = juce::Component::SafePointer<MainComponent> (main.get())] {
        if (auto* card = safe != nullptr ? dynamic_cast<JobOverlay*> (safe->getOverlay()) : nullptr)
        {
            card->requestCancel();
            cardCancelled = true;
        }
    });
    pumpMessages (30);
    ASSERT_TRUE (cardCancelled);
    ASSERT_TRUE (waitFor ([this] { return buttonsShown (*main) == 2; }));
    EXPECT_EQ (messageShown (*main)->getTitle(), u8 ("Program minule skončil neočekávaně"));
    EXPECT_TRUE (main->isRecoveryPending());
    EXPECT_EQ (main->project.tracks[0].name, "Stopa 1");
    autosaveNow (*main);
    EXPECT_TRUE (offeredSong().contains ("Zachranit"));

    recover (*main);
    EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
    expectAutosaveResumes();
}

// A close while the crashed song is read after "Obnovit" stops the reading and asks, saying the
// song was not restored, also with nothing unsaved; "Zrušit" brings the recovery question back,
// and a close then quits. The crashed song waits for the next start.
TEST_F (RecoveryAnswered, ACloseWhileTheRestoredSongIsReadAsksOrQuits)
{
    main.reset();
    startAfterCrash (400000);
    int quits = 0;
    main->quitApplication = [&quits] { ++quits; };
    question->choose (0); // "Obnovit"
    bool closed = false;
    // Queued behind the answer's report: it comes while the crashed song is read.
    juce::MessageManager::callAsync ([&closed, safe = juce::Component::SafePointer<MainComponent> (main.get())] {
        if (safe != nullptr && dynamic_cast<JobOverlay*> (safe->getOverlay()) != nullptr)
        {
            safe->requestQuit();
            closed = true;
        }
    });
    ASSERT_TRUE (waitFor ([this] { return messageShown (*main) != nullptr && messageShown (*main)->getTitle() == u8 ("Zavřít Brenvo?"); }))
        << (messageShown (*main) != nullptr ? messageShown (*main)->getTitle() : juce::String ("no message"));
    EXPECT_TRUE (closed);
    EXPECT_TRUE (messageShown (*main)->getText().contains (u8 ("Obnovení skladby ze zálohy jsem kvůli zavírání přerušil")))
        << messageShown (*main)->getText();
    EXPECT_EQ (quits, 0);
    EXPECT_EQ (main->project.tracks[0].name, "Stopa 1") << "nothing was restored";

    answer (*main, 0); // "Zrušit"
    ASSERT_TRUE (waitFor ([this] { return buttonsShown (*main) == 2; })) << "the recovery question comes back";
    EXPECT_TRUE (main->isRecoveryPending());
    main->requestQuit();
    EXPECT_TRUE (waitFor ([&quits] { return quits == 1; })) << "nothing unsaved, nothing stopped";
    main.reset();
    EXPECT_TRUE (offeredSong().contains ("Zachranit")) << "the crashed song waits for the next start";
}

// Escape and the window's close are "not now": the crashed song's autosave waits aside for the
// next start, while this run's own song is autosaved as usual; nothing but "Zahodit" deletes it.
TEST_F (RecoveryAnswered, EscapeOrClosingTheWindowKeepsTheCrashedSongForTheNextStart)
{
    int quits = 0;
    for (const bool closeWindow : { false, true })
    {
        if (closeWindow)
        {
            main->quitApplication = [&quits] { ++quits; };
            main->requestQuit();
            pumpMessages (30);
            EXPECT_EQ (quits, 1);
        }
        else
        {
            answer (*main, -1);
            EXPECT_EQ (main->getOverlay(), nullptr);
            expectAutosaveResumes();
            autosaveNow (*main);
            EXPECT_TRUE (offeredSong().contains ("Zachranit"));
        }

        main.reset(); // a clean end: this run's autosave goes, the offered one stays
        EXPECT_FALSE (autosaveThere());
        EXPECT_FALSE (recovery.getChildFile (brenvo::recovery::markerFileName).exists());
        EXPECT_TRUE (offeredSong().contains ("Zachranit")) << closeWindow;

        // The run before ended cleanly: the question says the song is left from an earlier crash.
        main = std::make_unique<MainComponent>();
        ASSERT_TRUE (waitFor ([this] { return buttonsShown (*main) == 2; })) << closeWindow;
        EXPECT_EQ (messageShown (*main)->getTitle(), u8 ("Čeká záloha z dřívějšího pádu"));
        EXPECT_TRUE (messageShown (*main)->getText().contains (u8 ("„Nová skladba“")));
    }
    recover (*main);
    EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
    EXPECT_TRUE (main->unsavedChanges);
}

TEST_F (RecoveryAnswered, TheSpikeNoticeWaitsUntilTheQuestionIsAnswered)
{
    main->engine.spikeTrack = main->project.tracks[0].uid;
    main->engine.spikePeak = 1000.0f;
    main->engine.spikeCount = 1;
    for (int i = 0; i < 5; ++i)
        main->runTimerTick();
    EXPECT_EQ (main->getOverlay(), question);
    EXPECT_FALSE (MainComponent::spikeNoticeShown());

    recover (*main);
    EXPECT_EQ (main->project.tracks[0].name, "Zachranit");
    main->runTimerTick();
    EXPECT_TRUE (MainComponent::spikeNoticeShown());
    EXPECT_EQ (buttonsShown (*main), 1); // now the notice is up
    expectAutosaveResumes();
}

// A take the killed run left is offered once the recovery question is answered. "Vložit do
// skladby" puts it into the recovered song at its place, all the audio on disk included: its song
// was never saved, so nothing proves the recovered song its own, and it goes on a new track of its
// recorded name. "Nechat v souboru" leaves the file and says where. Either way no later start asks
// again: the placed take's record is this run's until a save.
TEST_F (Lifecycle, AKilledRunsTakeIsOfferedAfterTheRecoveryAndPlacedWhereItBelongs)
{
    for (const int choice : { 0, 1 })
    {
        SCOPED_TRACE (choice);
        recovery.deleteRecursively();
        recovery.createDirectory();
        brenvo::recovery::writeRunningMarker (recovery);
        brenvo::Project crashed;
        crashed.reset();
        crashed.tracks.push_back (crashed.createTrack (2));
        crashed.tracks[1].name = u8 ("Zpěv");
        const int uid = crashed.tracks[1].uid;
        juce::String error;
        ASSERT_TRUE (brenvo::recovery::writeAutosaveFiles (crashed, recovery, {}, {}, error)) << error;

        // The take as the kill left it: audio on disk, the header naming none of it.
        const auto recorded = wav (root.getChildFile ("recorded.wav"), 1.5, 330.0, 24);
        const auto take = root.getChildFile ("Nahravky/Nahravka.wav");
        ASSERT_TRUE (take.getParentDirectory().createDirectory());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (recorded.loadFileAsData (bytes));
        auto* p = static_cast<char*> (bytes.getData());
        for (size_t at = 12; at + 8 <= bytes.getSize(); ++at)
            if (std::memcmp (p + at, "data", 4) == 0)
            {
                std::memset (p + at + 4, 0, 4);
                break;
            }
        ASSERT_TRUE (take.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_NE (brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { take, {}, uid, u8 ("Zpěv"), 2.5, 0.01 }), nullptr);

        auto main = std::make_unique<MainComponent>();
        main->quitApplication = [] {};
        ASSERT_TRUE (main->isRecoveryPending());
        ASSERT_TRUE (waitFor ([&main] { return buttonsShown (*main) == 2; })) << "the recovery question";
        EXPECT_NE (messageShown (*main)->getTitle(), u8 ("Nahrávka z přerušeného spuštění"));
        recover (*main);
        ASSERT_TRUE (waitFor ([&main] { return messageShown (*main) != nullptr
                                               && messageShown (*main)->getTitle() == u8 ("Nahrávka z přerušeného spuštění"); }));
        ASSERT_EQ (buttonsShown (*main), 2);
        answer (*main, choice);
        // The take is read behind a card: placed, and the card gone, only after a while.
        if (choice == 0)
        {
            ASSERT_TRUE (waitFor ([&] { return holds (*main, take); })) << "the take placed";
            EXPECT_TRUE (waitFor ([&main] { return main->getOverlay() == nullptr; }));
        }
        const auto& track = main->project.tracks[(size_t) main->trackIndexOf (uid)];
        if (choice == 0)
        {
            EXPECT_TRUE (track.clips.empty());
            const auto& added = main->project.tracks.back();
            EXPECT_NE (added.uid, uid);
            EXPECT_EQ (added.name, u8 ("Zpěv"));
            ASSERT_EQ (added.clips.size(), 1u);
            const auto& clip = added.clips[0];
            EXPECT_DOUBLE_EQ (clip.start, 2.5);
            EXPECT_DOUBLE_EQ (clip.offset, 0.01);
            EXPECT_TRUE (sameAudio (*clip.source, *source (recorded)));
            EXPECT_TRUE (main->unsavedChanges);
        }
        else
        {
            // Kept behind a card: its message follows.
            ASSERT_TRUE (waitFor ([&main] { return messageShown (*main) != nullptr
                                                   && messageShown (*main)->getTitle() == u8 ("Nahrávka zůstala v souboru"); }));
            EXPECT_TRUE (track.clips.empty());
            EXPECT_TRUE (take.existsAsFile());
        }
        EXPECT_TRUE (brenvo::takes::findLeft (brenvo::takes::folder()).empty());
        main.reset();
    }
}

// A take placed in the song stays offered after a kill until a song file holding it was written:
// each case is a run that places a take as a take's stop does, does what the case says and is
// killed (or closed), then the next start with its answer to the recovery question. An autosave
// with the take restored brings the take back in the song (no question, its record kept until a
// save); discarded, it leaves the take to offer; unanswered, the take waits with it. A song the
// user chose not to save takes its take's record along; the file stays.
TEST_F (Lifecycle, APlacedTakeIsOfferedAfterAKillUntilASongWithItIsWritten)
{
    const auto song = root.getChildFile ("Skladba/Skladba.brenvo");
    const auto other = root.getChildFile ("Jina/Jina.brenvo");
    const auto offerTitle = u8 ("Nahrávka z přerušeného spuštění");
    const auto offered = [&offerTitle] (MainComponent& main) {
        return messageShown (main) != nullptr && messageShown (main)->getTitle() == offerTitle;
    };
    const auto recordsOnDisk = [] { return brenvo::takes::folder().findChildFiles (juce::File::findFiles, false, "*.json").size(); };

    enum class Then { nothing, save, saveAsOther, autosave, newSongNotSaved, newSongSaved, quitNotSaved, replacedThenSaved };
    enum class Answer { noQuestion, restore, discard, escape };
    struct Case
    {
        const char* name;
        Then then;
        Answer answer;
        bool takeOffered;
    };
    const Case cases[] = {
        { "killed before any save", Then::nothing, Answer::noQuestion, true },
        { "saved, then killed", Then::save, Answer::noQuestion, false },
        { "saved as another song, then killed", Then::saveAsOther, Answer::noQuestion, false },
        { "autosaved, killed, restored", Then::autosave, Answer::restore, false },
        { "autosaved, killed, discarded", Then::autosave, Answer::discard, true },
        { "autosaved, killed, not answered", Then::autosave, Answer::escape, false },
        { "a new song without saving, then killed", Then::newSongNotSaved, Answer::noQuestion, false },
        { "a new song after saving, then killed", Then::newSongSaved, Answer::noQuestion, false },
        { "closed without saving", Then::quitNotSaved, Answer::noQuestion, false },
        // The user chose: the song written after the take names only the take recorded over it.
        { "recorded over, saved, then killed", Then::replacedThenSaved, Answer::noQuestion, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recovery.deleteRecursively();
        song.getParentDirectory().deleteRecursively();
        other.getParentDirectory().deleteRecursively();

        auto first = makeMain();
        first->saveChosenFile (song, nullptr);
        ASSERT_TRUE (brenvo::test::saveEnds (*first));
        ASSERT_EQ (first->project.tracks[0].kind, 0);
        const int uid = first->project.tracks[0].uid;
        const auto take = wav (song.getSiblingFile ("Zvuk").getChildFile ("Nahravka.wav"), 1.5, 330.0, 24);
        auto record = brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { take, song.getFullPathName(), uid, "Zpev", 2.5, 0.01 });
        ASSERT_NE (record, nullptr);
        first->engine.onTakeRecorded (take, 2.5, 0.01, uid, record);
        EXPECT_EQ (record, nullptr); // the window holds it
        if (record != nullptr)
            record->remove(); // as the engine does with a record left to it
        ASSERT_TRUE (holds (*first, take));
        ASSERT_TRUE (first->unsavedChanges);

        switch (c.then)
        {
            case Then::nothing: break;
            case Then::save:
                first->saveProject (false, nullptr);
                ASSERT_TRUE (brenvo::test::saveEnds (*first));
                break;
            case Then::saveAsOther:
                first->saveChosenFile (other, nullptr);
                ASSERT_TRUE (brenvo::test::saveEnds (*first));
                ASSERT_FALSE (other.loadFileAsString().contains ("Skladba/Zvuk")); // its own copy
                break;
            case Then::autosave: autosaveNow (*first); break;
            case Then::newSongNotSaved:
                first->newProject (0);
                answer (*first, 1); // "Neukládat"
                break;
            case Then::newSongSaved:
                first->newProject (0);
                answer (*first, 2); // "Uložit a pokračovat"
                ASSERT_TRUE (brenvo::test::saveEnds (*first));
                pumpMessages (30);
                break;
            case Then::quitNotSaved:
                first->requestQuit();
                answer (*first, 1); // "Neukládat"
                break;
            case Then::replacedThenSaved:
            {
                const auto over = wav (song.getSiblingFile ("Zvuk").getChildFile ("Nahravka-2.wav"), 1.5, 550.0, 24);
                auto second = brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { over, song.getFullPathName(), uid, "Zpev", 2.5, 0.01 });
                first->engine.onTakeRecorded (over, 2.5, 0.01, uid, second);
                ASSERT_TRUE (holds (*first, over));
                ASSERT_FALSE (holds (*first, take));
                first->saveProject (false, nullptr);
                ASSERT_TRUE (brenvo::test::saveEnds (*first));
                break;
            }
        }
        if (c.then != Then::quitNotSaved)
            first->holdsInstanceLock = false; // killed: nothing of the shutdown runs
        first.reset();

        auto second = std::make_unique<MainComponent>();
        second->quitApplication = [] {};
        pumpMessages (60);
        if (c.answer == Answer::noQuestion)
            EXPECT_FALSE (second->isRecoveryPending());
        else
        {
            ASSERT_TRUE (waitFor ([&second] { return buttonsShown (*second) == 2 && second->isRecoveryPending(); }));
            if (c.answer == Answer::restore)
                recover (*second);
            else
                answer (*second, c.answer == Answer::discard ? 1 : -1);
        }
        ASSERT_TRUE (waitFor ([&second] { return second->leftTakes.hasLooked(); }));

        if (c.takeOffered)
        {
            const bool asked = waitFor ([&] { return offered (*second); });
            EXPECT_TRUE (asked) << "the take is offered";
            if (asked)
            {
                answer (*second, 0); // "Vložit do skladby": its song opens first
                EXPECT_TRUE (waitFor ([&] { return holds (*second, take); }));
                EXPECT_EQ (second->projectFile, song);
            }
        }
        else
        {
            pumpMessages (30);
            second->offerLeftTake(); // the timer's step, at once
            EXPECT_FALSE (offered (*second));
            EXPECT_EQ (holds (*second, take), c.answer == Answer::restore);
        }

        if (c.answer == Answer::restore)
        {
            EXPECT_EQ (second->leftTakes.placedCount(), 1); // kept until the song is saved
            second->saveProject (false, nullptr);
            ASSERT_TRUE (brenvo::test::saveEnds (*second));
            EXPECT_EQ (second->leftTakes.placedCount(), 0);
        }
        const int expected = c.answer == Answer::escape || c.takeOffered ? 1 : 0;
        EXPECT_TRUE (waitFor ([&] { return recordsOnDisk() == expected; })) << recordsOnDisk(); // cleared on a worker
        EXPECT_TRUE (take.existsAsFile());
        second.reset();
    }
}

// A left take goes into its own song, on the track it was recorded on; where its song is gone (never
// saved) or the track is not the one it was recorded on, it goes on a new track of its recorded
// name. It never covers a clip: where its place on its track is taken, it goes on a new track too.
TEST_F (Lifecycle, ALeftTakeGoesIntoItsOwnSongOnItsTrackOrANewOneAndCoversNoClip)
{
    const auto song = root.getChildFile ("Skladba/Skladba.brenvo");
    const auto drums = source (wav (root.getChildFile ("Skladba/Zvuk/Bici.wav"), 20.0, 110.0));
    const auto offerTitle = u8 ("Nahrávka z přerušeného spuštění");

    struct Case
    {
        const char* name;
        bool ownSong;
        const char* trackName; // the name the take's record gives its track, whose uid is the drums'
        double start;
        bool onTheDrums;       // else on a new track of the recorded name
    };
    const Case cases[] = {
        { "a never-saved song's take, by its track's number alone", false, "Stopa 1", 5.0, false },
        { "its own song and track, the place taken", true, "Bici", 5.0, false },
        { "its own song, a track of its number but another name", true, "Zpev", 30.0, false },
        { "its own song and track, the place free", true, "Bici", 30.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recovery.deleteRecursively();
        int uid = 0;
        {
            brenvo::Project p;
            p.reset();
            p.tracks[0].name = "Bici";
            uid = p.tracks[0].uid;
            p.tracks[0].clips.push_back (audioClip (p, drums, 0.0));
            juce::String error;
            ASSERT_TRUE (brenvo::writeProjectFile (p, song, error)) << error;
        }
        const auto take = wav (root.getChildFile ("Nahravky/Nahravka.wav"), 1.5, 330.0, 24);
        ASSERT_NE (brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { take, c.ownSong ? song.getFullPathName() : juce::String(),
                                                                                 uid, c.trackName, c.start, 0.0 }),
                   nullptr);

        auto main = std::make_unique<MainComponent>();
        main->quitApplication = [] {};
        main->openHandedOverSong (song);
        ASSERT_TRUE (waitFor ([&] { return messageShown (*main) != nullptr && messageShown (*main)->getTitle() == offerTitle; }));
        ASSERT_EQ (main->projectFile, song);
        answer (*main, 0); // "Vložit do skladby"
        ASSERT_TRUE (waitFor ([&] { return holds (*main, take); }));

        const int drumsRow = main->trackIndexOf (uid);
        ASSERT_GE (drumsRow, 0);
        const auto& onDrums = main->project.tracks[(size_t) drumsRow].clips;
        EXPECT_EQ (onDrums.size(), c.onTheDrums ? 2u : 1u);
        // The drum clip whole, where it was.
        EXPECT_EQ (std::count_if (onDrums.begin(), onDrums.end(), [&drums] (const brenvo::Clip& clip)
                                  { return clip.source != nullptr && clip.source->file == drums->file && clip.start == 0.0
                                           && clip.length == 20.0 && clip.offset == 0.0; }),
                   1);
        const brenvo::Track* holder = nullptr;
        for (const auto& track : main->project.tracks)
            for (const auto& clip : track.clips)
                if (clip.source != nullptr && clip.source->file == brenvo::BytePath::of (take))
                {
                    EXPECT_EQ (holder, nullptr) << "placed once";
                    EXPECT_DOUBLE_EQ (clip.start, c.start);
                    holder = &track;
                }
        EXPECT_NE (holder, nullptr);
        if (holder != nullptr)
        {
            EXPECT_EQ (holder->uid == uid, c.onTheDrums);
            EXPECT_EQ (holder->name, juce::String (c.onTheDrums ? "Bici" : c.trackName));
        }
        main.reset();
    }
}

// Many left takes are mended and read behind a card, so that the answer never holds the window:
// "Zrušit" places none of them and leaves every record for the next start. Placed, takes that only
// touch (one's end is the next one's start, rounded apart) share one track, and the answer is one
// step of undo.
TEST_F (Lifecycle, ManyLeftTakesArePlacedBehindACardWhoseCancelPlacesNone)
{
    constexpr int count = 300;
    const auto placedTakes = [] (const MainComponent& main) {
        int n = 0;
        for (const auto& track : main.project.tracks)
            n += (int) std::count_if (track.clips.begin(), track.clips.end(), [] (const brenvo::Clip& clip)
                                      { return clip.source != nullptr && clip.source->file.displayName().startsWith ("Nahravka-"); });
        return n;
    };
    const auto shown = [] (MainComponent& main, const juce::String& title)
    { return messageShown (main) != nullptr && messageShown (main)->getTitle() == title; };

    for (const bool cancel : { true, false })
    {
        SCOPED_TRACE (cancel ? "cancelled" : "placed");
        recovery.deleteRecursively();
        root.getChildFile ("Nahravky").deleteRecursively();
        for (int i = 0; i < count; ++i)
        {
            const auto take = wav (root.getChildFile ("Nahravky/Nahravka-" + juce::String (i) + ".wav"), 0.1, 440.0, 24);
            ASSERT_NE (brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { take, {}, 1, "Zpev", 0.1 * i, 0.0 }), nullptr);
        }

        auto main = std::make_unique<MainComponent>();
        main->quitApplication = [] {};
        ASSERT_TRUE (waitFor ([&] { return shown (*main, u8 ("Nahrávky z přerušeného spuštění")); }));
        const auto before = main->project.tracks.size();
        // "Vložit do skladby" as its button's report gives it, and what the answer leaves, looked at
        // before this thread runs anything else: the files still being read behind a card that its
        // timer shows only at 0.3 s, however quick the reading or late this thread.
        main->answerLeftTake (0);
        auto* job = dynamic_cast<JobOverlay*> (main->getOverlay());
        ASSERT_NE (job, nullptr) << "placed while the answer waited";
        EXPECT_EQ (placedTakes (*main), 0);
        EXPECT_FALSE (job->isCardShown());
        if (cancel)
        {
            job->requestCancel();
            ASSERT_TRUE (waitFor ([&] { return shown (*main, u8 ("Nahrávky nejsou vložené")); }));
            EXPECT_TRUE (messageShown (*main)->getText().contains (u8 ("příštím spuštění")));
            EXPECT_EQ (placedTakes (*main), 0);
            EXPECT_EQ (main->project.tracks.size(), before);
            EXPECT_EQ (brenvo::takes::findLeft (brenvo::takes::folder()).size(), (size_t) count) << "every record waits";
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return placedTakes (*main) == count; }));
            EXPECT_EQ (main->project.tracks.size(), before + 1) << "takes that only touch share a track";
            EXPECT_TRUE (brenvo::takes::findLeft (brenvo::takes::folder()).empty()) << "this run holds the placed takes' records";
            main->undo();
            EXPECT_EQ (placedTakes (*main), 0);
            EXPECT_EQ (main->project.tracks.size(), before);
            // Saved without them, the undone answer's takes are offered again at the next start.
            main->saveChosenFile (root.getChildFile ("Bez/Bez.brenvo"), nullptr);
            ASSERT_TRUE (brenvo::test::saveEnds (*main));
            main.reset();
            main = std::make_unique<MainComponent>();
            main->quitApplication = [] {};
            ASSERT_TRUE (waitFor ([&] { return shown (*main, u8 ("Nahrávky z přerušeného spuštění")); }));
            EXPECT_TRUE (messageShown (*main)->getText().contains (juce::String (count) + u8 (" nahrávek"))) << messageShown (*main)->getText();
        }
        main.reset();
    }
}

// "Nechat v souborech" mends the takes' files and clears their records behind a card, so that the
// answer never holds the window: finished, every record is gone and the message names a few takes
// and counts the rest; "Zrušit" leaves the takes not reached to offer at the next start and says so.
TEST_F (Lifecycle, LeftTakesAreKeptInTheirFilesBehindACard)
{
    constexpr int count = 300;
    const auto shown = [] (MainComponent& main, const juce::String& title)
    { return messageShown (main) != nullptr && messageShown (main)->getTitle() == title; };
    const auto recordsOnDisk = [] { return (int) brenvo::takes::folder().findChildFiles (juce::File::findFiles, false, "*.json").size(); };

    for (const bool cancel : { false, true })
    {
        SCOPED_TRACE (cancel ? "cancelled" : "kept");
        recovery.deleteRecursively();
        root.getChildFile ("Nahravky").deleteRecursively();
        std::vector<juce::File> takes;
        for (int i = 0; i < count; ++i)
        {
            // Killed before its first header update: each answer rewrites its header.
            takes.push_back (wav (root.getChildFile ("Nahravky/Nahravka-" + juce::String (i) + ".wav"), 0.1, 440.0, 24));
            juce::MemoryBlock bytes;
            ASSERT_TRUE (takes.back().loadFileAsData (bytes));
            auto* p = static_cast<char*> (bytes.getData());
            for (size_t at = 12; at + 8 <= bytes.getSize(); ++at)
                if (std::memcmp (p + at, "data", 4) == 0)
                {
                    std::memset (p + at + 4, 0, 4);
                    break;
                }
            ASSERT_TRUE (takes.back().replaceWithData (bytes.getData(), bytes.getSize()));
            ASSERT_NE (brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { takes.back(), {}, 1, "Zpev", 0.1 * i, 0.0 }), nullptr);
        }

        auto main = std::make_unique<MainComponent>();
        main->quitApplication = [] {};
        ASSERT_TRUE (waitFor ([&] { return shown (*main, u8 ("Nahrávky z přerušeného spuštění")); }));
        // "Nechat v souborech" as its button's report gives it, and what the answer leaves looked at
        // before this thread runs anything else: a busy machine may finish the clearing and show
        // its report before a waiting test looks.
        main->answerLeftTake (1);
        auto* job = dynamic_cast<JobOverlay*> (main->getOverlay());
        ASSERT_NE (job, nullptr) << "the records were cleared while the answer waited";
        if (cancel)
            job->requestCancel();
        ASSERT_TRUE (waitFor ([&] { return messageShown (*main) != nullptr; }));
        const auto* told = messageShown (*main);
        const auto lines = juce::StringArray::fromLines (told->getText());
        EXPECT_LE (lines.size(), 8) << told->getText();
        if (cancel)
        {
            EXPECT_GT (recordsOnDisk(), 0);
            EXPECT_TRUE (told->getText().contains (u8 ("příštím spuštění"))) << told->getText();
            EXPECT_TRUE (told->getText().contains ("(" + juce::String (recordsOnDisk()) + " ")) << told->getText();
        }
        else
        {
            EXPECT_EQ (told->getTitle(), u8 ("Nahrávky zůstaly v souborech"));
            EXPECT_TRUE (told->getText().contains (u8 ("… a ještě ") + juce::String (count - 5))) << told->getText();
            EXPECT_EQ (recordsOnDisk(), 0);
        }
        for (const auto& take : takes)
            EXPECT_TRUE (take.existsAsFile());
        main.reset();
    }
}

// A message about many takes names a few and counts the rest, so that it stays on the screen with
// its buttons: takes whose files went after the question cannot be placed, and are told so.
TEST_F (Lifecycle, AMessageAboutManyTakesNamesAFewAndCountsTheRest)
{
    constexpr int count = 40;
    std::vector<juce::File> takes;
    for (int i = 0; i < count; ++i)
    {
        takes.push_back (wav (root.getChildFile ("Nahravky/Nahravka-" + juce::String (i) + ".wav"), 0.1, 440.0, 24));
        ASSERT_NE (brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { takes.back(), {}, 1, "Zpev", 0.1 * i, 0.0 }), nullptr);
    }
    auto main = std::make_unique<MainComponent>();
    main->quitApplication = [] {};
    ASSERT_TRUE (waitFor ([&] { return messageShown (*main) != nullptr
                                       && messageShown (*main)->getTitle() == u8 ("Nahrávky z přerušeného spuštění"); }));
    EXPECT_LE (juce::StringArray::fromLines (messageShown (*main)->getText()).size(), 8) << messageShown (*main)->getText();
    for (const auto& take : takes)
        ASSERT_TRUE (take.deleteFile());
    messageShown (*main)->choose (0); // "Vložit do skladby"
    ASSERT_TRUE (waitFor ([&] { return buttonsShown (*main) == 1; })); // what could not be placed
    const auto* told = messageShown (*main);
    for (const auto& part : { told->getText(), told->getDetail() })
    {
        EXPECT_LE (juce::StringArray::fromLines (part).size(), 7) << part;
        EXPECT_LE (part.length(), 1200) << part;
    }
    EXPECT_TRUE ((told->getText() + told->getDetail()).contains (u8 ("… a ještě ") + juce::String (count - 5))) << told->getText();
    main.reset();
}

// The takes one killed run left on one track of a never-saved song are asked about in one question
// and placed by one answer, as one step of undo: on a new track of their recorded name, which they
// share where they do not overlap; a take over another goes on a track of its own, so neither
// covers the other, and the song in the window keeps its own tracks as they were.
TEST_F (Lifecycle, LeftTakesOfOneTrackShareANewTrackWhereTheyDoNotOverlap)
{
    recovery.deleteRecursively();
    const double starts[] = { 1.0, 1.5, 10.0 }; // each take 1.5 s long: the second lies over the first
    std::vector<juce::File> takes;
    for (int i = 0; i < 3; ++i)
    {
        takes.push_back (wav (root.getChildFile ("Nahravky/Nahravka-" + juce::String (i) + ".wav"), 1.5, 220.0 * (i + 1), 24));
        ASSERT_NE (brenvo::takes::OpenRecord::create (brenvo::takes::folder(), { takes.back(), {}, 1, "Zpev", starts[i], 0.0 }), nullptr);
    }

    auto main = std::make_unique<MainComponent>();
    main->quitApplication = [] {};
    ASSERT_TRUE (waitFor ([&] { return messageShown (*main) != nullptr
                                       && messageShown (*main)->getTitle() == u8 ("Nahrávky z přerušeného spuštění"); }));
    for (const auto& take : takes)
        EXPECT_TRUE (messageShown (*main)->getText().contains (take.getFullPathName()));
    const auto before = main->project.tracks.size();
    answer (*main, 0);
    ASSERT_TRUE (waitFor ([&] { return std::all_of (takes.begin(), takes.end(), [&] (const juce::File& t) { return holds (*main, t); }); }));

    std::vector<int> rowOf;
    for (const auto& take : takes)
        for (size_t row = 0; row < main->project.tracks.size(); ++row)
            for (const auto& clip : main->project.tracks[row].clips)
                if (clip.source != nullptr && clip.source->file == brenvo::BytePath::of (take))
                    rowOf.push_back ((int) row);
    ASSERT_EQ (rowOf.size(), 3u);
    EXPECT_EQ (main->project.tracks.size(), before + 2);
    EXPECT_GE (rowOf[0], (int) before);
    EXPECT_EQ (rowOf[2], rowOf[0]);
    EXPECT_NE (rowOf[1], rowOf[0]);
    for (const int row : rowOf)
        EXPECT_EQ (main->project.tracks[(size_t) row].name, "Zpev");
    for (size_t row = 0; row < before; ++row)
        EXPECT_TRUE (main->project.tracks[row].clips.empty());
    EXPECT_TRUE (brenvo::takes::findLeft (brenvo::takes::folder()).empty()) << "this run holds the placed takes' records";

    main->undo();
    EXPECT_EQ (main->project.tracks.size(), before);
}
