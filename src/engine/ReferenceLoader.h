#pragma once

#include "engine/AudioEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// What the engine needs of a reference recording besides its samples: its integrated loudness
// and the 16-band RMS profile of its mid signal over the whole file.
struct ReferenceMeasure
{
    float lufs = LoudnessMeter::noReading;
    std::array<float, BandMeter::numBands> bands {};

    // False when the loudness or a band is infinite or NaN: samples near the float range's top
    // (random bits read as floats, a sine at 1e20) overflow the sums of squares.
    bool isFinite() const noexcept;
};

// The reference's measure fed block after block, in any split, with the figures of one pass over
// the whole signal. Mono is given as the same samples on both sides. Any one thread.
class ReferenceMeasurer
{
public:
    explicit ReferenceMeasurer (double sampleRate);

    void add (const float* left, const float* right, int count) noexcept;
    ReferenceMeasure result() const;

private:
    LoudnessMeter loudness;
    BandMeter bands;
    // Summed per 512-sample block in double: a float sum over minutes of audio loses the quiet bands.
    double sums[BandMeter::numBands] = {};
    float blockEnergies[BandMeter::numBands] = {}; // of the block being filled
    int blockFill = 0;
    juce::int64 total = 0;
};

// Measures the whole source chunk by chunk (mono counts as both channels, as it plays). `progress`
// hears 0 … 1 between chunks; false from it cancels, and the result is then false. Any thread.
bool measureReference (const brenvo::Source& source, ReferenceMeasure& result,
                       const std::function<bool (double)>& progress = nullptr);

// Loads and measures one reference file on its own thread. The owner polls `progress` and
// `finished`; once finished (and not cancelled) `source` and `measure` hold the result, or
// `error` says in Czech why there is none; `warning` says a file cut off short was loaded as far
// as it goes. A file that cannot be measured is refused. Destroying it cancels and waits.
class ReferenceLoader : private juce::Thread
{
public:
    ReferenceLoader (juce::AudioFormatManager& formats, juce::File file);
    ~ReferenceLoader() override;

    void cancel() { signalThreadShouldExit(); }
    bool isFinished() const noexcept { return finished.load(); }
    double getProgress() const noexcept { return progress.load(); }
    // The loudness the engine stores: the measured one, or -14 for one at -69 LUFS or below.
    float storedLoudness() const noexcept { return measure.lufs > -69.0f ? measure.lufs : -14.0f; }

    const juce::File file;
    // Valid once isFinished(); read them only on the owner's thread after that.
    std::shared_ptr<brenvo::Source> source;
    ReferenceMeasure measure;
    juce::String error, warning;
    bool cancelled = false;

private:
    void run() override;

    juce::AudioFormatManager& formats;
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE (ReferenceLoader)
};
