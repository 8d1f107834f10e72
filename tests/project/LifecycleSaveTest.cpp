/*
 * Exercises saving, opening and creating songs against real files in a fresh folder per test. Most
 * tests write WAVs, load them as shared sources, put clips of them into a project and save it;
 * then they look at the disk, at the paths the sources now hold and at a second project read back.
 * A successful save points the sources in memory at their new files, so later steps of a test
 * build on that. The refusal and stop tests give the project, the song state or the target file
 * recognisable old values first, and check that these survive.
 */
#include "LifecycleTestKit.h"

#include "effects/EffectSlots.h"
#include "platform/UserFolders.h"
#include "project/ProjectOpening.h"
#include "project/ProjectSaving.h"
#include "project/ProjectSnapshot.h"
#include "project/ProjectTemplates.h"
#include "support/OtherUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

using namespace brenvo;
using brenvo::test::u8;

namespace
{
// Paths are relative and searched recursively, hidden files included, so a temporary left behind
// by a save would show up in the list. The case-sensitive sort makes the result independent of
// directory order: "take(2).wav" comes before "take.wav" because "(" sorts before ".".
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Gives these tests their own suite name while the set-up and helpers come from the kit.
class LifecycleSave : public test::LifecycleTest
{
};
} // namespace

TEST (LifecycleFolders, AudioFolderAndChosenFileRules)
{
    // Only paths are computed here; the test creates nothing under this folder.
    const juce::File d ("/data/Projekty");

    struct AudioCase
    {
        juce::String file, folder;
    };
    // A song whose folder has exactly its own name keeps audio in "Zvuk"; otherwise the folder is
    // the song's name plus "_zvuk". The comparison is case-sensitive, so "song/Song.brenvo" falls
    // under the second rule.
    for (const auto& c : { AudioCase { "Song/Song.brenvo", "Song/Zvuk" },
                           AudioCase { "Song.brenvo", "Song_zvuk" },             // beside other files
                           AudioCase { "song/Song.brenvo", "song/Song_zvuk" },   // another case is another name
                           AudioCase { u8 ("Píseň/Píseň.brenvo"), u8 ("Píseň/Zvuk") } })
        EXPECT_EQ (projectAudioFolder (d.getChildFile (c.file)), d.getChildFile (c.folder)) << c.file;

    struct ChoiceCase
    {
        const char* chosen;
        const char* saved;
    };
    // The last extension is dropped, whatever it is, and a folder of the same name is added unless
    // the file already lies in one. So "my.song" becomes "my/my.brenvo", while "song/Song.brenvo"
    // gets another level because "song" is not "Song".
    for (const auto& c : { ChoiceCase { "Song.brenvo", "Song/Song.brenvo" },
                           ChoiceCase { "Song/Song.brenvo", "Song/Song.brenvo" },
                           ChoiceCase { "Song.wav", "Song/Song.brenvo" },
                           ChoiceCase { "my.song", "my/my.brenvo" },
                           ChoiceCase { "Song", "Song/Song.brenvo" },
                           ChoiceCase { "song/Song.brenvo", "song/Song/Song.brenvo" } })
        EXPECT_EQ (projectFileForChoice (d.getChildFile (c.chosen)), d.getChildFile (c.saved)) << c.chosen;

    // An empty file stands for a song that was not saved yet, and it still needs a name to show.
    EXPECT_EQ (songNameOf ({}), u8 ("Nová skladba"));
    EXPECT_EQ (songNameOf (d.getChildFile ("Song/Song.brenvo")), "Song");
    EXPECT_EQ (projectsFolder(), platform::appDocumentsFolder().getChildFile ("Projekty"));
}

