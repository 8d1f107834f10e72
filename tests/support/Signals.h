#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace brenvo::test
{
std::vector<float> sine (double frequency, double sampleRate, int samples, float amplitude = 0.5f);
std::vector<float> whiteNoise (int samples, float amplitude, juce::int64 seed = 1);

// Programme-like material: a few harmonics with envelopes, a kick-like thump and noise bursts.
juce::AudioBuffer<float> programme (double seconds, double sampleRate, juce::int64 seed = 7);

float peakOf (const float* data, int n);
double rmsOf (const float* data, int n);

// A recorded tone measured around the exact silence (runs of 64 zeros or more) that stands in a
// take for blocks it lost or the tone's source missed: its level, its frequency from zero
// crossings, how many such gaps there were, and how far each gap's joins may move the frequency.
struct ToneAroundGaps
{
    double rms = 0.0, hz = 0.0, seconds = 0.0, joinTolerance = 0.0;
    int gaps = 0;
};
ToneAroundGaps measureToneAroundGaps (const float* x, int n, double rate);
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

// Writes a float or integer WAV (bitsPerSample 16, 24 or 32 = float) with JUCE's writer.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample = 32);
// Reads any WAV into a buffer; returns false when it cannot.
bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);
} // namespace brenvo::test
