/*
 * Turns 16-bit PCM into Layer III frames and hands the bytes to the caller. After create has
 * checked the configuration and fixed the frame geometry, encodeFrame settles the frame's size,
 * runs transform and allocateBits, restores the signs and writes everything through one
 * Mp3BitWriter. handOver exposes that writer's buffer and rewinds it, so the caller must use the
 * bytes before the next call. Bits short of a 32-bit word stay cached between calls until flush
 * drains them. A failed growth is sticky and surfaces as a null result.
 */
#include "engine/mp3/Mp3Encoder.h"
#include "engine/mp3/Mp3Tables.h"
#include "platform/CpuFeatures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The encoder's interface and frame writer: configuration, frame size and padding, header,
// side information, Huffman-coded main data and the stuffing that stands in for a reservoir.

// --- Bit writer ---------------------------------------------------------------------------

bool Mp3BitWriter::open (int bytes)
{
    release();
    data = static_cast<unsigned char*> (std::malloc ((size_t) bytes));
    if (data == nullptr)
        return false;
    size = bytes;
    return true;
}

void Mp3BitWriter::release()
{
    std::free (data);
    data = nullptr;
    size = position = 0;
    cache = 0;
    freeBits = 32;
}

// Ensures more than four bytes are free, enough for a word or a drain, growing by half: 4096
// becomes 6144. When growth fails, the old block stays owned and failed makes later calls give up
// at once.
bool Mp3BitWriter::makeRoom()
{
    if (failed)
        return false;
    if (size - position > 4)
        return true;
    const int grown = size + size / 2;
    void* bigger = grown <= sizeLimit ? std::realloc (data, (size_t) grown) : nullptr;
    if (bigger == nullptr)
    {
        failed = true;
        return false;
    }
    data = static_cast<unsigned char*> (bigger);
    size = grown;
    return true;
}

// Appends the low 0 to 32 bits of value. The cache fills from the top: with 5 bits free, an 8-bit
// value puts its top 5 in the old word and its last 3 at the top of the next.
void Mp3BitWriter::write (uint32_t value, int bits)
{
    if (bits == 0)
        return;
    // Stray high bits would spill into bits already cached. Full words skip the mask because a
    // shift by 32 is undefined.
    if (bits < 32)
        value &= (1u << bits) - 1u;
    if (bits < freeBits)
    {
        freeBits -= bits;
        cache |= value << freeBits;
        return;
    }
    if (! makeRoom())
        return;
    const int rest = bits - freeBits;
    cache |= value >> rest;
    data[position] = (unsigned char) (cache >> 24);
    data[position + 1] = (unsigned char) (cache >> 16);
    data[position + 2] = (unsigned char) (cache >> 8);
    data[position + 3] = (unsigned char) cache;
    position += 4;
    cache = rest > 0 ? value << (32 - rest) : 0u;
    freeBits = 32 - rest;
}

// Moves out the cache's complete bytes, at most three. Frames are whole bytes long, so nothing
// remains after a frame's end.
void Mp3BitWriter::drain()
{
    if (! makeRoom())
        return;
    while (freeBits <= 24)
    {
        data[position++] = (unsigned char) (cache >> 24);
        cache <<= 8;
        freeBits += 8;
    }
}

// --- Configuration ------------------------------------------------------------------------

namespace
{
int rateIndexOf (int sampleRate)
{
    for (int i = 0; i < 9; ++i)
        if (mp3::sampleRates[i] == sampleRate)
            return i;
    return -1;
}

int bitRateIndexOf (int version, int bitRate)
{
    if (bitRate <= 0)
        return -1;
    // Indices 0 and 15 are not searched: in a header they mean free format and an invalid rate.
    for (int i = 1; i < 15; ++i)
        if (mp3::bitRates[version][i] == bitRate)
            return i;
    return -1;
}

const int16_t silence[2 * 1152] = {};
} // namespace

void Mp3Encoder::setDefaults (Mp3EncoderConfig& config)
{
    config.bitRate = 128;
    config.emphasis = 0;
    config.copyright = 0;
    config.original = 1;
}