TEST_F (LifecycleSave, OverwriteQuestionComparesPathsCaseSensitively)
{
    // Two names that differ only in case; both can exist at once only on a case-sensitive file
    // system, which the last check below relies on.
    const auto upper = root.getChildFile ("Song.brenvo");
    const auto lower = root.getChildFile ("song.brenvo");
    ASSERT_TRUE (upper.replaceWithText ("a"));

    EXPECT_FALSE (needsOverwriteQuestion (upper, upper));              // saving as onto itself
    EXPECT_TRUE (needsOverwriteQuestion (upper, {}));                  // another project
    EXPECT_FALSE (needsOverwriteQuestion (lower, upper));              // nothing there: a new file
    ASSERT_TRUE (lower.replaceWithText ("b"));
    EXPECT_TRUE (needsOverwriteQuestion (lower, upper));               // differs only in case: another file
}

TEST_F (LifecycleSave, SavingCopiesAudioBesideTheFileOnceAndReloads)
{
    // Two different takes named take.wav, one of them played by three clips, plus an unedited
    // note-editor source.
    auto a = source (wav (root.getChildFile ("nahravky/a/take.wav"), 0.5, 220.0));
    // Same file name as the first take but half the length, so mixing the two up would show both
    // in the names and in the samples.
    auto b = source (wav (root.getChildFile ("nahravky/b/take.wav"), 0.25, 330.0));
    auto raw = source (wav (root.getChildFile ("nahravky/surovy.wav"), 0.4, 440.0));

    Project p;
    {
        auto& t = p.tracks.front();
        t.clips.push_back (audioClip (p, a, 0.0));
        t.clips.push_back (audioClip (p, a, 1.0));
        t.clips.push_back (audioClip (p, b, 2.0));
        // This clip plays the first take and refers to the third file only through tuneSource. The
        // save must therefore collect tuneSource as well, or the unedited recording would stay
        // behind.
        auto edited = audioClip (p, a, 3.0);
        edited.tuneSource = raw;
        t.clips.push_back (edited);
    }

    const auto file = root.getChildFile ("Projekty/Song/Song.brenvo");
    const auto layout = juce::JSON::parse (R"({"panel": 3})");
    ASSERT_EQ (saveProjectFolder (p, file, layout), juce::String());

    const auto zvuk = file.getParentDirectory().getChildFile ("Zvuk");
    // Three files for four clips: the shared take is copied once, and the second take.wav gets a
    // number instead of overwriting the first.
    EXPECT_EQ (filesIn (zvuk), juce::StringArray ({ "surovy.wav", "take(2).wav", "take.wav" }));
    // The save changes the sources in memory too, so the open project goes on with the copies and
    // no longer depends on the recording folder.
    EXPECT_EQ (a->file, brenvo::BytePath::of (zvuk.getChildFile ("take.wav")));
    EXPECT_EQ (b->file, brenvo::BytePath::of (zvuk.getChildFile ("take(2).wav")));
    EXPECT_EQ (raw->file, brenvo::BytePath::of (zvuk.getChildFile ("surovy.wav")));
    // The layout is handed to the save separately and ends up in the project once the save
    // succeeds.
    EXPECT_EQ (juce::JSON::toString (p.layout), juce::JSON::toString (layout));

    const auto text = file.loadFileAsString();
    // Audio is stored relative to the project file, with a forward slash, so the song folder can
    // be moved as a whole.
    EXPECT_TRUE (text.contains ("\"Zvuk/take(2).wav\""));
    EXPECT_TRUE (text.contains ("\r\n"));

    auto r = reload (file);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.missing, 0);
    const auto& clips = r.project->tracks.front().clips;
    ASSERT_EQ (clips.size(), 4u);
    // Compares pointers, not content: a file named by several clips must be loaded into one
    // source.
    EXPECT_EQ (clips[0].source, clips[1].source); // still one shared source
    EXPECT_TRUE (sameAudio (*clips[0].source, *a));
    EXPECT_TRUE (sameAudio (*clips[2].source, *b));
    ASSERT_NE (clips[3].tuneSource, nullptr);
    EXPECT_TRUE (sameAudio (*clips[3].tuneSource, *raw));

    // A second save copies nothing: the files are neither multiplied nor rewritten.
    const auto before = zvuk.getChildFile ("take.wav").getLastModificationTime();
    juce::Thread::sleep (20);
    // The sources already lie in the audio folder after the first save, so there is nothing left
    // to copy. A repeated copy would show as a fourth file.
    ASSERT_EQ (saveProjectFolder (p, file, layout), juce::String());
    EXPECT_EQ (filesIn (zvuk).size(), 3);
    EXPECT_EQ (zvuk.getChildFile ("take.wav").getLastModificationTime(), before);
}

