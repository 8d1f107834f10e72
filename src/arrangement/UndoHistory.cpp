#include "arrangement/UndoHistory.h"

#include "platform/Memory.h"
#include "project/ProcessorPreparation.h"
#include "project/Source.h"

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

size_t sourceBytes (const Source& s)
{
    return (size_t) sourceBytesNeeded (s.buffer.getNumChannels(), s.buffer.getNumSamples());
}

// Calls back with every shared block a clip holds and its size. Each is never changed while
// shared (a source's samples not at all), so a size taken once stays right.
template <typename Visit>
void forEachBlock (const Clip& c, Visit&& visit)
{
    if (const void* list = c.notes.storage())
        visit (list, [&c] { return c.notes.storageBytes(); });
    if (const void* edits = c.tuneEdits.storage())
        visit (edits, [&c] { return c.tuneEdits.storageBytes(); });
    if (c.source != nullptr)
        visit (c.source.get(), [&c] { return sourceBytes (*c.source); });
    if (c.tuneSource != nullptr)
        visit (c.tuneSource.get(), [&c] { return sourceBytes (*c.tuneSource); });
    if (c.kept != nullptr)
        visit (c.kept.get(), [&c] { return sizeof (KeptClipRecord) + varBytes (c.kept->record); });
}

// The distinct blocks the song holds, sorted: one held twice (a split's halves) counts once.
std::vector<const void*> blocksOf (const std::vector<Track>& song)
{
    std::vector<const void*> found;
    for (const auto& t : song)
        for (const auto& c : t.clips)
            forEachBlock (c, [&found] (const void* block, auto&&) { found.push_back (block); });
    std::sort (found.begin(), found.end());
    found.erase (std::unique (found.begin(), found.end()), found.end());
    return found;
}
} // namespace

void UndoHistory::keep (Step& s)
{
    s.recordBytes = trackRecordBytes (s.tracks);
    recordBytes += s.recordBytes;
    for (const auto& t : s.tracks)
        for (const auto& c : t.clips)
            forEachBlock (c, [this] (const void* block, auto&& size) {
                auto& held = blocks[block];
                if (held.holders++ == 0)
                {
                    held.bytes = size();
                    blockBytes += held.bytes;
                }
            });
}

void UndoHistory::forget (const Step& s)
{
    recordBytes -= s.recordBytes;
    for (const auto& t : s.tracks)
        for (const auto& c : t.clips)
            forEachBlock (c, [this] (const void* block, auto&&) {
                const auto it = blocks.find (block);
                if (it != blocks.end() && --it->second.holders == 0)
                {
                    blockBytes -= it->second.bytes;
                    blocks.erase (it);
                }
            });
}

size_t UndoHistory::heldBeside (const std::vector<const void*>& songBlocks) const
{
    size_t shared = 0;
    for (const void* block : songBlocks)
        if (const auto it = blocks.find (block); it != blocks.end())
            shared += it->second.bytes;
    return recordBytes + blockBytes - shared;
}

size_t UndoHistory::heldBytes (const std::vector<Track>& song) const { return heldBeside (blocksOf (song)); }

void UndoHistory::dropOldest (const std::vector<Track>& song)
{
    while (undoStack.size() > maxSteps)
    {
        forget (undoStack.front());
        undoStack.pop_front();
    }
    // The song does not change meanwhile: what it holds is gathered once.
    const auto songBlocks = blocksOf (song);
    while (undoStack.size() > 1 && heldBeside (songBlocks) > budget)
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
    blocks.clear();
    blockBytes = recordBytes = 0;
    platform::releaseFreedMemory();
}
} // namespace brenvo