// The sample rate decides the version, and the version picks the row of bit rates, so 320 kbit/s
// is valid at 44100 Hz but not at 22050 Hz.
int Mp3Encoder::checkConfig (int sampleRate, int bitRate)
{
    const int rateIndex = rateIndexOf (sampleRate);
    if (rateIndex < 0)
        return -1;
    const int version = mp3::versionOfRateIndex (rateIndex);
    return bitRateIndexOf (version, bitRate) < 0 ? -1 : version;
}

Mp3Encoder* Mp3Encoder::create (const Mp3EncoderConfig& config)
{
    const int version = checkConfig (config.sampleRate, config.bitRate);
    if (version < 0 || config.channels < 1 || config.channels > 2 || config.mode < 0 || config.mode > 3)
        return nullptr;
    // The side information is laid out here by channels, but a decoder goes by the mode, so the
    // two must agree.
    if ((config.channels == 1) != (config.mode == 3))
        return nullptr;

    auto* state = new (std::nothrow) Mp3Encoder();
    if (state == nullptr)
        return nullptr;
    if (! state->writer.open (Mp3BitWriter::initialSize))
    {
        delete state;
        return nullptr;
    }

    state->config = config;
    state->version = version;
    state->sampleRateIndex = rateIndexOf (config.sampleRate);
    state->bitRateIndex = bitRateIndexOf (version, config.bitRate);
    state->granules = mp3::granulesPerFrame[version];

    // Slots are bytes: 576 samples times 1000 / 8 gives the factor 72000. At 44100 Hz and 128
    // kbit/s, 18432000 / 44100 leaves 417 whole slots and a remainder of 42300.
    const int64_t slotsTimesRate = (int64_t) state->granules * config.bitRate * 72000;
    state->wholeSlots = (int) (slotsTimesRate / config.sampleRate);
    state->remainder = (int) (slotsTimesRate % config.sampleRate);
    state->lag = -state->remainder;
    state->padding = 0;

    const bool mpeg1 = version == 3;
    const bool mono = config.channels == 1;
    // Must equal what writeHeader and writeSideInfo emit. MPEG-1 stereo: 32 + 9 + 3 + 8 + 4 * 59 =
    // 288 bits.
    state->sideInfoBits = 8 * (4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)));

#if defined(__x86_64__) || defined(__i386__)
    state->useSimd = brenvo::platform::hasAvx2();
#endif
    mp3::tables();
    return state;
}

int Mp3Encoder::samplesPerPass (const Mp3Encoder* state)
{
    return state->granules * mp3::granuleSize;
}

void Mp3Encoder::close (Mp3Encoder* state)
{
    if (state == nullptr)
        return;
    state->writer.release();
    delete state;
}

juce::String Mp3Encoder::errorText (const Mp3Encoder* state)
{
    if (state != nullptr && state->writer.failed)
        return juce::String::fromUTF8 ("Kodéru MP3 došla paměť, soubor by nebyl celý.");
    return {};
}

// --- Frame writer -------------------------------------------------------------------------

