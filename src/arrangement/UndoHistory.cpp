#include "arrangement/UndoHistory.h"

#include "platform/Memory.h"
#include "project/ProcessorPreparation.h"

#include <algorithm>

namespace brenvo
{
namespace
{
template <typename T>
size_t vectorBytes (const std::vector<T>& v) noexcept
{
    return v.capacity() * sizeof (T);
}

size_t trackRecordBytes (const std::vector<Track>& tracks)
{
    size_t bytes = vectorBytes (tracks);
    for (const auto& t : tracks)
    {
        bytes += vectorBytes (t.clips) + vectorBytes (t.autoVolume) + vectorBytes (t.autoLanes) + vectorBytes (t.barRules)
                 + vectorBytes (t.effects);
        for (const auto& lane : t.autoLanes)
            bytes += vectorBytes (lane.points);
    }
    return bytes;
}
} // namespace

void UndoHistory::keep (Step& s)
{
    s.recordBytes = trackRecordBytes (s.tracks);
    recordBytes += s.recordBytes;
    for (const auto& t : s.tracks)
        for (const auto& c : t.clips)
            if (const void* list = c.notes.storage())
            {
                auto& held = lists[list];
                if (held.holders++ == 0)
                {
                    // Shared lists are never changed, so the size taken now stays right.
                    held.bytes = c.notes.storageBytes();
                    listBytes += held.bytes;
                }
            }
}

void UndoHistory::forget (const Step& s)
{
    recordBytes -= s.recordBytes;
    for (const auto& t : s.tracks)
        for (const auto& c : t.clips)
            if (const void* list = c.notes.storage())
            {
                const auto it = lists.find (list);
                if (it != lists.end() && --it->second.holders == 0)
                {
                    listBytes -= it->second.bytes;
                    lists.erase (it);
                }
            }
}

size_t UndoHistory::heldBytes (const std::vector<Track>& song) const
{
    std::vector<const void*> songLists;
    for (const auto& t : song)
        for (const auto& c : t.clips)
            if (const void* list = c.notes.storage())
                songLists.push_back (list);
    // A list the song holds twice (a split's halves) counts once.
    std::sort (songLists.begin(), songLists.end());
    songLists.erase (std::unique (songLists.begin(), songLists.end()), songLists.end());

    size_t shared = 0;
    for (const void* list : songLists)
        if (const auto it = lists.find (list); it != lists.end())
            shared += it->second.bytes;
    return recordBytes + listBytes - shared;
}

void UndoHistory::dropOldest (const std::vector<Track>& song)
{
    while (undoStack.size() > maxSteps)
    {
        forget (undoStack.front());
        undoStack.pop_front();
    }
    while (undoStack.size() > 1 && heldBytes (song) > budget)
    {
        forget (undoStack.front());
        undoStack.pop_front();
    }
}

void UndoHistory::push (const std::vector<Track>& tracks)
{
    for (const auto& s : redoStack)
        forget (s);
    redoStack.clear();

    undoStack.push_back ({ tracks });
    keep (undoStack.back());
    dropOldest (tracks);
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

bool UndoHistory::step (Project& project, std::deque<Step>& from, std::deque<Step>& to, int& selectedTrack,
                        ClipRef& selectedClip)
{
    if (from.empty())
        return false;

    // The live state moves onto the other stack instead of being copied: it is the same value.
    auto incoming = std::move (from.back());
    from.pop_back();
    forget (incoming);
    to.emplace_back();

    {
        const ScopedLock sl (project.lock);
        std::swap (to.back().tracks, project.tracks);
        std::swap (project.tracks, incoming.tracks);
        // A snapshot may hold effects last prepared before the device changed its rate. Under the
        // lock, because their processors are shared with the tracks the audio thread may be playing.
        prepareTracks (project.tracks, project.processingRate.load());
    }
    // incoming is empty here: the swaps left the old vector on the other stack.
    keep (to.back());
    dropOldest (project.tracks);

    const int count = (int) project.tracks.size();
    selectedTrack = std::max (0, std::min (selectedTrack, count - 1));
    selectedClip = {};
    return true;
}

void UndoHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
    lists.clear();
    listBytes = recordBytes = 0;
    platform::releaseFreedMemory();
}
} // namespace brenvo
