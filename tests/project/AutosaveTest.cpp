#include "LifecycleTestKit.h"

#include "platform/UserFolders.h"
#include "project/Autosave.h"
#include "project/ProjectSaving.h"

#include <regex>

using namespace brenvo;
using brenvo::test::u8;
using Action = recovery::AutosaveClock::Action;

namespace
{
class Autosave : public test::LifecycleTest
{
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        folder = root.getChildFile ("obnova");
    }

    // The main window's autosave step, as its timer runs it.
    void tick (juce::uint32 now, bool unsaved, bool recording = false)
    {
        switch (clock.step (now, true, recording, unsaved))
        {
            case Action::none: break;
            case Action::deleteFiles: recovery::deleteAutosaveFiles (folder); break;
            case Action::write:
            {
                juce::String error;
                EXPECT_TRUE (recovery::writeAutosaveFiles (project, folder, layout, song.file, error)) << error;
                break;
            }
        }
    }

    bool autosaveThere() const { return folder.getChildFile (recovery::autosaveFileName).existsAsFile(); }

    juce::File folder;
    recovery::AutosaveClock clock;
    Project project;
    SongFile song;
    juce::var layout = juce::JSON::parse (R"({"mixer": true})");
};
} // namespace

TEST (AutosaveClock, StepsEvery90SecondsOnlyForTheLockHolder)
{
    struct Step
    {
        juce::uint32 now;
        bool lock, recording, unsaved;
        Action expected;
    };

    // Started at 1000 ms: nothing before 91000, then every 90 s from the previous step.
    recovery::AutosaveClock clock;
    clock.start (1000);
    for (const auto& s : { Step { 1000, true, false, true, Action::none },
                           Step { 90999, true, false, true, Action::none },
                           Step { 91000, false, false, true, Action::none },      // second instance: never
                           Step { 91000, true, false, true, Action::write },
                           Step { 91033, true, false, true, Action::none },
                           Step { 181000, true, true, true, Action::none },       // recording: clock stands
                           Step { 250000, true, true, false, Action::none },
                           Step { 250033, true, false, false, Action::deleteFiles }, // first tick after it
                           Step { 340032, true, false, true, Action::none },
                           Step { 340033, true, false, true, Action::write } })
        EXPECT_EQ (clock.step (s.now, s.lock, s.recording, s.unsaved), s.expected) << s.now;

    // The millisecond counter wraps after 49.7 days; the interval still counts from the last step.
    recovery::AutosaveClock wrapping;
    wrapping.start (0xffffffffu - 1000u);
    EXPECT_EQ (wrapping.step (88000u, true, false, true), Action::none);
    EXPECT_EQ (wrapping.step (89000u, true, false, true), Action::write);
    EXPECT_EQ (wrapping.lastStep(), 89000u);
}

TEST_F (Autosave, WrittenWhileChangedDeletedOnceClean)
{
    auto take = source (wav (root.getChildFile ("Song/Zvuk/take.wav"), 0.2));
    project.tracks.front().clips.push_back (audioClip (project, take, 1.0));
    song.file = root.getChildFile ("Song/Song.brenvo");
    clock.start (5000);

    tick (90000, true);
    EXPECT_FALSE (autosaveThere()); // never at once after the start
    tick (95000, true);
    ASSERT_TRUE (autosaveThere());
    EXPECT_EQ (folder.getChildFile (recovery::infoFileName).loadFileAsString(), song.file.getFullPathName() + "\nSong");
    EXPECT_TRUE (folder.getChildFile (recovery::autosaveFileName).loadFileAsString().contains ("\r\n"));
    EXPECT_TRUE (project.layout.hasProperty ("mixer"));

    // No audio is copied: the autosave's paths lead from the recovery folder to the take.
    EXPECT_FALSE (folder.getChildFile ("take.wav").exists());
    auto r = reload (folder.getChildFile (recovery::autosaveFileName));
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.missing, 0);

    tick (185000, false);
    EXPECT_FALSE (autosaveThere());
    EXPECT_FALSE (folder.getChildFile (recovery::infoFileName).exists());
}

