/*
 * Tests the MP3 encoder's tables, single stages and finished streams without an outside decoder.
 * Table tests compare entries with spot values and with properties that they must have. Stream
 * tests send noise or silence through the encoder and let walkFrames split the bytes into frames,
 * whose sizes and side information are then checked. Other tests write straight into the encoder's
 * buffers and call stages such as quantize, countBits and limitToBudget, which work on the granule
 * chosen by selectGranule.
 */
#include "engine/Mp3StreamKit.h"
#include "engine/mp3/Mp3Encoder.h"
#include "engine/mp3/Mp3Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace brenvo::test::mp3support;

// Samples are counted per channel, and the result is interleaved. nextInt excludes its upper
// limit, so an amplitude of 8000 draws 0 to 16000 and shifts that to -8000 to 8000. The amplitude
// must not exceed 32767, or the cast would wrap. Equal seeds give equal signals.
std::vector<int16_t> noisePcm (int samples, int channels, int amplitude, int seed)
{
    juce::Random random (seed);
    std::vector<int16_t> pcm ((size_t) samples * (size_t) channels);
    for (auto& s : pcm)
        s = (int16_t) (random.nextInt (2 * amplitude + 1) - amplitude);
    return pcm;
}

TEST (Mp3Tables, FormulaTablesMatchTheirSpotValues)
{
    const mp3::Tables& t = mp3::tables();
    EXPECT_EQ (t.window[256], 76839112);
    // In column 16 the filter bank's cosine has the angle zero, so each row holds full scale, the
    // largest 32-bit integer.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (t.matrix[i][16], 2147483647) << i;
    EXPECT_EQ (t.matrix[0][0], 1518500248);
    EXPECT_EQ (t.matrix[0][48], 0);
    EXPECT_EQ (t.mdct[0][0], 14063073);

    // The pairs lie on the unit circle when scaled by 2^31: 0.8575 and 0.5145 have squares that
    // add up to 1. A slip in one entry would change the energy in the alias butterflies.
    const int32_t cs[8] = { 1841452035, 1893526520, 2039311994, 2111652007, 2137858230, 2145680959, 2147267170, 2147468947 };
    const int32_t ca[8] = { 1104871221, 1013036688, 672972958, 390655621, 203096531, 87972919, 30491193, 7945635 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (t.aliasCs[i], cs[i]) << i;
        EXPECT_EQ (t.aliasCa[i], ca[i]) << i;
    }

    // For steps up to zero the scale is 2 * 2^(-step/4), rounded: step -2 gives 2.83 and so 3,
    // step -8 gives exactly 8. Step -127 would pass the 32-bit range and has to saturate.
    EXPECT_EQ (mp3::scaleOfStep (t, 0), 2);
    EXPECT_EQ (mp3::scaleOfStep (t, -1), 2);
    EXPECT_EQ (mp3::scaleOfStep (t, -2), 3);
    EXPECT_EQ (mp3::scaleOfStep (t, -8), 8);
    EXPECT_EQ (mp3::scaleOfStep (t, -119), 1805811301);
    EXPECT_EQ (mp3::scaleOfStep (t, -127), 2147483647);
    // For positive steps the integer must not exceed the exact value, so rounding up is ruled out:
    // step 1 is 1.68 and allows at most 1.
    for (int s = 1; s <= mp3::largestStep; ++s)
        EXPECT_LE (mp3::scaleOfStep (t, s), 2.0 * std::pow (2.0, -s / 4.0)) << s;

    // n^0.75 rounded with the offset -0.0946: 3 gives 2.28 and ends as 2, 4 gives 2.83 and ends as
    // 3.
    const int power[12] = { 0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6 };
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ (t.power34[n], power[n]) << n;
    EXPECT_EQ (t.power34[9999], (int) std::floor (std::pow (9999.0, 0.75) - 0.0946 + 0.5));
}

TEST (Mp3Tables, WindowUpperHalfFollowsTheStandardsTable)
{
    // Values of Table C.1 above the centre, which the encoder derives by symmetry.
    const std::map<int, int64_t> expected = { { 257, 35758972 }, { 300, 7703304 }, { 320, 3134727 }, { 384, 971317 },
                                              { 448, 101566 }, { 450, 96321 }, { 500, 1431 }, { 511, 477 } };
    // Coefficients are integers in units of 1e-9, so 35758972 means 0.035758972 and can be
    // compared exactly.
    for (const auto& [index, nano] : expected)
        EXPECT_EQ (mp3::analysisWindowCoefficientNano (index), nano) << index;
}

