#pragma once

// A mono 16-bit WAV file at 8 kHz holding a quiet sine, for projects that need audio files on disk
// (the project-file benchmark and the reader's fuzzer). Header-only: those programs do not link
// the test support library.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace brenvo::test
{
inline void writeToneFile (const juce::File& file, int samples, float radiansPerSample)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> buffer (1, samples);
    for (int i = 0; i < samples; ++i)
        buffer.setSample (0, i, 0.25f * std::sin ((float) i * radiansPerSample));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 8000.0, 1, 16, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
    }
}
} // namespace brenvo::test