TEST_F (Autosave, NeverSavedSongAndShortInfoGiveTheDefaultName)
{
    juce::String error;
    ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, {}, error));
    EXPECT_EQ (folder.getChildFile (recovery::infoFileName).loadFileAsString(), u8 ("\nNová skladba"));

    auto offer = recovery::readOffer (folder.getChildFile (recovery::autosaveFileName));
    EXPECT_TRUE (offer.projectPath.isEmpty());
    EXPECT_EQ (offer.songName, u8 ("Nová skladba"));
    EXPECT_TRUE (std::regex_match (offer.timeText.toStdString(), std::regex (R"(\d\d\.\d\d\. \d\d:\d\d)"))) << offer.timeText;
    EXPECT_EQ (recovery::recoveredProjectFile (offer.projectPath), juce::File());

    for (const char* info : { "/home/x/Song/Song.brenvo", "/home/x/Song/Song.brenvo\n", "" })
    {
        ASSERT_TRUE (folder.getChildFile (recovery::infoFileName).replaceWithText (info));
        EXPECT_EQ (recovery::readOffer (folder.getChildFile (recovery::autosaveFileName)).songName, u8 ("Nová skladba")) << info;
    }
    ASSERT_TRUE (folder.getChildFile (recovery::infoFileName).deleteFile());
    EXPECT_EQ (recovery::readOffer (folder.getChildFile (recovery::autosaveFileName)).songName, u8 ("Nová skladba"));

    const auto notice = recovery::offerNotice ({ "/p/Song.brenvo", "Song", "05.03. 14:07" });
    EXPECT_EQ (notice.title, u8 ("Program minule skončil neočekávaně"));
    EXPECT_EQ (notice.text, u8 ("Našel jsem automatickou zálohu skladby „Song“ z 05.03. 14:07."));
    EXPECT_EQ (notice.detail, u8 ("Obnovit ji, nebo zahodit?"));
}

TEST_F (Autosave, CrashIsDetectedOnlyWithMarkerAndAutosave)
{
    EXPECT_EQ (recovery::folder(), platform::appDataFolder().getChildFile ("obnova"));

    EXPECT_FALSE (recovery::previousRunCrashed (folder));
    recovery::writeRunningMarker (folder);
    EXPECT_EQ (folder.getChildFile (recovery::markerFileName).loadFileAsString(), "1");
    EXPECT_FALSE (recovery::previousRunCrashed (folder)); // marker alone: nothing to offer

    juce::String error;
    ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, {}, error));
    EXPECT_TRUE (recovery::previousRunCrashed (folder));

    recovery::deleteRunningMarker (folder); // a normal shutdown
    EXPECT_FALSE (recovery::previousRunCrashed (folder));
}

TEST_F (Autosave, RecoveredProjectHoldsEveryEditUpToTheLastAutosave)
{
    auto take = source (wav (root.getChildFile ("Song/Zvuk/take.wav"), 0.5));
    song.file = root.getChildFile ("Song/Song.brenvo");
    clock.start (0);

    // Edits, an autosave, more edits, another autosave, then one edit too late.
    project.tracks.front().clips.push_back (audioClip (project, take, 0.0));
    project.tracks.front().name = "Zpev";
    tick (90000, true);
    project.tracks.push_back (project.createMidiTrack (2, 1));
    project.tracks.back().clips.push_back ({});
    project.tracks.back().clips.back().midi = true;
    project.tracks.back().clips.back().length = 2.0;
    project.tracks.back().clips.back().notes.push_back ({ 1, 0.5, 0.25, 64, 90 });
    project.markers.push_back ({ 9, 4.0, u8 ("Refrén") });
    setTempoPoint (project.tempoMap, { 2, 133.0, 3, 4 });
    project.masterVolume = 0.55f;
    tick (180000, true);
    const auto atLastAutosave = projectToText (project, root.getChildFile ("porovnani.brenvo"));
    project.tracks.front().name = "pozdni zmena";

    // The crash: the next start finds marker and autosave and restores.
    recovery::writeRunningMarker (folder);
    ASSERT_TRUE (recovery::previousRunCrashed (folder));
    const auto offer = recovery::readOffer (folder.getChildFile (recovery::autosaveFileName));
    EXPECT_EQ (offer.songName, "Song");

    Project restored;
    SongFile restoredSong;
    OpenedProject result;
    ASSERT_TRUE (recovery::restoreAutosave (folder, offer.projectPath, restored, formats, restoredSong, result)) << result.error;
    EXPECT_EQ (result.missingClips, 0);
    EXPECT_EQ (projectToText (restored, root.getChildFile ("porovnani.brenvo")), atLastAutosave);
    EXPECT_EQ (restoredSong.file, song.file); // the next save goes to the song's own file
    EXPECT_TRUE (restoredSong.unsaved);
    EXPECT_TRUE (autosaveThere()); // kept until the next step rewrites it
}

