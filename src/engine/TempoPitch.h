#pragma once

#include "project/Source.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// Offline tempo and pitch change of a clip's audio: a waveform-similarity overlap-add stretch
// with Hann windows, and linear resampling back to the original length for a pitch change.
namespace brenvo
{
// Shorter excerpts give the stretch too few windows to find its continuations.
constexpr int minTempoPitchSamples = 4096;

// Told the share done (0 … 1) now and then; false cancels the work.
using TempoPitchProgress = std::function<bool (double done)>;

// round (ratio × length) samples per channel (at least 1), each frame placed where it continues
// the previous one best within a quarter window of its nominal place. An input shorter than two
// windows, or a ratio within 0.0001 of 1, comes back as a plain copy of its own length. A
// cancelled stretch returns an empty buffer.
juce::AudioBuffer<float> timeStretch (const juce::AudioBuffer<float>& input, double ratio, double sampleRate,
                                      const TempoPitchProgress& progress = nullptr);

// outputLength samples per channel; sample j reads the input at j × ratio, linearly interpolated.
juce::AudioBuffer<float> resampleLinear (const juce::AudioBuffer<float>& input, double ratio, int outputLength);

// Renders the part of `source` from `start` for `length` seconds with a new tempo (a factor above 1
// is faster) and/or pitch (semitones, positive is higher), writes it as a 24-bit WAV named after the
// source file with "_upraveno" into `folder` (numbered "(2)", … when taken) and loads it back.
// Null with a Czech error text on failure; null with an empty text when `progress` cancelled, and
// then no file is left. Any thread; only reads the source.
std::shared_ptr<Source> renderTempoPitchChange (juce::AudioFormatManager& formats, const Source& source, double start,
                                                double length, double tempoFactor, double semitones,
                                                const juce::File& folder, juce::String& error,
                                                const TempoPitchProgress& progress = nullptr);
} // namespace brenvo