TEST (Mp3Tables, HuffmanTablesArePrefixFreeAndComplete)
{
    // A mistyped length breaks completeness, a mistyped code breaks prefix-freeness.
    auto check = [] (const uint16_t* codes, const uint8_t* lengths, int count, const std::string& name) {
        // Sums 2^-length over all words. A prefix-free code that reaches exactly 1 leaves no bit
        // pattern without a meaning.
        double kraft = 0.0;
        std::set<std::string> words;
        for (int i = 0; i < count; ++i)
        {
            // A fatal assertion leaves only this lambda, so the remaining tables are still
            // checked.
            ASSERT_GT (lengths[i], 0) << name;
            // The code must fit into its length, since the string built below would silently drop
            // any higher bits.
            ASSERT_LT ((int) codes[i], 1 << lengths[i]) << name << " entry " << i;
            kraft += std::ldexp (1.0, -lengths[i]);
            std::string word;
            // Highest bit first with leading zeros kept: code 1 of length 3 becomes 001.
            for (int b = lengths[i] - 1; b >= 0; --b)
                word += ((codes[i] >> b) & 1) ? '1' : '0';
            words.insert (word);
        }
        // Sums of such powers of two are exact in a double, so no rounding blurs the result.
        EXPECT_DOUBLE_EQ (kraft, 1.0) << name;
        // The set swallows duplicates, and the pair loop below skips equal words, so this count is
        // what exposes a repeated code.
        ASSERT_EQ ((int) words.size(), count) << name;
        for (const auto& a : words)
            for (const auto& b : words)
                if (a != b)
                {
                    // Searching backwards from position 0 can match only at the start, so a result
                    // of 0 means that b begins with a.
                    ASSERT_NE (b.rfind (a, 0), 0u) << name << ": " << a << " is a prefix of " << b;
                }
    };
    for (int table = 1; table < 32; ++table)
    {
        const auto& h = mp3::huffmanTables[table];
        // A table without a codebook has xlen 0. The format leaves numbers 4 and 14 unused, and no
        // other table may be empty here.
        if (h.xlen == 0)
        {
            EXPECT_TRUE (table == 4 || table == 14) << table;
            continue;
        }
        check (h.codes, h.lengths, h.xlen * h.xlen, "table " + std::to_string (table));
    }
    // Extra bits that carry the part of a value above 15. With 13 of them the largest value is 15
    // + 8191 = 8206.
    const int linbits[32] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13 };
    for (int table = 0; table < 32; ++table)
        EXPECT_EQ (mp3::huffmanTables[table].linbits, linbits[table]) << table;
    // The two codebooks for groups of four values that are each 0 or 1 in magnitude, hence 16
    // entries.
    for (int t = 0; t < 2; ++t)
    {
        uint16_t codes[16];
        for (int i = 0; i < 16; ++i)
            codes[i] = mp3::count1Codes[t][i];
        check (codes, mp3::count1Lengths[t], 16, t == 0 ? "count1 A" : "count1 B");
    }
}

// 23 edges enclose 22 bands. Strict growth rules out an empty band, and the last edge must meet
// the 576 lines of a granule.
TEST (Mp3Tables, BandBoundariesRiseToTheGranuleEnd)
{
    for (int r = 0; r < 9; ++r)
    {
        EXPECT_EQ (mp3::bandBoundaries[r][0], 0);
        EXPECT_EQ (mp3::bandBoundaries[r][22], 576);
        for (int i = 1; i < 23; ++i)
            EXPECT_GT (mp3::bandBoundaries[r][i], mp3::bandBoundaries[r][i - 1]) << r << " " << i;
    }
}

