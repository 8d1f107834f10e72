// The largest song a user is known to have made: 2.5 million MIDI notes on ten tracks, saved with
// the program's writer and opened again with its reader. Both must succeed (what the writer takes,
// the reader takes); prints how long taking the copy that a save or an autosave writes from holds
// the window (the wall clock: the window's own target is under 50 ms), the file's size, the times
// (processor time, which the target judges: the wall clock swings with the machine's load) and the
// process's peak memory. Exits 1 when the song does not come back whole or opening takes over 30 s.

#include "engine/synth/Instrument.h"
#include "platform/Locks.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "project/ProjectSnapshot.h"

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

using namespace brenvo;

namespace
{
constexpr int numTracks = 10;
constexpr int clipsPerTrack = 250;
constexpr int notesPerClip = 1000; // 2.5 million notes in all
constexpr double targetOpenSeconds = 30.0;

double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1.0e9;
}

double secondsSince (double start) { return cpuSeconds() - start; }

double wallSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brenvo-bench", "");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Obri.brenvo");

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    size_t written = 0;
    {
        Project project;
        project.tracks.clear();
        for (int t = 0; t < numTracks; ++t)
        {
            auto track = project.createMidiTrack (t + 1, t % numInstrumentTypes);
            for (int c = 0; c < clipsPerTrack; ++c)
            {
                Clip clip;
                clip.id = ++project.nextId;
                clip.midi = true;
                clip.start = c * 60.0;
                clip.length = 60.0;
                for (int n = 0; n < notesPerClip; ++n)
                    clip.notes.push_back ({ ++project.nextId, n * 0.06, 0.05, 36 + (n * 7) % 48, 1 + n % 127 });
                written += clip.notes.size();
                track.clips.push_back (std::move (clip));
            }
            project.tracks.push_back (std::move (track));
        }

        // The window's share of a save or an autosave is taking the copy; the worker does the rest.
        const auto copyStart = wallSeconds();
        auto snapshot = takeProjectSnapshot (project);
        const double copyMs = (wallSeconds() - copyStart) * 1000.0;
        const auto workerStart = wallSeconds();
        juce::String copyText;
        const bool copyWritten = snapshotToText (snapshot, file, {}, nullptr, copyText)
                              && projectTextProblem (copyText).isEmpty();
        std::printf ("copy    taken in %.0f ms on the window's thread, text made from it in %.1f s on a worker%s\n", copyMs,
                     wallSeconds() - workerStart, copyWritten ? "" : " (refused)");
        copyText = {};
        snapshot = {};

        const auto start = cpuSeconds();
        juce::String error;
        if (! writeProjectFile (project, file, error))
        {
            std::printf ("saving refused: %s\n", error.toRawUTF8());
            folder.deleteRecursively();
            return 1;
        }
        std::printf ("saved   %zu notes, %.0f MB in %.1f s of processor time, peak %.0f MB\n", written, (double) file.getSize() / 1.0e6,
                     secondsSince (start), peakMegabytes());
    }

    const auto start = cpuSeconds();
    Project loaded;
    std::vector<Track> tracks;
    int missing = 0;
    juce::String error;
    const bool opened = readProjectFile (file, loaded, formats, tracks, missing, error);
    const double seconds = secondsSince (start);

    size_t notes = 0;
    for (const auto& t : tracks)
        for (const auto& c : t.clips)
            notes += c.notes.size();
    std::printf ("opened  %zu notes in %.1f s of processor time, peak %.0f MB%s%s\n", notes, seconds, peakMegabytes(),
                 opened ? "" : ", refused: ", error.toRawUTF8());

    {
        const ScopedLock sl (loaded.lock);
        std::swap (loaded.tracks, tracks);
    }
    folder.deleteRecursively();
    return opened && notes == written && seconds < targetOpenSeconds ? 0 : 1;
}
