/*
 * Decodes the samples of a WAV into separate float channels, block by block. open takes the sample
 * format and the start of the data from JUCE, or from wav::inspect when JUCE gives no mapped
 * reader, accepts only tightly packed 16, 24 and 32-bit samples, and leaves a plain file stream at
 * the first one. readNext then reads the next frames into a reused buffer and picks one converter
 * by sample width. The converters take whole groups with SSE2 where they have a loop for the
 * channel count and leave the rest to convertFrames, with the same arithmetic in both.
 */
#include "project/WavBlockReader.h"

#include "project/UnfinishedWav.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenvo
{
namespace
{
// JUCE keeps where a WAV's samples start to its mapped readers; a derived class may name the
// members, and the pointers to them apply to any such reader.
struct MappedWavLayout : juce::MemoryMappedAudioFormatReader
{
    // The member pointer's type is that of the base class declaring the member, so it applies to r
    // without a cast.
    static juce::int64 dataStart (const juce::MemoryMappedAudioFormatReader& r) { return r.*&MappedWavLayout::dataChunkStart; }
    static int frameBytes (const juce::MemoryMappedAudioFormatReader& r) { return r.*&MappedWavLayout::bytesPerFrame; }
};

// Frames from `i` on, sample by sample: channels other than one and two, and what the vector
// loops leave over.
template <int width, typename Sample>
void convertFrames (const char* data, int channels, float* left, float* right, int i, int frames, Sample sample) noexcept
{
    // i comes in as the first frame not yet done: after a loop of fours over 10 frames this does
    // frames 8 and 9.
    for (; i < frames; ++i)
    {
        const char* frame = data + (size_t) i * (size_t) channels * width;
        left[i] = sample (frame);
        if (right != nullptr)
            right[i] = sample (frame + width);
    }
}

// Little-endian 16-bit samples in, floats out. Stereo and mono go four and eight frames at a time;
// other channel counts sample by sample.
void convertInt16 (const char* data, int channels, float* left, float* right, int frames) noexcept
{
    // A power of two, so the scaling is exact: -32768 gives -1.0 and 16384 gives 0.5.
    constexpr float step = 1.0f / 32768.0f;
    int i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps (step);
    if (channels == 2)
    {
        // Each pass loads 16 bytes, exactly four stereo frames, and the condition keeps the load
        // within the block.
        for (; i + 4 <= frames; i += 4)
        {
            const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 4 * i));
            // Each 32-bit lane holds left in its low half and right in its high half. Shifting
            // left up and back down extends its sign; right needs only the way down. The lane
            // 0x0001ffff gives left -1 and right 1.
            _mm_storeu_ps (left + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_srai_epi32 (_mm_slli_epi32 (v, 16), 16)), scale));
            if (right != nullptr)
                _mm_storeu_ps (right + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_srai_epi32 (v, 16)), scale));
        }
    }
    else if (channels == 1)
    {
        for (; i + 8 <= frames; i += 8)
        {
            const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 2 * i));
            // Pairing each sample with itself puts it in the top half of a 32-bit lane, and the
            // arithmetic shift brings it down with its sign.
            _mm_storeu_ps (left + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (v, v), 16)), scale));
            _mm_storeu_ps (left + i + 4, _mm_mul_ps (_mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpackhi_epi16 (v, v), 16)), scale));
        }
    }
#endif
    // memcpy because a sample need not lie at an aligned address, which a plain int16 load would
    // require.
    const auto sample = [] (const char* p) {
        std::int16_t v;
        std::memcpy (&v, p, sizeof (v));
        return (float) v * step;
    };
    convertFrames<2> (data, channels, left, right, i, frames, sample);
}

void convertInt24 (const char* data, int channels, float* left, float* right, int frames) noexcept
{
    // The samples sit in the top 24 bits, 256 times their value, hence the 32-bit step: 0x400000
    // becomes 0x40000000 and gives 0.5. 24 significant bits fit a float, so nothing is rounded.
    constexpr float step = 1.0f / 2147483648.0f;
    const auto sample = [] (const char* p) {
        const auto* b = reinterpret_cast<const unsigned char*> (p);
        // The three bytes at the top of an int: the sign comes with them.
        const auto bits = (std::uint32_t) b[0] << 8 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 24;
        return (float) (std::int32_t) bits * step;
    };
    convertFrames<3> (data, channels, left, right, 0, frames, sample);
}