TEST_F (Autosave, FailedRestoreChangesNothingSoNoSaveCanHitTheSong)
{
    // The real song on disk, an autosave that turned out damaged, and an unrelated song open.
    const auto songFile = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (songFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (songFile.replaceWithText ("skutecna pisen"));
    juce::String error;
    ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, songFile, error));
    ASSERT_TRUE (folder.getChildFile (recovery::autosaveFileName).replaceWithText ("{\"format\": \"brenvo-proj"));

    Project current;
    current.tracks.front().name = "Jina";
    SongFile state { {}, false };
    OpenedProject result;
    EXPECT_FALSE (recovery::restoreAutosave (folder, recovery::readOffer (folder.getChildFile (recovery::autosaveFileName)).projectPath, current, formats, state, result));
    EXPECT_FALSE (result.error.isEmpty());
    EXPECT_EQ (state.file, juce::File()); // not pointed at the song's file
    EXPECT_FALSE (state.unsaved);
    EXPECT_EQ (current.tracks.front().name, "Jina");

    // The user's next save goes where the state points: the song's file when the restore named
    // it, otherwise wherever the save chooser is told. It must not land on the song.
    const auto nextSave = state.file != juce::File() ? state.file : root.getChildFile ("Vybrany/Vybrany.brenvo");
    EXPECT_EQ (saveProjectFolder (current, nextSave, {}), juce::String());
    EXPECT_EQ (songFile.loadFileAsString(), "skutecna pisen");
}