namespace
{
void writeHeader (Mp3Encoder& s)
{
    Mp3BitWriter& w = s.writer;
    w.write (0x7ff, 11);
    w.write ((uint32_t) s.version, 2);
    w.write ((uint32_t) s.layer, 2);
    w.write (s.crc ? 0u : 1u, 1);
    w.write ((uint32_t) s.bitRateIndex, 4);
    // Rates are grouped three to a version; the header holds the place within the group.
    w.write ((uint32_t) (s.sampleRateIndex % 3), 2);
    w.write ((uint32_t) s.padding, 1);
    w.write ((uint32_t) s.privateBit, 1);
    w.write ((uint32_t) s.config.mode, 2);
    w.write ((uint32_t) s.modeExtension, 2);
    w.write ((uint32_t) s.config.copyright, 1);
    w.write ((uint32_t) s.config.original, 1);
    w.write ((uint32_t) s.config.emphasis, 2);
}

// One granule of one channel takes 59 bits in MPEG-1 and 63 otherwise, where scalefac_compress is
// wider and preflag is absent.
void writeSideInfo (Mp3Encoder& s)
{
    Mp3BitWriter& w = s.writer;
    const int channels = s.config.channels;
    const bool mpeg1 = s.version == 3;
    if (mpeg1)
    {
        w.write ((uint32_t) s.mainDataBegin, 9);
        w.write (0, channels == 1 ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch)
            for (int band = 0; band < 4; ++band)
                w.write ((uint32_t) s.scfsi[ch][band], 1);
    }
    else
    {
        w.write ((uint32_t) s.mainDataBegin, 8);
        w.write (0, channels == 1 ? 1 : 2);
    }

    for (int gr = 0; gr < s.granules; ++gr)
        for (int ch = 0; ch < channels; ++ch)
        {
            const Mp3GranuleInfo& gi = s.granule[gr][ch];
            w.write ((uint32_t) gi.part2_3_length, 12);
            w.write ((uint32_t) gi.big_values, 9);
            w.write ((uint32_t) gi.global_gain, 8);
            w.write ((uint32_t) gi.scalefac_compress, mpeg1 ? 4 : 9);
            w.write (0, 1); // window_switching_flag: always a normal long block
            for (int r = 0; r < 3; ++r)
                w.write ((uint32_t) gi.table_select[r], 5);
            w.write ((uint32_t) gi.region0_count, 4);
            w.write ((uint32_t) gi.region1_count, 3);
            if (mpeg1)
                w.write ((uint32_t) gi.preflag, 1);
            w.write ((uint32_t) gi.scalefac_scale, 1);
            w.write ((uint32_t) gi.count1table_select, 1);
        }
}

// Writes one pair of big values with a sign bit for each nonzero one. It must spend exactly the
// bits that regionCost counted.
void writePair (Mp3BitWriter& w, int table, int x, int y)
{
    if (table == 0)
        return;
    const mp3::HuffmanTable& h = mp3::huffmanTables[table];
    const int ax = std::abs (x), ay = std::abs (y);
    if (table < 16)
    {
        const int index = ax * h.xlen + ay;
        uint32_t code = h.codes[index];
        int length = h.lengths[index];
        if (ax != 0)
        {
            code = (code << 1) | (x < 0 ? 1u : 0u);
            ++length;
        }
        if (ay != 0)
        {
            code = (code << 1) | (y < 0 ? 1u : 0u);
            ++length;
        }
        w.write (code, length);
        return;
    }

    // Code 15 signals that linbits extra bits hold the excess. With 4 linbits, 20 goes out as code
    // 15, then 5, then its sign.
    const int cx = std::min (ax, 15), cy = std::min (ay, 15);
    const int index = cx * 16 + cy;
    w.write (h.codes[index], h.lengths[index]);
    if (ax >= 15)
        w.write ((uint32_t) (ax - 15), h.linbits);
    if (ax != 0)
        w.write (x < 0 ? 1u : 0u, 1);
    if (ay >= 15)
        w.write ((uint32_t) (ay - 15), h.linbits);
    if (ay != 0)
        w.write (y < 0 ? 1u : 0u, 1);
}

// Writes the big values with their region's table, then the quadruples of magnitude 0 or 1, then
// fills up to part2_3_length. No scale factors are written, as allocateBits leaves
// scalefac_compress at 0.
void writeGranuleData (Mp3Encoder& s, int gr, int ch)
{
    Mp3BitWriter& w = s.writer;
    const Mp3GranuleInfo& gi = s.granule[gr][ch];
    const int* ix = s.ix[gr][ch];
    const int64_t start = w.bitCount();

    const int end = 2 * gi.big_values;
    for (int i = 0; i < end; i += 2)
    {
        const int region = i < gi.address1 ? 0 : (i < gi.address2 ? 1 : 2);
        writePair (w, gi.table_select[region], ix[i], ix[i + 1]);
    }

    const int table = gi.count1table_select;
    for (int q = 0, i = end; q < gi.count1; ++q, i += 4)
    {
        const int v = ix[i], x1 = ix[i + 1], x2 = ix[i + 2], y = ix[i + 3];
        const int index = (v != 0) * 8 + (x1 != 0) * 4 + (x2 != 0) * 2 + (y != 0);
        uint32_t code = mp3::count1Codes[table][index];
        int length = mp3::count1Lengths[table][index];
        for (const int value : { v, x1, x2, y })
            if (value != 0)
            {
                code = (code << 1) | (value < 0 ? 1u : 0u);
                ++length;
            }
        w.write (code, length);
    }

    // The granule's own stuffing: 1-bits, which a decoder reads as empty count1 quadruples.
    int64_t left = gi.part2_3_length - (w.bitCount() - start);
    for (; left >= 32; left -= 32)
        w.write (0xffffffffu, 32);
    if (left > 0)
        w.write (0xffffffffu, (int) left);
}

void encodeFrame (Mp3Encoder& s, const int16_t* samples)
{
    // Spreads the fractional slot over the frames. With a remainder of 42300 at 44100 Hz, lag
    // starts at -42300, which is below -1800, so the frame is padded and lag becomes -40500. The
    // 24th frame finds -900, gets no padding, and lag drops to -43200. In the long run 47 of 49
    // frames are padded.
    if (s.remainder != 0)
    {
        s.padding = s.lag <= s.remainder - s.config.sampleRate ? 1 : 0;
        s.lag += s.padding * s.config.sampleRate - s.remainder;
    }
    s.bitsPerFrame = 8 * (s.wholeSlots + s.padding);
    s.meanBits = (s.bitsPerFrame - s.sideInfoBits) / s.granules;

    const int channels = s.config.channels;
    s.input[0] = samples;
    s.input[1] = samples + 1;
    Mp3Encoder::transform (&s, channels);
    Mp3Encoder::allocateBits (&s);

    // Signs return after allocation because the rate loop uses ix as table indices, which must not
    // be negative.
    for (int gr = 0; gr < s.granules; ++gr)
        for (int ch = 0; ch < channels; ++ch)
        {
            int* ix = s.ix[gr][ch];
            const int32_t* x = s.spectrum[gr][ch];
            for (int i = 0; i < mp3::granuleSize; ++i)
                if (x[i] < 0)
                    ix[i] = -ix[i];
        }

    const int64_t frameStart = s.writer.bitCount();
    writeHeader (s);
    writeSideInfo (s);
    for (int gr = 0; gr < s.granules; ++gr)
        for (int ch = 0; ch < channels; ++ch)
            writeGranuleData (s, gr, ch);
    for (int left = s.ancillaryBits; left > 0; left -= 32)
        s.writer.write (0, std::min (left, 32));
    // Holds when the rate loop's counts and the writers agree to the bit; a mismatch would move
    // the next header away from where a decoder expects it.
    jassert (s.writer.failed || s.writer.bitCount() - frameStart == s.bitsPerFrame);
    juce::ignoreUnused (frameStart);
}

// Rewinds position but not the cache, so an unfinished word opens the next call's output: two
// frames of 418 bytes come back as 416 and then 420. The buffer still belongs to the encoder.
const unsigned char* handOver (Mp3Encoder* state, int* byteCount)
{
    if (state->writer.failed)
    {
        *byteCount = -1;
        return nullptr;
    }
    *byteCount = state->writer.position;
    state->writer.position = 0;
    return state->writer.data;
}
} // namespace

const unsigned char* Mp3Encoder::encodeInterleaved (Mp3Encoder* state, const int16_t* samples, int* byteCount)
{
    encodeFrame (*state, samples);
    return handOver (state, byteCount);
}

const unsigned char* Mp3Encoder::flush (Mp3Encoder* state, int* byteCount)
{
    const int perPass = samplesPerPass (state);
    // Gives one silent frame of 1152 samples (2208 / 1152) or two of 576 (1632 / 576).
    const int frames = (perPass + 1056) / perPass;
    for (int i = 0; i < frames; ++i)
        encodeFrame (*state, silence);
    state->writer.drain();
    return handOver (state, byteCount);
}
