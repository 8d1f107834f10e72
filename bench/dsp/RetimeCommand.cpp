/*
 * Changes the tempo and pitch of an audio file and tells how long that took, in wall time and in
 * processor time. The source is loaded through the project's own loader and rendered over its full
 * length into a scratch folder. The output is then written from the samples held in memory, after
 * the renderer's file and folder are gone. Both speeds are measured around the render alone and
 * set against the length of the source.
 */
#include "DspTool.h"

#include "engine/TempoPitch.h"
#include "project/AudioFormats.h"

#include <chrono>
#include <ctime>
#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: brenvo-dsp retime in.wav out.wav [--tempo R] [--semitones S]" << std::endl;
    return 2;
}

int runRetime (const juce::StringArray& args)
{
    if (args.size() < 2)
        return usage();
    double tempo = 1.0, semitones = 0.0;
    for (int i = 2; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
            return usage();
        if (args[i] == "--tempo")
            tempo = args[i + 1].getDoubleValue();
        else if (args[i] == "--semitones")
            semitones = args[i + 1].getDoubleValue();
        else
            return usage();
    }
    // Zero, negative values and NaN are refused here, and so is a tempo that is no number, as it
    // reads as 0. The same slip in --semitones also reads as 0, which there means no change of
    // pitch.
    if (! (tempo > 0.0))
        return usage();

    juce::AudioFormatManager formats;
    brenvo::registerAudioFormats (formats);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error;
    auto source = brenvo::loadSource (formats, brenvo::BytePath::of (cwd.getChildFile (args[0])), error);
    if (source == nullptr)
    {
        std::cerr << "cannot read " << args[0] << ": " << error << std::endl;
        return 1;
    }

    // The renderer writes its own 24-bit file; it goes to a scratch folder and the result is
    // stored as float so that the measurement sees the render, not a second quantisation.
    const juce::TemporaryFile scratch;
    // TemporaryFile just picks a free name, which serves as a folder here. It has to be cleared
    // with deleteRecursively on the failing path and on the good one, as a plain delete does not
    // remove a folder with files in it.
    const auto folder = scratch.getFile();
    const auto started = std::chrono::steady_clock::now();
    // On POSIX systems this clock adds up the time of the process's threads, so the cpu figure can
    // exceed the wall time when several of them work.
    const auto cpuStarted = std::clock();
    auto result = brenvo::renderTempoPitchChange (formats, *source, 0.0, source->getLengthSeconds(), tempo, semitones,
                                                  folder, error);
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const double cpu = (double) (std::clock() - cpuStarted) / CLOCKS_PER_SEC;
    if (result == nullptr)
    {
        std::cerr << error << std::endl;
        folder.deleteRecursively();
        return 1;
    }
    // From here on the samples come from result->buffer, so the file behind them can go.
    result->file.removeFile();
    folder.deleteRecursively();

    const auto target = cwd.getChildFile (args[1]);
    // Without this the stream would open an existing file at its end and add to it.
    target.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (target), result->sampleRate, (unsigned) result->buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr
        || ! writer->writeFromAudioSampleBuffer (result->buffer, 0, result->buffer.getNumSamples()))
    {
        std::cerr << "cannot write " << target.getFullPathName() << std::endl;
        return 1;
    }
    // Completes the header and closes the file before it is reported as written.
    writer.reset();

    std::cout << "wrote " << target.getFullPathName() << " (" << result->getNumSamples() << " samples, "
              << juce::String (result->getLengthSeconds(), 3) << " s)" << std::endl;
    // Measured against the input: at tempo 2 the output is about half as long, but the speed still
    // counts the seconds of source worked through.
    dsptool::printSpeed (elapsed, source->getLengthSeconds());
    // On a busy machine the wall time says more about the others than about the render.
    std::cout << "cpu " << juce::String (cpu, 3) << " s, " << juce::String (cpu > 0 ? source->getLengthSeconds() / cpu : 0.0, 1)
              << "x real time" << std::endl;
    return 0;
}

const DspCommand command ("retime", "retime in.wav out.wav [--tempo R] [--semitones S]", runRetime);
} // namespace
