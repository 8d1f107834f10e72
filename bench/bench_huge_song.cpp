// The largest song a user is known to have made: 2.5 million MIDI notes on ten tracks, saved with
// the program's writer and opened again with its reader. Both must succeed (what the writer takes,
// the reader takes); prints how long taking the copy that a save or an autosave writes from holds
// the window (the wall clock: the window's own target is under 50 ms), the file's size, the times
// (processor time, which the target judges: the wall clock swings with the machine's load) and the
// process's peak memory. Exits 1 when the song does not come back whole or opening takes over 30 s.
//
// Then the song is opened as the window opens it, in its two halves: the worker's (read, parse,
// notes, audio) with how often it told its progress and the longest stretch without a word, and
// the message thread's (the song swapped in, the read value dropped), which must stay under 50 ms
// of wall-clock time so that the window does not stall. The parse alone is timed with its reports.

#include "HugeSong.h"

#include "app/MainComponent.h"
#include "platform/Locks.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "project/ProjectSnapshot.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace brenvo;

namespace
{
constexpr double targetOpenSeconds = 30.0;
constexpr double targetInstallMs = 50.0;

using WallClock = std::chrono::steady_clock;

double msSince (WallClock::time_point from)
{
    return std::chrono::duration<double, std::milli> (WallClock::now() - from).count();
}

// Tells how often a piece of work reported its progress, the longest stretch without a report and
// whether the bar ever went back.
struct ProgressLog
{
    int calls = 0;
    double last = 0.0, longestGapMs = 0.0;
    bool backwards = false;
    WallClock::time_point lastAt = WallClock::now();

    bool operator() (double done)
    {
        const auto now = WallClock::now();
        longestGapMs = std::max (longestGapMs, std::chrono::duration<double, std::milli> (now - lastAt).count());
        lastAt = now;
        backwards = backwards || done < last;
        last = done;
        ++calls;
        return true;
    }

    void end() { longestGapMs = std::max (longestGapMs, msSince (lastAt)); }
};

// The parse of the file's text alone, as the worker runs it.
bool parseAlone (const juce::File& file)
{
    juce::String text;
    if (readFileText (file, maxProjectFileBytes, text) != ReadProblem::none)
        return false;
    ProgressLog log;
    juce::var value;
    juce::String error;
    const auto start = WallClock::now();
    const bool parsed = parseProjectText (text, value, error, [&log] (double done) { return log (done); });
    log.end();
    std::printf ("parse   %.0f ms wall clock: %d progress reports, longest silence %.0f ms%s\n", msSince (start), log.calls,
                 log.longestGapMs, parsed ? "" : " (refused)");
    return parsed && ! log.backwards;
}

// Opens the file as MainComponent::loadProjectFile does, without the card: the worker's half on a
// thread of its own, then the message thread's half. False when the song did not come in whole.
bool openAsTheWindowDoes (const juce::File& file, size_t expectedNotes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MainComponent main;

    ProgressLog log;
    auto contents = std::make_shared<ProjectFileContents>();
    const auto workStart = WallClock::now();
    std::thread worker ([&] {
        log.lastAt = WallClock::now();
        *contents = readProjectContents (file, main.engine.formatManager, [&log] (double done) { return log (done); });
    });
    worker.join();
    const double workerMs = msSince (workStart);
    log.end();

    const auto installStart = WallClock::now();
    const bool installed = main.installProjectFile (file, *contents);
    const double installMs = msSince (installStart);
    const auto dropStart = WallClock::now();
    contents.reset();
    const double dropMs = msSince (dropStart);

    size_t notes = 0;
    for (const auto& t : main.project.tracks)
        for (const auto& c : t.clips)
            notes += c.notes.size();

    std::printf ("worker  %.0f ms wall clock: %d progress reports%s, longest silence %.0f ms\n", workerMs, log.calls,
                 log.backwards ? " (some going backwards)" : "", log.longestGapMs);
    std::printf ("window  %.1f ms to swap the song in + %.1f ms to drop what was read (target %.0f ms)%s\n", installMs,
                 dropMs, targetInstallMs, installMs + dropMs <= targetInstallMs ? "" : "  MISSED");
    return installed && notes == expectedNotes && ! log.backwards && installMs + dropMs <= targetInstallMs;
}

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
        written = bench::buildHugeSong (project);

        // The window's share of a save or an autosave is taking the copy; the worker does the rest.
        const auto copyStart = wallSeconds();
        auto snapshot = takeProjectSnapshot (project);
        const double copyMs = (wallSeconds() - copyStart) * 1000.0;
        const auto workerStart = wallSeconds();
        juce::String copyError;
        const bool copyWritten = writeSnapshotFile (snapshot, file, {}, nullptr, copyError);
        std::printf ("copy    taken in %.0f ms on the window's thread, written from it in %.1f s on a worker%s\n", copyMs,
                     wallSeconds() - workerStart, copyWritten ? "" : " (refused)");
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
    const bool window = parseAlone (file) && openAsTheWindowDoes (file, written);
    folder.deleteRecursively();
    return opened && notes == written && seconds < targetOpenSeconds && window ? 0 : 1;
}
