#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A WAV whose writer never finished: its header names less data than the file holds (0 when the
// writer was killed before its first header update) or more than is there.
namespace brenvo::wav
{
struct DataLayout
{
    juce::int64 dataStart = 0;    // the first byte of the samples
    juce::int64 claimedBytes = 0; // what the header says the data holds
    juce::int64 presentBytes = 0; // whole frames the file really holds from dataStart on
    int frameBytes = 0;
    juce::int64 sizeFieldAt = 0; // the data chunk's 32-bit size
    bool rf64 = false;           // sizes in the ds64 chunk at ds64At instead
    juce::int64 ds64At = 0;
};

// The layout of a RIFF or RF64 WAVE file with its "fmt " chunk before "data"; none for any other
// file, or one that is no regular file. Reads the header only (at most 64 kB).
std::optional<DataLayout> inspect (const juce::File& file);

// Writes the sizes of the whole frames present into the header in place, so that any reader
// takes the audio that is there. Only into a regular file, never through a link. True when the
// header was already right or is now; false with a Czech reason.
bool repairHeader (const juce::File& file, juce::String& error);
} // namespace brenvo::wav
