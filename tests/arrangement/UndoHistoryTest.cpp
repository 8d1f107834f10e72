#include "arrangement/ClipEdits.h"
#include "arrangement/UndoHistory.h"
#include "effects/EffectSlots.h"
#include "engine/synth/Instrument.h"
#include "project/Source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// A MIDI track (index 1) of `clips` one-second clips with `notes` notes each.
void addMidiClips (Project& p, int clips, int notes)
{
    auto track = p.createMidiTrack (2, Instrument::synth);
    for (int c = 0; c < clips; ++c)
    {
        Clip clip;
        clip.id = ++p.nextId;
        clip.midi = true;
        clip.start = c;
        clip.length = 1.0;
        std::vector<ClipNote> list;
        for (int n = 0; n < notes; ++n)
            list.push_back ({ ++p.nextId, n * 0.9 / notes, 0.5 / notes, 40 + (n + c) % 40, 1 + n % 127 });
        clip.notes = std::move (list);
        track.clips.push_back (std::move (clip));
    }
    const ScopedLock sl (p.lock);
    p.tracks.push_back (std::move (track));
}

// Every note of every clip, by value, as "clip id: id start length pitch velocity; …" lines.
std::string allNotes (const Project& p)
{
    std::string s;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips)
        {
            s += std::to_string (c.id) + ":";
            for (const auto& n : c.notes)
                s += " " + std::to_string (n.id) + " " + std::to_string (n.start) + " " + std::to_string (n.length) + " "
                     + std::to_string (n.pitch) + " " + std::to_string (n.velocity) + ";";
            s += "\n";
        }
    return s;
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

// An edit of one clip costs that clip's notes: the other clips' lists are the same lists in every
// step, and the step keeps alive only the list the edit replaced.
TEST (UndoHistory, StepsShareTheNotesOfClipsTheEditLeftAlone)
{
    Project p;
    addMidiClips (p, 3, 1000);
    UndoHistory h;
    int sel = 0;
    ClipRef clip;
    auto& clips = p.tracks[1].clips;
    const ClipNote* lists[] = { clips[0].notes.data(), clips[1].notes.data(), clips[2].notes.data() };

    h.push (p.tracks);
    {
        const ScopedLock sl (p.lock);
        clips[1].notes.edit()[10].pitch += 1;
    }
    EXPECT_NE (clips[1].notes.data(), lists[1]); // the shared list was left as it was
    const size_t listBytes = 1000 * sizeof (ClipNote);
    EXPECT_GE (h.heldBytes (p.tracks), listBytes);
    EXPECT_LT (h.heldBytes (p.tracks), listBytes + 16 * 1024) << "more than the replaced list and the records";
    const ClipNote* edited = clips[1].notes.data();

    ASSERT_TRUE (h.undo (p, sel, clip));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.tracks[1].clips[(size_t) i].notes.data(), lists[i]) << "clip " << i << " after undo";
    ASSERT_TRUE (h.redo (p, sel, clip));
    EXPECT_EQ (p.tracks[1].clips[0].notes.data(), lists[0]);
    EXPECT_EQ (p.tracks[1].clips[1].notes.data(), edited);
    EXPECT_EQ (p.tracks[1].clips[2].notes.data(), lists[2]);
}

// Whatever an edit does to one clip's notes, undo brings back every note of the song as it was
// and redo the edited state, though the steps share the lists the edit did not change.
TEST (UndoHistory, UndoAndRedoOfAClipEditRestoreEveryNote)
{
    struct Case
    {
        const char* what;
        std::function<void (Clip&)> edit;
    };
    const Case cases[] = {
        { "move a note", [] (Clip& c) { c.notes.edit()[3].start += 0.05; } },
        { "add a note", [] (Clip& c) { c.notes.push_back ({ 999, 0.5, 0.1, 61, 90 }); } },
        { "delete notes", [] (Clip& c) {
             auto& n = c.notes.edit();
             n.erase (n.begin() + 2, n.begin() + 5);
         } },
        { "replace the list", [] (Clip& c) { c.notes = std::vector<ClipNote> { { 998, 0.1, 0.2, 50, 80 } }; } },
        { "clear the list", [] (Clip& c) { c.notes.clear(); } },
    };

    for (bool split : { false, true })
        for (const auto& c : cases)
        {
            Project p;
            addMidiClips (p, 3, 8);
            UndoHistory h;
            int sel = 0;
            ClipRef clip;
            // A split's halves share one list until one of them changes.
            if (split)
                ASSERT_TRUE (splitClip (p, h, { 1, p.tracks[1].clips[1].id }, 1.5));
            const auto before = allNotes (p);

            h.push (p.tracks);
            {
                const ScopedLock sl (p.lock);
                c.edit (p.tracks[1].clips[1]);
            }
            const auto after = allNotes (p);
            ASSERT_NE (after, before) << c.what;

            ASSERT_TRUE (h.undo (p, sel, clip));
            EXPECT_EQ (allNotes (p), before) << c.what << (split ? " on a split half" : "");
            ASSERT_TRUE (h.redo (p, sel, clip));
            EXPECT_EQ (allNotes (p), after) << c.what << (split ? " on a split half" : "");
        }
}

