/*
 * Prints what the note analysis hears in a WAV file, or gives its notes one common set of edits
 * and writes the rendered result. Both commands load the file, mix its channels to one and analyse
 * that mix. The render then works on the unmixed channels, guided by the track and the notes taken
 * from the mix, so the output is not reduced to mono beforehand. Wrong arguments end with 2, a
 * file that cannot be read or written with 1.
 */
#include "DspTool.h"

#include "tune/notes/NoteDetection.h"
#include "tune/notes/NoteRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>

namespace
{
// Per frame its time, raw and smoothed pitch, level in dB under the loudest frame, voicing and
// the sound's rise in dB; with
// --notes the notes found (start, end, sung pitch).
constexpr const char* notesUsage = "notes in.wav [--notes]";
constexpr const char* renderUsage = "notes-render in.wav out.wav [shift=S] [formant=F] [vibrato=V] [drift=D] [move=T] [length=L]";

// Sets audio and rate only on success and reports a failure itself, so a caller has nothing left
// to do but return 1.
bool readAudio (const juce::String& path, juce::AudioBuffer<float>& audio, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (path).createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels == 0)
    {
        std::cerr << "cannot read " << path << std::endl;
        return false;
    }
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    rate = reader->sampleRate;
    return true;
}

// The mean of the channels, not their sum: 0.5 on both sides of a stereo file stays 0.5. The
// division relies on readAudio having refused a file without channels.
std::vector<float> mono (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> out ((size_t) audio.getNumSamples(), 0.0f);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        juce::FloatVectorOperations::add (out.data(), audio.getReadPointer (ch), (int) out.size());
    juce::FloatVectorOperations::multiply (out.data(), 1.0f / (float) audio.getNumChannels(), (int) out.size());
    return out;
}

int runNotes (const juce::StringArray& args)
{
    // After this check a second argument can only be --notes, which is why the count alone decides
    // below what is printed.
    if (args.isEmpty() || args.size() > 2 || (args.size() == 2 && args[1] != "--notes"))
    {
        std::cerr << "usage: brenvo-dsp " << notesUsage << std::endl;
        return 2;
    }
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    if (! readAudio (args[0], audio, rate))
        return 1;
    const auto samples = mono (audio);
    const auto track = brenvo::notes::analyseClip (samples.data(), (int) samples.size(), rate, 0.0);
    if (args.size() == 2)
    {
        for (const auto& n : brenvo::notes::detectNotes (track))
            std::printf ("%.6f %.6f %.4f\n", n.start, n.end, (double) n.sungPitch);
        return 0;
    }
    // A frame's time follows from its index and the hop. The level is turned into dB by 50 * level
    // - 50, so 1 prints as 0 dB, 0.8 as -10 and 0 as -50.
    for (int k = 0; k < track.frames(); ++k)
        std::printf ("%.6f %.4f %.4f %.1f %.2f %.1f\n", track.startTime + k * track.hop, (double) track.pitch[(size_t) k],
                     (double) track.smoothPitch[(size_t) k], 50.0 * track.level[(size_t) k] - 50.0, (double) track.voicing[(size_t) k],
                     (double) track.rise[(size_t) k]);
    return 0;
}

int runNotesRender (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        std::cerr << "usage: brenvo-dsp " << renderUsage << std::endl;
        return 2;
    }
    // The starting values change nothing: 0 for what is added, 1 for what is multiplied. A call
    // without settings thus shows what the render does to unedited notes.
    double shift = 0.0, formant = 0.0, vibrato = 1.0, drift = 1.0, move = 0.0, length = 1.0;
    for (int i = 2; i < args.size(); ++i)
    {
        const auto key = args[i].upToFirstOccurrenceOf ("=", false, false);
        const auto text = args[i].fromFirstOccurrenceOf ("=", false, false);
        // The key picks the variable to write to, and an unknown one leaves a null pointer.
        // "shift" without "=" gives an empty text and is refused, as is "2st", which
        // getDoubleValue alone would read as 2. If a key is given twice, the later value wins.
        double* target = key == "shift" ? &shift : key == "formant" ? &formant : key == "vibrato" ? &vibrato
                       : key == "drift" ? &drift : key == "move" ? &move : key == "length" ? &length : nullptr;
        if (target == nullptr || text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        {
            std::cerr << "bad setting " << args[i] << std::endl;
            return 2;
        }
        *target = text.getDoubleValue();
    }

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    if (! readAudio (args[0], audio, rate))
        return 1;
    const auto samples = mono (audio);
    const auto track = brenvo::notes::analyseClip (samples.data(), (int) samples.size(), rate, 0.0);
    auto notes = brenvo::notes::detectNotes (track);
    for (auto& n : notes)
    {
        // Counted from the note's own sung pitch, so shift=2 takes 57.3 to 59.3 and keeps the
        // singer's deviation, where a fixed target would tune it away.
        n.targetPitch = n.sungPitch + (float) shift;
        n.formant = (float) formant;
        n.vibrato = (float) vibrato;
        n.drift = (float) drift;
        n.timeOffset = move;
        n.lengthFactor = (float) length;
    }

    // Times the render by itself, without loading, analysis or writing.
    const auto start = juce::Time::getHighResolutionTicks();
    const auto out = brenvo::notes::renderEdits (audio, rate, 0.0, track, notes);
    const double seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    // JUCE opens an existing file for writing at its end, so an old file left here would stay in
    // front of the new one.
    outFile.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (outFile.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), rate, (unsigned int) out.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << args[1] << std::endl;
        return 1;
    }
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (out, 0, out.getNumSamples()))
    {
        std::cerr << "cannot write " << args[1] << std::endl;
        return 1;
    }
    // Destroying the writer completes the header and closes the file before success is reported.
    writer.reset();

    std::cout << notes.size() << " notes" << std::endl;
    dsptool::printSpeed (seconds, audio.getNumSamples() / rate);
    return 0;
}

const DspCommand notesCommand ("notes", notesUsage, runNotes);
const DspCommand renderCommand ("notes-render", renderUsage, runNotesRender);
} // namespace
