// The process's memory through a session on the largest song a user is known to have made (2.5
// million MIDI notes on ten tracks), driven through the main component as the window drives it:
// the song opened, edited, autosaved twice, saved, saved under another name and saved again, then
// opened again and autosaved. Prints the resident size after each step, and for every save and
// autosave the highest it reached while writing. A save or an autosave may raise it by at most
// 200 MB while it writes and must leave it within 50 MB of where it was. Exits 1 when a target is
// missed.

#include "EditFigures.h"
#include "HugeSong.h"

#include "app/MainComponent.h"
#include "project/Autosave.h"
#include "project/ProjectJson.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace juce
{
// The Linux message loop's single step; JUCE's modal loops are compiled out in this program.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace brenvo;
using bench::residentMegabytes;

namespace
{
constexpr double targetRiseMegabytes = 200.0;
constexpr double targetLeftMegabytes = 50.0;

// Runs the message loop until the condition holds; false after timeoutMs.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 300000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

// The resident size once what a step freed has gone back: the program hands freed pages back on a
// thread of its own, so the size is read once it has held still for half a second (at most 10 s).
double settledMegabytes()
{
    double last = residentMegabytes();
    int still = 0;
    for (int i = 0; i < 100 && still < 5; ++i)
    {
        waitFor ([] { return false; }, 100);
        const double now = residentMegabytes();
        still = std::abs (now - last) < 1.0 ? still + 1 : 0;
        last = now;
    }
    return last;
}

// The highest resident size while it runs, read every 2 ms.
class PeakWatch
{
public:
    PeakWatch()
        : thread ([this] {
              while (! done.load())
              {
                  peak = std::max (peak.load(), residentMegabytes());
                  std::this_thread::sleep_for (std::chrono::milliseconds (2));
              }
          })
    {
    }
    double stop()
    {
        done = true;
        thread.join();
        return std::max (peak.load(), residentMegabytes());
    }

private:
    std::atomic<bool> done { false };
    std::atomic<double> peak { 0.0 };
    std::thread thread;
};

bool open (MainComponent& main, const juce::File& file)
{
    std::optional<MainComponent::LoadOutcome> outcome;
    main.loadProjectFile (file, [&outcome] (MainComponent::LoadOutcome o) { outcome = o; });
    return waitFor ([&outcome] { return outcome.has_value(); }) && *outcome == MainComponent::LoadOutcome::opened;
}

// A few edits as the window makes them: a track muted, a clip moved a track down, one clip's notes
// transposed and a marker placed.
void edit (MainComponent& main)
{
    main.timeline.view.selectedTrack = 3;
    main.runCommand ("trackMute");
    main.timeline.view.selectedClip = { 3, main.project.tracks[3].clips[0].id };
    main.runCommand ("clipDown");
    main.transposeClip ({ 5, main.project.tracks[5].clips[100].id }, 1);
    main.runCommand ("addMarker");
    main.unsavedChanges = true;
}

// The window's timer writes the autosave once its interval has passed; true when the file came.
bool autosave (MainComponent& main)
{
    const auto file = recovery::folder().getChildFile (recovery::autosaveFileName);
    file.deleteFile();
    main.holdsInstanceLock = true;
    main.autosaveClock.start (juce::Time::getMillisecondCounter() - recovery::autosaveIntervalMs - 1);
    const bool ended = waitFor ([&main] { return main.backgroundAutosave.isBusy(); }, 10000)
                    && waitFor ([&main] { return ! main.backgroundAutosave.isBusy(); });
    main.holdsInstanceLock = false;
    return ended && file.getSize() > 100000000;
}

// Ctrl+S, to the file the song came from or was last saved to.
bool save (MainComponent& main)
{
    std::optional<bool> saved;
    main.saveProject (false, [&saved] (bool ok) { saved = ok; });
    return waitFor ([&saved] { return saved.has_value(); }) && *saved && main.projectFile.existsAsFile();
}

// "Uložit jako…" with this file chosen in the dialog; the song goes on from there.
bool saveAs (MainComponent& main, const juce::File& chosen)
{
    std::optional<bool> saved;
    main.saveChosenFile (chosen, [&saved] (bool ok) { saved = ok; });
    return waitFor ([&saved] { return saved.has_value(); }) && *saved && main.projectFile == chosen;
}

struct Session
{
    bool ok = true;

    void step (const char* what, double resident) { std::printf ("%-34s %6.0f MB resident\n", what, resident); }
    void step (const char* what, double resident, double peak)
    {
        std::printf ("%-34s %6.0f MB resident, %6.0f MB at most while opening\n", what, resident, peak);
    }

    // Runs a save or an autosave and judges what it did to the resident size.
    void write (const char* what, const std::function<bool()>& run)
    {
        const double before = settledMegabytes();
        PeakWatch watch;
        const bool written = run();
        const double peak = watch.stop();
        const double after = settledMegabytes();
        const bool met = written && peak - before <= targetRiseMegabytes && after - before <= targetLeftMegabytes;
        ok &= met;
        std::printf ("%-34s %6.0f MB resident, %+5.0f MB at most while writing, %+5.0f MB after (targets %+.0f, %+.0f)%s%s\n",
                     what, after, peak - before, after - before, targetRiseMegabytes, targetLeftMegabytes,
                     written ? "" : " NOT WRITTEN", met ? "" : "  MISSED");
    }
};
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brenvo-bench", "");
    folder.createDirectory();
    // The autosave and the settings go to a home of the bench's own.
    const auto home = folder.getChildFile ("domov");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);

    const auto file = folder.getChildFile ("Obri/Obri.brenvo");
    const auto copy = folder.getChildFile ("Kopie/Kopie.brenvo");
    {
        Project project;
        bench::buildHugeSong (project);
        juce::String error;
        file.getParentDirectory().createDirectory();
        if (! writeProjectFile (project, file, error))
        {
            std::printf ("the song could not be written: %s\n", error.toRawUTF8());
            folder.deleteRecursively();
            return 1;
        }
    }
    malloc_trim (0); // what making the file took is not the session's

    Session s;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        MainComponent main;
        s.step ("empty song", settledMegabytes());

        PeakWatch opening;
        if (! open (main, file))
        {
            std::printf ("the song did not open\n");
            folder.deleteRecursively();
            return 1;
        }
        const double openingPeak = opening.stop();
        const double opened = settledMegabytes();
        s.step ("opened", opened, openingPeak);
        edit (main);
        s.step ("edited", settledMegabytes());
        s.write ("autosave", [&] { return autosave (main); });
        edit (main);
        s.write ("edited, autosave again", [&] { return autosave (main); });
        s.write ("save (Ctrl+S)", [&] { return save (main); });
        s.write ("save as another song", [&] { return saveAs (main, copy); });
        edit (main);
        s.write ("edited, saved again (Ctrl+S)", [&] { return save (main); });

        PeakWatch reopening;
        if (! open (main, file))
        {
            std::printf ("the song did not open again\n");
            folder.deleteRecursively();
            return 1;
        }
        const double reopeningPeak = reopening.stop();
        const double reopened = settledMegabytes();
        s.step ("opened again", reopened, reopeningPeak);
        edit (main);
        s.write ("edited, autosave", [&] { return autosave (main); });
        std::printf ("opened again and autosaved: %+.0f MB beside the first opening\n", settledMegabytes() - opened);
    }
    folder.deleteRecursively();
    return s.ok ? 0 : 1;
}