TEST_F (LifecycleSave, ProjectBesideOtherFilesAndCaseOnlyDifferentFolders)
{
    // Song.brenvo lying loose in a folder keeps its audio in Song_zvuk. A take lying in "zvuk"
    // (lower case) is not inside "Zvuk" on Linux and must be copied.
    auto loose = source (wav (root.getChildFile ("Hudba/stare.wav"), 0.2));
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, loose, 0.0));
    // The folder is "Hudba" and the song "Song", so the names differ and the audio goes to
    // "Song_zvuk".
    const auto file = root.getChildFile ("Hudba/Song.brenvo");
    ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
    EXPECT_EQ (loose->file, brenvo::BytePath::of (root.getChildFile ("Hudba/Song_zvuk/stare.wav")));

    auto lowerCase = source (wav (root.getChildFile ("Nova/zvuk/take.wav"), 0.2));
    Project q;
    q.tracks.front().clips.push_back (audioClip (q, lowerCase, 0.0));
    // Here folder and song share the name, so the target is "Nova/Zvuk", one letter's case away
    // from where the take already lies.
    const auto nova = root.getChildFile ("Nova/Nova.brenvo");
    ASSERT_EQ (saveProjectFolder (q, nova, {}), juce::String());
    EXPECT_EQ (lowerCase->file, brenvo::BytePath::of (root.getChildFile ("Nova/Zvuk/take.wav")));
    // The take is copied, not moved: the original stays where the user had it.
    EXPECT_TRUE (root.getChildFile ("Nova/zvuk/take.wav").existsAsFile());
}

TEST_F (LifecycleSave, VanishedAudioIsWrittenFromMemoryAsExactFloatWav)
{
    // A take whose file was deleted after loading: its audio is still in memory, so the save must
    // succeed and keep every sample.
    const auto mp3Like = wav (root.getChildFile ("tmp/zaznam.wav"), 0.3, 523.25, 24);
    auto s = source (mp3Like);
    // The order matters: the source has to be loaded before its file goes, since the memory copy
    // is all the save has left.
    ASSERT_TRUE (mp3Like.deleteFile());

    Project p;
    p.tracks.front().clips.push_back (audioClip (p, s, 0.5));
    const auto file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());

    const auto written = root.getChildFile ("Song/Zvuk/zaznam.wav");
    // The new file keeps the name of the vanished one, and the source now points to it.
    EXPECT_EQ (s->file, brenvo::BytePath::of (written));
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (written));
    ASSERT_NE (reader, nullptr);
    // The format is 32-bit float although the deleted file had 24 bits: the samples in memory are
    // written, not the old format restored.
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 8000.0);

    auto r = reload (file);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.missing, 0);
    // Compares against the source loaded before the deletion, bit by bit, so any rounding on the
    // way out or back in would fail here.
    EXPECT_TRUE (sameAudio (*r.project->tracks.front().clips.front().source, *s));
}

