#include "arrangement/UndoHistory.h"

#include "project/ProcessorPreparation.h"

#include <algorithm>

namespace brenvo
{
void UndoHistory::push (const std::vector<Track>& tracks)
{
    undoStack.push_back (tracks);
    while (undoStack.size() > maxSteps)
        undoStack.pop_front();
    redoStack.clear();
}

bool UndoHistory::undo (Project& project, int& selectedTrack, ClipRef& selectedClip)
{
    return step (project, undoStack, redoStack, selectedTrack, selectedClip);
}

bool UndoHistory::redo (Project& project, int& selectedTrack, ClipRef& selectedClip)
{
    // Every redo entry came from the undo stack, so this push never grows the total.
    return step (project, redoStack, undoStack, selectedTrack, selectedClip);
}

bool UndoHistory::step (Project& project, std::deque<std::vector<Track>>& from, std::deque<std::vector<Track>>& to,
                        int& selectedTrack, ClipRef& selectedClip)
{
    if (from.empty())
        return false;

    // The live state moves onto the other stack instead of being copied: it is the same value.
    auto incoming = std::move (from.back());
    from.pop_back();
    to.emplace_back();

    {
        const ScopedLock sl (project.lock);
        std::swap (to.back(), project.tracks);
        std::swap (project.tracks, incoming);
        // A snapshot may hold effects last prepared before the device changed its rate. Under the
        // lock, because their processors are shared with the tracks the audio thread may be playing.
        prepareTracks (project.tracks, project.processingRate.load());
    }
    // incoming is empty here: the swaps left the old vector on the other stack.

    const int count = (int) project.tracks.size();
    selectedTrack = std::max (0, std::min (selectedTrack, count - 1));
    selectedClip = {};
    return true;
}

void UndoHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
}
} // namespace brenvo
