#include "engine/ReferenceLoader.h"

#include "platform/Denormals.h"

#include <algorithm>
#include <cmath>

namespace
{
// The decoding takes most of a load; the measuring pass the rest.
constexpr double decodeShare = 0.75;
// Samples per measuring chunk between progress reports: a few milliseconds of work.
constexpr int measureChunk = 1 << 16;
} // namespace

bool measureReference (const brenvo::Source& source, ReferenceMeasure& result, const std::function<bool (double)>& progress)
{
    result = {};
    const auto& buffer = source.buffer;
    const int n = buffer.getNumSamples();
    if (n < 1 || buffer.getNumChannels() < 1 || ! (source.sampleRate > 0.0))
        return true;

    // A whole file through the filters: its quiet ending must not decay into denormals.
    const brenvo::platform::ScopedNoDenormals noDenormals;
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : l;

    LoudnessMeter loudness;
    loudness.prepare (source.sampleRate);
    BandMeter bands;
    bands.prepare (source.sampleRate);
    // Summed per 512-sample block in double: a float sum over minutes of audio loses the quiet bands.
    double sums[BandMeter::numBands] = {};

    for (int start = 0; start < n; start += measureChunk)
    {
        const int end = std::min (n, start + measureChunk);
        loudness.process (l + start, r + start, end - start);
        for (int offset = start; offset < end; offset += AudioEngine::chunkSize)
        {
            float energies[BandMeter::numBands] = {};
            const int count = std::min (AudioEngine::chunkSize, end - offset);
            bands.process (l + offset, r + offset, count, energies);
            for (int b = 0; b < BandMeter::numBands; ++b)
                sums[b] += energies[b];
        }
        if (progress && ! progress ((double) end / (double) n))
            return false;
    }

    result.lufs = loudness.integrated;
    for (size_t b = 0; b < result.bands.size(); ++b)
        result.bands[b] = (float) std::sqrt (sums[b] / n);
    return true;
}

ReferenceLoader::ReferenceLoader (juce::AudioFormatManager& f, juce::File fileToLoad)
    : juce::Thread ("Brenvo reference"), file (std::move (fileToLoad)), formats (f)
{
    startThread();
}

ReferenceLoader::~ReferenceLoader()
{
    signalThreadShouldExit();
    stopThread (-1);
}

void ReferenceLoader::run()
{
    juce::String warning;
    auto loaded = brenvo::loadSource (formats, file, error, warning, [this] (double done) {
        progress.store (done * decodeShare);
        return ! threadShouldExit();
    });

    ReferenceMeasure measured;
    if (loaded != nullptr && ! threadShouldExit())
    {
        const bool complete = measureReference (*loaded, measured, [this] (double done) {
            progress.store (decodeShare + done * (1.0 - decodeShare));
            return ! threadShouldExit();
        });
        if (! complete)
            loaded.reset();
    }

    cancelled = threadShouldExit();
    if (! cancelled)
    {
        source = std::move (loaded);
        measure = measured;
        progress.store (1.0);
    }
    finished.store (true);
}
