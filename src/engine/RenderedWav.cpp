#include "engine/RenderedWav.h"

#include "engine/ExportFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

bool writeRenderedWav (const juce::AudioBuffer<float>& audio, int numSamples, double rate, const juce::File& target,
                       juce::String& error)
{
    error.clear();
    const int channels = audio.getNumChannels();
    numSamples = juce::jlimit (0, audio.getNumSamples(), numSamples);

    ExportFile file;
    if (! file.open (target))
    {
        error = file.getError();
        return false;
    }

    const auto failed = [&] {
        // The file's own text names the path and the reason (a full disk, no permission).
        const auto reason = file.getError();
        file.discard();
        error = juce::String::fromUTF8 ("Nepodařilo se zapsat WAV.");
        if (reason.isNotEmpty())
            error << " " << reason;
        return false;
    };

    if (channels < 1 || channels > 2)
        return failed();

    juce::WavAudioFormat wav;
    auto stream = file.createForwardingStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(),
                             24, {}, 0));
    if (writer == nullptr)
        return failed();
    stream.release(); // the writer owns it now

    // In slices, so that the writer's conversion buffer stays small and in the cache.
    constexpr int slice = 32768;
    bool written = true;
    for (int at = 0; written && at < numSamples; at += slice)
    {
        const float* from[2] = { audio.getReadPointer (0, at), audio.getReadPointer (channels - 1, at) };
        written = writer->writeFromFloatArrays (from, channels, std::min (slice, numSamples - at));
    }
    writer.reset(); // completes the header through the checked stream
    if (! written || file.hasFailed() || ! file.commit())
        return failed();
    return true;
}
