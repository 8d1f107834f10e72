#pragma once

#include "arrangement/TimelineGeometry.h"
#include "project/Project.h"

#include <deque>
#include <vector>

namespace brenvo
{
// Snapshots of the whole track vector, taken before every track edit. A snapshot is a plain copy
// of the tracks: audio sources, effect parameter blocks, processors and instruments are shared
// with the live project, so undo restores structure but not values changed in place in them.
// Markers, the tempo map, the loop, the master settings and the id counter are not part of it.
// Message thread only.
class UndoHistory
{
public:
    static constexpr size_t maxSteps = 60;

    // Keeps a copy of the tracks as they are before an edit; drops the oldest snapshot beyond
    // maxSteps and forgets everything that was undone. Copies without the project lock: only the
    // message thread changes the track vector.
    void push (const std::vector<Track>& tracks);

    // Swap the newest snapshot of one stack into the project under its lock, keeping the state
    // left for the other stack. False (and nothing changed) when there is nothing to swap in.
    // On success the selected track is clamped into the new track list and the clip selection
    // cleared; the caller marks the project changed and repaints.
    bool undo (Project& project, int& selectedTrack, ClipRef& selectedClip);
    bool redo (Project& project, int& selectedTrack, ClipRef& selectedClip);

    // A new or loaded project: undo never crosses into another song.
    void clear();

    bool canUndo() const noexcept { return ! undoStack.empty(); }
    bool canRedo() const noexcept { return ! redoStack.empty(); }
    size_t undoCount() const noexcept { return undoStack.size(); }
    size_t redoCount() const noexcept { return redoStack.size(); }

private:
    static bool step (Project& project, std::deque<std::vector<Track>>& from, std::deque<std::vector<Track>>& to,
                      int& selectedTrack, ClipRef& selectedClip);

    std::deque<std::vector<Track>> undoStack, redoStack; // oldest first
};
} // namespace brenvo
