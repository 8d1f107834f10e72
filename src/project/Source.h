#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace brenvo
{
// An audio file held wholly in memory, shared by every clip that plays it.
// Once loadSource has returned, buffer, sampleRate and peaks never change, so the audio
// thread reads them without a lock; only file is re-pointed later, on the message thread.
struct Source
{
    static constexpr int peakBlockSize = 256;

    juce::File file;
    juce::AudioBuffer<float> buffer; // 1 channel for a mono file, else the file's first two
    double sampleRate = 44100.0;
    std::vector<float> peaks;        // largest |sample| over all channels per 256-sample block

    int getNumSamples() const noexcept { return buffer.getNumSamples(); }
    double getLengthSeconds() const noexcept
    {
        return sampleRate > 0.0 ? buffer.getNumSamples() / sampleRate : 0.0;
    }
};

// Decoded float data a source may occupy (channels x samples x 4 bytes); longer files are refused.
constexpr juce::int64 maxSourceBytes = juce::int64 (2) << 30;

// Sample rates outside this range come only from broken headers.
constexpr double minSourceSampleRate = 1.0;
constexpr double maxSourceSampleRate = 1536000.0;

// Reads the whole file into a new source. Empty on failure; the overloads with an error text
// set it to a short Czech reason (empty on success). A file cut off short of what its header
// claims still loads the frames it holds; the warning text then says so in Czech (empty for a
// whole file). Any thread; touches no shared state.
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const juce::File& file);
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const juce::File& file,
                                    juce::String& error);
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const juce::File& file,
                                    juce::String& error, juce::String& warning);

// The peak envelope of a buffer: ceil(length / 256) values, each the largest absolute sample
// of its block over all channels.
std::vector<float> computePeaks (const juce::AudioBuffer<float>& buffer);
} // namespace brenvo