TEST_F (LifecycleSave, FailuresNameTheirCauseAndLeaveTheFileAlone)
{
    auto s = source (wav (root.getChildFile ("in/take.wav"), 0.2));
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, s, 0.0));
    // The old layout has a different key from the one given to the failing save, so it shows
    // whether the project took over the new layout too early.
    p.layout = juce::JSON::parse (R"({"stary": 1})");

    // The audio folder's name is taken by a file: the copy fails, the old project file stays.
    const auto file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("puvodni"));
    // A plain file under the audio folder's name makes creating that folder impossible.
    ASSERT_TRUE (file.getSiblingFile ("Zvuk").replaceWithText ("prekazi"));
    EXPECT_EQ (saveProjectFolder (p, file, juce::JSON::parse (R"({"novy": 1})")),
               u8 ("Nepodařilo se vytvořit složku ") + file.getSiblingFile ("Zvuk").getFullPathName());
    EXPECT_EQ (file.loadFileAsString(), "puvodni");
    // After the failed copy the source must still name the original; pointing at a copy that was
    // never made would lose the audio at the next opening.
    EXPECT_EQ (s->file, brenvo::BytePath::of (root.getChildFile ("in/take.wav")));
    EXPECT_TRUE (p.layout.hasProperty ("stary"));

    // The project folder cannot be made.
    ASSERT_TRUE (root.getChildFile ("Blok").replaceWithText ("x"));
    const auto blocked = root.getChildFile ("Blok/Blok.brenvo");
    // The message names the folder that could not be made, not the project file inside it.
    EXPECT_EQ (saveProjectFolder (p, blocked, {}), u8 ("Nepodařilo se vytvořit složku ") + blocked.getParentDirectory().getFullPathName());

    // The file itself cannot be written (a folder stands in its place): the writer's reason comes through.
    const auto occupied = root.getChildFile ("Jiny/Jiny.brenvo");
    // Creates the parent folder as well, so that part of the save works and it is the writing of
    // the project file that fails.
    ASSERT_TRUE (occupied.createDirectory());
    EXPECT_EQ (saveProjectFolder (p, occupied, {}),
               u8 ("Soubor „") + occupied.getFullPathName() + u8 ("“ nelze uložit: na jeho místě je složka."));

}

TEST_F (LifecycleSave, AStoppedSaveLeavesTheFileAsItWas)
{
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/take.wav"), 0.2)), 0.0));
    const auto file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("puvodni"));

    // Three stopping points spread over the save. The callback returns false from the first report
    // at or above the limit: with 0.5, a report of 0.4 lets the save go on and one of 0.6 stops
    // it.
    for (const double stopAt : { 0.05, 0.5, 0.85 })
    {
        // Each round starts from a snapshot of its own, so nothing an earlier stopped save did to
        // its snapshot carries over.
        auto snapshot = takeProjectSnapshot (p);
        const auto saved = saveSnapshotToFolder (snapshot, file, [stopAt] (double done) { return done < stopAt; });
        EXPECT_TRUE (saved.cancelled) << stopAt;
        // A stop is told apart from a failure: cancelled is set and the error stays empty, so
        // there is nothing to report to the user.
        EXPECT_TRUE (saved.error.isEmpty()) << stopAt;
        EXPECT_EQ (file.loadFileAsString(), "puvodni") << stopAt;
    }
    // After all three stopped saves the project's own source still names the original recording.
    EXPECT_EQ (p.tracks.front().clips.front().source->file, brenvo::BytePath::of (root.getChildFile ("in/take.wav")));
}

