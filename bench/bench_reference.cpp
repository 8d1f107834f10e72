// The reference recording and the mixer on one core (run it under taskset): loading and measuring
// a 5-minute 44.1 kHz stereo WAV (target 800x real time and faster than ffmpeg's ebur128 filter on
// the same file) and its 192 kbps MP3 (target 300x, ffmpeg beside it); the longest time the message
// thread spends in any step of a 60-minute MP3's load (target under 50 ms); and a mixer frame of 64
// tracks at 1600 x 860 with new meter readings (target 4 ms of the thread's CPU time; the wall clock
// is shown beside it). Needs ffmpeg for the MP3s and the comparison. Exits 1 when a
// target is missed.

#include "ThreadClock.h"
#include "engine/ReferenceLoader.h"
#include "panels/MixerView.h"
#include "project/AudioFormats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <thread>

using namespace brenvo;

namespace
{
using Clock = std::chrono::steady_clock;
double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

// The mixer's frame is judged by the thread's CPU time: the wall clock swings with the machine's load.
struct BenchActions : MixActions
{
    Project project;
    AudioEngine engine { project };
    Project& mixProject() override { return project; }
    AudioEngine& mixEngine() override { return engine; }
    void mixPushUndo() override {}
    void mixChanged() override {}
    int mixSelectedTrack() override { return 2; }
    void mixSelectTrack (int) override {}
    void mixToggleFlag (int, int) override {}
    void mixArmTrack (int) override {}
    void mixOpenFx (int) override {}
    void mixShowMixer (bool) override {}
    juce::AudioFormatManager& mixFormatManager() override { return engine.formatManager; }
    void mixAskText (juce::String, juce::String, juce::String, TextCallback) override {}
    void mixShowMessage (juce::String, juce::String) override {}
};

bool writeProgramme (const juce::File& file, double seconds)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::Random random (3);
    juce::AudioBuffer<float> block (2, 44100);
    for (int second = 0; second < (int) seconds; ++second)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float t = (float) i / 44100.0f;
            const float beat = std::exp (-8.0f * std::fmod (t, 0.5f)) * std::sin (6.2832f * 60.0f * t);
            const float tone = 0.2f * std::sin (6.2832f * (220.0f + 20.0f * (float) (second % 7)) * t);
            block.setSample (0, i, 0.3f * beat + tone + 0.05f * (random.nextFloat() - 0.5f));
            block.setSample (1, i, 0.3f * beat - tone + 0.05f * (random.nextFloat() - 0.5f));
        }
        if (! writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()))
            return false;
    }
    return true;
}

bool run (const juce::StringArray& args)
{
    juce::ChildProcess child;
    return child.start (args) && child.waitForProcessToFinish (600000) && child.getExitCode() == 0;
}

// The whole process's CPU time: the loader's thread does the work, the polling thread next to nothing.
double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// Page faults of the process so far: what first touches of fresh memory cost shows here.
long pageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// CPU time of the finished child processes so far (ffmpeg's runs).
double childrenCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

struct LoadTimes
{
    double totalMs = 0.0, cpuMs = 0.0, longestStepMs = 0.0;
    long pageFaults = 0;
    bool ok = false;
};

// Loads as the master panel does: start the worker, poll it every 33 ms, install the result, free
// the worker. The message thread's steps are timed one by one.
LoadTimes load (AudioEngine& engine, juce::AudioFormatManager& formats, const juce::File& file,
               std::vector<std::shared_ptr<Source>>* keep = nullptr)
{
    LoadTimes times;
    const auto faultsStart = pageFaults();
    const auto cpuStart = processCpuMs();
    const auto start = Clock::now();
    auto step = Clock::now();
    auto loader = std::make_unique<ReferenceLoader> (formats, file);
    times.longestStepMs = msSince (step);
    while (true)
    {
        step = Clock::now();
        const bool done = loader->isFinished();
        (void) loader->getProgress();
        times.longestStepMs = std::max (times.longestStepMs, msSince (step));
        if (done)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    times.totalMs = msSince (start);
    times.cpuMs = processCpuMs() - cpuStart;
    times.pageFaults = pageFaults() - faultsStart;
    step = Clock::now();
    times.ok = loader->source != nullptr && engine.setReference (loader->source, loader->storedLoudness(), loader->measure.bands);
    if (keep != nullptr)
        keep->push_back (loader->source);
    loader.reset();
    times.longestStepMs = std::max (times.longestStepMs, msSince (step));
    return times;
}

struct Timing
{
    double wallMs = 0.0, cpuMs = 0.0;
};

Timing ffmpegTimes (const juce::File& file)
{
    const auto cpuStart = childrenCpuMs();
    const auto start = Clock::now();
    run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-threads", "1", "-i", file.getFullPathName(),
           "-af", "ebur128", "-f", "null", "-" });
    return { msSince (start), childrenCpuMs() - cpuStart };
}

