#pragma once

#include "platform/BytePath.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>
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

    BytePath file;                   // by its bytes: a song may name a file whose name is no UTF-8
    juce::AudioBuffer<float> buffer; // 1 channel for a mono file, else the file's first two
    double sampleRate = 44100.0;
    std::vector<float> peaks;        // largest |sample| over all channels per 256-sample block

    int getNumSamples() const noexcept { return buffer.getNumSamples(); }
    double getLengthSeconds() const noexcept
    {
        return sampleRate > 0.0 ? buffer.getNumSamples() / sampleRate : 0.0;
    }
};

// A source holds its samples per channel in one block counted by a 32-bit int: the only limit on
// its length besides the memory the system can give.
constexpr juce::int64 maxSourceSamples = std::numeric_limits<int>::max();

// Memory a load leaves to the rest of the system: a file that would need it is refused rather than
// letting the system start killing programs.
constexpr juce::int64 sourceMemoryReserve = juce::int64 (64) << 20;

// Bytes a source of this size takes: its samples, its peaks and the buffer's bookkeeping.
juce::int64 sourceBytesNeeded (int channels, juce::int64 length) noexcept;

// "2,2 GB", "350 MB", "0,4 MB": sizes of memory and of files as the user reads them.
juce::String memoryText (juce::int64 bytes);

// Sample rates outside this range come only from broken headers.
constexpr double minSourceSampleRate = 1.0;
constexpr double maxSourceSampleRate = 1536000.0;

// Reads the whole file into a new source. Empty on failure; the overloads with an error text
// set it to a short Czech reason (empty on success). A file longer than maxSourceSamples, one
// that needs more than the system can still give (less the reserve) and one whose allocation
// fails are refused with a reason that names the sizes. A file cut off short of what its header
// claims, or a WAV whose header claims no data at all (a writer killed before it named it), still
// loads the frames it holds; the warning text then says so in Czech (empty for a whole file). A
// file whose extension is no UTF-8 (an old Latin-2 name), which no format can list, is read by its
// content, by the formats whose files begin with a signature: an MP3 only by its extension, as its
// frame search takes nearly any bytes for audio. Any thread; touches no shared state.
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file);
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error);
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::String& warning);

// The same, decoding into the allocation of `storage` (a buffer its caller has done with) where it
// holds the file, so that a render loaded back straight after writing touches no fresh memory.
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::AudioBuffer<float>&& storage);

// Told the share of the file decoded so far (0 … 1) between blocks; false stops the load, which
// then returns empty with an empty error text.
using LoadProgress = std::function<bool (double done)>;

// The same, decoding block by block for a worker thread that shows progress and can be cancelled.
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::String& warning, const LoadProgress& progress);

// Hears each block of a load as soon as it is decoded, while its samples are still in the cache:
// frames start … start + count - 1 of the source's buffer, whose rate is already set. Blocks come
// in order and start on multiples of Source::peakBlockSize.
using LoadedBlock = std::function<void (const Source& source, int start, int count)>;

// The same, handing every decoded block to `onBlock` (a measure that would otherwise read the
// whole buffer again from memory).
std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::String& warning, const LoadProgress& progress,
                                    const LoadedBlock& onBlock);

// The peak envelope of a buffer: ceil(length / 256) values, each the largest absolute sample
// of its block over all channels.
std::vector<float> computePeaks (const juce::AudioBuffer<float>& buffer);
} // namespace brenvo