TEST_F (LifecycleSave, OpeningRefusesNonProjectsWithoutChangingAnything)
{
    Project p;
    p.tracks.front().name = "Moje";
    // Values a fresh project would hardly have, so that a reset or a half-applied opening shows in
    // the checks below.
    setTempoPoint (p.tempoMap, { 0, 97.0, 3, 4 });
    p.markers.push_back ({ 1, 2.0, "verse" });

    const auto text = root.getChildFile ("poznamky.brenvo");
    ASSERT_TRUE (text.replaceWithText ("tohle neni projekt"));
    const auto other = root.getChildFile ("jiny.brenvo");
    ASSERT_TRUE (other.replaceWithText (R"({"format": "neco-jineho", "tracks": []})"));
    // Brackets in overlong UTF-8 forms: no bracket byte, yet the parser would descend for each (read,
    // each byte is marked, and no bracket comes of them).
    const auto disguised = root.getChildFile ("prevlecene.brenvo");
    // Each pair decodes, if overlong forms are let through, to 1 * 64 + 27 = 91, the code of "[".
    // That would make 300000 nested arrays, enough to exhaust the stack of a recursive parser.
    std::string levels;
    for (int i = 0; i < 300000; ++i)
        levels += "\xc1\x9b";
    ASSERT_TRUE (disguised.replaceWithData (levels.data(), levels.size()));
    const auto folder = root.getChildFile ("Slozka.brenvo");
    ASSERT_TRUE (folder.createDirectory());
    const auto pipe = root.getChildFile ("roura.brenvo");
    // Opening a named pipe for reading normally blocks until a writer appears, so the kind of file
    // has to be checked before it is opened, or the test would hang.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto huge = root.getChildFile ("velky.brenvo");
    ASSERT_TRUE (huge.create());
    // Extends the file to one byte over the limit without writing data, so the size check is
    // tested at its edge at almost no cost in disk space.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) maxProjectFileBytes + 1), 0);
    const auto locked = root.getChildFile ("cizi.brenvo");
    ASSERT_TRUE (locked.replaceWithText ("{}"));
    // Mode 0 denies reading to ordinary users but not to root, which is why the opening below runs
    // inside an AsOtherUser scope.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    test::letOthersThrough (root);

    // What the user reads: why the file could not be read, or that it is no song (with the
    // reader's reason below), never a damaged song for a good file that cannot be read.
    struct Case
    {
        juce::File file;
        const char* text;   // followed by the file's path
        const char* detail; // the start of the detail line
    };
    const char* damaged = "Soubor není projekt Brenvo nebo je poškozený: ";
    // The first three can be read but are no project, so they carry a detail line. The other six
    // are refused for what stands at the path or for its size or permissions, and have no detail.
    const Case cases[] = {
        { text, damaged, "Soubor je poškozený nebo to není JSON (řádek 1, sloupec 1)" },
        { other, damaged, "Soubor není projekt Brenvo: má jiný formát" },
        { disguised, damaged, "Soubor je poškozený nebo to není JSON (řádek 1, sloupec 1)" },
        { root.getChildFile ("chybi.brenvo"), "Soubor neexistuje: ", "" },
        { folder, "Na místě souboru je složka: ", "" },
        { pipe, "Nejde o obyčejný soubor, ale o rouru, zařízení nebo soket: ", "" },
        { juce::File ("/dev/null"), "Nejde o obyčejný soubor, ale o rouru, zařízení nebo soket: ", "" },
        { huge, "Soubor je na projekt příliš velký: ", "" },
        { locked, "Ke čtení souboru nemáš oprávnění: ", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // A song that is already open and has unsaved changes: a refused opening must keep both
        // its file and its unsaved mark.
        SongFile song { root.getChildFile ("Puvodni/Puvodni.brenvo"), true };
        OpenedProject result;
        {
            // Lives only for the opening, so the checks that follow run outside it. The name hides
            // the file declared above, which the table already holds.
            const test::AsOtherUser other;
            EXPECT_FALSE (openProject (c.file, p, formats, song, result));
        }
        EXPECT_EQ (p.tracks.size(), 1u);
        EXPECT_EQ (p.tracks.front().name, "Moje");
        EXPECT_EQ (p.tempoMap.front().bpm, 97.0);
        EXPECT_EQ (p.markers.size(), 1u);
        EXPECT_EQ (song.file, root.getChildFile ("Puvodni/Puvodni.brenvo"));
        EXPECT_TRUE (song.unsaved);
        // Opening postpones plugin loading while it runs; the switch must be off again after a
        // refusal too, or later plugin loads would be held back.
        EXPECT_FALSE (deferPluginLoading());

        const auto notice = openFailedNotice (c.file, result);
        EXPECT_EQ (notice.title, u8 ("Projekt se nepodařilo otevřít"));
        EXPECT_EQ (notice.text, u8 (c.text) + c.file.getFullPathName());
        EXPECT_TRUE (notice.detail.startsWith (u8 (c.detail))) << notice.detail;
        // Needed beside the check above, because every text starts with an empty one: without this
        // line an unexpected detail would pass for the last six cases.
        EXPECT_EQ (notice.detail.isEmpty(), *c.detail == 0) << notice.detail;
    }
}

TEST_F (LifecycleSave, OpeningCountsMissingAudioAndDefersPlugins)
{
    // Three takes saved with the project; two are then deleted on disk.
    Project p;
    for (int i = 0; i < 3; ++i)
        p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/t" + juce::String (i) + ".wav"), 0.1)), i));
    Effect plugin = makeEffect (EffectType::plugin, ++p.nextId);
    plugin.plugin = "<PLUGIN name=\"Zkouska\"/>";
    plugin.hasKeptState = true;
    plugin.keptState = "4.AAAA";
    p.tracks.front().effects.push_back (plugin);

    const auto file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
    // Deletes the copies in the song's folder, not the originals under "in". The project refers to
    // the copies, so these two clips lose their audio.
    ASSERT_TRUE (root.getChildFile ("Song/Zvuk/t0.wav").deleteFile());
    ASSERT_TRUE (root.getChildFile ("Song/Zvuk/t2.wav").deleteFile());

    int factoryCalls = 0;
    const auto savedFactory = pluginEffectFactory();
    // Counts calls instead of creating anything, to show whether opening tries to load the plugin.
    pluginEffectFactory() = [&] (const juce::String&, const juce::MemoryBlock&) {
        ++factoryCalls;
        return std::shared_ptr<EffectProcessor>();
    };

    Project q;
    // Starts without a file and marked unsaved, the opposite of what a successful opening must
    // leave.
    SongFile song { {}, true };
    OpenedProject result;
    const bool opened = openProject (file, q, formats, song, result);
    // Put back before the first ASSERT, which would leave the test on failure. The factory is
    // shared and the lambda refers to a local counter, so it must not outlive this function.
    pluginEffectFactory() = savedFactory;

    ASSERT_TRUE (opened) << result.error;
    EXPECT_EQ (result.missingClips, 2);
    EXPECT_EQ (q.tracks.front().clips.size(), 3u); // the two without audio stay, silent
    EXPECT_EQ (song.file, file);
    EXPECT_FALSE (song.unsaved);
    // The plugin was not created while opening; its kept state is carried along unchanged and the
    // effect is counted as pending.
    EXPECT_EQ (factoryCalls, 0);
    EXPECT_FALSE (deferPluginLoading());
    ASSERT_EQ (q.tracks.front().effects.size(), 1u);
    EXPECT_TRUE (q.tracks.front().effects.front().hasKeptState);
    EXPECT_EQ (q.tracks.front().effects.front().keptState, "4.AAAA");
    EXPECT_EQ (countPendingPlugins (q), 1);

    const auto notice = missingAudioNotice (result.missingClips);
    EXPECT_EQ (notice.title, u8 ("Chybí zvukové soubory"));
    EXPECT_EQ (notice.text, u8 ("Počet chybějících částí: 2. Zůstaly ve skladbě, jsou vyšrafované a nehrají. Až soubory vrátíš na jejich místo, při dalším otevření projektu zase zazní."));
    EXPECT_EQ (notice.detail, u8 ("Zvuk je ve složce Zvuk vedle souboru projektu (u starších projektů název projektu a _zvuk)."));
}

// The slow half of opening runs without the project: the file and every audio file it names are
// read with progress by bytes, each file once, and a stop leaves nothing half read for the song.
TEST_F (LifecycleSave, OpeningReadsTheAudioAheadWithProgressAndCanBeStopped)
{
    Project p;
    // At 8 kHz and 16 bits the takes hold about 48000 and 16000 bytes. The longer one is thus
    // 48000 / 64000 = 0.75 of the audio, which the check for a report between 0.7 and 0.8 rests
    // on.
    auto longTake = source (wav (root.getChildFile ("in/dlouhy.wav"), 3.0));
    auto shortTake = source (wav (root.getChildFile ("in/kratky.wav"), 1.0));
    p.tracks.front().clips.push_back (audioClip (p, longTake, 0.0));
    p.tracks.front().clips.push_back (audioClip (p, shortTake, 4.0));
    // Uses the long take again: the file must be read once, and both clips must share the source
    // after opening.
    p.tracks.front().clips.push_back (audioClip (p, longTake, 6.0));
    const auto file = root.getChildFile ("Song/Song.brenvo");
    ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());

    std::vector<double> seen;
    auto contents = readProjectContents (file, formats, [&seen] (double done) {
        seen.push_back (done);
        return true;
    });
    ASSERT_TRUE (contents.ok) << contents.error;
    EXPECT_FALSE (contents.cancelled);
    ASSERT_GT (seen.size(), 2u);
    // Reports never go down, so a progress bar does not jump back when reading passes from one
    // file to the next.
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ (seen.back(), 1.0);
    // The bar stands about three quarters along once the longer file is in.
    EXPECT_TRUE (std::any_of (seen.begin(), seen.end(), [] (double d) { return d > 0.7 && d < 0.8; }));

    Project q;
    // Opening takes three steps: reading without the project, building the tracks from what was
    // read, then installing them. The clips are in the project only after installLoadedTracks.
    auto opened = openReadContents (contents, q);
    ASSERT_TRUE (opened.ok) << opened.error;
    installLoadedTracks (q, opened.tracks);
    ASSERT_EQ (q.tracks.front().clips.size(), 3u);
    EXPECT_EQ (q.tracks.front().clips[0].source, q.tracks.front().clips[2].source);
    EXPECT_TRUE (sameAudio (*q.tracks.front().clips[0].source, *longTake));
    EXPECT_TRUE (sameAudio (*q.tracks.front().clips[1].source, *shortTake));

    // Stopped at the first report: no error to show, and nothing to open.
    auto stopped = readProjectContents (file, formats, [] (double) { return false; });
    EXPECT_TRUE (stopped.cancelled);
    EXPECT_FALSE (stopped.ok);
    EXPECT_TRUE (stopped.error.isEmpty());
    // Contents of a stopped read are not ok, and the next step has to turn them down rather than
    // build a partial song.
    EXPECT_FALSE (openReadContents (stopped, q).ok);

    // A file that is no project is refused before any audio is read: the bar never gets there.
    const auto notes = root.getChildFile ("poznamky.brenvo");
    ASSERT_TRUE (notes.replaceWithText ("tohle neni projekt"));
    // Keeps the highest report; it stays at 0 if the text is refused without any report, which
    // also passes.
    double furthest = 0.0;
    auto refused = readProjectContents (notes, formats, [&furthest] (double done) {
        furthest = std::max (furthest, done);
        return true;
    });
    EXPECT_FALSE (refused.ok);
    EXPECT_FALSE (refused.cancelled);
    EXPECT_FALSE (refused.error.isEmpty());
    EXPECT_LT (furthest, 0.5);
}

