// How quickly a package write hears a stop: a song with one take of 1 GB (or the megabytes given
// as the first argument) is packed on a worker, and a stop is asked once while the audio is being
// copied and once while the archive is written. For each, the time until the work's progress
// callback is asked next (the work has heard the stop) and the time until the write has returned
// with everything it made removed (removing synced copies of a gigabyte takes about a second on
// some disks). Target: heard within 0.5 s. Needs twice the take's size in the
// temporary folder; exits 1 when a target is missed or something is left behind.

#include "platform/UserFolders.h"
#include "project/ProjectPackage.h"
#include "project/ProjectSnapshot.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace brenvo;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsBetween (Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double> (b - a).count(); }

struct Stop
{
    const char* stage;
    double at; // the share of the progress at which the stop is asked
};
} // namespace

int main (int argc, char** argv)
{
    const int megabytes = argc > 1 ? juce::jmax (16, std::atoi (argv[1])) : 1024;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("brenvo-bench-package", {}, false);
    folder.createDirectory();
    const auto take = folder.getChildFile ("take.wav");
    {
        juce::FileOutputStream out (take);
        juce::HeapBlock<char> block (1 << 20, true);
        for (int i = 0; i < megabytes; ++i)
            out.write (block.get(), 1 << 20);
    }

    Project project;
    auto source = std::make_shared<Source>();
    source->file = brenvo::BytePath::of (take);
    source->buffer.setSize (1, 16);
    Clip clip;
    clip.source = source;
    clip.length = 1.0;
    project.tracks.front().clips.push_back (clip);

    const auto package = folder.getChildFile ("Balik.brenvobalik");
    bool ok = true;
    for (const auto& stop : { Stop { "kopie zvuku", 0.1 }, Stop { "archiv", 0.65 } })
    {
        std::atomic<bool> stopAsked { false }, heard { false };
        Clock::time_point askedAt, heardAt;
        auto snapshot = takeProjectSnapshot (project);
        bool cancelled = false;
        std::thread worker ([&] {
            writeSnapshotPackage (snapshot, package, [&] (double done) {
                if (stopAsked.load())
                {
                    if (! heard.exchange (true))
                        heardAt = Clock::now();
                    return false;
                }
                if (done >= stop.at)
                {
                    askedAt = Clock::now();
                    stopAsked = true; // asked from here, as the window's cancel would be between two pieces
                }
                return true;
            }, cancelled);
        });
        worker.join();
        const auto returnedAt = Clock::now();

        const auto left = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) - 1
                        + platform::tempFolder().getNumberOfChildFiles (juce::File::findDirectories, "brenvo-balik-*");
        const double heardSeconds = heard ? secondsBetween (askedAt, heardAt) : -1.0;
        std::printf ("%s: stop heard after %.3f s, write returned after %.3f s, %d left behind\n", stop.stage, heardSeconds,
                     secondsBetween (askedAt, returnedAt), left);
        ok = ok && cancelled && heard && heardSeconds <= 0.5 && left == 0;
    }

    folder.deleteRecursively();
    std::printf ("%s\n", ok ? "ok" : "FAIL");
    return ok ? 0 : 1;
}