void convertInt32 (const char* data, int channels, float* left, float* right, int frames) noexcept
{
    constexpr float step = 1.0f / 2147483648.0f;
    int i = 0;
#if defined(__SSE2__)
    if (channels == 2)
    {
        const __m128 scale = _mm_set1_ps (step);
        for (; i + 4 <= frames; i += 4)
        {
            const __m128i a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 8 * i));
            const __m128i b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 8 * i + 16));
            const __m128 fa = _mm_cvtepi32_ps (a), fb = _mm_cvtepi32_ps (b);
            // a holds L0 R0 L1 R1 and b holds L2 R2 L3 R3; lanes 0 and 2 of both make the left
            // channel, lanes 1 and 3 the right.
            _mm_storeu_ps (left + i, _mm_mul_ps (_mm_shuffle_ps (fa, fb, _MM_SHUFFLE (2, 0, 2, 0)), scale));
            if (right != nullptr)
                _mm_storeu_ps (right + i, _mm_mul_ps (_mm_shuffle_ps (fa, fb, _MM_SHUFFLE (3, 1, 3, 1)), scale));
        }
    }
#endif
    const auto sample = [] (const char* p) {
        std::int32_t v;
        std::memcpy (&v, p, sizeof (v));
        return (float) v * step;
    };
    convertFrames<4> (data, channels, left, right, i, frames, sample);
}

void copyFloat32 (const char* data, int channels, float* left, float* right, int frames) noexcept
{
    // One channel is already laid out as the output is. right is not written here; readNext has
    // set it to null for mono.
    if (channels == 1)
    {
        std::memcpy (left, data, (size_t) frames * sizeof (float));
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    if (channels == 2)
    {
        for (; i + 4 <= frames; i += 4)
        {
            const __m128 a = _mm_loadu_ps (reinterpret_cast<const float*> (data + 8 * i));
            const __m128 b = _mm_loadu_ps (reinterpret_cast<const float*> (data + 8 * i + 16));
            _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            if (right != nullptr)
                _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    }
#endif
    // No scaling and no clipping: values beyond 1.0 pass as they are.
    convertFrames<4> (data, channels, left, right, i, frames, [] (const char* p) {
        float v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    });
}
} // namespace

std::unique_ptr<WavBlockReader> WavBlockReader::open (juce::AudioFormat& format, const juce::File& file)
{
    if (dynamic_cast<juce::WavAudioFormat*> (&format) == nullptr)
        return {};

    int bits = 0, channels = 0, frameBytes = 0;
    bool isFloat = false;
    juce::int64 dataStart = 0;
    // The mapped reader serves only for its header fields; the samples come through the stream
    // opened below.
    if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> header (format.createMemoryMappedReader (file)); header != nullptr)
    {
        bits = (int) header->bitsPerSample;
        isFloat = header->usesFloatingPointData;
        channels = (int) header->numChannels;
        frameBytes = MappedWavLayout::frameBytes (*header);
        dataStart = MappedWavLayout::dataStart (*header);
    }
    else if (const auto layout = wav::inspect (file))
    {
        // A header that names no data (a killed writer's) gives no mapped reader; the samples
        // start where its data chunk does all the same.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        bits = (int) reader->bitsPerSample;
        isFloat = reader->usesFloatingPointData;
        channels = (int) reader->numChannels;
        frameBytes = layout->frameBytes;
        dataStart = layout->dataStart;
    }

    // The last test turns away samples stored in wider slots: stereo 24-bit must take 6 bytes a
    // frame, and 8 would put the converters out of step.
    if (channels < 1 || ! (bits == 16 || bits == 24 || bits == 32) || (isFloat && bits != 32)
        || frameBytes != channels * bits / 8)
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen() || ! stream->setPosition (dataStart))
        return {};

    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<WavBlockReader> reader (new WavBlockReader());
    reader->stream = std::move (stream);
    reader->channels = channels;
    reader->bytesPerSample = bits / 8;
    reader->isFloat = isFloat;
    return reader;
}

// Goes on from where the last call stopped. A block that cannot be read in full gives false with
// left and right untouched, though the stream may have moved.
bool WavBlockReader::readNext (float* left, float* right, int count)
{
    const size_t frameBytes = (size_t) channels * (size_t) bytesPerSample;
    // The buffer only grows, so blocks of equal size allocate once. It may be larger than this
    // block, hence the separate `wanted`.
    bytes.resize (juce::jmax (bytes.size(), (size_t) count * frameBytes));
    // The stream counts in int, so a block's bytes must fit one.
    const auto wanted = (int) ((size_t) count * frameBytes);
    if (stream->read (bytes.data(), wanted) != wanted)
        return false;

    // Callers may pass a right buffer for a mono file; it then keeps what it held.
    if (right != nullptr && channels < 2)
        right = nullptr;
    switch (bytesPerSample)
    {
        case 2: convertInt16 (bytes.data(), channels, left, right, count); break;
        case 3: convertInt24 (bytes.data(), channels, left, right, count); break;
        default:
            if (isFloat)
                copyFloat32 (bytes.data(), channels, left, right, count);
            else
                convertInt32 (bytes.data(), channels, left, right, count);
            break;
    }
    return true;
}
} // namespace brenvo
