// The note engine's speed on 60 s of a sung melody (mono, 44.1 kHz), one core, best of three,
// beside the peers run on the same file in the same run:
//   analyseClip                         >= 300x real time (aubiopitch -p yin, -p yinfft)
//   renderPitchEdits, every note +1 st  >= 600x (rubberband -p 1, soundstretch -pitch=1, sox pitch 100)
//   warpTime, every frame +-10 %        >= 150x (rubberband -t 1.1, soundstretch -tempo=-9.09)
// and the analysis with note detection and the render on 60 s of legato scales, >= 300x and 600x
// (note detection alone also in thread CPU time);
// then note detection alone on one note held 30 s and 120 s, steady and with a slow wide
// vibrato, in thread CPU time: the 120 s note takes at most five times the 30 s note's time.
// Run it pinned to one core (taskset -c N); the peers inherit the pinning. With --keep=FILE.wav
// it also keeps the melody there, for brenvo-dsp notes and notes-render; --held runs only the
// held notes, --analysis only the two analysis figures, best of five in thread CPU time, for
// builds compared in turn; other arguments are ignored.

#include "tune/notes/NoteDetection.h"
#include "tune/notes/NoteRender.h"
#include "tune/notes/TimeMap.h"
#include "tune/notes/SungFixture.h"

#include "ThreadClock.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <tuple>

