#pragma once

// Making MP3 streams with the encoder and walking their frames, shared by the encoder's own tests
// and the checks against independent decoders.

#include "engine/mp3/Mp3Encoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brenvo::test::mp3support
{
// Encodes interleaved 16-bit samples the way the export does: whole frames, the last one padded
// with zeros, then the flush. Empty when the encoder cannot be created.
std::vector<unsigned char> encodeAll (const Mp3EncoderConfig& config, const std::vector<int16_t>& pcm, int* encodeCalls = nullptr);

Mp3EncoderConfig configFor (int sampleRate, int channels, int kbps);

struct FrameInfo
{
    size_t offset = 0;
    int bytes = 0;
    int version = 0, bitRateIndex = 0, rateIndex = 0, padding = 0, mode = 0;
    int part23[2][2] = {};
    int bigValues[2][2] = {};
    int globalGain[2][2] = {};
};

// Walks the stream from sync word to sync word using only the headers; fails on anything that is
// not a Layer III frame or a frame that does not end where the next begins (or at the end).
std::vector<FrameInfo> walkFrames (const std::vector<unsigned char>& data, std::string& problem);
} // namespace brenvo::test::mp3support
