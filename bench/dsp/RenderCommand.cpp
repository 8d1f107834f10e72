/*
 * Renders a saved song to a WAV or MP3 file and reports its length, sample peak and render speed,
 * with the measured loudness when a target was given. The options are checked first, then the
 * project file is read and its tracks handed to the project that the engine was built on. An
 * ExportJob does the work on a thread of its own while this one waits for its finished flag; its
 * failure state and figures are read after that.
 */
#include "DspTool.h"

#include "engine/AudioEngine.h"
#include "engine/ExportJob.h"
#include "project/ProjectJson.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
int usage()
{
    std::cerr << "usage: brenvo-dsp render song.brenvo out.wav|out.mp3 [--lufs -14|-9|-16] [--rate 48000] [--kbps 320|192|128]" << std::endl;
    return 2;
}

int runRender (const juce::StringArray& args)
{
    if (args.size() < 2)
        return usage();

    bool normalise = false;
    float lufs = 0.0f;
    double rate = 48000.0;
    int kbps = 320;
    // Options come in pairs of name and value, so a name at the end without a value is refused.
    for (int i = 2; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
            return usage();
        if (args[i] == "--lufs")
        {
            normalise = true;
            lufs = args[i + 1].getFloatValue();
        }
        else if (args[i] == "--rate")
            rate = args[i + 1].getDoubleValue();
        else if (args[i] == "--kbps")
            kbps = args[i + 1].getIntValue();
        else
            return usage();
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto projectFile = cwd.getChildFile (args[0]);
    const auto target = cwd.getChildFile (args[1]);
    // Entry 0 stands for a target without the mp3 ending, and --kbps then changes nothing. For MP3
    // the search starts at 1, so a format still at 0 afterwards means that no entry has the bit
    // rate asked for.
    int format = 0;
    if (target.hasFileExtension ("mp3"))
    {
        for (int i = 1; i < numExportFormats; ++i)
            if (exportFormats[i].bitRate == kbps)
                format = i;
        if (format == 0)
            return usage();
    }

    brenvo::Project project;
    AudioEngine engine (project);
    std::vector<brenvo::Track> tracks;
    int missing = 0;
    juce::String error;
    if (! brenvo::readProjectFile (projectFile, project, engine.formatManager, tracks, missing, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    {
        // The tracks were read into a list of their own and go in as one step under the lock, so
        // code that takes the lock meets either the old list or the full one.
        const brenvo::ScopedLock hold (project.lock);
        project.tracks = std::move (tracks);
    }
    // Clips without audio are a warning, not an error: the song is still rendered and the exit
    // code stays 0.
    if (missing > 0)
        std::cerr << missing << " clips without audio" << std::endl;

    // Set before the length is asked for and the job is made, so that both find the chosen rate.
    engine.sampleRate = rate;
    const double seconds = engine.renderLength();
    ExportJob job (&engine, target, format, normalise, lufs);
    const auto start = std::chrono::steady_clock::now();
    job.startThread();
    while (! job.finished.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    // The finished flag is set by a thread that is still running, so its end is awaited, for up to
    // 2 s, before the results are read and the job goes out of scope.
    job.stopThread (2000);
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    if (job.failed.load())
    {
        std::cerr << job.getErrorText() << std::endl;
        return 1;
    }
    // The rate printed is worked out from the format as well, as the file need not have the one
    // given by --rate.
    std::cout << "wrote " << target.getFullPathName() << " (" << exportFormats[format].label << ", "
              << juce::String (exportSampleRate (rate, exportFormats[format].bitRate), 0) << " Hz, "
              << juce::String (seconds, 2) << " s)" << std::endl;
    if (normalise)
        std::cout << "measured " << juce::String (job.measuredLufs.load(), 2) << " LUFS, gain "
                  << juce::String (job.appliedGainDb.load(), 2) << " dB" << (job.gainLimited.load() ? " (held back by the peak)" : "") << std::endl;
    // The floor of -200 dB makes a silent render print -200.00 instead of minus infinity.
    std::cout << "sample peak " << juce::String (juce::Decibels::gainToDecibels (job.peak.load(), -200.0f), 2) << " dBFS" << std::endl;
    // Against the song's length: with a target that covers both passes.
    dsptool::printSpeed (elapsed, seconds);
    return 0;
}

const DspCommand command ("render", "render song.brenvo out.wav|out.mp3 [--lufs -14|-9|-16] [--rate 48000] [--kbps 320|192|128]", runRender);
} // namespace
