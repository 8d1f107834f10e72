/*
 * Measures the loudness and band levels of a reference song, either while it is being decoded or
 * from a source already in memory. ReferenceLoader decodes on its own thread and passes each block
 * to a ReferenceMeasurer, which feeds a loudness meter and a band meter side by side;
 * measureReference drives the same measurer over a finished buffer. The loader's results are
 * filled in before finished is set, so they are to be read after it.
 */
#include "engine/ReferenceLoader.h"

#include "platform/Denormals.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Samples per measuring chunk between progress reports: a few milliseconds of work.
constexpr int measureChunk = 1 << 16;
} // namespace

// Silence passes, because its loudness is the finite noReading; infinities and NaN do not.
bool ReferenceMeasure::isFinite() const noexcept
{
    return std::isfinite (lufs) && std::all_of (bands.begin(), bands.end(), [] (float b) { return std::isfinite (b); });
}

ReferenceMeasurer::ReferenceMeasurer (double sampleRate)
{
    loudness.prepare (sampleRate);
    bands.prepare (sampleRate);
}

void ReferenceMeasurer::add (const float* left, const float* right, int count) noexcept
{
    // A whole file through the filters: its quiet ending must not decay into denormals.
    const brenvo::platform::ScopedNoDenormals noDenormals;
    loudness.process (left, right, count);
    // The bands are summed in blocks counted from the signal's start, whatever the split.
    for (int offset = 0; offset < count;)
    {
        // Fills the current block up to chunkSize or to the end of the input, so block boundaries
        // do not depend on how the caller splits the signal.
        const int step = std::min (AudioEngine::chunkSize - blockFill, count - offset);
        bands.process (left + offset, right + offset, step, blockEnergies);
        offset += step;
        blockFill += step;
        if (blockFill == AudioEngine::chunkSize)
        {
            // Each full block moves from the float accumulators into the larger sums and restarts
            // them at zero, so small values are not lost against the total of a long song.
            for (int b = 0; b < BandMeter::numBands; ++b)
                sums[b] += std::exchange (blockEnergies[b], 0.0f);
            blockFill = 0;
        }
    }
    total += count;
}

ReferenceMeasure ReferenceMeasurer::result() const
{
    ReferenceMeasure measure;
    if (total < 1)
        return measure;
    measure.lufs = loudness.integrated;
    // Adds the unfinished block without folding it in, so the call changes nothing and more
    // samples may follow. The division by total is covered by the check above.
    for (size_t b = 0; b < measure.bands.size(); ++b)
        measure.bands[b] = (float) std::sqrt ((sums[b] + blockEnergies[b]) / (double) total);
    return measure;
}

// Returns false only when progress asks to stop, and result is then left cleared. An empty buffer
// or a rate that is not positive returns true with the default measure.
bool measureReference (const brenvo::Source& source, ReferenceMeasure& result, const std::function<bool (double)>& progress)
{
    result = {};
    const auto& buffer = source.buffer;
    const int n = buffer.getNumSamples();
    if (n < 1 || buffer.getNumChannels() < 1 || ! (source.sampleRate > 0.0))
        return true;

    const float* l = buffer.getReadPointer (0);
    // Mono is fed to both sides, so it measures like stereo with two equal channels.
    const float* r = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : l;
    ReferenceMeasurer measurer (source.sampleRate);
    for (int start = 0; start < n; start += measureChunk)
    {
        const int end = std::min (n, start + measureChunk);
        measurer.add (l + start, r + start, end - start);
        if (progress && ! progress ((double) end / (double) n))
            return false;
    }
    result = measurer.result();
    return true;
}

ReferenceLoader::ReferenceLoader (juce::AudioFormatManager& f, juce::File fileToLoad)
    : juce::Thread ("Brenvo reference"), file (std::move (fileToLoad)), formats (f)
{
    // Started in the body, after the members are initialised, because run may use them at once.
    startThread();
}

ReferenceLoader::~ReferenceLoader()
{
    signalThreadShouldExit();
    // Waits without a time limit, since run works on this object's members.
    stopThread (-1);
}

void ReferenceLoader::run()
{
    // Each block is measured as soon as it is decoded, while it is still in the cache.
    std::unique_ptr<ReferenceMeasurer> measurer;
    auto loaded = brenvo::loadSource (
        formats, brenvo::BytePath::of (file), error, warning,
        [this] (double done) {
            progress.store (done);
            return ! threadShouldExit();
        },
        [&measurer] (const brenvo::Source& source, int start, int count) {
            // Made at the first block, when the source's sample rate is known.
            if (measurer == nullptr)
                measurer = std::make_unique<ReferenceMeasurer> (source.sampleRate);
            const auto& buffer = source.buffer;
            const float* left = buffer.getReadPointer (0, start);
            measurer->add (left, buffer.getNumChannels() > 1 ? buffer.getReadPointer (1, start) : left, count);
        });

    // Read once, so the flag and the branch below agree even if a stop arrives in between. A
    // cancelled load hands over no source.
    cancelled = threadShouldExit();
    if (! cancelled)
    {
        if (loaded != nullptr && measurer != nullptr)
            measure = measurer->result();
        // A song that cannot be measured is dropped whole, and its warning is cleared so that only
        // the error remains.
        if (loaded != nullptr && ! measure.isFinite())
        {
            loaded.reset();
            measure = {};
            warning.clear();
            error = juce::String::fromUTF8 ("Zvuk je tak hlasitý nebo poškozený, že se nedá změřit jeho hlasitost. "
                                            "Vyber jinou skladbu.");
        }
        source = std::move (loaded);
        progress.store (1.0);
    }
    // Comes last, so a thread that sees it set also sees the source, measure and texts written
    // above.
    finished.store (true);
}
