/*
 * Produces MP3 bytes from PCM and takes such bytes apart again, so that tests can check frame
 * lengths and side information without decoding audio. A configuration from configFor goes to
 * encodeAll, whose output walkFrames can then step through. The functions share no state. A walk
 * that fails still returns the frames collected so far and describes the failure in its string
 * argument.
 */
#include "engine/Mp3StreamKit.h"

#include <algorithm>

namespace brenvo::test::mp3support
{
std::vector<unsigned char> encodeAll (const Mp3EncoderConfig& config, const std::vector<int16_t>& pcm, int* encodeCalls)
{
    Mp3Encoder* encoder = Mp3Encoder::create (config);
    if (encoder == nullptr)
        return {};
    // Counts int16_t values across the channels, so each step of pos lands on the first channel.
    const size_t frame = (size_t) Mp3Encoder::samplesPerPass (encoder) * (size_t) config.channels;
    std::vector<unsigned char> out;
    std::vector<int16_t> block (frame);
    int bytes = 0, calls = 0;
    for (size_t pos = 0; pos < pcm.size(); pos += frame)
    {
        // The last copy may fill only part of the block; without clearing, the tail of the
        // previous pass would be encoded again.
        std::fill (block.begin(), block.end(), (int16_t) 0);
        std::copy (pcm.begin() + (std::ptrdiff_t) pos, pcm.begin() + (std::ptrdiff_t) std::min (pcm.size(), pos + frame), block.begin());
        const unsigned char* data = Mp3Encoder::encodeInterleaved (encoder, block.data(), &bytes);
        out.insert (out.end(), data, data + bytes);
        ++calls;
    }
    // Runs even for empty input, and is not counted in encodeCalls.
    const unsigned char* data = Mp3Encoder::flush (encoder, &bytes);
    out.insert (out.end(), data, data + bytes);
    Mp3Encoder::close (encoder);
    if (encodeCalls != nullptr)
        *encodeCalls = calls;
    return out;
}

Mp3EncoderConfig configFor (int sampleRate, int channels, int kbps)
{
    Mp3EncoderConfig config;
    // Defaults go in first, or they would overwrite the values set below.
    Mp3Encoder::setDefaults (config);
    config.channels = channels;
    config.sampleRate = sampleRate;
    config.mode = channels == 1 ? 3 : 0;
    config.bitRate = kbps;
    return config;
}

std::vector<FrameInfo> walkFrames (const std::vector<unsigned char>& data, std::string& problem)
{
    static const int mpeg1Rates[3] = { 44100, 48000, 32000 };
    static const int mpeg1Kbps[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static const int lowKbps[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    std::vector<FrameInfo> frames;
    size_t pos = 0;
    while (pos < data.size())
    {
        // The length test comes first because it guards the header reads. An empty stream never
        // gets here and leaves problem untouched, as success does, so callers should pass an empty
        // string.
        if (pos + 4 > data.size() || data[pos] != 0xff || (data[pos + 1] & 0xe0) != 0xe0)
        {
            problem = "no sync at byte " + std::to_string (pos);
            return frames;
        }
        FrameInfo f;
        f.offset = pos;
        f.version = (data[pos + 1] >> 3) & 3;
        const int layer = (data[pos + 1] >> 1) & 3;
        const int protection = data[pos + 1] & 1;
        f.bitRateIndex = data[pos + 2] >> 4;
        f.rateIndex = (data[pos + 2] >> 2) & 3;
        f.padding = (data[pos + 2] >> 1) & 1;
        f.mode = data[pos + 3] >> 6;
        // Layer code 1 is Layer III, and protection 1 means no CRC sits before the side
        // information. Bit rate index 0 gives no length to step by; 15 would overrun the tables,
        // as would rate index 3.
        if (layer != 1 || protection != 1 || f.version == 1 || f.rateIndex == 3 || f.bitRateIndex == 0 || f.bitRateIndex == 15)
        {
            problem = "bad header at byte " + std::to_string (pos);
            return frames;
        }
        const int divisor = f.version == 3 ? 1 : (f.version == 2 ? 2 : 4);
        const int rate = mpeg1Rates[f.rateIndex] / divisor;
        const int kbps = (f.version == 3 ? mpeg1Kbps : lowKbps)[f.bitRateIndex];
        // Integer division drops the fraction: 128 kbps at 44100 Hz gives 417 bytes, or 418 with
        // padding.
        f.bytes = (f.version == 3 ? 144000 : 72000) * kbps / rate + f.padding;

        // Side information after the 4-byte header.
        const bool mpeg1 = f.version == 3;
        const int channels = f.mode == 3 ? 1 : 2;
        size_t bit = (pos + 4) * 8;
        // Reads the highest bit first and yields zeros past the end, so a truncated frame can
        // still be parsed.
        auto read = [&] (int n) {
            int v = 0;
            for (int i = 0; i < n; ++i, ++bit)
                v = (v << 1) | (bit / 8 < data.size() ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0);
            return v;
        };
        read (mpeg1 ? 9 : 8);
        read (mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
        if (mpeg1)
            read (4 * channels);
        for (int gr = 0; gr < (mpeg1 ? 2 : 1); ++gr)
            for (int ch = 0; ch < channels; ++ch)
            {
                f.part23[gr][ch] = read (12);
                f.bigValues[gr][ch] = read (9);
                f.globalGain[gr][ch] = read (8);
                // Skips the remaining fields to reach the next 12-bit length: 30 bits for MPEG-1,
                // 34 otherwise.
                read ((mpeg1 ? 4 : 9) + 1 + 15 + 4 + 3 + (mpeg1 ? 1 : 0) + 2);
            }
        // Stored before the length check, so a cut-off last frame is also returned.
        frames.push_back (f);
        if (pos + (size_t) f.bytes > data.size())
        {
            problem = "last frame cut short at byte " + std::to_string (pos);
            return frames;
        }
        pos += (size_t) f.bytes;
    }
    return frames;
}
} // namespace brenvo::test::mp3support
