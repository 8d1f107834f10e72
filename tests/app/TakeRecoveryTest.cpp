// The takes a killed run left: their records, their mended files and where they go.
#include "app/TakeRecovery.h"

#include "project/AudioFormats.h"
#include "project/Autosave.h"
#include "project/ProjectJson.h"
#include "project/TakeRecords.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bt = brenvo::test;
using brenvo::takes::Record;

namespace
{
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// A take as a run killed before its first header update leaves it: samples, no size named.
juce::File killedTake (const juce::File& file, int frames)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    juce::AudioBuffer<float> b (1, frames);
    const auto s = bt::sine (330.0, 48000.0, frames, 0.6f);
    b.copyFrom (0, 0, s.data(), frames);
    EXPECT_TRUE (bt::writeWav (file, b, 48000.0, 24));
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    for (size_t at = 12; at + 8 <= bytes.getSize(); ++at)
        if (std::memcmp (p + at, "data", 4) == 0)
        {
            std::memset (p + at + 4, 0, 4);
            break;
        }
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

// Writes a song as the program writes it, its one clip playing `audio`: into the song's file, or
// into the recovery folder as an autosave set aside for the answer.
void writeSongWith (const juce::File& audio, const juce::File& file, const juce::File& autosaveFolder = {})
{
    brenvo::Project p;
    p.reset();
    juce::AudioFormatManager formats;
    brenvo::registerAudioFormats (formats);
    brenvo::Clip c;
    c.id = ++p.nextId;
    c.source = brenvo::loadSource (formats, brenvo::BytePath::of (audio));
    ASSERT_NE (c.source, nullptr) << audio.getFullPathName();
    c.length = c.source->getLengthSeconds();
    p.tracks[0].clips.push_back (c);
    juce::String error;
    if (autosaveFolder == juce::File())
    {
        ASSERT_TRUE (brenvo::writeProjectFile (p, file, error)) << error;
        return;
    }
    ASSERT_TRUE (autosaveFolder.createDirectory().wasOk());
    ASSERT_TRUE (brenvo::recovery::writeAutosaveFiles (p, autosaveFolder, {}, file, error)) << error;
    ASSERT_NE (brenvo::recovery::setAside (autosaveFolder), juce::File());
}

bool recordsLeft (const juce::File& folder) { return ! brenvo::takes::findLeft (folder).empty(); }

// A finished WAV as editors and taggers leave it: its data named whole, a LIST/INFO chunk behind it.
juce::File taggedWav (const juce::File& file, int frames)
{
    juce::AudioBuffer<float> b (1, frames);
    const auto s = bt::sine (220.0, 48000.0, frames, 0.5f);
    b.copyFrom (0, 0, s.data(), frames);
    EXPECT_TRUE (bt::writeWav (file, b, 48000.0, 16));
    juce::MemoryOutputStream out;
    out.writeFromInputStream (*file.createInputStream(), -1);
    const char info[] = "INFOINAM\x06\0\0\0Zpev\0\0";
    out.write ("LIST", 4);
    out.writeInt ((int) sizeof (info) - 1);
    out.write (info, sizeof (info) - 1);
    juce::MemoryBlock bytes (out.getData(), out.getDataSize());
    const auto riff = (juce::uint32) bytes.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        static_cast<juce::uint8*> (bytes.getData())[4 + i] = (juce::uint8) (riff >> (8 * i));
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Another run of the program, as far as its records go: a process of its own, ended on demand.
class OtherRun
{
public:
    OtherRun()
    {
        pid = ::fork();
        if (pid == 0)
        {
            ::execl ("/bin/sleep", "sleep", "60", (char*) nullptr);
            ::_exit (127);
        }
        run = brenvo::platform::processRun (pid);
    }
    ~OtherRun() { end(); }

    void end()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    brenvo::platform::ProcessRun run;

private:
    pid_t pid = -1;
};

int openFiles()
{
    int n = 0;
    if (DIR* fds = ::opendir ("/proc/self/fd"))
    {
        while (const auto* d = ::readdir (fds))
            n += d->d_name[0] != '.';
        ::closedir (fds);
    }
    return n;
}

std::shared_ptr<brenvo::Source> sourceOf (const juce::File& file)
{
    auto s = std::make_shared<brenvo::Source>();
    s->file = brenvo::BytePath::of (file);
    return s;
}
} // namespace

// A record is found only once no run holds it; a file in the folder that is no record stays; the
// takes of ended runs are asked about together, a gone one told along, and a take's file is mended
// only once the user answered.
TEST (TakeRecovery, FindsOnlyTheTakesOfEndedRunsAndMendsThemOnceAnswered)
{
    const auto dir = bt::freshFolder ("left-takes");
    const auto records = dir.getChildFile ("zaznamy");
    const auto take = killedTake (dir.getChildFile ("Nahravka.wav"), 36000);
    const Record record { take, "/home/zpevak/Skladba/Skladba.brenvo", 7, u8 ("Zpěv"), 4.25, 0.012 };

    auto running = brenvo::takes::OpenRecord::create (records, record);
    ASSERT_NE (running, nullptr);
    const auto goneTake = dir.getChildFile ("smazana.wav");
    ASSERT_TRUE (goneTake.create().wasOk());
    auto gone = brenvo::takes::OpenRecord::create (records, { goneTake, {}, 1, "A", 0.0, 0.0 });
    ASSERT_NE (gone, nullptr);
    ASSERT_TRUE (goneTake.deleteFile());
    ASSERT_TRUE (records.getChildFile ("poskozeny.json").replaceWithText ("{\"take\": "));
    // A take another run, still going, is recording.
    OtherRun other;
    ASSERT_FALSE (other.run.isEmpty());
    const auto othersTake = killedTake (dir.getChildFile ("Jina.wav"), 4800);
    Record othersRecord { othersTake, {}, 2, "B", 0.0, 0.0 };
    othersRecord.run = other.run;
    brenvo::takes::OpenRecord::create (records, othersRecord).reset();

    TakeRecovery recovery;
    recovery.find (records);
    EXPECT_FALSE (recovery.hasOffer()); // every writer still lives
    EXPECT_TRUE (records.getChildFile ("poskozeny.json").exists());

    other.end();
    recovery.find (records);
    ASSERT_EQ (recovery.asked().size(), 1u) << "the other run ended";
    EXPECT_EQ (recovery.asked().front().record.take, othersTake);
    brenvo::takes::forget (recovery.asked().front().recordFile);

    running.reset(); // the run ends without placing its takes
    gone.reset();
    recovery.find (records);
    ASSERT_TRUE (recovery.hasOffer());
    ASSERT_TRUE (recovery.askedHasTakes());
    const auto asked = recovery.asked();
    ASSERT_EQ (asked.size(), 2u);
    const bool takeFirst = asked[0].record.take == take;
    const auto& offer = asked[takeFirst ? 0 : 1];
    EXPECT_EQ (offer.record.take, take);
    EXPECT_EQ (offer.record.song, record.song);
    EXPECT_EQ (offer.record.trackUid, 7);
    EXPECT_EQ (offer.record.trackName, u8 ("Zpěv"));
    EXPECT_DOUBLE_EQ (offer.record.start, 4.25);
    EXPECT_DOUBLE_EQ (offer.record.latency, 0.012);
    EXPECT_EQ (offer.state, TakeRecovery::FileState::take);
    EXPECT_DOUBLE_EQ (offer.seconds, 0.75);
    EXPECT_EQ (asked[takeFirst ? 1 : 0].state, TakeRecovery::FileState::gone);
    const auto notice = recovery.offerNotice();
    EXPECT_EQ (notice.title, u8 ("Nahrávka z přerušeného spuštění"));
    EXPECT_TRUE (notice.text.contains (take.getFullPathName()));
    EXPECT_TRUE (notice.text.contains ("(0:00)"));
    EXPECT_TRUE (notice.text.contains (goneTake.getFullPathName()));

    const auto namedFrames = [&take]
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
        return reader != nullptr ? reader->lengthInSamples : (juce::int64) -1;
    };
    EXPECT_EQ (namedFrames(), 0); // nothing mended before the answer

