// The takes a killed run left: their records, their mended files and where they go.
#include "app/TakeRecovery.h"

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

    TakeRecovery recovery;
    recovery.find (records);
    EXPECT_FALSE (recovery.hasOffer()); // both writers still live
    EXPECT_FALSE (records.getChildFile ("poskozeny.json").exists());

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
