// Clip tempo and pitch changes and track freezing on one core (run it under taskset). Times are
// CPU times (ours and the tools' alike), so that a busy machine does not count against either:
// renderTempoPitchChange over 60 s of stereo 44.1 kHz audio, tempo 0.75 … 2 (target 200x real
// time) and pitch ±12 (target 120x), printed beside soundstretch and rubberband on the same file
// where they are installed; and freezing a 3-minute track with an equaliser, a compressor and a
// reverb through to the reloaded source (target 100x). Exits 1 when a target is missed.

#include "arrangement/RenderEdits.h"
#include "effects/EffectSlots.h"
#include "engine/AudioEngine.h"
#include "engine/RenderedWav.h"
#include "engine/TempoPitch.h"
#include "project/AudioFormats.h"
#include "project/ProcessorPreparation.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
// CPU seconds of this process, and of its finished children.
double cpuNow()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double childrenCpu()
{
    rusage u {};
    getrusage (RUSAGE_CHILDREN, &u);
    return (double) u.ru_utime.tv_sec + 1.0e-6 * (double) u.ru_utime.tv_usec + (double) u.ru_stime.tv_sec
         + 1.0e-6 * (double) u.ru_stime.tv_usec;
}

constexpr double rate = 44100.0;

// Music-like material: a bass, a chord with vibrato and a noisy beat, different on each side.
juce::AudioBuffer<float> programme (double seconds)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (5);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double beat = std::exp (-9.0 * std::fmod (t, 0.5)) * (random.nextFloat() - 0.5);
        const double chord = std::sin (2 * M_PI * 220 * t + 0.3 * std::sin (2 * M_PI * 5 * t)) + 0.7 * std::sin (2 * M_PI * 277.2 * t)
                           + 0.5 * std::sin (2 * M_PI * 329.6 * t);
        const double bass = std::sin (2 * M_PI * 55 * t);
        b.setSample (0, i, (float) (0.15 * chord + 0.2 * bass + 0.3 * beat));
        b.setSample (1, i, (float) (0.12 * chord + 0.2 * bass + 0.2 * beat));
    }
    return b;
}

// Runs an external tool and returns its CPU time, or a negative value when it failed.
double toolSeconds (const juce::StringArray& args)
{
    juce::ChildProcess child;
    const double before = childrenCpu();
    if (! child.start (args, 0) || ! child.waitForProcessToFinish (600000) || child.getExitCode() != 0)
        return -1.0;
    return childrenCpu() - before;
}

bool haveTool (const char* name) { return toolSeconds ({ "sh", "-c", juce::String ("command -v ") + name }) >= 0.0; }

bool report (const char* what, double multiple, double target)
{
    const bool met = multiple >= target;
    std::printf ("%-34s %8.1fx real time  (target >= %.0fx)%s\n", what, multiple, target, met ? "" : "  MISSED");
    return met;
}