    // Escape: the take is asked about again at the next start; the gone one was told. An answer:
    // the take's file is mended and stays, its record goes.
    recovery.postpone();
    EXPECT_FALSE (recovery.hasOffer());
    EXPECT_EQ (namedFrames(), 0);
    recovery.find (records);
    ASSERT_TRUE (recovery.hasOffer());
    EXPECT_EQ (recovery.asked().size(), 1u);
    const auto kept = recovery.settle();
    EXPECT_EQ (kept.title, u8 ("Nahrávka zůstala v souboru"));
    EXPECT_EQ (kept.text, take.getFullPathName());
    EXPECT_FALSE (recovery.hasOffer());
    EXPECT_EQ (records.findChildFiles (juce::File::findFiles, false).size(), 1); // the file that is no record
    EXPECT_EQ (namedFrames(), 36000);
}

TEST (TakeRecovery, ATakeGoesIntoItsOwnSongOrOpensItFirst)
{
    const auto dir = bt::freshFolder ("take-placement");
    const auto song = dir.getChildFile ("Skladba/Skladba.brenvo");
    ASSERT_TRUE (song.create().wasOk());
    const auto other = dir.getChildFile ("Jina/Jina.brenvo");
    ASSERT_TRUE (other.create().wasOk());
    const auto link = dir.getChildFile ("odkaz.brenvo");
    ASSERT_TRUE (song.createSymbolicLink (link, true));

    using P = TakeRecovery::Placement;
    struct Case
    {
        const char* name;
        juce::String recordedSong;
        juce::File inWindow;
        P expected;
    };
    const Case cases[] = {
        { "a never-saved song", {}, other, P::intoCurrentSong },
        { "its song is in the window (recovered or opened)", song.getFullPathName(), song, P::intoCurrentSong },
        { "its song through a link", link.getFullPathName(), song, P::intoCurrentSong },
        { "another song is in the window", song.getFullPathName(), other, P::openTakesSong },
        { "a new song is in the window", song.getFullPathName(), {}, P::openTakesSong },
        { "its song is gone", dir.getChildFile ("smazana.brenvo").getFullPathName(), other, P::intoCurrentSong },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Record r;
        r.song = c.recordedSong;
        EXPECT_EQ (TakeRecovery::placementFor (r, c.inWindow), c.expected);
    }
}

