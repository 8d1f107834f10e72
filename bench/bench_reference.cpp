// The reference recording and the mixer on one core (run it under taskset): loading and measuring
// a 5-minute 44.1 kHz stereo WAV (target 800x real time and faster than ffmpeg's ebur128 filter on
// the same file) and its 192 kbps MP3 (target 300x, ffmpeg beside it); the longest time the message
// thread spends in any step of a 60-minute MP3's load (target under 50 ms); and a mixer frame of 64
// tracks at 1600 x 860 (target 4 ms). Needs ffmpeg for the MP3s and the comparison. Exits 1 when a
// target is missed.

#include "engine/ReferenceLoader.h"
#include "panels/MixerView.h"
#include "project/AudioFormats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace brenvo;

namespace
{
using Clock = std::chrono::steady_clock;
double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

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

struct LoadTimes
{
    double totalMs = 0.0, longestStepMs = 0.0;
    bool ok = false;
};

// Loads as the master panel does: start the worker, poll it every 33 ms, install the result, free
// the worker. The message thread's steps are timed one by one.
LoadTimes load (AudioEngine& engine, juce::AudioFormatManager& formats, const juce::File& file)
{
    LoadTimes times;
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
    step = Clock::now();
    times.ok = loader->source != nullptr && engine.setReference (loader->source, loader->storedLoudness(), loader->measure.bands);
    loader.reset();
    times.longestStepMs = std::max (times.longestStepMs, msSince (step));
    return times;
}

double ffmpegMs (const juce::File& file)
{
    const auto start = Clock::now();
    run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-threads", "1", "-i", file.getFullPathName(),
           "-af", "ebur128", "-f", "null", "-" });
    return msSince (start);
}

bool report (const char* what, double value, double target, bool higherIsBetter, const char* unit)
{
    const bool met = higherIsBetter ? value >= target : value <= target;
    std::printf ("%-46s %9.1f %s  (target %s %.0f %s)%s\n", what, value, unit, higherIsBetter ? ">=" : "<", target, unit,
                 met ? "" : "  MISSED");
    return met;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    BenchActions actions;
    registerAudioFormats (actions.engine.formatManager);
    auto& formats = actions.engine.formatManager;

    const auto folder = juce::File::createTempFile ("brenvo-bench-reference");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("five.wav"), mp3 = folder.getChildFile ("five.mp3");
    const auto longWav = folder.getChildFile ("hour.wav"), longMp3 = folder.getChildFile ("hour.mp3");
    bool ok = writeProgramme (wav, 300.0);
    const bool haveFfmpeg = run ({ "ffmpeg", "-version" });
    if (haveFfmpeg)
        ok &= run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-i", wav.getFullPathName(), "-b:a", "192k", mp3.getFullPathName() });

    load (actions.engine, formats, wav); // warms the file cache and the allocator
    const auto w = load (actions.engine, formats, wav);
    ok &= w.ok;
    ok &= report ("5-minute WAV, load and measure", 300000.0 / w.totalMs, 800.0, true, "x");
    if (haveFfmpeg)
    {
        const double ff = ffmpegMs (wav);
        std::printf ("%-46s %9.1f ms against ffmpeg's %.1f ms\n", "  the same WAV", w.totalMs, ff);
        ok &= report ("  ffmpeg's time over ours", ff / w.totalMs, 1.0, true, "x");

        const auto m = load (actions.engine, formats, mp3);
        ok &= m.ok;
        ok &= report ("5-minute 192 kbps MP3, load and measure", 300000.0 / m.totalMs, 300.0, true, "x");
        std::printf ("%-46s %9.1f ms against ffmpeg's %.1f ms\n", "  the same MP3", m.totalMs, ffmpegMs (mp3));

        ok &= writeProgramme (longWav, 3600.0);
        ok &= run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-i", longWav.getFullPathName(), "-b:a", "192k", longMp3.getFullPathName() });
        longWav.deleteFile();
        const auto h = load (actions.engine, formats, longMp3);
        ok &= h.ok;
        ok &= report ("60-minute MP3, longest message-thread step", h.longestStepMs, 50.0, false, "ms");
    }
    actions.engine.setReference (nullptr, -14.0f);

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
    mixer.setBounds (0, 0, 1600, 860);
    for (size_t i = 0; i < 64; ++i)
        actions.engine.trackPeakLeft[i].store (0.5f);
    mixer.updateMeters (0.0f);
    juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
    std::vector<double> frames;
    for (int i = 0; i < 63; ++i)
    {
        juce::Graphics g (image);
        const auto t0 = Clock::now();
        mixer.paintEntireComponent (g, true);
        if (i >= 3)
            frames.push_back (msSince (t0));
    }
    std::sort (frames.begin(), frames.end());
    ok &= report ("mixer frame, 64 tracks at 1600 x 860 (median)", frames[frames.size() / 2], 4.0, false, "ms");

    folder.deleteRecursively();
    return ok ? 0 : 1;
}