// A crashed run's autosave waits aside for the user's answer: the next run's autosave steps never
// touch it, a second crash sets its own aside beside it, and only "Obnovit" or "Zahodit" end it.
TEST_F (Autosave, ACrashedRunsAutosaveWaitsAsideWhileTheNextRunAutosaves)
{
    EXPECT_EQ (recovery::setAside (folder), juce::File()); // nothing to set aside
    auto take = source (wav (root.getChildFile ("Song/Zvuk/take.wav"), 0.2));
    project.tracks.front().clips.push_back (audioClip (project, take, 1.0));
    project.tracks.front().name = "Zachranit";
    song.file = root.getChildFile ("Song/Song.brenvo");
    juce::String error;
    ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, song.file, error)) << error;
    const auto written = folder.getChildFile (recovery::autosaveFileName).loadFileAsString();

    const auto first = recovery::setAside (folder);
    EXPECT_EQ (first, folder.getChildFile ("odlozena-1.brenvo"));
    EXPECT_EQ (first.loadFileAsString(), written);
    EXPECT_FALSE (autosaveThere());
    EXPECT_FALSE (folder.getChildFile (recovery::infoFileName).exists());
    const auto offer = recovery::readOffer (first);
    EXPECT_EQ (offer.autosave, first);
    EXPECT_EQ (offer.songName, "Song");
    EXPECT_EQ (offer.projectPath, song.file.getFullPathName());
    auto r = reload (first); // its audio paths still lead to the take
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.missing, 0);

    // The next run: its steps write and delete its own autosave only.
    project.tracks.front().name = "Nova prace";
    clock.start (0);
    tick (90000, true);
    EXPECT_TRUE (folder.getChildFile (recovery::autosaveFileName).loadFileAsString().contains ("Nova prace"));
    tick (180000, false);
    EXPECT_FALSE (autosaveThere());
    EXPECT_EQ (first.loadFileAsString(), written);

    // It crashes too: its autosave goes beside the first, and is offered first.
    tick (270000, true);
    const auto second = recovery::setAside (folder);
    EXPECT_EQ (second, folder.getChildFile ("odlozena-2.brenvo"));
    EXPECT_EQ (recovery::setAsideAutosaves (folder), (juce::Array<juce::File> { second, first }));
    EXPECT_TRUE (folder.getChildFile ("odlozena-2.info").existsAsFile());

    // "Obnovit" of the newest: it is the autosave again, with its own info.
    ASSERT_TRUE (folder.getChildFile (recovery::infoFileName).replaceWithText ("/jina/Jina.brenvo\nJina"));
    EXPECT_TRUE (recovery::takeBack (second, folder));
    EXPECT_TRUE (folder.getChildFile (recovery::autosaveFileName).loadFileAsString().contains ("Nova prace"));
    EXPECT_EQ (folder.getChildFile (recovery::infoFileName).loadFileAsString(), song.file.getFullPathName() + "\nSong");
    EXPECT_EQ (recovery::setAsideAutosaves (folder), juce::Array<juce::File> { first });

    // "Zahodit" of the older one.
    recovery::discard (first);
    EXPECT_TRUE (recovery::setAsideAutosaves (folder).isEmpty());
    EXPECT_FALSE (folder.getChildFile ("odlozena-1.info").exists());
}

// A run that quit or was killed while autosaving left its temporary in the recovery folder; the
// next autosave removes it, but not a temporary another live run is writing there.
TEST_F (Autosave, TheNextAutosaveRemovesAGoneRunsTemporary)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    const auto gone = folder.getChildFile (".autosave.brenvo.tmp-999999999-Qw12Er");
    const auto live = folder.getChildFile (".autosave.brenvo.tmp-1-Qw12Er");
    for (const auto& f : { gone, live })
        ASSERT_TRUE (f.replaceWithText ("{") && f.setLastModificationTime (old));

    juce::String error;
    ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, {}, error)) << error;
    EXPECT_FALSE (gone.exists());
    EXPECT_TRUE (live.existsAsFile());
    EXPECT_TRUE (autosaveThere());
}

// Set-aside names are numbers of any length: the next one goes above the highest, a name in use
// in another spelling is passed over, and every one is listed, newest first.
TEST_F (Autosave, SetAsideNamesNeverCollideAndEveryOneIsOffered)
{
    struct Case
    {
        std::vector<const char*> there; // set-aside files already in the folder (with an info each)
        const char* next;               // where the next autosave goes
    };
    const std::vector<Case> cases {
        { {}, "odlozena-1" },
        { { "odlozena-2", "odlozena-10" }, "odlozena-11" },
        { { "odlozena-999999999" }, "odlozena-1000000000" },
        { { "odlozena-99999999999999999999" }, "odlozena-100000000000000000000" },
        { { "odlozena-007" }, "odlozena-8" },
        { { "odlozena-0" }, "odlozena-1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.next);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        for (const auto* name : c.there)
        {
            ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".brenvo").replaceWithText (name));
            ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".info").replaceWithText ("\nX"));
        }
        // Two crashes in a row: neither autosave replaces another set-aside one.
        juce::Array<juce::File> expected;
        for (const auto* name : c.there)
            expected.insert (0, folder.getChildFile (juce::String (name) + ".brenvo"));
        for (int crash = 0; crash < 2; ++crash)
        {
            juce::String error;
            project.tracks.front().name = "Pad " + juce::String (crash);
            ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, {}, error)) << error;
            const auto aside = recovery::setAside (folder);
            if (crash == 0)
                EXPECT_EQ (aside.getFileName(), juce::String (c.next) + ".brenvo");
            ASSERT_NE (aside, juce::File());
            EXPECT_TRUE (aside.loadFileAsString().contains ("Pad " + juce::String (crash)));
            expected.insert (0, aside);
        }
        EXPECT_EQ (recovery::setAsideAutosaves (folder), expected);
        for (const auto* name : c.there)
            EXPECT_EQ (folder.getChildFile (juce::String (name) + ".brenvo").loadFileAsString(), name);
    }

    // A lone info at the next name is no one's to replace.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("odlozena-1.info").replaceWithText ("/a/A.brenvo"));
    juce::String error;
    ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, {}, error)) << error;
    EXPECT_EQ (recovery::setAside (folder).getFileName(), "odlozena-2.brenvo");
    EXPECT_EQ (folder.getChildFile ("odlozena-1.info").loadFileAsString(), "/a/A.brenvo");
}

