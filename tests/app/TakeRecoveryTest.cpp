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
    c.source = brenvo::loadSource (formats, audio);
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
} // namespace

// A record is found only once no run holds it; an unreadable one, or one whose take is gone,
// offers nothing and goes; the take of a found one is mended so that it reads whole.
TEST (TakeRecovery, FindsOnlyTheTakesOfEndedRunsAndMendsThem)
{
    const auto dir = bt::freshFolder ("left-takes");
    const auto records = dir.getChildFile ("zaznamy");
    const auto take = killedTake (dir.getChildFile ("Nahravka.wav"), 36000);
    const Record record { take, "/home/zpevak/Skladba/Skladba.brenvo", 7, u8 ("Zpěv"), 4.25, 0.012 };

    auto running = brenvo::takes::OpenRecord::create (records, record);
    ASSERT_NE (running, nullptr);
    auto gone = brenvo::takes::OpenRecord::create (records, { dir.getChildFile ("smazana.wav"), {}, 1, "A", 0.0, 0.0 });
    ASSERT_NE (gone, nullptr);
    ASSERT_TRUE (records.getChildFile ("poskozeny.json").replaceWithText ("{\"take\": "));
    // A run killed between taking a record's lock and writing the record leaves the lock alone;
    // a run doing it now holds its lock.
    const auto killedLock = records.getChildFile ("take-1-1-1.lock");
    ASSERT_TRUE (killedLock.replaceWithText (""));
    brenvo::platform::InterProcessLock writing (records.getChildFile ("take-2-2-2.lock"));
    ASSERT_TRUE (writing.enter (0));

    TakeRecovery recovery;
    recovery.find (records);
    EXPECT_FALSE (recovery.hasOffer()); // both writers still live
    EXPECT_FALSE (records.getChildFile ("poskozeny.json").exists());
    EXPECT_FALSE (killedLock.exists());
    EXPECT_TRUE (records.getChildFile ("take-2-2-2.lock").exists());
    writing.exit();
    records.getChildFile ("take-2-2-2.lock").deleteFile();

    running.reset(); // the run ends without placing its takes
    gone.reset();
    recovery.find (records);
    ASSERT_TRUE (recovery.hasOffer());
    const auto offer = recovery.current();
    EXPECT_EQ (offer.record.take, take);
    EXPECT_EQ (offer.record.song, record.song);
    EXPECT_EQ (offer.record.trackUid, 7);
    EXPECT_EQ (offer.record.trackName, u8 ("Zpěv"));
    EXPECT_DOUBLE_EQ (offer.record.start, 4.25);
    EXPECT_DOUBLE_EQ (offer.record.latency, 0.012);
    EXPECT_DOUBLE_EQ (offer.seconds, 0.75);
    EXPECT_TRUE (offer.repairError.isEmpty()) << offer.repairError;
    EXPECT_TRUE (recovery.offerNotice().text.contains (take.getFullPathName()));
    EXPECT_TRUE (recovery.offerNotice().text.contains ("0:00"));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 36000);

    // Escape: asked again at the next start. An answer: the record goes, the take stays.
    recovery.postpone();
    EXPECT_FALSE (recovery.hasOffer());
    recovery.find (records);
    ASSERT_TRUE (recovery.hasOffer());
    EXPECT_EQ (recovery.keptNotice().text, take.getFullPathName());
    recovery.settle();
    EXPECT_FALSE (recovery.hasOffer());
    EXPECT_TRUE (records.findChildFiles (juce::File::findFiles, false).isEmpty());
    EXPECT_TRUE (take.existsAsFile());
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

// A placed take's record stays, held by this run, until a song written with the take says the
// take is safe: a save whose copy was taken before the take came, or an autosave, is not enough.
// A run killed meanwhile leaves it to find; the song leaving the window after the user saved or
// discarded it takes the record along. The take's file stays in every case.
TEST (TakeRecovery, APlacedTakesRecordGoesOnlyWithASongWrittenWithIt)
{
    const auto dir = bt::freshFolder ("placed-takes");
    const auto records = dir.getChildFile ("zaznamy");
    const auto take = killedTake (dir.getChildFile ("Skladba/Zvuk/Nahravka.wav"), 4800);
    const auto other = killedTake (dir.getChildFile ("Skladba/Zvuk/Jina.wav"), 4800);
    const auto link = dir.getChildFile ("odkaz.wav");
    ASSERT_TRUE (take.createSymbolicLink (link, true));

    struct Case
    {
        const char* name;
        std::function<void (TakeRecovery&)> then;
        bool leftForTheNextStart;
    };
    const Case cases[] = {
        { "a save naming the take", [&] (TakeRecovery& r) { r.songWritten ({ other, take }); }, false },
        { "a save naming it through a link", [&] (TakeRecovery& r) { r.songWritten ({ link }); }, false },
        { "a save whose copy was taken before the take", [&] (TakeRecovery& r) { r.songWritten ({ other }); }, true },
        { "the song saved or discarded, then gone", [&] (TakeRecovery& r) { r.songGone(); }, false },
        { "the run killed", [] (TakeRecovery&) {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        records.deleteRecursively();
        {
            TakeRecovery recovery;
            recovery.placed (brenvo::takes::OpenRecord::create (records, { take, {}, 3, "Zpev", 1.0, 0.0 }), take);
            ASSERT_EQ (recovery.placedCount(), 1);
            EXPECT_FALSE (recordsLeft (records)); // this run holds it
            c.then (recovery);
            EXPECT_FALSE (recordsLeft (records));
        }
        EXPECT_EQ (recordsLeft (records), c.leftForTheNextStart);
        if (! c.leftForTheNextStart)
        {
            EXPECT_TRUE (records.findChildFiles (juce::File::findFiles, false).isEmpty()); // no lock left either
        }
        EXPECT_TRUE (take.existsAsFile());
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
            std::vector<juce::File> songAudio;
            if (c.answer == Answer::restore)
                songAudio = { older, take };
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
                EXPECT_EQ (left.current().record.take, take);
            }
        }
        EXPECT_EQ (recordsLeft (records), c.recordLeftAfterTheRun);
    }
}
