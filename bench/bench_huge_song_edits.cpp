// Edits on the largest song a user is known to have made (2.5 million MIDI notes on ten tracks),
// made as the window makes them: muting a track (Alt+M), moving a clip to the next track (the
// cursor keys), transposing one clip's notes, then undo and redo. Each must hold the window under
// 50 ms of wall-clock time and add under 10 MB to the memory in use; the figures are printed per
// kind of edit (the worst of its repetitions). Then 60 edits fill the history, which must stay
// within its byte budget, and a new song must take under 50 ms and give the memory back: the
// process's resident size afterwards is printed beside the song's own. Exits 1 when a target is missed.

#include "EditFigures.h"
#include "HugeSong.h"

#include "app/MainComponent.h"

#include <cstdio>

using namespace brenvo;
using namespace bench;

namespace
{
constexpr double targetEditMs = 50.0;
constexpr double targetEditMegabytes = 10.0;

bool report (const char* what, const EditFigures& f)
{
    return reportEdits (what, f, targetEditMs, targetEditMegabytes);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    MainComponent main;
    {
        std::vector<Track> none;
        const ScopedLock hold (main.project.lock);
        std::swap (main.project.tracks, none);
    }
    const size_t notes = bench::buildHugeSong (main.project);
    main.undoHistory.clear();
    const double songResident = residentMegabytes();
    std::printf ("song    %zu notes, %.0f MB in use, %.0f MB resident\n", notes, megabytesInUse(), songResident);

    bool ok = true;
    main.timeline.view.selectedTrack = 3;
    ok &= report ("mute a track (Alt+M)", measureEdits (10, [&] { main.runCommand ("trackMute"); }));

    main.timeline.view.selectedClip = { 3, main.project.tracks[3].clips[0].id };
    bool down = true;
    ok &= report ("move a clip a track down/up", measureEdits (10, [&] {
                      main.runCommand (down ? "clipDown" : "clipUp");
                      down = ! down;
                  }));

    const ClipRef transposed { 5, main.project.tracks[5].clips[100].id };
    ok &= report ("transpose one clip's notes", measureEdits (10, [&] { main.transposeClip (transposed, 1); }));
    ok &= report ("undo", measureEdits (10, [&] { main.undo(); }));
    ok &= report ("redo", measureEdits (10, [&] { main.redo(); }));

    for (int i = 0; i < 60; ++i)
        main.runCommand ("trackMute");
    const double held = (double) main.undoHistory.heldBytes (main.project.tracks) / 1.0e6;
    const bool bounded = held <= (double) UndoHistory::defaultByteBudget / 1.0e6;
    ok &= bounded;
    std::printf ("history %zu steps keep %.1f MB beside the song (budget %.0f MB), %.0f MB resident%s\n",
                 main.undoHistory.undoCount(), held, (double) UndoHistory::defaultByteBudget / 1.0e6, residentMegabytes(),
                 bounded ? "" : "  MISSED");

    const auto start = WallClock::now();
    main.startNewProject (-1);
    const double newSongMs = msSince (start);
    const bool quick = newSongMs < targetEditMs;
    ok &= quick;
    // The freed pages go back to the system on a thread of their own: wait for them a while.
    for (int i = 0; i < 50 && residentMegabytes() > songResident / 2.0; ++i)
        juce::Thread::sleep (100);
    std::printf ("new song in %.1f ms (target %.0f ms)%s: %.0f MB in use, %.0f MB resident (the huge song alone: %.0f MB)\n",
                 newSongMs, targetEditMs, quick ? "" : "  MISSED", megabytesInUse(), residentMegabytes(), songResident);
    return ok ? 0 : 1;
}