TEST (LifecycleTemplates, EachTemplateGivesItsTracksChainsAndTempo)
{
    struct Case
    {
        int index;
        double bpm;
        // Track name and its effect types in chain order. The types are compared as numbers, so a
        // row may use either the enum names or plain numbers.
        std::vector<std::pair<juce::String, std::vector<int>>> tracks;
    };
    using T = EffectType;
    // Index 5 gives the same tracks as 2, and -1 gives a single track without effects at the
    // default tempo.
    const std::vector<Case> cases {
        { 0, 90.0, { { "Beat", {} }, { u8 ("Hlavní vokál"), { T::gate, T::eq, T::compressor, T::deesser, T::reverb } },
                     { u8 ("Zdvojení"), { T::eq, T::compressor } }, { "Ad-libs", { T::eq, T::delay, T::reverb } } } },
        { 1, 120.0, { { "Hlas 1", { 7, 0, 1, 8 } }, { "Hlas 2", { 7, 0, 1, 8 } }, { "Hudba", {} } } },
        { 2, 120.0, { { "Mikrofon", { 7, 0, 1, 2 } }, { "Hudba", {} }, { u8 ("Hosté"), { 7, 1 } } } },
        { 5, 120.0, { { "Mikrofon", { 7, 0, 1, 2 } }, { "Hudba", {} }, { u8 ("Hosté"), { 7, 1 } } } },
        { -1, 120.0, { { "Stopa 1", {} } } },
    };

    for (const auto& c : cases)
    {
        Project p;
        // The project is made dirty before the template is applied: an old track, another volume,
        // two tempo points and used ids. Whatever is not replaced shows up below.
        p.tracks.front().name = "stara";
        p.masterVolume = 0.3f;
        setTempoPoint (p.tempoMap, { 0, 150.0, 7, 8 });
        setTempoPoint (p.tempoMap, { 8, 100.0, 4, 4 });
        p.nextId = 40;

        startNewProject (p, c.index);

        ASSERT_EQ (p.tracks.size(), c.tracks.size()) << c.index;
        // One running value covers tracks and effects together: with index 0, "Beat" must be above
        // 40, the vocal track above "Beat", and the vocal's first effect above its track.
        // Restarting the ids would fail at once.
        int lastId = 40;
        for (size_t i = 0; i < c.tracks.size(); ++i)
        {
            const auto& t = p.tracks[i];
            EXPECT_EQ (t.name, c.tracks[i].first);
            EXPECT_EQ (t.kind, 0);
            EXPECT_GT (t.uid, lastId); // ids rise in creation order, above every earlier id
            lastId = t.uid;
            ASSERT_EQ (t.effects.size(), c.tracks[i].second.size()) << t.name;
            for (size_t e = 0; e < t.effects.size(); ++e)
            {
                EXPECT_EQ (t.effects[e].type, c.tracks[i].second[e]);
                EXPECT_GT (t.effects[e].id, lastId);
                lastId = t.effects[e].id;
            }
        }
        // Both old tempo points are gone, including the one at 8, and a single 4/4 point is left.
        ASSERT_EQ (p.tempoMap.size(), 1u);
        EXPECT_EQ (p.tempoMap.front().bpm, c.bpm);
        EXPECT_EQ (p.tempoMap.front().numerator, 4);
        EXPECT_EQ (p.tempoMap.front().denominator, 4);
        EXPECT_FLOAT_EQ (p.masterVolume.load(), 0.8f);
    }
}

