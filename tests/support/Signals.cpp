/*
 * Makes repeatable test signals, measures level and pitch in float samples, and writes and reads
 * WAV files. The random signals depend only on their arguments and seed, so a test can build the
 * same input again.
 */
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

#include <vector>

namespace brenvo::test
{
std::vector<float> sine (double frequency, double sampleRate, int samples, float amplitude)
{
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return out;
}

std::vector<float> whiteNoise (int samples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) samples);
    for (auto& s : out)
        s = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return out;
}

// Music-like stereo: a slowly swelling chord of harmonics, a kick on each beat, a noise burst
// after mid-beat and constant hiss. The parts sum to at most about 1.03 before the channel gains
// and 0.98 after them, so the result does not clip.
juce::AudioBuffer<float> programme (double seconds, double sampleRate, juce::int64 seed)
{
    const int n = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    juce::Random random (seed);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double notes[] = { 110.0, 146.83, 164.81, 220.0, 196.0, 130.81 };
    const int beat = (int) (sampleRate * 0.5);
    for (int i = 0; i < n; ++i)
    {
        // At 48000 Hz a beat is 24000 samples and a bar 96000, so the note changes every 2 s and
        // the six notes repeat after 12 s.
        const int bar = i / (beat * 4);
        const double f = notes[bar % 6];
        const double t = i / sampleRate;
        const double env = 0.6 + 0.4 * std::sin (twoPi * 0.25 * t);
        double tone = 0.0;
        for (int h = 1; h <= 5; ++h)
            tone += std::sin (twoPi * f * h * t + h) / (h * h);
        const int inBeat = i % beat;
        const double kick = std::exp (-inBeat / (0.04 * sampleRate)) * std::sin (twoPi * 55.0 * inBeat / sampleRate);
        // The generator is drawn from here only inside the burst, and once more per sample for the
        // hiss. Changing the number or order of draws changes the whole signal for a given seed.
        const double noise = (inBeat > beat / 2 && inBeat < beat / 2 + (int) (0.03 * sampleRate)) ? (random.nextDouble() * 2 - 1) * 0.3 : 0.0;
        const double hiss = (random.nextDouble() * 2 - 1) * 0.01;
        const double mono = 0.25 * env * tone + 0.35 * kick + noise + hiss;
        buffer.setSample (0, i, (float) (mono * 0.9 + 0.05 * std::sin (twoPi * 330.0 * t)));
        buffer.setSample (1, i, (float) (mono * 0.85 - 0.05 * std::sin (twoPi * 440.0 * t)));
    }
    return buffer;
}

float peakOf (const float* data, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (data[i]));
    return p;
}

double rmsOf (const float* data, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) data[i] * data[i];
    return std::sqrt (sum / n);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    // A JUCE file output stream continues at the end of an existing file, so old content has to go
    // first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here on. Releasing it only after the null check lets the
    // unique_ptr delete it when no writer was made.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    return reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
}
// Cuts out the silent gaps, joins what remains and measures the tone in that.
ToneAroundGaps measureToneAroundGaps (const float* x, int n, double rate)
{
    std::vector<float> heard;
    ToneAroundGaps m;
    for (int i = 0; i < n;)
    {
        int zeros = 0;
        while (i + zeros < n && x[i + zeros] == 0.0f)
            ++zeros;
        // Shorter runs of zeros stay in the signal, since a tone can touch zero by itself. Silence
        // at either end counts as a gap too.
        if (zeros >= 64)
            ++m.gaps;
        else
            heard.insert (heard.end(), x + i, x + i + zeros);
        i += zeros;
        if (i < n)
            heard.push_back (x[i++]);
    }
    // Too little is left to measure, so only the gap count is filled in.
    if (heard.size() < 2)
        return m;
    int crossings = 0;
    for (size_t i = 1; i < heard.size(); ++i)
        crossings += (heard[i - 1] < 0.0f) != (heard[i] < 0.0f) ? 1 : 0;
    m.seconds = (double) heard.size() / rate;
    m.rms = rmsOf (heard.data(), (int) heard.size());
    // A sine changes sign twice per period: 2000 crossings in 1 s give 1000 Hz.
    m.hz = crossings / 2.0 / m.seconds;
    // Joins can add or lose crossings. This allows four per gap: 3 gaps in 2 s give 3 Hz.
    m.joinTolerance = 2.0 * m.gaps / m.seconds;
    return m;
}

} // namespace brenvo::test
