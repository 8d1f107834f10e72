#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Fixed-point MPEG audio Layer III encoder: long blocks only, no psychoacoustic model, no bit
// reservoir, no stereo coding. A C-style module: one state record and static functions.
//
// Calling order: setDefaults, fill in the rest, checkConfig, create, samplesPerPass, any number
// of encodeInterleaved, one flush, close. Write every returned byte, in order; the result is a
// plain sequence of frames without tags.

struct Mp3EncoderConfig
{
    int32_t channels = 2;      // 1 mono, 2 stereo
    int32_t sampleRate = 44100;
    int32_t mode = 0;          // header mode: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int32_t bitRate = 128;     // kbit/s
    int32_t emphasis = 0;
    int32_t copyright = 0;
    int32_t original = 1;
};

// Growable output buffer of whole 32-bit words, most significant bit first.
struct Mp3BitWriter
{
    static constexpr int initialSize = 4096;

    unsigned char* data = nullptr;
    int size = 0;
    int position = 0;      // bytes completed
    uint32_t cache = 0;
    int freeBits = 32;     // free bits of the cache
    int sizeLimit = 1 << 28; // growth past this counts as a failed allocation
    bool failed = false;   // a growth failed; everything written since is lost

    bool open (int bytes);
    void release();
    void write (uint32_t value, int bits);
    void drain();
    int64_t bitCount() const { return (int64_t) position * 8 + 32 - freeBits; }

private:
    bool makeRoom();
};

struct Mp3GranuleInfo
{
    int part2_3_length = 0;
    int big_values = 0;
    int count1 = 0;
    int global_gain = 0;
    int scalefac_compress = 0;
    int table_select[3] = {};
    int region0_count = 0;
    int region1_count = 0;
    int preflag = 0;
    int scalefac_scale = 0;
    int count1table_select = 0;
    int step = 0;          // quantiser step; global_gain = step + 218
    int address1 = 0;      // region boundaries in lines: [0, a1), [a1, a2), [a2, a3)
    int address2 = 0;
    int address3 = 0;
};

struct Mp3Encoder
{
    // --- Interface ---------------------------------------------------------------------
    // Bit rate 128, emphasis 0, copyright 0, original 1; channels, sample rate and mode stay.
    static void setDefaults (Mp3EncoderConfig& config);
    // The header's version code (3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5) when the pair is valid, else -1.
    static int checkConfig (int sampleRate, int bitRate);
    // Null when the configuration is invalid or memory runs out.
    static Mp3Encoder* create (const Mp3EncoderConfig& config);
    // Samples per channel that one encode call consumes: 1152 for MPEG-1, 576 otherwise.
    static int samplesPerPass (const Mp3Encoder* state);
    // Encodes one frame from samplesPerPass samples per channel (interleaved left, right when
    // stereo). Returns the output bytes, valid until the next call, and their count. Up to three
    // bytes of a frame may wait for a later call or the flush. Returns null with a count of -1
    // when the output buffer could not grow: the stream is then incomplete (see errorText).
    static const unsigned char* encodeInterleaved (Mp3Encoder* state, const int16_t* samples, int* byteCount);
    // Encodes the silent frames that carry the filter bank's tail out and drains the last bytes.
    // Fails like encodeInterleaved.
    static const unsigned char* flush (Mp3Encoder* state, int* byteCount);
    static void close (Mp3Encoder* state);
    // Empty while everything went well, otherwise a short Czech text for the user.
    static juce::String errorText (const Mp3Encoder* state);

    // --- Signal path and bit allocation ---------------------------------------------
    // Filter bank and MDCT of every channel and granule of the frame.
    static void transform (Mp3Encoder* state, int stride);
    // One filter-bank step: 32 input samples of the channel into 32 subband samples.
    static void filterSubbands (Mp3Encoder* state, int channel, int stride, int32_t* out);
    // Quantises every granule and channel into its budget, then stuffs the frame full.
    static void allocateBits (Mp3Encoder* state);
    // The following work on the granule and channel selected by selectGranule.
    static void selectGranule (Mp3Encoder* state, int granule, int channel);
    static int quantize (Mp3Encoder* state, int step);
    static int countBits (Mp3Encoder* state);
    static void divideBigValues (Mp3Encoder* state);
    static int chooseTable (Mp3Encoder* state, int begin, int end);
    static int searchStepSize (Mp3Encoder* state, int budget);
    static int fitStepSize (Mp3Encoder* state, int budget);
    // Zeroes the highest lines until the quantised granule fits its budget; returns its bits.
    static int limitToBudget (Mp3Encoder* state, int budget);
    static int maxGranuleBits (const Mp3Encoder* state);

    // --- State -------------------------------------------------------------------------
    Mp3EncoderConfig config;
    int version = 3;          // header version code
    int layer = 1;            // header layer field of Layer III
    int sampleRateIndex = 0;  // 0…8
    int bitRateIndex = 0;
    int granules = 2;
    int crc = 0;
    int privateBit = 0;
    int modeExtension = 0;
    int bitsPerSlot = 8;

    int wholeSlots = 0;       // frame size: whole slots, fractional numerator, lag, padding
    int remainder = 0;
    int lag = 0;
    int padding = 0;
    int bitsPerFrame = 0;
    int meanBits = 0;         // per granule
    int sideInfoBits = 0;     // header included

    Mp3BitWriter writer;
    Mp3GranuleInfo granule[2][2];
    int scfsi[2][4] = {};
    int mainDataBegin = 0;
    int ancillaryBits = 0;
    int reservoirSize = 0;
    int reservoirMax = 0;

    const int16_t* input[2] = {};
    bool useSimd = false;     // vector sums where the processor has them (same results)

    // Filter bank: the newest sample at ring[offset]; each sample is stored twice, 512 apart,
    // so that a window of 512 never wraps.
    int32_t ring[2][1024] = {};
    int ringOffset[2] = {};
    int32_t subband[2][3][18][32] = {};  // [channel][previous granule, granules of the frame][slot][band]
    int32_t spectrum[2][2][576] = {};    // [granule][channel][line]
    uint32_t magnitude[2][2][576] = {};
    uint32_t maxMagnitude[2][2] = {};
    int ix[2][2][576] = {};              // quantised magnitudes, signed once allocated

    // The granule and channel the rate loop works on.
    int workGranule = 0;
    int workChannel = 0;
};