// A save killed midway leaves its temporary beside the song (and in its audio folder); the next
// save of that song removes such leftovers of gone runs and nothing of the user's.
TEST_F (LifecycleSave, ASaveRemovesAKilledSavesTemporariesAndNothingElse)
{
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/take.wav"), 0.2)), 0.0));
    const auto file = root.getChildFile ("Song/Song.brenvo");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    // Writes a small file and only then sets its time back, since writing would make it new again.
    const auto leave = [&old] (const juce::File& f) {
        EXPECT_TRUE (f.getParentDirectory().createDirectory() && f.replaceWithText ("x"));
        EXPECT_TRUE (f.setLastModificationTime (old));
        return f;
    };
    // The process number in the name is far above the highest Linux allows, so no running process
    // can own this temporary.
    const auto killedSong = leave (file.getSiblingFile (".Song.brenvo.tmp-999999999-Ab3dE5"));
    const auto killedAudio = leave (projectAudioFolder (file).getChildFile (".take.wav.tmp-999999999-Zx81Qq"));
    // Each of these misses the pattern in one respect: no temporary part, no leading dot, another
    // song's name, and the number of this very process, whose saves may still be under way.
    const std::vector<juce::File> users { leave (file.getSiblingFile (".Song.brenvo.poznamka")),
                                          leave (file.getSiblingFile ("Song.brenvo.tmp-999999999-Ab3dE5")),
                                          leave (file.getSiblingFile (".Jina.brenvo.tmp-999999999-Ab3dE5")),
                                          leave (file.getSiblingFile (".Song.brenvo.tmp-" + juce::String ((int) ::getpid()) + "-Ab3dE5")) };

    ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
    EXPECT_FALSE (killedSong.exists());
    EXPECT_FALSE (killedAudio.exists());
    for (const auto& f : users)
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();
    EXPECT_TRUE (file.existsAsFile());
}