void beside (const char* tool, double seconds, double audioSeconds)
{
    if (seconds < 0.0)
        std::printf ("    %-12s failed\n", tool);
    else
        std::printf ("    %-12s %7.3f s CPU, %8.1fx real time\n", tool, seconds, audioSeconds / seconds);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioFormatManager formats;
    brenvo::registerAudioFormats (formats);

    const auto folder = juce::File::createTempFile ("brenvo-bench-retime");
    folder.createDirectory();
    const auto input = folder.getChildFile ("minute.wav");
    const double seconds = 60.0;
    juce::String writeError;
    if (! writeRenderedWav (programme (seconds), (int) (seconds * rate), rate, input, writeError))
        return 1;
    auto source = brenvo::loadSource (formats, brenvo::BytePath::of (input));
    if (source == nullptr)
        return 1;

    const bool stretch = haveTool ("soundstretch"), rubber = haveTool ("rubberband");
    if (! stretch)
        std::printf ("soundstretch is not installed: no comparison with it\n");
    if (! rubber)
        std::printf ("rubberband is not installed: no comparison with it\n");

    // One short untimed render first, so that the first case does not pay for the code's first
    // run (pages of the program mapped in, symbols bound, the output folder made).
    {
        juce::String error;
        auto warm = brenvo::renderTempoPitchChange (formats, *source, 0.0, 2.0, 0.75, 0.0, folder.getChildFile ("out"), error);
        if (warm != nullptr)
            warm->file.removeFile();
    }

    bool ok = true;
    struct Case { double tempo, semitones, target; };
    const Case cases[] = { { 0.75, 0, 200 }, { 0.9, 0, 200 }, { 1.25, 0, 200 }, { 1.5, 0, 200 }, { 2.0, 0, 200 },
                           { 1, 12, 120 }, { 1, -12, 120 }, { 1, 5, 120 }, { 1, -5, 120 } };
    const auto out = folder.getChildFile ("out");
    for (const auto& c : cases)
    {
        juce::String error;
        const double start = cpuNow();
        auto result = brenvo::renderTempoPitchChange (formats, *source, 0.0, seconds, c.tempo, c.semitones, out, error);
        const double took = cpuNow() - start;
        if (result == nullptr)
        {
            std::printf ("failed: %s\n", error.toRawUTF8());
            return 1;
        }
        result->file.removeFile();
        const auto label = c.semitones == 0 ? juce::String ("tempo ") + juce::String (c.tempo, 2)
                                            : juce::String ("pitch ") + (c.semitones > 0 ? "+" : "") + juce::String ((int) c.semitones);
        ok &= report (label.toRawUTF8(), seconds / took, c.target);

        const auto other = folder.getChildFile ("other.wav");
        if (stretch)
        {
            const auto arg = c.semitones == 0 ? "-tempo=" + juce::String ((c.tempo - 1.0) * 100.0, 2) : "-pitch=" + juce::String (c.semitones);
            beside ("soundstretch", toolSeconds ({ "taskset", "-c", "2", "soundstretch", input.getFullPathName(), other.getFullPathName(), arg }), seconds);
        }
        if (rubber)
        {
            const juce::StringArray arg = c.semitones == 0 ? juce::StringArray { "--tempo", juce::String (c.tempo) }
                                                           : juce::StringArray { "--pitch", juce::String (c.semitones) };
            juce::StringArray args { "taskset", "-c", "2", "rubberband", "-q" };
            args.addArray (arg);
            args.add (input.getFullPathName());
            args.add (other.getFullPathName());
            beside ("rubberband", toolSeconds (args), seconds);
        }
    }

    // Freezing: a 3-minute track with an equaliser, a compressor and a reverb, rendered, trimmed,
    // written and loaded back as the freeze job does.
    {
        brenvo::Project project;
        AudioEngine engine (project);
        brenvo::registerAudioFormats (engine.formatManager);
        project.processingRate.store (rate);
        engine.sampleRate.store (rate);
        const double length = 180.0;
        auto track = project.createTrack (1);
        for (const int type : { brenvo::EffectType::eq, brenvo::EffectType::compressor, brenvo::EffectType::reverb })
            track.effects.push_back (brenvo::makeEffect (type, ++project.nextId));
        auto long3 = std::make_shared<brenvo::Source>();
        long3->sampleRate = rate;
        long3->buffer = programme (length);
        brenvo::Clip clip;
        clip.id = ++project.nextId;
        clip.source = long3;
        clip.length = length;
        track.clips.push_back (clip);
        const int uid = track.uid;
        project.tracks.push_back (std::move (track));
        brenvo::prepareProject (project);

        const double start = cpuNow();
        brenvo::FrozenAudio audio;
        engine.renderTrackOfflineById (uid, rate, [&] (const float* l, const float* r, int n, double done) {
            brenvo::appendFrozenBlock (audio, l, r, n, done);
            return true;
        });
        const int kept = brenvo::frozenLength (audio, rate);
        const auto frozen = folder.getChildFile ("frozen.wav");
        juce::String error, loadError;
        const bool written = writeRenderedWav (audio.buffer, kept, rate, frozen, error);
        auto loaded = written ? brenvo::loadSource (engine.formatManager, brenvo::BytePath::of (frozen), loadError, std::move (audio.buffer)) : nullptr;
        const double took = cpuNow() - start;
        if (loaded == nullptr)
        {
            std::printf ("freeze failed: %s\n", error.toRawUTF8());
            return 1;
        }
        ok &= report ("freeze 3 min, EQ + comp + reverb", length / took, 100);
    }

    folder.deleteRecursively();
    return ok ? 0 : 1;
}