// A set-aside song whose file was saved after its autosave was made (a later run opened the song
// and saved it) is offered with both times; one not saved since, or never saved, without.
TEST_F (Autosave, AnOfferSaysWhenTheSongsFileWasSavedAfterTheAutosave)
{
    song.file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (song.file.getParentDirectory().createDirectory());
    ASSERT_TRUE (song.file.replaceWithText ("ulozena"));
    juce::String error;
    ASSERT_TRUE (recovery::writeAutosaveFiles (project, folder, {}, song.file, error)) << error;
    const auto autosave = recovery::setAside (folder);
    const auto made = juce::Time (2026, 2, 5, 14, 7);  // 05.03. 14:07
    const auto saved = juce::Time (2026, 2, 6, 9, 30); // 06.03. 09:30
    ASSERT_TRUE (autosave.setLastModificationTime (made));

    struct Case
    {
        juce::Time fileTime;
        bool fileThere;
        const char* savedLater;
        const char* made = "05.03. 14:07";
    };
    for (const auto& c : { Case { saved, true, "06.03. 09:30" }, Case { made, true, "" },
                           Case { juce::Time (2026, 2, 4, 8, 0), true, "" }, Case { saved, false, "" },
                           Case { juce::Time (2026, 2, 5, 14, 7, 20), true, "05.03. 14:07:20", "05.03. 14:07:00" } })
    {
        SCOPED_TRACE (c.savedLater);
        if (c.fileThere)
        {
            ASSERT_TRUE (song.file.replaceWithText ("ulozena"));
            ASSERT_TRUE (song.file.setLastModificationTime (c.fileTime));
        }
        else
        {
            ASSERT_TRUE (song.file.deleteFile());
        }
        const auto offer = recovery::readOffer (autosave);
        EXPECT_EQ (offer.timeText, c.made);
        EXPECT_EQ (offer.savedLaterText, c.savedLater);
        const auto notice = recovery::offerNotice (offer);
        EXPECT_TRUE (notice.text.contains (c.made));
        if (*c.savedLater != 0)
            EXPECT_TRUE (notice.detail.contains (c.savedLater) && notice.detail.endsWith (u8 ("Obnovit ji, nebo zahodit?"))) << notice.detail;
        else
            EXPECT_EQ (notice.detail, u8 ("Obnovit ji, nebo zahodit?"));
    }

    // Before the recovered song goes over that newer save: a question naming the file and both times.
    const auto question = recovery::newerSaveNotice (song.file, saved, made);
    EXPECT_TRUE (question.text.contains (u8 ("„Song.brenvo“"))) << question.text;
    EXPECT_TRUE (question.text.contains ("06.03. 09:30") && question.text.contains ("05.03. 14:07")) << question.text;
    const auto withinAMinute = recovery::newerSaveNotice (song.file, juce::Time (2026, 2, 5, 14, 7, 20), made);
    EXPECT_TRUE (withinAMinute.text.contains ("14:07:20") && withinAMinute.text.contains ("14:07:00")) << withinAMinute.text;
}