// A placed take's record stays, held by this run, until a song file is written: for a take recorded
// in this run the first one written after the take was placed, whatever it holds (a take recorded
// over is gone from it for good); for a left take placed after the question one that holds it, so
// that an undone answer offers the take again. A save whose copy was taken before the take came,
// or an autosave, is not enough. A run killed meanwhile leaves it to find; the song leaving the
// window after the user saved or discarded it takes a recorded take's record along and leaves a
// left take's to offer. The take's file stays in every case.
TEST (TakeRecovery, APlacedTakesRecordGoesWithASongWrittenAfterIt)
{
    const auto dir = bt::freshFolder ("placed-takes");
    const auto records = dir.getChildFile ("zaznamy");
    const auto take = killedTake (dir.getChildFile ("Skladba/Zvuk/Nahravka.wav"), 4800);

    struct Case
    {
        const char* name;
        bool leftTake; // placed after the question, else recorded in this run
        std::function<void (TakeRecovery&, int before, const std::shared_ptr<brenvo::Source>&)> then;
        bool leftForTheNextStart;
    };
    using S = std::shared_ptr<brenvo::Source>;
    const auto save = [] (TakeRecovery& r, int, const S& take) { r.songWritten (r.placementMark(), { sourceOf ({}), take }); };
    const auto saveUndone = [] (TakeRecovery& r, int, const S&) { r.songWritten (r.placementMark(), { sourceOf ({}) }); };
    const auto saveOlderCopy = [] (TakeRecovery& r, int before, const S&) { r.songWritten (before, {}); };
    const auto gone = [] (TakeRecovery& r, int, const S&) { r.songGone(); };
    const auto killed = [] (TakeRecovery&, int, const S&) {};
    const Case cases[] = {
        { "recorded: a save after the take", false, save, false },
        { "recorded: a save after it was recorded over", false, saveUndone, false },
        { "recorded: a save whose copy was taken before the take", false, saveOlderCopy, true },
        { "recorded: the song saved or discarded, then gone", false, gone, false },
        { "recorded: the run killed", false, killed, true },
        { "left: a save holding it", true, save, false },
        { "left: a save after the answer was undone", true, saveUndone, true },
        { "left: a save whose copy was taken before the answer", true, saveOlderCopy, true },
        { "left: the song discarded, then gone", true, gone, true },
        { "left: the run killed", true, killed, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        records.deleteRecursively();
        const auto source = sourceOf (take);
        {
            TakeRecovery recovery;
            const int before = recovery.placementMark();
            auto record = brenvo::takes::OpenRecord::create (records, { take, {}, 3, "Zpev", 1.0, 0.0 });
            if (c.leftTake)
            {
                record.reset(); // a run killed left it; this one found it
                ASSERT_TRUE (recordsLeft (records));
                recovery.placed (brenvo::takes::OpenRecord::adopt (brenvo::takes::findLeft (records).front().recordFile), source);
            }
            else
                recovery.placed (std::move (record));
            ASSERT_EQ (recovery.placedCount(), 1);
            EXPECT_FALSE (recordsLeft (records)); // this run holds it
            c.then (recovery, before, source);
        }
        EXPECT_EQ (recordsLeft (records), c.leftForTheNextStart);
        if (! c.leftForTheNextStart)
        {
            EXPECT_TRUE (records.findChildFiles (juce::File::findFiles, false).isEmpty());
        }
        EXPECT_TRUE (take.existsAsFile());
    }
}

// However many takes this run holds, recorded or placed after the question, it holds no file open
// for them: a song of thousands of takes still opens its audio and saves.
TEST (TakeRecovery, HeldRecordsKeepNoFileOpen)
{
    const auto dir = bt::freshFolder ("held-records");
    const auto records = dir.getChildFile ("zaznamy");
    const auto take = killedTake (dir.getChildFile ("Nahravka.wav"), 480);
    constexpr int count = 300;

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<brenvo::takes::OpenRecord> (int)> hold;
    };
    const Case cases[] = {
        { "records of takes being recorded",
          [&] (int i) {
              std::unique_ptr<brenvo::takes::OpenRecord> record;
              brenvo::takes::createTake (dir.getChildFile ("Zaznam/Nahravka-" + juce::String (i) + ".wav"), records, { {}, {}, 1, "A", 0.0, 0.0 },
                                         record);
              return record;
          } },
        { "records of takes placed", [&] (int) { return brenvo::takes::OpenRecord::create (records, { take, {}, 1, "A", 0.0, 0.0 }); } },
        { "left records adopted",
          [&] (int) {
              auto killed = brenvo::takes::OpenRecord::create (records, { take, {}, 1, "A", 0.0, 0.0 });
              const auto file = killed->getFile();
              killed.reset();
              return brenvo::takes::OpenRecord::adopt (file);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        records.deleteRecursively();
        dir.getChildFile ("Zaznam").deleteRecursively();
        ASSERT_TRUE (dir.getChildFile ("Zaznam").createDirectory().wasOk());
        const int before = openFiles();
        TakeRecovery recovery;
        for (int i = 0; i < count; ++i)
        {
            auto record = c.hold (i);
            ASSERT_NE (record, nullptr);
            recovery.placed (std::move (record));
        }
        EXPECT_EQ (recovery.placedCount(), count);
        EXPECT_LE (openFiles(), before + 2) << "a file held open for each";
        EXPECT_FALSE (recordsLeft (records));
        recovery.songWritten (recovery.placementMark(), {});
    }
}

// At the next start a take is asked about only when nothing else holds it: a take its song's file
// names was saved (its record goes unasked); one an autosave still waiting for its answer names
// waits with it; the restored autosave's take is in the window's song already and stays this
// run's until saved; a discarded autosave leaves the take to ask about.
TEST (TakeRecovery, ATakeItsSongOrAWaitingAutosaveHoldsIsNotAskedAbout)
{
    const auto dir = bt::freshFolder ("held-takes");
    const auto records = dir.getChildFile ("zaznamy");
    const auto recovery = dir.getChildFile ("obnova");
    const auto songFile = dir.getChildFile ("Skladba/Skladba.brenvo");
    const auto take = killedTake (dir.getChildFile ("Skladba/Zvuk/Nahravka.wav"), 4800);
    const auto older = killedTake (dir.getChildFile ("Skladba/Zvuk/Starsi.wav"), 4800);

    enum class SongFile { none, withTake, withoutTake, damaged };
    enum class Answer { none, escape, restore, discard };
    struct Case
    {
        const char* name;
        SongFile song;
        bool autosaveWithTake;
        Answer answer;
        bool asked, recordLeftAfterTheRun;
    };
    const Case cases[] = {
        { "its song's file names it", SongFile::withTake, false, Answer::none, false, false },
        { "its song's file was saved before the take", SongFile::withoutTake, false, Answer::none, true, true },
        { "its song's file is damaged", SongFile::damaged, false, Answer::none, true, true },
        { "its song's file is gone", SongFile::none, false, Answer::none, true, true },
        { "the autosave with it waits (Escape)", SongFile::withoutTake, true, Answer::escape, false, true },
        { "the autosave with it restored", SongFile::withoutTake, true, Answer::restore, false, true },
        { "the autosave with it discarded", SongFile::withoutTake, true, Answer::discard, true, true },
        { "its song's file names it and the autosave too", SongFile::withTake, true, Answer::discard, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        records.deleteRecursively();
        recovery.deleteRecursively();
        songFile.deleteFile();
        if (c.song == SongFile::withTake || c.song == SongFile::withoutTake)
            writeSongWith (c.song == SongFile::withTake ? take : older, songFile);
        if (c.song == SongFile::damaged)
        {
            ASSERT_TRUE (songFile.replaceWithText ("{\"tracks\": [{\"clips\": [{\"file\": \"Zvuk/Nahravka.wav\""));
        }
        if (c.autosaveWithTake)
            writeSongWith (take, songFile, recovery);
        brenvo::takes::OpenRecord::create (records, { take, songFile.getFullPathName(), 3, "Zpev", 1.0, 0.0 }).reset();

        const auto autosaves = brenvo::recovery::setAsideAutosaves (recovery);
        {
            TakeRecovery left;
            left.find (records, autosaves);
            std::vector<std::shared_ptr<brenvo::Source>> songAudio;
            if (c.answer == Answer::restore)
                songAudio = { sourceOf (older), sourceOf (take) };
            if (c.answer == Answer::discard)
                for (const auto& autosave : autosaves)
                    brenvo::recovery::discard (autosave);

            EXPECT_EQ (left.settleUnasked (songAudio), c.asked);
            EXPECT_EQ (left.placedCount(), c.answer == Answer::restore ? 1 : 0);
            if (c.answer == Answer::restore)
            {
                EXPECT_FALSE (recordsLeft (records)); // this run's now
            }
            if (c.asked)
            {
                EXPECT_EQ (left.asked().front().record.take, take);
            }
        }
        EXPECT_EQ (recordsLeft (records), c.recordLeftAfterTheRun);
    }
}

// Looking for left takes changes no file: a killed take keeps its header until the user answers, a
// tagged WAV a record names is never rewritten, and in a records' folder that is a link to the
// user's own folder only the program's records go: the user's JSON and lock files stay byte for
// byte, however old, empty and record-like their names.
TEST (TakeRecovery, LookingChangesNoFileAndKeepsEveryFileNotTheProgramsOwn)
{
    const auto dir = bt::freshFolder ("left-takes-untouched");
    const auto mine = dir.getChildFile ("projekt");
    ASSERT_TRUE (mine.createDirectory().wasOk());
    const auto records = dir.getChildFile ("zaznamy");
    ASSERT_TRUE (mine.createSymbolicLink (records, true));

    const auto take = killedTake (dir.getChildFile ("Nahravka.wav"), 36000);
    const auto tagged = taggedWav (dir.getChildFile ("Oznacena.wav"), 1000);
    brenvo::takes::OpenRecord::create (records, { take, {}, 1, "A", 0.0, 0.0 }).reset();
    brenvo::takes::OpenRecord::create (records, { tagged, {}, 2, "B", 0.0, 0.0 }).reset();

    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    struct UserFile
    {
        const char* name;
        const char* text;
        bool old;
    };
    const UserFile userFiles[] = {
        { "package.json", "{\"name\": \"web\", \"version\": \"1.0.0\"}", true },
        { "build.lock", "", true },
        { "poznamky.json", "{\"take\": ", true },
        { "take-1-1-1.json", "{\"take\": \"/tmp/x.wav\", \"jine\": true", true },
        { "take-1-1-1.lock", "", true },
        { "take-1-2-3.lock", "", true },
        { "take-2-2-2.lock", "", false },
    };
    std::vector<std::pair<juce::File, juce::MemoryBlock>> kept;
    for (const auto& u : userFiles)
    {
        const auto f = mine.getChildFile (u.name);
        ASSERT_TRUE (f.replaceWithText (u.text));
        if (u.old)
        {
            ASSERT_TRUE (f.setLastModificationTime (old));
        }
        kept.push_back ({ f, bytesOf (f) });
    }
    ASSERT_TRUE (mine.getChildFile ("take-1-2-3.lock").setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    for (const auto& f : { take, tagged })
        kept.push_back ({ f, bytesOf (f) });

    TakeRecovery recovery;
    recovery.find (records);
    EXPECT_TRUE (recovery.hasOffer());
    for (const auto& [file, bytes] : kept)
        EXPECT_TRUE (file.existsAsFile() && bytesOf (file) == bytes) << file.getFileName();

    // The answer mends the take alone: the tagged file, finished since, stays as it is, and the
    // question said so.
    EXPECT_TRUE (recovery.offerNotice().text.contains (u8 ("nechám"))) << recovery.offerNotice().text;
    recovery.settle();
    EXPECT_FALSE (recovery.hasOffer());
    for (const auto& [file, bytes] : kept)
    {
        if (file != take)
        {
            EXPECT_TRUE (file.existsAsFile() && bytesOf (file) == bytes) << file.getFileName();
        }
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 36000);
    // Once more at a later start: still every file of the user's, and nothing else.
    TakeRecovery later;
    later.find (records);
    EXPECT_FALSE (later.hasOffer());
    for (const auto& [file, bytes] : kept)
        if (file != take)
        {
            EXPECT_TRUE (file.existsAsFile() && bytesOf (file) == bytes) << file.getFileName();
        }
}

// A take killed within moments of R holds no audio: its record and file go without a question. A
// take whose file is gone is told once, naming where it was, and then its record goes.
TEST (TakeRecovery, AnEmptyTakeGoesAndAGoneOneIsToldOnce)
{
    const auto dir = bt::freshFolder ("left-takes-empty");
    const auto records = dir.getChildFile ("zaznamy");
    const auto empty = killedTake (dir.getChildFile ("Prazdna.wav"), 0);
    const auto headerless = dir.getChildFile ("Bez hlavicky.wav");
    ASSERT_TRUE (headerless.create().wasOk());
    const auto gone = dir.getChildFile ("Smazana.wav");
    ASSERT_TRUE (gone.create().wasOk());
    for (const auto& f : { empty, headerless, gone })
        brenvo::takes::OpenRecord::create (records, { f, {}, 1, "A", 0.0, 0.0 }).reset();
    ASSERT_TRUE (gone.deleteFile());

    TakeRecovery recovery;
    recovery.find (records);
    EXPECT_FALSE (empty.exists());
    EXPECT_FALSE (headerless.exists());
    ASSERT_TRUE (recovery.hasOffer());
    EXPECT_TRUE (recovery.offerNotice().text.contains (gone.getFullPathName())) << recovery.offerNotice().text;
    EXPECT_FALSE (recovery.offerNotice().text.contains (empty.getFullPathName()));
    recovery.settle();
    EXPECT_FALSE (recovery.hasOffer());
    EXPECT_TRUE (records.findChildFiles (juce::File::findFiles, false).isEmpty());
}

// However many takes were left, they are asked about in one question that lists them, and one
// answer settles them all.
TEST (TakeRecovery, ManyLeftTakesAreAskedAboutOnce)
{
    const auto dir = bt::freshFolder ("left-takes-many");
    const auto records = dir.getChildFile ("zaznamy");
    constexpr int count = 40;
    std::vector<juce::File> takes;
    for (int i = 0; i < count; ++i)
    {
        takes.push_back (killedTake (dir.getChildFile ("Nahravka-" + juce::String (i) + ".wav"), 480));
        brenvo::takes::OpenRecord::create (records, { takes.back(), {}, 1, "Zpev", 0.0, 0.0 }).reset();
    }

    TakeRecovery recovery;
    recovery.find (records);
    ASSERT_TRUE (recovery.hasOffer());
    const auto text = recovery.offerNotice().text;
    EXPECT_TRUE (text.contains (u8 ("40 nahrávek"))) << text;
    EXPECT_TRUE (text.contains (u8 ("… a ještě 35 nahrávek"))) << text;
    EXPECT_LE (juce::StringArray::fromLines (text).size(), 8) << text;
    const auto kept = TakeRecovery::keptNotice (TakeRecovery::keepFiles (recovery.keepAsked()));
    EXPECT_TRUE (kept.text.contains (u8 ("… a ještě 35 nahrávek"))) << kept.text;
    EXPECT_LE (juce::StringArray::fromLines (kept.text).size(), 7) << kept.text;
    EXPECT_FALSE (recovery.hasOffer());
    EXPECT_FALSE (recordsLeft (records));
    for (const auto& f : takes)
        EXPECT_TRUE (f.existsAsFile());
}