TEST (Mp3Encoder, CheckConfigAndCreateAcceptOnlyValidSettings)
{
    // The version is 3 for rates from 32000 Hz, 2 for 22050 and 24000 Hz, and 0 for 8000 and 12000
    // Hz; -1 rejects the pair. The permitted bit rates depend on the version: 144 passes at 24000
    // Hz but is refused at 44100 Hz further down.
    struct Case { int rate, kbps, version; };
    const Case cases[] = { { 44100, 320, 3 }, { 22050, 160, 2 }, { 8000, 64, 0 }, { 8000, 80, -1 }, { 44100, 8, -1 },
                           { 96000, 128, -1 }, { 48000, 0, -1 }, { 32000, 128, 3 }, { 12000, 8, 0 }, { 24000, 144, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (Mp3Encoder::checkConfig (c.rate, c.kbps), c.version) << c.rate << " " << c.kbps;

    // Sets channels and mode to a pair that does not fit together. setDefaults fills in the bit
    // rate and the original flag but must leave the channel count alone, so create has to refuse
    // the result.
    Mp3EncoderConfig config;
    config.channels = 1;
    config.mode = 0;
    config.sampleRate = 44100;
    Mp3Encoder::setDefaults (config);
    EXPECT_EQ (config.bitRate, 128);
    EXPECT_EQ (config.original, 1);
    EXPECT_EQ (config.channels, 1);
    EXPECT_EQ (Mp3Encoder::create (config), nullptr) << "mono needs mode 3";
    EXPECT_EQ (Mp3Encoder::create (configFor (44100, 2, 128)) != nullptr, true);

    // This and the next two configurations each spoil one field of a setting that was just
    // accepted, so a refusal can only come from that field.
    auto stereoMono = configFor (44100, 2, 128);
    stereoMono.mode = 3;
    EXPECT_EQ (Mp3Encoder::create (stereoMono), nullptr);
    auto three = configFor (44100, 2, 128);
    three.channels = 3;
    EXPECT_EQ (Mp3Encoder::create (three), nullptr);
    auto badMode = configFor (44100, 2, 128);
    badMode.mode = 4;
    EXPECT_EQ (Mp3Encoder::create (badMode), nullptr);
    EXPECT_EQ (Mp3Encoder::create (configFor (44100, 2, 144)), nullptr);

    Mp3Encoder* mpeg1 = Mp3Encoder::create (configFor (48000, 2, 320));
    Mp3Encoder* mpeg2 = Mp3Encoder::create (configFor (24000, 1, 64));
    ASSERT_NE (mpeg1, nullptr);
    ASSERT_NE (mpeg2, nullptr);
    EXPECT_EQ (Mp3Encoder::samplesPerPass (mpeg1), 1152);
    EXPECT_EQ (Mp3Encoder::samplesPerPass (mpeg2), 576);
    EXPECT_TRUE (Mp3Encoder::errorText (mpeg1).isEmpty());
    Mp3Encoder::close (mpeg1);
    Mp3Encoder::close (mpeg2);
    // Closing a null pointer must be harmless.
    Mp3Encoder::close (nullptr);
}

TEST (Mp3Encoder, FrameSizesAndPaddingFollowTheBitRate)
{
    struct Case { int rate, channels, kbps, firstBytes, otherBytes; };
    // otherBytes 0: the size varies with the padding bit.
    const Case cases[] = { { 48000, 2, 320, 960, 960 }, { 32000, 2, 128, 576, 576 }, { 44100, 2, 128, 418, 0 },
                           { 32000, 1, 320, 1440, 1440 }, { 44100, 1, 192, 627, 0 }, { 22050, 2, 64, 209, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz " + std::to_string (c.kbps) + " kbit/s");
        const auto config = configFor (c.rate, c.channels, c.kbps);
        const int seconds = 2;
        int calls = 0;
        const auto bytes = encodeAll (config, noisePcm (c.rate * seconds, c.channels, 8000, 3), &calls);
        std::string problem;
        const auto frames = walkFrames (bytes, problem);
        ASSERT_TRUE (problem.empty()) << problem;
        const int perFrame = c.rate >= 32000 ? 1152 : 576;
        // Frames of 576 samples need two flush frames to bring out the encoder's tail.
        const int flushFrames = c.rate >= 32000 ? 1 : 2;
        ASSERT_EQ ((int) frames.size(), calls + flushFrames);
        EXPECT_EQ (frames[0].bytes, c.firstBytes);
        // The exact mean size in bytes, usually not whole: 144000 * 128 / 44100 is about 417.96,
        // so frames have 417 bytes, or 418 with padding.
        const double meanSlots = (c.rate >= 32000 ? 144000.0 : 72000.0) * c.kbps / c.rate;
        double total = 0.0;
        for (const auto& f : frames)
        {
            if (c.otherBytes != 0)
            {
                EXPECT_EQ (f.bytes, c.otherBytes);
            }
            EXPECT_EQ (f.bytes, (int) std::floor (meanSlots) + f.padding);
            // Mode 3 marks mono in the frame header, 0 plain stereo.
            EXPECT_EQ (f.mode, c.channels == 1 ? 3 : 0);
            total += f.bytes;
        }
        // The padding keeps the mean frame size on the exact bit rate.
        EXPECT_NEAR (total, meanSlots * (double) frames.size(), 1.0);
        juce::ignoreUnused (perFrame);
    }
}

TEST (Mp3Encoder, SilenceBecomesStuffingInTheFirstGranules)
{
    struct Case { int kbps; };
    for (const int kbps : { 128, 320 })
    {
        SCOPED_TRACE (kbps);
        const auto bytes = encodeAll (configFor (44100, 2, kbps), std::vector<int16_t> (44100 * 2, 0));
        std::string problem;
        const auto frames = walkFrames (bytes, problem);
        ASSERT_TRUE (problem.empty()) << problem;
        // Makes sure that the loop below has frames to examine; one second at 44100 Hz fills about
        // 38.
        ASSERT_GT (frames.size(), 30u);
        for (const auto& f : frames)
        {
            // What is left after 4 header bytes and 32 bytes of side information: 417 * 8 - 288 =
            // 3048 bits.
            const int budget = f.bytes * 8 - 8 * 36;
            // The length field has 12 bits, so one channel can take no more than 4095 and the
            // remainder moves on to the next.
            const int first = std::min (budget, 4095);
            EXPECT_EQ (f.part23[0][0], first);
            EXPECT_EQ (f.part23[0][1], budget - first);
            EXPECT_EQ (f.part23[1][0], 0);
            EXPECT_EQ (f.part23[1][1], 0);
            for (int gr = 0; gr < 2; ++gr)
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (f.bigValues[gr][ch], 0);
        }
        if (kbps == 128)
        {
            // An unpadded frame: 3048 budget bits, as 1-bit stuffing in granule 0, channel 0.
            bool sawUnpadded = false;
            // Padded frames have 8 bits more, so the fixed number holds only for the unpadded
            // ones. The flag proves that at least one was met.
            for (const auto& f : frames)
                if (f.bytes == 417)
                {
                    sawUnpadded = true;
                    EXPECT_EQ (f.part23[0][0], 3048);
                }
            EXPECT_TRUE (sawUnpadded);
        }
        else
        {
            // 8064 bits: 4095 in granule 0, channel 0, the rest in granule 0, channel 1.
            bool sawUnpadded = false;
            for (const auto& f : frames)
                if (f.bytes == 1044)
                {
                    sawUnpadded = true;
                    EXPECT_EQ (f.part23[0][1], 3969);
                }
            EXPECT_TRUE (sawUnpadded);
        }
    }
}

TEST (Mp3Encoder, FlushCompletesTheLastFrameAndAddsTheTail)
{
    // One rate for each frame length, 1152 and 576 samples.
    for (const int rate : { 44100, 22050 })
    {
        SCOPED_TRACE (rate);
        const auto config = configFor (rate, 2, 64);
        Mp3Encoder* encoder = Mp3Encoder::create (config);
        ASSERT_NE (encoder, nullptr);
        const int perPass = Mp3Encoder::samplesPerPass (encoder);
        const auto pcm = noisePcm (perPass * 3, 2, 3000, 5);
        std::vector<unsigned char> stream;
        int bytes = 0;
        for (int f = 0; f < 3; ++f)
        {
            // The bytes are copied into the stream right after each call, and the test never frees
            // the pointer it gets.
            const unsigned char* data = Mp3Encoder::encodeInterleaved (encoder, pcm.data() + f * perPass * 2, &bytes);
            ASSERT_NE (data, nullptr);
            ASSERT_GE (bytes, 0);
            stream.insert (stream.end(), data, data + bytes);
        }
        std::string problem;
        // The stream may still end inside the third frame, so a problem reported here is not a
        // failure; the string is cleared before the second walk.
        const auto before = walkFrames (stream, problem);
        // Up to three bytes of the last frame wait in the cache for the flush.
        ASSERT_EQ (before.size(), 3u);
        // Adds up the sizes that the headers announce. If more bytes had come out than that, the
        // unsigned difference below would wrap to a huge number and fail as well.
        const size_t complete = before[0].bytes + before[1].bytes + before[2].bytes;
        EXPECT_LE (complete - stream.size(), 3u);

        const unsigned char* data = Mp3Encoder::flush (encoder, &bytes);
        ASSERT_NE (data, nullptr);
        stream.insert (stream.end(), data, data + bytes);
        Mp3Encoder::close (encoder);
        problem.clear();
        const auto after = walkFrames (stream, problem);
        EXPECT_TRUE (problem.empty()) << problem;
        // The three encoded frames plus one from the flush, or two at the lower rate.
        EXPECT_EQ (after.size(), rate == 44100 ? 4u : 5u);
    }
}

TEST (Mp3Encoder, BitWriterGrowsAndReportsAFailedGrowth)
{
    Mp3BitWriter writer;
    ASSERT_TRUE (writer.open (16));
    // The unsigned product wraps at 32 bits, and the shift keeps its top 13, which gives varied
    // but repeatable groups. 13 bits fit neither bytes nor words, so groups straddle their
    // borders. In all this makes 39000 bits or 4875 bytes, far beyond the 16 bytes opened.
    for (int i = 0; i < 3000; ++i)
        writer.write ((uint32_t) (i * 2654435761u) >> 19, 13);
    // Moves the bits still held in the cache into the buffer, which the size check and the
    // read-back rely on.
    writer.drain();
    EXPECT_FALSE (writer.failed);
    EXPECT_GT (writer.size, 16);
    EXPECT_EQ (writer.bitCount(), 3000 * 13);
    // Read back: every 13-bit group must be intact across the grown buffer.
    for (int i = 0; i < 2999; ++i)
    {
        uint32_t v = 0;
        for (int b = 0; b < 13; ++b)
        {
            const int bit = i * 13 + b;
            // Bits are stored highest first: bit 0 of the stream is the top bit of byte 0.
            v = (v << 1) | ((writer.data[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        ASSERT_EQ (v, (uint32_t) (i * 2654435761u) >> 19) << i;
    }
    writer.release();

    Mp3BitWriter limited;
    ASSERT_TRUE (limited.open (16));
    // Ten 32-bit writes need 40 bytes, so growth has to hit this limit.
    limited.sizeLimit = 20;
    for (int i = 0; i < 10; ++i)
        limited.write (0xabcdef01u, 32);
    EXPECT_TRUE (limited.failed);
    limited.release();

    // The encoder hands the failure on instead of returning a stream with holes.
    Mp3Encoder* encoder = Mp3Encoder::create (configFor (44100, 2, 320));
    ASSERT_NE (encoder, nullptr);
    // Replaces the encoder's own buffer with one that is too small: a frame at 320 kbit/s has at
    // least 1044 bytes.
    ASSERT_TRUE (encoder->writer.open (64));
    encoder->writer.sizeLimit = 64;
    const auto pcm = noisePcm (1152, 2, 1000, 2);
    int bytes = 0;
    // Null together with -1 marks a failure, as distinct from a call that succeeds with few or no
    // bytes ready.
    EXPECT_EQ (Mp3Encoder::encodeInterleaved (encoder, pcm.data(), &bytes), nullptr);
    EXPECT_EQ (bytes, -1);
    EXPECT_FALSE (Mp3Encoder::errorText (encoder).isEmpty());
    // The failure must persist, so that a caller who missed it while encoding still learns of it
    // at the end.
    EXPECT_EQ (Mp3Encoder::flush (encoder, &bytes), nullptr);
    EXPECT_EQ (bytes, -1);
    Mp3Encoder::close (encoder);
}

TEST (Mp3Encoder, GranuleOverItsBudgetIsCutFromTheTop)
{
    Mp3Encoder* encoder = Mp3Encoder::create (configFor (44100, 2, 128));
    ASSERT_NE (encoder, nullptr);
    juce::Random random (9);
    uint32_t largest = 0;
    for (int i = 0; i < 576; ++i)
    {
        // Fills the spectrum directly, bypassing the filter bank, so the largest magnitude has to
        // be set by hand as well.
        encoder->magnitude[0][0][i] = (uint32_t) random.nextInt (1 << 24);
        largest = std::max (largest, encoder->magnitude[0][0][i]);
    }
    encoder->maxMagnitude[0][0] = largest;
    // The stages below take no granule argument, so the choice has to be made first.
    Mp3Encoder::selectGranule (encoder, 0, 0);
    ASSERT_LE (Mp3Encoder::quantize (encoder, -80), 8192);
    // A copy, because limitToBudget changes the quantised values in place.
    std::vector<int> original (encoder->ix[0][0], encoder->ix[0][0] + 576);
    const int full = Mp3Encoder::countBits (encoder);
    const int budget = 700;
    // Without this the limit might have nothing to cut, and the test would prove nothing.
    ASSERT_GT (full, budget);

    const int bits = Mp3Encoder::limitToBudget (encoder, budget);
    EXPECT_LE (bits, budget);
    // Guards against a cut that simply empties the granule.
    EXPECT_GT (bits, budget / 2);
    // The returned count must agree with a fresh count of what is left, or the frame's bit
    // accounting would drift.
    EXPECT_EQ (bits, Mp3Encoder::countBits (encoder));
    // Ends one past the last value that is not zero; everything below it must be untouched, so
    // values are dropped and not scaled down.
    int cut = 576;
    while (cut > 0 && encoder->ix[0][0][cut - 1] == 0)
        --cut;
    ASSERT_GT (cut, 0);
    for (int i = 0; i < cut; ++i)
        ASSERT_EQ (encoder->ix[0][0][i], original[(size_t) i]) << i;
    Mp3Encoder::close (encoder);
}

TEST (Mp3Encoder, SmallValuesUseTable13Or15)
{
    Mp3Encoder* encoder = Mp3Encoder::create (configFor (44100, 2, 128));
    ASSERT_NE (encoder, nullptr);
    Mp3Encoder::selectGranule (encoder, 0, 0);
    int* ix = encoder->ix[0][0];
    std::fill (ix, ix + 576, 0);
    for (int i = 0; i < 120; ++i)
        ix[i] = (i % 3 == 0) ? 1 : 0;
    ix[300] = 3;   // keeps the ones inside the big values
    ix[301] = 20;  // needs linbits
    Mp3Encoder::countBits (encoder);
    const auto& gi = encoder->granule[0][0];
    // Values are coded in pairs, and 300 and 301 form pair number 150, counted from 0, which makes
    // 151 pairs.
    EXPECT_EQ (gi.big_values, 151);
    const int t0 = gi.table_select[0];
    EXPECT_TRUE (t0 == 13 || t0 == 15) << t0;
    // 20 is 5 above the 15 that a plain table can express, so the last region needs one of the
    // tables from 16 up, which have linbits.
    EXPECT_GE (gi.table_select[2], 16);
    Mp3Encoder::close (encoder);
}

TEST (Mp3Encoder, VectorPathGivesTheSameStream)
{
    // Created only to learn whether create switched the vector path on for this processor.
    Mp3Encoder* probe = Mp3Encoder::create (configFor (44100, 2, 192));
    ASSERT_NE (probe, nullptr);
    const bool haveVectors = probe->useSimd;
    Mp3Encoder::close (probe);
    if (! haveVectors)
        GTEST_SKIP() << "no vector path on this processor";

    auto pcm = noisePcm (44100, 2, 6000, 4);
    // Overwrites the left channel with a loud sine and leaves noise on the right, so both paths
    // meet tonal and noisy material.
    for (size_t i = 0; i < pcm.size(); i += 2)
        pcm[i] = (int16_t) (20000.0 * std::sin ((double) i * 0.01));
    std::vector<unsigned char> streams[2];
    for (int simd = 0; simd < 2; ++simd)
    {
        Mp3Encoder* encoder = Mp3Encoder::create (configFor (44100, 2, 192));
        // Set before the first call, so the whole stream goes through one path: index 0 scalar,
        // index 1 vector.
        encoder->useSimd = simd == 1;
        int bytes = 0;
        // 2304 values are one pass of 1152 stereo samples. The incomplete remainder is left out,
        // so no read goes past the end.
        for (size_t pos = 0; pos + 2304 <= pcm.size(); pos += 2304)
        {
            const unsigned char* data = Mp3Encoder::encodeInterleaved (encoder, pcm.data() + pos, &bytes);
            streams[simd].insert (streams[simd].end(), data, data + bytes);
        }
        Mp3Encoder::close (encoder);
    }
    // Two empty streams would also be equal, so the comparison needs a minimum of data.
    ASSERT_GT (streams[0].size(), 10000u);
    EXPECT_TRUE (streams[0] == streams[1]);
}
} // namespace