// Each edit here replaces a 32 kB list, so a budget of 200 kB keeps about six steps: the oldest
// go, the newest stay whole, and the kept bytes stay near the budget.
TEST (UndoHistory, DropsTheOldestStepsBeyondItsByteBudget)
{
    constexpr size_t budget = 200 * 1024;
    Project p;
    addMidiClips (p, 1, 1000);
    UndoHistory h (budget);
    int sel = 0;
    ClipRef clip;

    constexpr int edits = 20;
    for (int i = 1; i <= edits; ++i)
    {
        h.push (p.tracks);
        const ScopedLock sl (p.lock);
        p.tracks[1].name = "edit " + juce::String (i);
        auto list = p.tracks[1].clips[0].notes.list();
        for (auto& n : list)
            n.velocity = i;
        p.tracks[1].clips[0].notes = std::move (list);
    }
    // The budget is checked as a step is taken, before its edit: one list more may be kept.
    EXPECT_LE (h.heldBytes (p.tracks), budget + 1000 * sizeof (ClipNote));
    EXPECT_GE (h.undoCount(), 4u);
    EXPECT_LT (h.undoCount(), 8u);

    // Undo walks back through the newest edits in order, each with its own notes.
    int expected = edits - 1;
    while (h.undo (p, sel, clip))
    {
        EXPECT_EQ (p.tracks[1].name, "edit " + juce::String (expected));
        EXPECT_EQ (p.tracks[1].clips[0].notes[500].velocity, expected);
        --expected;
    }
    EXPECT_GT (expected, 0) << "the oldest steps were kept";
}

namespace
{
// The note editor's data of `notes` edited notes, as the editor stores it: a row of ten numbers each.
juce::var noteEdits (int notes, double shift)
{
    juce::Array<juce::var> rows;
    for (int n = 0; n < notes; ++n)
        rows.add (juce::Array<juce::var> { n * 0.5, n * 0.5 + 0.4, 60.0, 60.0 + shift, 1.0, 1.0, 0.0, 0.04, 0.0, 1.0 });
    return rows;
}

std::shared_ptr<Source> silence (double seconds)
{
    auto s = std::make_shared<Source>();
    s->buffer.setSize (2, (int) (seconds * 48000.0));
    s->buffer.clear();
    s->sampleRate = 48000.0;
    return s;
}
} // namespace

// The note editor's data and the audio are shared with the song as the note lists are: a step
// copies none of it, and counts whatever of it only the steps still keep, each block once.
TEST (UndoHistory, StepsShareNoteEditsAndCountTheEditsAndAudioOnlyTheyKeep)
{
    Project p;
    for (int i = 0; i < 3; ++i)
    {
        Clip c;
        c.id = ++p.nextId;
        c.start = i * 10.0;
        c.length = 5.0;
        c.source = silence (5.0);
        c.tuneSource = silence (5.0);
        c.tuneEdits = noteEdits (2000, i);
        p.tracks[0].clips.push_back (c);
    }
    const auto editsOf = [&p] (size_t i) { return p.tracks[0].clips[i].tuneEdits.get().getArray(); };
    const juce::Array<juce::var>* edits[] = { editsOf (0), editsOf (1), editsOf (2) };
    const size_t editBytes = p.tracks[0].clips[0].tuneEdits.storageBytes();
    const size_t audioBytes = 2 * 5 * 48000 * sizeof (float);
    ASSERT_GT (editBytes, 2000 * 10 * sizeof (juce::var));

    UndoHistory h;
    int sel = 0;
    ClipRef clip;
    renameFirstTrack (p, h, "a");
    EXPECT_LT (h.heldBytes (p.tracks), 16 * 1024u) << "a step of a renamed track keeps only its records";
    ASSERT_TRUE (h.undo (p, sel, clip));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (editsOf (i), edits[i]) << "clip " << i << ": the step copied its note edits";
    ASSERT_TRUE (h.redo (p, sel, clip));

    // The edits of clip 0 replaced: the step keeps the old ones.
    h.push (p.tracks);
    {
        const ScopedLock sl (p.lock);
        p.tracks[0].clips[0].tuneEdits = noteEdits (2000, 5);
    }
    const auto replaced = h.heldBytes (p.tracks);
    EXPECT_GE (replaced, editBytes);
    EXPECT_LT (replaced, editBytes + 16 * 1024);

    // Clip 2 deleted: its edits and both its sources are the steps' alone now.
    h.push (p.tracks);
    {
        const ScopedLock sl (p.lock);
        p.tracks[0].clips.pop_back();
    }
    const auto deleted = h.heldBytes (p.tracks);
    EXPECT_GE (deleted, replaced + editBytes + 2 * audioBytes);
    EXPECT_LT (deleted, replaced + editBytes + 2 * audioBytes + 16 * 1024);

    // Undone, the song holds it all again.
    ASSERT_TRUE (h.undo (p, sel, clip));
    ASSERT_TRUE (h.undo (p, sel, clip));
    EXPECT_EQ (editsOf (0), edits[0]);
    EXPECT_LT (h.heldBytes (p.tracks), editBytes + 16 * 1024);

    // A budget of a little over one replaced data keeps the newest step or two.
    UndoHistory small (editBytes + editBytes / 2);
    for (int i = 0; i < 5; ++i)
    {
        small.push (p.tracks);
        const ScopedLock sl (p.lock);
        p.tracks[0].clips[1].tuneEdits = noteEdits (2000, 10 + i);
    }
    EXPECT_LE (small.undoCount(), 2u);
    EXPECT_LE (small.heldBytes (p.tracks), 2 * editBytes + 16 * 1024);
}
