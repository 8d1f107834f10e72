#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace brenvo
{
// Reads the samples of an uncompressed WAV from the start, block after block, with large
// sequential reads, and converts them with vector code in one pass. The floats are the very ones
// JUCE's WAV reader gives: its integers scaled by 2^-31 are exact, so scaling the file's integers
// by their own step is the same number.
class WavBlockReader
{
public:
    // Null unless the format is WAV and the file holds 16, 24 or 32-bit integer or 32-bit float
    // samples that JUCE reads; other files go through JUCE's own reader.
    static std::unique_ptr<WavBlockReader> open (juce::AudioFormat& format, const juce::File& file);

    // Decodes the next `count` frames: the first channel into left and, when right is not null, the
    // second into right. False when the file ends before them.
    bool readNext (float* left, float* right, int count);

private:
    WavBlockReader() = default;

    std::unique_ptr<juce::FileInputStream> stream;
    int channels = 0, bytesPerSample = 0;
    bool isFloat = false;
    std::vector<char> bytes; // one block of the file's frames
};
} // namespace brenvo
