/*
 * Measures a whole audio file by feeding it block by block to the program's loudness meter and
 * prints the results. The meter carries its state from block to block, so blocks must be passed in
 * order after one prepare call.
 */
#include "DspTool.h"

#include "engine/LoudnessMeter.h"
#include "project/AudioFormats.h"

#include <iostream>

namespace
{
int runLoudness (const juce::StringArray& args)
{
    if (args.size() != 1)
    {
        std::cerr << "usage: brenvo-dsp loudness in.wav" << std::endl;
        return 2;
    }
    juce::AudioFormatManager formats;
    brenvo::registerAudioFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (args[0])));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << args[0] << std::endl;
        return 1;
    }

    LoudnessMeter meter;
    meter.prepare (reader->sampleRate);
    const int block = 4096;
    juce::AudioBuffer<float> buffer ((int) std::max (2u, reader->numChannels), block);
    // Starting from noReading means a file too short for a reading prints that value.
    float maxMomentary = LoudnessMeter::noReading, maxShortTerm = LoudnessMeter::noReading, peak = 0.0f;
    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += block)
    {
        const int n = (int) std::min<juce::int64> (block, reader->lengthInSamples - pos);
        reader->read (&buffer, 0, n, pos, true, true);
        if (reader->numChannels == 1)
            buffer.copyFrom (1, 0, buffer, 0, 0, n);
        // The buffer has at least two channels, and a mono file was copied into the second, so
        // both indexes are valid.
        for (int c = 0; c < 2; ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, n));
        meter.process (buffer.getReadPointer (0), buffer.getReadPointer (1), n);
        // Momentary and short-term values move with the audio, so their maximum is taken after
        // every block; the integrated value is read once at the end.
        maxMomentary = std::max (maxMomentary, meter.momentary);
        maxShortTerm = std::max (maxShortTerm, meter.shortTerm);
    }
    std::cout << "integrated " << juce::String (meter.integrated, 2) << " LUFS" << std::endl
              << "max momentary " << juce::String (maxMomentary, 2) << " LUFS" << std::endl
              << "max short-term " << juce::String (maxShortTerm, 2) << " LUFS" << std::endl
              << "sample peak " << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << " dBFS" << std::endl;
    return 0;
}

const DspCommand command ("loudness", "loudness in.wav", runLoudness);
} // namespace