namespace
{
constexpr double seconds = 60.0;

double bestOfThree (const std::function<void()>& job)
{
    double best = 1.0e9;
    for (int i = 0; i < 3; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        job();
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

bool haveTool (const juce::String& name)
{
    juce::ChildProcess which;
    return which.start (juce::StringArray { "which", name }) && which.readAllProcessOutput().trim().isNotEmpty();
}

void peer (const char* what, const juce::StringArray& args)
{
    if (! haveTool (args[0]))
    {
        std::printf ("  %-34s not installed, skipped\n", what);
        return;
    }
    const double t = bestOfThree ([&] {
        juce::ChildProcess p;
        if (p.start (args, 0))
            p.waitForProcessToFinish (600000);
    });
    std::printf ("  %-34s %8.0fx\n", what, seconds / t);
}

// detectNotes on one note held 30 s and 120 s, best of seven in thread CPU time: the time grows
// with the length, not faster.
bool heldNotes()
{
    bool met = true;
    std::printf ("\nNote detection on one held note, best of 7, thread CPU time\n");
    for (const auto& [what, cents, hz] : { std::tuple { "steady", 0.0, 5.5 }, std::tuple { "vibrato +-25 ct at 5.5 Hz", 25.0, 5.5 },
                                           std::tuple { "vibrato +-80 ct at 4 Hz", 80.0, 4.0 } })
    {
        double ms[2] = {};
        size_t found[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            const double length = i == 0 ? 30.0 : 120.0;
            brenvo::notes::fixture::Expression how;
            how.vibratoCents = cents;
            how.vibratoRate = hz;
            how.rateWander = cents > 0.0 ? 0.05 : 0.0;
            const auto sung = brenvo::notes::fixture::singPhrase (44100.0, { 64.0 }, { length }, 0.05, how);
            const auto track = brenvo::notes::analyseClip (sung.samples.data(), (int) sung.samples.size(), 44100.0, 0.0);
            ms[i] = 1.0e9;
            for (int run = 0; run < 7; ++run)
            {
                const double start = bench::threadCpuMs();
                found[i] = brenvo::notes::detectNotes (track).size();
                ms[i] = std::min (ms[i], bench::threadCpuMs() - start);
            }
        }
        const double ratio = ms[1] / ms[0];
        std::printf ("  %-26s 30 s %7.1f ms (%zu note%s), 120 s %7.1f ms (%zu note%s): x%.1f  (target x5)%s\n", what, ms[0], found[0],
                     found[0] == 1 ? "" : "s", ms[1], found[1], found[1] == 1 ? "" : "s", ratio, ratio <= 5.0 ? "" : "  MISSED");
        met &= ratio <= 5.0;
    }
    return met;
}

// Legato scales up and down at 0.3, 0.5 and 0.8 s a note, 40 to 120 ms glides, one after
// another: runs of steps the same way, the hardest case for note detection.
std::vector<float> legatoScales (double rate, int& sungNotes)
{
    std::vector<float> legato;
    for (int i = 0; (double) legato.size() < seconds * rate; ++i)
    {
        const double lengths[] = { 0.3, 0.5, 0.8 }, glides[] = { 0.04, 0.08, 0.12 };
        const auto phrase = brenvo::notes::fixture::singLegato (rate, brenvo::notes::fixture::cMajorScale (i % 2 == 0), { lengths[i % 3] },
                                                                glides[(i / 2) % 3], 25.0, 0.003, i);
        legato.insert (legato.end(), phrase.samples.begin(), phrase.samples.end());
        sungNotes += (int) phrase.notes.size();
    }
    legato.resize ((size_t) (seconds * rate));
    return legato;
}

// The melody's analysis and the legato scales' analysis with note detection, best of five in
// thread CPU time (times real time), with nothing else run between them.
void analysisOnly()
{
    const double rate = 44100.0;
    const auto sung = brenvo::notes::fixture::sing (rate, seconds);
    int sungNotes = 0;
    const auto legato = legatoScales (rate, sungNotes);
    const auto bestOfFive = [] (const std::function<void()>& job)
    {
        double best = 1.0e9;
        for (int i = 0; i < 5; ++i)
        {
            const double start = bench::threadCpuMs();
            job();
            best = std::min (best, bench::threadCpuMs() - start);
        }
        return best / 1000.0;
    };
    const double melody = bestOfFive ([&] { brenvo::notes::analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0); });
    size_t found = 0;
    const double scales = bestOfFive ([&] {
        found = brenvo::notes::detectNotes (brenvo::notes::analyseClip (legato.data(), (int) legato.size(), rate, 0.0)).size();
    });
    std::printf ("analyseClip %.0fx   analyseClip + detectNotes %.0fx (%zu notes of about %d), thread CPU time\n", seconds / melody,
                 seconds / scales, found, sungNotes);
}

bool report (const char* what, double time, double target)
{
    const double times = seconds / time;
    std::printf ("  %-34s %8.0fx  (target %.0fx)%s\n", what, times, target, times >= target ? "" : "  MISSED");
    return times >= target;
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--held")
            return heldNotes() ? 0 : 1;
        if (juce::String (argv[i]) == "--analysis")
        {
            analysisOnly();
            return 0;
        }
    }

    const double rate = 44100.0;
    const auto sung = brenvo::notes::fixture::sing (rate, seconds);
    juce::AudioBuffer<float> audio (1, (int) sung.samples.size());
    audio.copyFrom (0, 0, sung.samples.data(), audio.getNumSamples());

    const auto wav = juce::File::createTempFile (".wav"), out = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), rate, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--keep="))
            wav.copyFileTo (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[i]).substring (7)));
    const auto in = wav.getFullPathName(), to = out.getFullPathName();
    bool met = true;

    std::printf ("Pitch analysis, 60 s mono 44.1 kHz, best of 3\n");
    brenvo::notes::PitchTrack track;
    met &= report ("analyseClip", bestOfThree ([&] {
        track = brenvo::notes::analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0);
    }), 300.0);
    peer ("aubiopitch -p yin", { "aubiopitch", "-i", in, "-p", "yin" });
    peer ("aubiopitch -p yinfft", { "aubiopitch", "-i", in, "-p", "yinfft" });

    auto notes = brenvo::notes::detectNotes (track);
    std::printf ("\nPitch render, every note (%d) +1 semitone\n", (int) notes.size());
    for (auto& n : notes)
        n.targetPitch = n.sungPitch + 1.0f;
    met &= report ("renderPitchEdits", bestOfThree ([&] {
        brenvo::notes::renderPitchEdits (audio, rate, 0.0, track, notes);
    }), 600.0);
    peer ("rubberband -p 1", { "rubberband", "-q", "-p", "1", in, to });
    peer ("soundstretch -pitch=1", { "soundstretch", in, to, "-pitch=1" });
    peer ("sox pitch 100", { "sox", in, to, "pitch", "100" });

    // Every 0.2 s alternately stretched and squeezed by 10 %, so every frame is searched.
    brenvo::notes::TimeMap map;
    map.identity = false;
    double dest = 0.0;
    for (int k = 0; k * 0.2 <= seconds; ++k)
    {
        map.source.push_back (k * 0.2);
        map.dest.push_back (dest);
        dest += k % 2 == 0 ? 0.22 : 0.2 / 1.1;
    }
    std::printf ("\nTime warp, every frame stretched or squeezed by 10 %%\n");
    met &= report ("warpTime", bestOfThree ([&] { brenvo::notes::warpTime (audio, rate, 0.0, map); }), 150.0);
    peer ("rubberband -t 1.1", { "rubberband", "-q", "-t", "1.1", in, to });
    peer ("soundstretch -tempo=-9.09", { "soundstretch", in, to, "-tempo=-9.09" });

    int sungNotes = 0;
    const auto legato = legatoScales (rate, sungNotes);
    juce::AudioBuffer<float> legatoAudio (1, (int) legato.size());
    legatoAudio.copyFrom (0, 0, legato.data(), legatoAudio.getNumSamples());
    std::printf ("\nLegato scales, 60 s mono 44.1 kHz\n");
    met &= report ("analyseClip + detectNotes", bestOfThree ([&] {
        track = brenvo::notes::analyseClip (legato.data(), (int) legato.size(), rate, 0.0);
        notes = brenvo::notes::detectNotes (track);
    }), 300.0);
    std::printf ("  notes found %d, sung about %d\n", (int) notes.size(), sungNotes);
    // Note detection alone, in thread CPU time: steadier than the wall clock on a shared machine.
    double detectMs = 1.0e9;
    for (int run = 0; run < 7; ++run)
    {
        const double begin = bench::threadCpuMs();
        notes = brenvo::notes::detectNotes (track);
        detectMs = std::min (detectMs, bench::threadCpuMs() - begin);
    }
    std::printf ("  detectNotes alone, best of 7         %7.1f ms thread CPU\n", detectMs);
    for (auto& n : notes)
        n.targetPitch = n.sungPitch + 1.0f;
    met &= report ("renderPitchEdits, every note +1 st", bestOfThree ([&] {
        brenvo::notes::renderPitchEdits (legatoAudio, rate, 0.0, track, notes);
    }), 600.0);

    met &= heldNotes();

    wav.deleteFile();
    out.deleteFile();
    return met ? 0 : 1;
}
