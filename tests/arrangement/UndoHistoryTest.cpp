#include "arrangement/UndoHistory.h"
#include "effects/EffectSlots.h"
#include "engine/synth/Instrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace brenvo;

namespace
{
// An edit the way every command makes one: snapshot, then the change under the lock.
void renameFirstTrack (Project& p, UndoHistory& h, const juce::String& name)
{
    h.push (p.tracks);
    const ScopedLock sl (p.lock);
    p.tracks[0].name = name;
}
} // namespace

TEST (UndoHistory, KeepsSixtyStepsAndDropsTheOldest)
{
    Project p;
    UndoHistory h;
    int sel = 0;
    ClipRef clip;

    for (int i = 1; i <= 61; ++i)
        renameFirstTrack (p, h, "edit " + juce::String (i));
    EXPECT_EQ (h.undoCount(), 60u);

    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (h.undo (p, sel, clip)) << i;
    EXPECT_EQ (p.tracks[0].name, "edit 1"); // the state before the first edit was dropped
    EXPECT_FALSE (h.undo (p, sel, clip));
    EXPECT_EQ (p.tracks[0].name, "edit 1");
    EXPECT_EQ (h.redoCount(), 60u);

    // Redo walks forward again, and the total never grows past what was there.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (h.redo (p, sel, clip));
    EXPECT_EQ (p.tracks[0].name, "edit 61");
    EXPECT_FALSE (h.redo (p, sel, clip));
    EXPECT_EQ (h.undoCount(), 60u);
}

TEST (UndoHistory, ANewEditForgetsWhatWasUndone)
{
    Project p;
    UndoHistory h;
    int sel = 0;
    ClipRef clip;

    renameFirstTrack (p, h, "a");
    renameFirstTrack (p, h, "b");
    ASSERT_TRUE (h.undo (p, sel, clip));
    EXPECT_EQ (p.tracks[0].name, "a");
    EXPECT_TRUE (h.canRedo());

    renameFirstTrack (p, h, "c");
    EXPECT_FALSE (h.canRedo());
    EXPECT_FALSE (h.redo (p, sel, clip));
    EXPECT_EQ (p.tracks[0].name, "c");

    ASSERT_TRUE (h.undo (p, sel, clip));
    EXPECT_EQ (p.tracks[0].name, "a");

    h.clear();
    EXPECT_FALSE (h.canUndo());
    EXPECT_FALSE (h.undo (p, sel, clip));
}

TEST (UndoHistory, RestoresStructureButNotValuesChangedInPlace)
{
    Project p;
    {
        const ScopedLock sl (p.lock);
        p.tracks.push_back (p.createMidiTrack (2, Instrument::synth));
    }
    UndoHistory h;
    int sel = 0;
    ClipRef clip;

    // Adding an effect is undone...
    h.push (p.tracks);
    {
        const ScopedLock sl (p.lock);
        p.tracks[0].effects.push_back (makeEffect (EffectType::eq, ++p.nextId));
    }
    auto params = p.tracks[0].effects[0].params;
    const auto processor = p.tracks[0].effects[0].processor;

    // ...a knob turned in place is not: the snapshot shares the parameter block.
    h.push (p.tracks);
    params->params[0].store (0.123f);
    const auto instrument = p.tracks[1].instrument;
    {
        const ScopedLock sl (p.lock);
        p.tracks[0].name = "renamed";
    }

    ASSERT_TRUE (h.undo (p, sel, clip));
    EXPECT_EQ (p.tracks[0].name, juce::String ("Stopa 1"));
    ASSERT_EQ (p.tracks[0].effects.size(), 1u);
    EXPECT_EQ (p.tracks[0].effects[0].params, params);
    EXPECT_EQ (p.tracks[0].effects[0].processor, processor); // the audio thread keeps its objects
    EXPECT_FLOAT_EQ (p.tracks[0].effects[0].params->params[0].load(), 0.123f);
    EXPECT_EQ (p.tracks[1].instrument, instrument);

    ASSERT_TRUE (h.undo (p, sel, clip));
    EXPECT_TRUE (p.tracks[0].effects.empty());
}

TEST (UndoHistory, LeavesMarkersTempoAndIdsAlone)
{
    Project p;
    UndoHistory h;
    int sel = 0;
    ClipRef clip;

    renameFirstTrack (p, h, "x");
    p.markers.push_back ({ ++p.nextId, 4.0, juce::String::fromUTF8 ("Refrén") });
    setTempoPoint (p.tempoMap, { 0, 90.0, 3, 4 });
    const int idsBefore = p.nextId;

    ASSERT_TRUE (h.undo (p, sel, clip));
    EXPECT_EQ (p.markers.size(), 1u);
    EXPECT_EQ (p.tempoMap[0].bpm, 90.0);
    EXPECT_EQ (p.nextId, idsBefore);
}

TEST (UndoHistory, ClampsTheSelectionIntoTheRestoredTracks)
{
    struct Case { int selected, expected; };
    const Case cases[] = { { 3, 0 }, { -1, 0 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        Project p;
        UndoHistory h;
        h.push (p.tracks); // one track
        {
            const ScopedLock sl (p.lock);
            for (int i = 0; i < 3; ++i)
                p.tracks.push_back (p.createTrack (i + 2));
        }
        int sel = c.selected;
        ClipRef clip { 2, 7 };
        ASSERT_TRUE (h.undo (p, sel, clip));
        EXPECT_EQ (sel, c.expected) << c.selected;
        EXPECT_TRUE (clip.isNone());
    }
}

// The audio thread only tries the lock, so whatever it reads while it holds the lock must stay
// whole: undo and redo wait for the lock and swap only inside it. A slow holder here must never
// see the tracks change under it; it can only make the swap wait (never fail this test wrongly).
TEST (UndoHistory, UndoAndRedoSwapOnlyInsideTheProjectLock)
{
    Project p;
    UndoHistory h;
    int sel = 0;
    ClipRef clip;

    for (int i = 0; i < 2; ++i)
    {
        h.push (p.tracks);
        const ScopedLock sl (p.lock);
        p.tracks.push_back (p.createTrack (i + 2));
    }

    for (bool undoing : { true, false })
    {
        std::atomic<bool> holding { false };
        std::atomic<bool> changedWhileHeld { false };
        const size_t before = p.tracks.size();

        std::thread holder ([&] {
            const ScopedLock sl (p.lock);
            holding = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            changedWhileHeld = p.tracks.size() != before;
        });
        while (! holding.load())
            std::this_thread::yield();

        ASSERT_TRUE (undoing ? h.undo (p, sel, clip) : h.redo (p, sel, clip));
        holder.join();

        EXPECT_FALSE (changedWhileHeld.load()) << (undoing ? "undo" : "redo");
        EXPECT_EQ (p.tracks.size(), undoing ? before - 1 : before + 1);
    }
}
