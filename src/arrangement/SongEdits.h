#pragma once

#include "arrangement/TimelineGeometry.h"
#include "project/Project.h"

#include <vector>

namespace brenvo
{
// The song-wide edits beside the clips: markers, the loop range and gaps. Markers and the loop
// belong to the project but not to undo, and the audio thread never reads them, so they change
// without the lock; a gap's clip and automation part is a track-list edit. Message thread only.

// A marker "Značka n" at max(time, 0), n counting the markers there are; the list stays in time
// order. Returns its id, or 0 (nothing added) when the song holds maxProjectMarkers already.
int addMarker (Project& project, double time);

// The trimmed name replaces the marker's, when the marker still exists. False for a blank name,
// which keeps the old one; true otherwise, and the project then counts as changed.
bool renameMarker (Project& project, int markerId, const juce::String& name);

// Removes every marker with the id, the others keeping their order.
void deleteMarker (Project& project, int markerId);

// The marker with the id, or null.
const Marker* findMarker (const Project& project, int markerId) noexcept;

// Moves the loop's start (or end) to max(time, 0) and switches the loop on. An edge that leaves
// no room (within 0.05 s) pushes the other one four bars away, the start never below 0.
void setLoopEdge (Project& project, bool start, double time);

// Switches the loop; without a usable range it first loops the selected clip, else bars 1 to 4.
void toggleLoop (Project& project, ClipRef selectedClip);

// The length of n bars from the start of the bar that contains time, as the ruler's gap items
// insert them.
double gapOfBars (const std::vector<TempoPoint>& map, double time, int bars) noexcept;

// A clip a gap cuts in two: the right part gets newId.
struct GapSplit
{
    int track = 0;
    int clipId = 0;
    int newId = 0;
};

// The clips that span time by more than 0.01 s on both sides, over all tracks in order, each
// with a new id from the project's counter.
std::vector<GapSplit> gapSplits (Project& project, double time);

// Run under the project lock: splits the clips at time, then moves every clip that starts at or
// after it, and every automation point at or after it, later by gap.
void insertGapEdit (Project& project, const std::vector<GapSplit>& splits, double time, double gap);

// The part of a gap outside undo: markers at or after time and the loop edges past it move by gap.
void shiftMarkersAndLoop (Project& project, double time, double gap);
} // namespace brenvo
