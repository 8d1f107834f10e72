/*
 * Runs a WAV file through a single effect, offline and in chunks, and writes the result as another
 * WAV file. The effect type is resolved first, then its default parameters are loaded and
 * overridden by the settings on the command line, and only then is any audio read. Only the
 * processing loop is timed, so the printed speed leaves out file access.
 */
#include "DspTool.h"

#include "effects/EffectFactory.h"
#include "effects/EffectProcessor.h"
#include "effects/EffectRecords.h"
#include "effects/EffectTypes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
constexpr const char* usage = "fx TYPE in.wav out.wav [pN=V ...] [strength=V] [level=V]";

// Applies one key=value argument and returns false when the key, the number or the index is not
// acceptable. Parameter indexes count from 0: for an effect with 8 parameters p7=0.5 sets the last
// one and p8=0.5 is refused.
bool applySetting (const juce::String& arg, brenvo::EffectParams& params, int paramCount)
{
    const auto key = arg.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = arg.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! arg.contains ("=") || text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        return false;
    const float value = text.getFloatValue();

    if (key == "strength")
        params.strength = value;
    else if (key == "level")
        params.level = value;
    else if (key.startsWithChar ('p') && key.length() > 1 && key.substring (1).containsOnly ("0123456789"))
    {
        const int index = key.substring (1).getIntValue();
        if (index >= paramCount)
            return false;
        params.params[(size_t) index] = value;
    }
    else
        return false;
    return true;
}

int runFx (const juce::StringArray& args)
{
    if (args.size() < 3)
    {
        std::cerr << "usage: brenvo-dsp " << usage << std::endl;
        return 2;
    }

    // An unknown name leaves fx null, and so does a type createEffect cannot make, so one test
    // below covers both. The type may be used for effectTypeInfo only after that test.
    int type = -1;
    std::shared_ptr<brenvo::EffectProcessor> fx;
    if (brenvo::effectTypeFromId (args[0], type))
        fx = brenvo::createEffect (type);
    if (fx == nullptr)
    {
        std::cerr << "unknown or unsupported effect type " << args[0] << std::endl;
        return 2;
    }

    const auto& info = brenvo::effectTypeInfo (type);
    brenvo::EffectParams params;
    params.strength = info.defaultStrength;
    for (int i = 0; i < info.paramCount; ++i)
        params.params[(size_t) i] = info.params[(size_t) i].defaultValue;
    for (int i = 3; i < args.size(); ++i)
        if (! applySetting (args[i], params, info.paramCount))
        {
            std::cerr << "bad setting " << args[i] << " (" << info.paramCount << " parameters)" << std::endl;
            return 2;
        }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::WavAudioFormat wav;
    // The format takes over the released stream; the true makes it delete the stream when the
    // content cannot be opened as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (cwd.getChildFile (args[1]).createInputStream().release(), true));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << args[1] << std::endl;
        return 1;
    }
    const int channels = (int) reader->numChannels;
    const int length = (int) reader->lengthInSamples;
    const double rate = reader->sampleRate;
    // runBlock needs a left and a right channel, so there are at least two and a mono input is
    // copied into the second. Of a file with more channels only the first two are processed and
    // written.
    juce::AudioBuffer<float> audio (std::max (2, channels), length);
    audio.clear();
    reader->read (&audio, 0, length, 0, true, true);
    if (channels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, length);

    const auto start = juce::Time::getHighResolutionTicks();
    // The last chunk is shorter when the length is no multiple of maxChunk: with chunks of 256,
    // 1000 samples run as 256, 256, 256 and 232.
    for (int pos = 0; pos < length; pos += brenvo::EffectProcessor::maxChunk)
    {
        const int n = std::min (brenvo::EffectProcessor::maxChunk, length - pos);
        fx->runBlock (audio.getWritePointer (0, pos), audio.getWritePointer (1, pos), n, params, rate);
    }
    const double seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

    const auto outFile = cwd.getChildFile (args[2]);
    // JUCE's output stream appends to an existing file, so an old result has to go first.
    outFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (outFile.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // The writer owns the stream only if it was created, hence get() here and release() after the
    // null check. JUCE writes 32-bit WAV as floating point, so peaks above full scale are kept.
    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), rate, (unsigned int) std::max (1, std::min (2, channels)), 32, {}, 0));
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << args[2] << std::endl;
        return 1;
    }
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, length))
    {
        std::cerr << "cannot write " << args[2] << std::endl;
        return 1;
    }
    // Destroying the writer completes the file and closes it.
    writer.reset();

    dsptool::printSpeed (seconds, length / rate);
    return 0;
}

const DspCommand command ("fx", usage, runFx);
} // namespace
