// A take's WAV left by a killed writer: the header is mended to name every whole frame there is.
#include "project/UnfinishedWav.h"

#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <optional>
#include <unistd.h>

namespace bt = brenvo::test;

namespace
{
size_t dataOffset (const juce::MemoryBlock& bytes)
{
    const auto* p = static_cast<const char*> (bytes.getData());
    for (size_t at = 12; at + 8 <= bytes.getSize(); ++at)
        if (std::memcmp (p + at, "data", 4) == 0)
            return at + 8;
    ADD_FAILURE() << "no data chunk";
    return 0;
}

void put32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        static_cast<juce::uint8*> (bytes.getData())[at + (size_t) i] = (juce::uint8) (v >> (8 * i));
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
}
} // namespace

// The header a killed run leaves (none of its data named, or only what its last header update
// named, or more than reached the disk) is mended to the whole frames on disk, which every reader
// then reads as they were written; a finished file is left byte for byte, also one with chunks
// behind its data.
TEST (UnfinishedWav, RepairNamesEveryWholeFrameTheFileHolds)
{
    const auto dir = bt::freshFolder ("unfinished");
    for (const int channels : { 1, 2 })
    {
        constexpr int bits = 24, total = 48000;
        SCOPED_TRACE (channels);
        const int frameBytes = channels * bits / 8;
        juce::AudioBuffer<float> tones (channels, total);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto s = bt::sine (440.0 + 110.0 * ch, 48000.0, total, 0.7f);
            tones.copyFrom (ch, 0, s.data(), total);
        }
        const auto whole = dir.getChildFile ("whole.wav");
        ASSERT_TRUE (bt::writeWav (whole, tones, 48000.0, bits));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        const size_t start = dataOffset (bytes);

        struct Case
        {
            const char* name;
            int keepFrames;
            int extraBytes;                      // a frame the writer did not finish
            std::optional<juce::uint32> claimed; // frames the header names; none = as written
            bool tagged = false;                 // a LIST chunk behind the data, as taggers write
        };
        const Case cases[] = {
            { "killed before the first header update", 30000, 0, 0u },
            { "killed after a header update", 30000, 1, 20000u },
            { "header ahead of the disk", 30000, 2, (juce::uint32) total },
            { "finished", total, 0, {} },
            { "finished, tagged behind its data", total, 0, {}, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            juce::MemoryBlock cut (bytes.getData(), start + (size_t) (c.keepFrames * frameBytes + c.extraBytes));
            if (c.tagged)
            {
                cut.append ("LIST\x0e\0\0\0INFOINAM\x02\0\0\0A\0", 22);
                put32 (cut, 4, (juce::uint32) cut.getSize() - 8);
            }
            if (c.claimed)
            {
                const auto data = *c.claimed * (juce::uint32) frameBytes;
                put32 (cut, 4, (juce::uint32) start - 8 + data);
                put32 (cut, start - 4, data);
            }
            const auto f = dir.getChildFile ("take.wav");
            ASSERT_TRUE (f.replaceWithData (cut.getData(), cut.getSize()));

            juce::String error;
            const auto identity = brenvo::wav::identityOf (f);
            ASSERT_TRUE (identity.has_value());
            const auto layout = brenvo::wav::inspect (f);
            ASSERT_TRUE (layout.has_value());
            EXPECT_EQ (layout->chunksAfterData, c.tagged);
            EXPECT_EQ (brenvo::wav::repairHeader (f, *identity, error),
                       c.tagged ? brenvo::wav::Repair::notTheTake : c.claimed ? brenvo::wav::Repair::mended : brenvo::wav::Repair::alreadyRight)
                << error;
            EXPECT_EQ (f.getSize(), (juce::int64) cut.getSize());
            if (! c.claimed)
            {
                juce::MemoryBlock after;
                ASSERT_TRUE (f.loadFileAsData (after));
                EXPECT_TRUE (after == cut);
            }

            auto reader = readerFor (f);
            ASSERT_NE (reader, nullptr);
            ASSERT_EQ (reader->lengthInSamples, c.keepFrames);
            juce::AudioBuffer<float> got (channels, c.keepFrames);
            ASSERT_TRUE (reader->read (&got, 0, c.keepFrames, 0, true, true));
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < c.keepFrames; ++i)
                    ASSERT_NEAR (got.getSample (ch, i), tones.getSample (ch, i), 1.0e-6f) << ch << " " << i;
        }
    }
}

// Only the take itself is written: the regular file the recording made (its device and inode),
// never through a link nor into a file put in its place; anything else is left as it is.
TEST (UnfinishedWav, RepairWritesOnlyIntoTheTakeItself)
{
    const auto dir = bt::freshFolder ("unfinished-refusals");
    juce::AudioBuffer<float> tones (1, 4800);
    tones.clear();
    const auto target = dir.getChildFile ("take.wav");
    ASSERT_TRUE (bt::writeWav (target, tones, 48000.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    put32 (bytes, dataOffset (bytes) - 4, 0);
    ASSERT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto take = *brenvo::wav::identityOf (target);

    // The same bytes in a file put at the take's place later, as an editor saves.
    const auto replaced = dir.getChildFile ("replaced.wav");
    ASSERT_TRUE (replaced.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto before = *brenvo::wav::identityOf (replaced);
    const auto saved = dir.getChildFile ("saved.wav");
    ASSERT_TRUE (saved.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (saved.moveFileTo (replaced));
    ASSERT_NE (*brenvo::wav::identityOf (replaced), before);

    const auto link = dir.getChildFile ("link.wav");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (brenvo::wav::identityOf (link).has_value());
    const auto text = dir.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("RIFF, but not really"));

    using R = brenvo::wav::Repair;
    struct Case
    {
        const char* name;
        juce::File file;
        brenvo::wav::FileIdentity identity;
        R expected;
    };
    const Case cases[] = {
        { "a link to the take", link, take, R::notTheTake },
        { "another file at the take's place", replaced, before, R::notTheTake },
        { "a file that is no WAV", text, *brenvo::wav::identityOf (text), R::failed },
        { "a missing file", dir.getChildFile ("missing.wav"), take, R::failed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_EQ (brenvo::wav::repairHeader (c.file, c.identity, error), c.expected);
        EXPECT_EQ (error.isEmpty(), c.expected != R::failed) << error;
    }

    for (const auto& f : { target, replaced })
    {
        juce::MemoryBlock after;
        ASSERT_TRUE (f.loadFileAsData (after));
        EXPECT_TRUE (after == bytes) << f.getFileName();
    }
    EXPECT_EQ (text.loadFileAsString(), "RIFF, but not really");

    juce::String error;
    EXPECT_EQ (brenvo::wav::repairHeader (target, take, error), R::mended) << error;
}
