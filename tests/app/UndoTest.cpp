// Undo and redo on the main component across every kind of edit: mouse gestures, keys and header
// controls share one history.
#include "MouseTestKit.h"

#include <fstream>

#include <unistd.h>

using namespace brenvo::test;

namespace
{
// The part of the song that undo restores, as text: tracks in order with their clips.
juce::String digest (const std::vector<brenvo::Track>& tracks)
{
    juce::String s;
    for (auto& t : tracks)
    {
        s << "track " << t.uid << " kind " << t.kind << " vol " << juce::String (t.volume, 4) << (t.mute ? " muted" : "")
          << "\n";
        for (auto& c : t.clips)
            s << "  clip " << c.id << " " << juce::String (c.start, 6) << " " << juce::String (c.offset, 6) << " "
              << juce::String (c.length, 6) << (c.muted ? " muted" : "") << "\n";
    }
    return s;
}

class Undo : public MouseFixture
{
};
} // namespace

TEST_F (Undo, EveryEditStepsBackAndForthThroughOneHistory)
{
    addClip (0, 1.0, 2.0);
    addClip (2, 6.0, 2.0);
    std::vector<juce::String> states { digest (main->project.tracks) };
    const auto done = [&] (const char* what)
    {
        const auto now = digest (main->project.tracks);
        EXPECT_NE (now, states.back()) << what << " changed nothing";
        states.push_back (now);
        EXPECT_EQ (main->undoHistory.undoCount(), states.size() - 1) << what;
    };

    gesture (at (2.0, 0), at (2.5, 2)); // the clip to track 2 at 1.5 s
    done ("move");
    main->engine.setPosition (2.5);
    main->runCommand ("split");
    done ("split");
    main->runCommand ("duplicate");
    done ("duplicate");
    main->runCommand ("muteClip");
    done ("mute");
    const float y = main->timeline.trackTop (1) + 60.0f;
    gesture ({ main->headerListRect.getX() + 80.0f, y }, { main->headerListRect.getX() + 130.0f, y });
    done ("volume");
    const auto pressRow = juce::Point<float> (main->headerListRect.getX() + 200.0f, main->timeline.trackTop (0) + 14.0f);
    gesture (pressRow, { pressRow.x, main->timeline.trackTop (1) + 60.0f });
    done ("reorder");
    const auto trimFrom = at (7.98, 2);
    gesture (trimFrom, trimFrom + juce::Point<float> (-50.0f, 0.0f));
    done ("trim");
    main->timeline.view.tool = brenvo::toolCut;
    press (at (6.5, 2));
    release (at (6.5, 2));
    done ("cut tool");
    main->timeline.view.tool = brenvo::toolErase;
    press (at (6.8, 2));
    release (at (6.8, 2));
    done ("erase tool");
    main->timeline.view.tool = brenvo::toolSelect;

    for (size_t i = states.size() - 1; i-- > 0;)
    {
        main->undo();
        EXPECT_EQ (digest (main->project.tracks), states[i]) << "after undoing to state " << i;
    }
    EXPECT_FALSE (main->undoHistory.canUndo());
    main->undo(); // nothing left: nothing changes
    EXPECT_EQ (digest (main->project.tracks), states.front());

    for (size_t i = 1; i < states.size(); ++i)
    {
        main->redo();
        EXPECT_EQ (digest (main->project.tracks), states[i]) << "after redoing to state " << i;
    }
    EXPECT_FALSE (main->undoHistory.canRedo());

    // A new edit after an undo forgets what was undone.
    main->undo();
    EXPECT_TRUE (main->undoHistory.canRedo());
    main->runCommand ("newTrack");
    EXPECT_FALSE (main->undoHistory.canRedo());
}

TEST_F (Undo, UndoClearsTheSelectionAndKeepsTheSelectedTrackInRange)
{
    addClip (0, 1.0, 2.0);
    gesture (at (2.0, 0), at (2.5, 2));
    EXPECT_EQ (main->timeline.view.selectedTrack, 2);
    EXPECT_FALSE (main->timeline.view.selectedClip.isNone());

    main->runCommand ("newTrack");
    EXPECT_EQ (main->timeline.view.selectedTrack, 3);
    main->undo();
    EXPECT_EQ (main->timeline.view.selectedTrack, 2); // the fourth track is gone again
    EXPECT_TRUE (main->timeline.view.selectedClip.isNone());
    EXPECT_TRUE (main->unsavedChanges);
}

TEST_F (Undo, NewSongStartsWithAnEmptyHistory)
{
    addClip (0, 1.0, 2.0);
    gesture (at (2.0, 0), at (3.0, 0));
    main->runCommand ("undo");
    ASSERT_TRUE (main->undoHistory.canUndo() || main->undoHistory.canRedo());

    main->startNewProject (-1);
    EXPECT_FALSE (main->undoHistory.canUndo());
    EXPECT_FALSE (main->undoHistory.canRedo());
    EXPECT_FALSE (main->menuBarMenu (1).find (201)->enabled);
    EXPECT_FALSE (main->menuBarMenu (1).find (202)->enabled);
}

// A history that kept a few hundred megabytes of replaced notes gives them back to the system when
// a new song starts, not only to the allocator: the process's resident size falls with it.
TEST_F (Undo, ANewSongGivesTheHistorysMemoryBackToTheSystem)
{
    const auto residentMegabytes = []
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1.0e6;
    };

    // 400 clips of 1,000 notes: 12.8 MB of lists, all replaced by each of 20 edits.
    auto& p = main->project;
    for (int c = 0; c < 400; ++c)
    {
        brenvo::Clip clip;
        clip.id = ++p.nextId;
        clip.midi = true;
        clip.start = c;
        clip.length = 1.0;
        std::vector<brenvo::ClipNote> notes;
        for (int n = 0; n < 1000; ++n)
            notes.push_back ({ ++p.nextId, n * 0.001, 0.0005, 40 + n % 40, 100 });
        clip.notes = std::move (notes);
        p.tracks[1].clips.push_back (std::move (clip));
    }
    for (int i = 0; i < 20; ++i)
        main->fxEditTracks ([] (std::vector<brenvo::Track>& tracks) {
            for (auto& c : tracks[1].clips)
                for (auto& n : c.notes.edit())
                    n.pitch = 40 + (n.pitch + 1) % 40;
        });
    ASSERT_EQ (main->undoHistory.undoCount(), 20u);
    const double held = residentMegabytes();

    main->startNewProject (-1);
    // The pages go back on a thread of their own.
    EXPECT_TRUE (waitFor ([&] { return held - residentMegabytes() > 200.0; }, 30000))
        << held << " MB resident with the history, " << residentMegabytes() << " MB after a new song";
}
