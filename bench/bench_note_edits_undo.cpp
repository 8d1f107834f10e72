// Edits and undo on songs whose audio clips carry the note editor's data: 10 clips with 500 edited
// notes each and 20 clips with 2,000, each clip five seconds of stereo audio, edited 60 times
// through the main component as the window edits (a track muted, as Alt+M does), then undone and
// redone. Each edit, undo and redo
// must hold the window under 50 ms and add under 10 MB to the memory in use, the history must stay
// within its byte budget, and its count must see what the steps hold (the memory they added, less
// 5 MB). Exits 1 when a target is missed.

#include "EditFigures.h"

#include "app/MainComponent.h"
#include "project/Source.h"

#include <cstdio>

using namespace brenvo;
using namespace bench;

namespace
{
constexpr int edits = 60;
constexpr double targetEditMs = 50.0;
constexpr double targetEditMegabytes = 10.0;

bool report (const char* what, const EditFigures& f)
{
    return reportEdits (what, f, targetEditMs, targetEditMegabytes);
}

// The note editor's data as it stores it: a row of ten numbers for each note.
juce::var noteEdits (int clip, int notesPerClip)
{
    juce::Array<juce::var> rows;
    for (int n = 0; n < notesPerClip; ++n)
    {
        const double start = n * 0.0025;
        rows.add (juce::Array<juce::var> { start, start + 0.002, 57.0 + n % 12, 57.0 + (n + clip) % 12, 1.0, 0.8, 0.0, 0.04,
                                           0.0, 1.0 });
    }
    return rows;
}

std::shared_ptr<Source> audio()
{
    auto s = std::make_shared<Source>();
    s->sampleRate = 48000.0;
    s->buffer.setSize (2, 5 * 48000);
    s->buffer.clear();
    s->peaks = computePeaks (s->buffer);
    return s;
}


// One song's edits, undos and redos on a fresh main component; false when a target is missed.
bool run (int clips, int notesPerClip)
{
    MainComponent main;
    {
        auto tracks = main.project.tracks;
        for (int i = 0; i < clips; ++i)
        {
            Clip c;
            c.id = ++main.project.nextId;
            c.start = i * 6.0;
            c.length = 5.0;
            c.source = audio();
            c.tuneSource = audio();
            c.tuneEdits = noteEdits (i, notesPerClip);
            tracks[0].clips.push_back (std::move (c));
        }
        const ScopedLock hold (main.project.lock);
        std::swap (main.project.tracks, tracks);
    }
    main.undoHistory.clear();
    std::printf ("song    %d audio clips with %d edited notes each, %.0f MB in use\n", clips, notesPerClip, megabytesInUse());

    const double before = megabytesInUse();
    main.timeline.view.selectedTrack = 0;
    bool ok = report ("mute a track (Alt+M)", measureEdits (edits, [&] { main.runCommand ("trackMute"); }));
    const double held = (double) main.undoHistory.heldBytes (main.project.tracks) / 1.0e6;
    const double added = megabytesInUse() - before;
    const bool bounded = held <= (double) UndoHistory::defaultByteBudget / 1.0e6 && added <= held + 5.0;
    ok &= bounded;
    std::printf ("history %zu steps: %+.1f MB in use, %.1f MB kept beside the song by its count (budget %.0f MB)%s\n",
                 main.undoHistory.undoCount(), added, held, (double) UndoHistory::defaultByteBudget / 1.0e6,
                 bounded ? "" : "  MISSED");

    ok &= report ("undo", measureEdits ((int) main.undoHistory.undoCount(), [&] { main.undo(); }));
    ok &= report ("redo", measureEdits ((int) main.undoHistory.redoCount(), [&] { main.redo(); }));
    return ok;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    bool ok = run (10, 500);
    std::printf ("\n");
    ok &= run (20, 2000);
    return ok ? 0 : 1;
}
