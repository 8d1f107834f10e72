#pragma once

#include "arrangement/TimelineGeometry.h"
#include "project/Project.h"

#include <deque>
#include <unordered_map>
#include <vector>

namespace brenvo
{
// Snapshots of the whole track vector, taken before every track edit. A snapshot is a plain copy
// of the tracks: audio sources, note lists, the note editor's data, effect parameter blocks,
// processors and instruments are shared with the live project, so a step costs the track and clip
// records and what its edit replaced, and undo restores structure but not values changed in place
// in the shared objects (note lists and note editor's data are never changed while shared).
// Markers, the tempo map, the loop, the master settings and the id counter are not part of it.
// Message thread only.
class UndoHistory
{
public:
    static constexpr size_t maxSteps = 60;
    // What the steps may keep alive beyond the song itself (records, notes, the note editor's data,
    // audio and the records of missing audio); the oldest go first beyond it.
    static constexpr size_t defaultByteBudget = size_t (384) << 20;

    explicit UndoHistory (size_t byteBudget = defaultByteBudget) : budget (byteBudget) {}

    // Keeps a copy of the tracks as they are before an edit; forgets everything that was undone
    // and drops the oldest snapshots beyond maxSteps or the byte budget (the newest always stays).
    // Copies without the project lock: only the message thread changes the track vector.
    void push (const std::vector<Track>& tracks);

    // Swap the newest snapshot of one stack into the project under its lock, keeping the state
    // left for the other stack. False (and nothing changed) when there is nothing to swap in.
    // On success the selected track is clamped into the new track list and the clip selection
    // cleared; the caller marks the project changed and repaints.
    bool undo (Project& project, int& selectedTrack, ClipRef& selectedClip);
    bool redo (Project& project, int& selectedTrack, ClipRef& selectedClip);

    // A new or loaded project: undo never crosses into another song. Frees every step.
    void clear();

    bool canUndo() const noexcept { return ! undoStack.empty(); }
    bool canRedo() const noexcept { return ! redoStack.empty(); }
    size_t undoCount() const noexcept { return undoStack.size(); }
    size_t redoCount() const noexcept { return redoStack.size(); }

    // The bytes the steps keep alive that the given tracks (the song) do not hold as well.
    size_t heldBytes (const std::vector<Track>& song) const;

private:
    struct Step
    {
        std::vector<Track> tracks;
        size_t recordBytes = 0; // the track and clip records themselves, without shared objects
    };
    // Every shared block some step holds (a note list, note editor's data, an audio source, a
    // missing clip's record), with its size.
    struct Held
    {
        size_t holders = 0; // clips of the steps that hold it
        size_t bytes = 0;
    };

    bool step (Project& project, std::deque<Step>& from, std::deque<Step>& to, int& selectedTrack, ClipRef& selectedClip);
    void keep (Step& s);
    void forget (const Step& s);
    void dropOldest (const std::vector<Track>& song);
    size_t heldBeside (const std::vector<const void*>& songBlocks) const;

    size_t budget;
    std::deque<Step> undoStack, redoStack; // oldest first
    std::unordered_map<const void*, Held> blocks;
    size_t blockBytes = 0, recordBytes = 0;
};
} // namespace brenvo
