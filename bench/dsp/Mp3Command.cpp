/*
 * Reads the input whole, converts it to interleaved 16-bit samples and encodes it frame by frame
 * into memory. The output file is written only after encoding and flushing have succeeded, so a
 * failed encode leaves an existing file untouched.
 */
#include "DspTool.h"

#include "engine/mp3/Mp3Encoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <vector>

// brenvo-dsp mp3 in.wav out.mp3 [--kbps 320|192|128]: encodes a WAV file the way the export
// does (16-bit rounding, whole frames, a padded last frame, the flush) and reports the speed.
namespace
{
// Clamps first, so that loud samples cannot wrap around in 16 bits. Full scale maps to 32767 and
// -32767, and 0.5 gives 16383.5, which rounds to the even 16384 in the default rounding mode.
int16_t toPcm16 (float sample)
{
    return (int16_t) std::nearbyint (juce::jlimit (-1.0f, 1.0f, sample) * 32767.0f);
}

int runMp3 (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        std::cerr << "usage: brenvo-dsp mp3 in.wav out.mp3 [--kbps 320|192|128]" << std::endl;
        return 2;
    }
    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    int kbps = 320;
    // The option is found at any position; without a value after it, the rate remains 320.
    const int flag = args.indexOf ("--kbps");
    if (flag >= 0 && flag + 1 < args.size())
        kbps = args[flag + 1].getIntValue();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << inFile.getFullPathName() << std::endl;
        return 1;
    }
    const int length = (int) reader->lengthInSamples;
    // Only the first two channels are encoded, though the buffer below holds all of them.
    const int channels = juce::jmin (2, (int) reader->numChannels);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, length);
    reader->read (&audio, 0, length, 0, true, true);

    Mp3EncoderConfig config;
    Mp3Encoder::setDefaults (config);
    config.channels = channels;
    config.sampleRate = juce::roundToInt (reader->sampleRate);
    config.mode = channels == 1 ? 3 : 0;
    config.bitRate = kbps;
    if (Mp3Encoder::checkConfig (config.sampleRate, config.bitRate) < 0)
    {
        std::cerr << "unsupported: " << config.sampleRate << " Hz, " << kbps << " kbit/s" << std::endl;
        return 1;
    }
    Mp3Encoder* encoder = Mp3Encoder::create (config);
    if (encoder == nullptr)
    {
        std::cerr << "encoder rejected the configuration" << std::endl;
        return 1;
    }

    const int frame = Mp3Encoder::samplesPerPass (encoder);
    // Rounds up to whole frames, and the zero-filled vector pads the last one. With 1152 samples a
    // frame, 3000 samples need 3 frames, or 3456 samples, of which 456 are silence.
    const int frames = (length + frame - 1) / frame;
    std::vector<int16_t> pcm ((size_t) frames * (size_t) frame * (size_t) channels, 0);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < channels; ++ch)
            pcm[(size_t) i * (size_t) channels + (size_t) ch] = toPcm16 (audio.getSample (ch, i));

    juce::MemoryOutputStream out;
    juce::String error;
    const auto started = std::chrono::steady_clock::now();
    int bytes = 0;
    for (int f = 0; f < frames && error.isEmpty(); ++f)
    {
        // A null result means failure and ends the loop through the error text. Otherwise the
        // bytes are copied into the output before the encoder is called again.
        const unsigned char* data = Mp3Encoder::encodeInterleaved (encoder, pcm.data() + (size_t) f * (size_t) frame * (size_t) channels, &bytes);
        if (data == nullptr)
            error = Mp3Encoder::errorText (encoder);
        else
            out.write (data, (size_t) bytes);
    }
    if (error.isEmpty())
    {
        // Collects what the encoder still holds after the last frame; it is skipped after an
        // error.
        const unsigned char* data = Mp3Encoder::flush (encoder, &bytes);
        if (data == nullptr)
            error = Mp3Encoder::errorText (encoder);
        else
            out.write (data, (size_t) bytes);
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // Closed on success and failure alike, and only after any error text has been copied out of
    // the encoder.
    Mp3Encoder::close (encoder);

    if (error.isNotEmpty())
    {
        std::cerr << error << std::endl;
        return 1;
    }
    if (! outFile.replaceWithData (out.getData(), out.getDataSize()))
    {
        std::cerr << "cannot write " << outFile.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << config.sampleRate << " Hz, " << channels << " ch, " << kbps << " kbit/s, "
              << out.getDataSize() << " bytes" << std::endl;
    dsptool::printSpeed (seconds, length / reader->sampleRate);
    return 0;
}

const DspCommand mp3Command ("mp3", "mp3 in.wav out.mp3 [--kbps 320|192|128]", runMp3);
} // namespace