bool report (const char* what, double value, double target, bool higherIsBetter, const char* unit)
{
    const bool met = higherIsBetter ? value >= target : value <= target;
    std::printf ("%-46s %9.1f %s  (target %s %.0f %s)%s\n", what, value, unit, higherIsBetter ? ">=" : "<", target, unit,
                 met ? "" : "  MISSED");
    return met;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The program's typeface (its look and feel picks it), which has the Czech letters.
    if (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");
    BenchActions actions;
    registerAudioFormats (actions.engine.formatManager);
    auto& formats = actions.engine.formatManager;
    // "mixer" measures the mixer's frame alone (for a profiler); "mixer-anew" that frame with
    // every strip drawn anew.
    const bool mixerOnly = argc > 1 && juce::String (argv[1]).startsWith ("mixer");
    const bool mixerAnew = argc > 1 && juce::String (argv[1]) == "mixer-anew";
    // "loads" loads the 5-minute WAV and MP3 a few times and stops there (for a profiler);
    // "loads-warm" the same into memory the process has just freed, which costs no first touch.
    const bool loadsOnly = argc > 1 && juce::String (argv[1]).startsWith ("loads");
    const bool warmMemory = argc > 1 && juce::String (argv[1]) == "loads-warm";
    // "measure" times the measuring pass over a loaded WAV alone.
    const bool measureOnly = argc > 1 && juce::String (argv[1]) == "measure";

    const auto folder = juce::File::createTempFile ("brenvo-bench-reference");
    folder.createDirectory();
    bool ok = true;
    if (! mixerOnly)
    {
        const auto wav = folder.getChildFile ("five.wav"), mp3 = folder.getChildFile ("five.mp3");
        const auto longWav = folder.getChildFile ("hour.wav"), longMp3 = folder.getChildFile ("hour.mp3");
        ok &= writeProgramme (wav, 300.0);
        const bool haveFfmpeg = run ({ "ffmpeg", "-version" });
        if (haveFfmpeg)
            ok &= run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-i", wav.getFullPathName(), "-b:a", "192k", mp3.getFullPathName() });

        // Speeds are judged by CPU time (the loader's thread on one core does all the work); the
        // wall clock is shown beside it, as it swings with the machine's load.
        load (actions.engine, formats, wav); // warms the file cache and the allocator
        if (measureOnly)
        {
            // The measuring pass alone over a loaded source, its thread's CPU time.
            brenvo::LoadProgress none;
            juce::String error, warning;
            const auto source = loadSource (formats, brenvo::BytePath::of (wav), error, warning, none);
            for (int i = 0; source != nullptr && i < 5; ++i)
            {
                ReferenceMeasure measured;
                const auto c0 = bench::threadCpuMs();
                measureReference (*source, measured);
                std::printf ("measure %7.1f ms CPU (%.2f LUFS)\n", bench::threadCpuMs() - c0, measured.lufs);
            }
            folder.deleteRecursively();
            return 0;
        }
        if (loadsOnly)
        {
            // Every load keeps its samples, so each one fills memory the process has not had yet,
            // as a program's first reference does.
            std::vector<std::shared_ptr<Source>> kept;
            for (int i = 0; i < 5; ++i)
            {
                const auto w = load (actions.engine, formats, wav, warmMemory ? nullptr : &kept);
                const auto m = haveFfmpeg ? load (actions.engine, formats, mp3, warmMemory ? nullptr : &kept) : LoadTimes {};
                std::printf ("WAV %7.1f ms CPU (%6.1f x, %5ld page faults)   MP3 %7.1f ms CPU (%6.1f x, %5ld page faults)\n",
                             w.cpuMs, 300000.0 / w.cpuMs, w.pageFaults, m.cpuMs, 300000.0 / m.cpuMs, m.pageFaults);
            }
            folder.deleteRecursively();
            return 0;
        }
        const auto w = load (actions.engine, formats, wav);
        ok &= w.ok;
        std::printf ("%-46s %9.1f x  (wall clock: %.1f x, %ld page faults)\n", "5-minute WAV, load and measure", 300000.0 / w.cpuMs,
                     300000.0 / w.totalMs, w.pageFaults);
        ok &= report ("  by CPU time", 300000.0 / w.cpuMs, 800.0, true, "x");
        if (haveFfmpeg)
        {
            const auto ff = ffmpegTimes (wav);
            std::printf ("%-46s %9.1f ms CPU (%.1f ms wall) against ffmpeg's %.1f ms CPU (%.1f ms wall)\n", "  the same WAV",
                         w.cpuMs, w.totalMs, ff.cpuMs, ff.wallMs);
            ok &= report ("  ffmpeg's CPU time over ours", ff.cpuMs / w.cpuMs, 1.0, true, "x");

            const auto m = load (actions.engine, formats, mp3);
            ok &= m.ok;
            std::printf ("%-46s %9.1f x  (wall clock: %.1f x)\n", "5-minute 192 kbps MP3, load and measure", 300000.0 / m.cpuMs,
                         300000.0 / m.totalMs);
            ok &= report ("  by CPU time", 300000.0 / m.cpuMs, 300.0, true, "x");
            const auto ffm = ffmpegTimes (mp3);
            std::printf ("%-46s %9.1f ms CPU (%.1f ms wall) against ffmpeg's %.1f ms CPU (%.1f ms wall)\n", "  the same MP3",
                         m.cpuMs, m.totalMs, ffm.cpuMs, ffm.wallMs);

            ok &= writeProgramme (longWav, 3600.0);
            ok &= run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-i", longWav.getFullPathName(), "-b:a", "192k", longMp3.getFullPathName() });
            longWav.deleteFile();
            const auto h = load (actions.engine, formats, longMp3);
            ok &= h.ok;
            ok &= report ("60-minute MP3, longest message-thread step", h.longestStepMs, 50.0, false, "ms");
        }
        actions.engine.setReference (nullptr, -14.0f);
    }

    actions.project.tracks.clear();
    for (int i = 0; i < 64; ++i)
    {
        auto track = actions.project.createTrack (i + 1);
        track.pan = (float) (i % 9 - 4) / 4.0f;
        track.volume = (float) (i % 10) / 10.0f;
        track.mute = i % 5 == 0;
        actions.project.tracks.push_back (std::move (track));
    }
    MixerView mixer (&actions);
    mixer.setCopyStrips (! mixerAnew);
    mixer.setBounds (0, 0, 1600, 860);
    for (size_t i = 0; i < 64; ++i)
        actions.engine.trackPeakLeft[i].store (0.5f);
    mixer.updateMeters (0.0f);
    juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
    // A meter frame as the main timer causes it: new peaks on every strip, then the paint.
    const auto frameTimes = [&]
    {
        std::vector<double> cpu, wall;
        for (int i = 0; i < 63; ++i)
        {
            for (size_t t = 0; t < 64; ++t)
            {
                actions.engine.trackPeakLeft[t].store (0.2f + 0.01f * (float) ((i + (int) t) % 50));
                actions.engine.trackPeakRight[t].store (0.7f - 0.01f * (float) ((i + (int) t) % 50));
            }
            mixer.updateMeters (0.0f);
            juce::Graphics g (image);
            const auto c0 = bench::threadCpuMs();
            const auto t0 = Clock::now();
            mixer.paintEntireComponent (g, true);
            if (i >= 3)
            {
                wall.push_back (msSince (t0));
                cpu.push_back (bench::threadCpuMs() - c0);
            }
        }
        std::sort (cpu.begin(), cpu.end());
        std::sort (wall.begin(), wall.end());
        return std::make_pair (cpu[cpu.size() / 2], wall[wall.size() / 2]);
    };
    const auto frame = frameTimes();
    std::printf ("%-46s %9.2f ms wall\n", "mixer frame, 64 tracks at 1600 x 860", frame.second);
    ok &= report ("  the same, the thread's CPU time (median)", frame.first, 4.0, false, "ms");
    if (! mixerOnly)
    {
        mixer.setCopyStrips (false);
        const auto anew = frameTimes();
        std::printf ("%-46s %9.2f ms CPU, %.2f ms wall\n", "  drawing every strip anew", anew.first, anew.second);
    }

    folder.deleteRecursively();
    return ok ? 0 : 1;
}
