#pragma once

#include "arrangement/TimelineGeometry.h"
#include "arrangement/UndoHistory.h"
#include "project/PointKey.h"
#include "project/Project.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace brenvo
{
struct ArrangementPaintState;

// The mouse gesture in progress on the main component.
enum DragMode
{
    dragNone = 0,
    dragScrub = 1,
    dragMoveClip = 2,
    dragTrimStart = 3,
    dragTrimEnd = 4,
    dragTrackVolume = 5,
    dragEnvelopePoint = 6,
    dragTrackHeight = 7,
    dragSplitter = 8,
    dragTransportBar = 9,
    dragTrackReorder = 10
};

struct DragMeasures
{
    static constexpr int clipDragThreshold = 3;       // px, rounded, before a clip move or trim starts
    static constexpr float reorderThreshold = 5.0f;   // px of y before a header drag reorders
    static constexpr float edgeGrab = 7.0f;           // px from a clip's edge that trim
    static constexpr float minTrimmableWidth = 24.0f; // narrower clips only move
    static constexpr double minClipLength = brenvo::shortestClipLength; // s a trim leaves at least
    static constexpr double unlimitedSource = 1.0e9;  // s of content behind a MIDI clip
    static constexpr float volumeLeft = 55.0f, volumeWidth = 100.0f; // the header's volume slider
    static constexpr float minSplitterRatio = 0.2f, maxSplitterRatio = 0.85f;
    static constexpr float transportDockMargin = 8.0f;
    static constexpr double envelopeGap = 0.001;      // s a dragged point keeps from its neighbours
};

// A track held by a gesture. Key commands still run while a button is held and may reorder or
// delete tracks, so an index taken at the press can name another track later: the uid decides,
// the index only saves the search while it still fits.
struct TrackHandle
{
    int uid = 0;
    int index = -1;

    static TrackHandle of (const std::vector<Track>& tracks, int index) noexcept;
    int resolve (const std::vector<Track>& tracks) const noexcept; // the index now, -1 when gone
};

// A clip's place on the timeline and in its content.
struct ClipSpan
{
    double start = 0.0, offset = 0.0, length = 0.0;
};

// The drag record. Every press and every release starts it afresh.
struct DragState
{
    int mode = dragNone;
    juce::Point<float> press;
    bool moved = false;           // the gesture passed its threshold

    // Clip move and trims
    TrackHandle clipTrack;
    int clipId = -1;
    ClipSpan atPress;
    double anchorTime = 0.0;      // the press's time, neither snapped nor clamped
    TrackHandle target;           // where a moved clip lands
    ClipSpan preview;

    // Header rows: volume, height, reorder
    TrackHandle track;
    float pressHeight = 0.0f;
    bool undoTaken = false;

    // Envelope point: its list as resolved at the press, the point by its time and value
    TrackHandle pointTrack;
    int pointTarget = 0, pointEffect = 0;
    PointKey point;

    bool isClipDrag() const noexcept { return mode == dragMoveClip || mode == dragTrimStart || mode == dragTrimEnd; }
};

// Where a clip gesture's clip and target track are now; gone when either vanished since the press.
struct ResolvedClipDrag
{
    bool gone = true;
    int track = -1;
    int target = -1;
    const Clip* clip = nullptr; // valid until the next edit of the track list
};

ResolvedClipDrag resolveClipDrag (const DragState& drag, const std::vector<Track>& tracks) noexcept;

// Feeds the painter: the dragged clip by its current index, and the preview once the drag moved.
void describeClipDrag (const DragState& drag, const std::vector<Track>& tracks, ArrangementPaintState& state) noexcept;

//==============================================================================
// Clip move and trims

// The gesture a point starts on a clip's rectangle: the trims within 7 px of an edge of a clip at
// least 24 px wide, else the move. The hover cursor uses it too; it ignores the lock.
int clipEdgeMode (juce::Rectangle<float> clipBounds, float x) noexcept;

// A select-tool press on a clip. A locked clip (or one that does not resolve) starts nothing.
DragState beginClipDrag (const std::vector<Track>& tracks, ClipRef ref, juce::Rectangle<float> clipBounds,
                         juce::Point<float> press, double anchorTime);

// Seconds of content behind the clip: unlimited for MIDI, the source's length for audio; for
// audio without a source (missing on disk) the offset plus the length at the press, the part of
// the file the clip is known to cover.
double sourceSeconds (const Clip& clip, double lengthAtPress) noexcept;

// The trims, given the snapped new edge. They stop at the source's ends and never leave less
// than 0.05 s (or the press length, when that was already shorter).
ClipSpan trimStartSpan (ClipSpan atPress, double source, bool reversed, double snappedStart) noexcept;
ClipSpan trimEndSpan (ClipSpan atPress, double source, bool reversed, double snappedEnd) noexcept;

// The row a moved clip lands on: the row under y, the first above the lanes, the last below the
// rows; a row of the other kind (audio, MIDI) keeps the clip on its own track.
int moveTargetTrack (const TimelineGeometry& geo, float y, int ownTrack) noexcept;

// A drag event of a clip gesture; true when the preview changed and wants a repaint.
bool updateClipDrag (DragState& drag, const TimelineGeometry& geo, juce::Point<float> position);

enum class ClipDrop
{
    notClipDrag, // not a clip gesture: nothing done
    unmoved,     // never passed its threshold: repaint
    gone,        // the clip or the target track vanished: nothing, no repaint
    committed    // one undo step, project changed: mark unsaved, repaint
};

// The release of a clip gesture (the record saved before the reset). A trim sets the clip's
// values and cuts away what it now covers; a move lands the clip on the target, which becomes the
// selected track, with the clip selected.
ClipDrop finishClipDrag (const DragState& drag, Project& project, UndoHistory& history, int& selectedTrack,
                         ClipRef& selectedClip);

//==============================================================================
// Header rows, splitter, transport bar, playhead, envelope points

float volumeAtX (float x, float headerLeft) noexcept;

// Press on the volume slider: one undo step for the whole drag, then the value.
DragState beginTrackVolumeDrag (Project& project, UndoHistory& history, int track, juce::Point<float> press,
                                float headerLeft);
// False when the track is gone (nothing changed).
bool updateTrackVolumeDrag (const DragState& drag, Project& project, float x, float headerLeft);

float trackHeightAt (float y, float pressY, float pressHeight) noexcept;
DragState beginTrackHeightDrag (const std::vector<Track>& tracks, int track, juce::Point<float> press);
// False when the track is gone. The caller clamps the scroll and repaints.
bool updateTrackHeightDrag (const DragState& drag, Project& project, float y);

// A header drag that reorders tracks; none in a one-track project.
DragState beginTrackReorder (const std::vector<Track>& tracks, int track, juce::Point<float> press);
// Moves the dragged track one row per row middle crossed, through moveTrack(from, to) which must
// not take its own undo step; pushUndo runs once before the first move of the gesture. True when
// a move happened.
bool updateTrackReorder (DragState& drag, const TimelineGeometry& geo, float y,
                         const std::function<void (int from, int to)>& moveTrack, const std::function<void()>& pushUndo);

// Whether a finished header gesture (height or reorder) changed the song: a reorder once it moved
// a track, a height drag when the track's height is not the one it had at the press. A plain
// click changes nothing.
bool trackGestureChanged (const DragState& drag, const std::vector<Track>& tracks) noexcept;

// The main area's share while the splitter is dragged.
float splitterRatio (float y, float topBarBottom, float componentHeight) noexcept;

// The floating transport bar's top-left while its grip is dragged, and whether a release there
// docks it again.
juce::Point<int> transportDragPosition (juce::Point<float> position, juce::Point<float> grab) noexcept;
bool transportDocks (float transportTop, float topBarBottom) noexcept;

// The play position while scrubbing: x kept on the timeline, never before 0.
double scrubTime (const TimelineGeometry& geo, float x) noexcept;

// A dragged envelope point's time: stays 0.001 s clear of its neighbours (0 before the first).
double envelopeDragTime (double snappedTime, const std::vector<AutomationPoint>& points, int index) noexcept;
} // namespace brenvo
