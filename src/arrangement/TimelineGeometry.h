#pragma once

#include "project/Project.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace brenvo
{
// A clip address that survives edits: the track index and the clip's id, never a pointer.
// Either half negative means no clip; holders resolve it with TimelineGeometry::findClip.
struct ClipRef
{
    int track = -1;
    int clip = -1; // the clip's id

    bool isNone() const noexcept { return track < 0 || clip < 0; }

    // The 64-bit form: track index in the low half, clip id in the high half.
    std::int64_t toBits() const noexcept
    {
        return (std::int64_t) (std::uint64_t) (std::uint32_t) track
             | (std::int64_t) ((std::uint64_t) (std::uint32_t) clip << 32);
    }
    static ClipRef fromBits (std::int64_t bits) noexcept
    {
        return { (int) (std::int32_t) (std::uint32_t) ((std::uint64_t) bits & 0xffffffffu),
                 (int) (std::int32_t) (std::uint32_t) ((std::uint64_t) bits >> 32) };
    }

    bool operator== (const ClipRef& other) const noexcept { return track == other.track && clip == other.clip; }
    bool operator!= (const ClipRef& other) const noexcept { return ! operator== (other); }
};

enum EditTool { toolSelect = 0, toolCut = 1, toolErase = 2, toolEnvelope = 3 };
enum SnapMode { snapOff = 0, snapBeat = 1, snapBar = 2 };

// The arrangement's view and selection state.
struct TimelineView
{
    double viewStart = 0.0;          // seconds at the timeline's left edge
    double pixelsPerSecond = 40.5;
    float scrollY = 0.0f;            // vertical scroll of the track rows
    int selectedTrack = 0;
    ClipRef selectedClip;
    int tool = toolSelect;           // EditTool
    int snap = snapBeat;             // SnapMode
    juce::Point<float> lastMouse;
    bool mouseOverTimeline = false;

    // What a new or loaded project starts with; zoom, tool and snap stay.
    void resetForNewProject() noexcept
    {
        viewStart = 0.0;
        scrollY = 0.0f;
        selectedTrack = 0;
        selectedClip = {};
    }
};

// The timeline's fixed measures.
struct TimelineMetrics
{
    static constexpr float rulerHeight = 62.0f;   // bar lane 0…34, tempo lane 34…62
    static constexpr float barLaneHeight = 34.0f;
    static constexpr float defaultTrackHeight = 76.0f;
    static constexpr float minTrackHeight = 52.0f;
    static constexpr float maxTrackHeight = 600.0f;
    static constexpr float stackingMinHeight = 96.0f; // audio tracks this tall lay overlapping clips in rows
    static constexpr double minZoom = 8.0, maxZoom = 600.0;       // zoomBy's range
    static constexpr double minFitZoom = 4.0, maxFitZoom = 800.0; // fitting the whole song
};

// Track-header controls, relative to a header row (x = header list left, w its width, y the row top).
struct TrackHeaderRects
{
    juce::Rectangle<float> swatch, name, monitor, input, volume, fx, heightHandle;
    juce::Rectangle<float> circle[3]; // 0 arm "R", 1 solo "S", 2 mute "M"

    static TrackHeaderRects forRow (float x, float w, float y, float rowHeight);
};

// The geometry every timeline painter, hit test and edit shares: time ↔ x, track rows, clip
// rectangles with the stacking of overlapping clips, zoom, scroll and snapping. It reads the
// project without the lock; the message thread is the only writer of the track list.
class TimelineGeometry
{
public:
    explicit TimelineGeometry (const Project& p) noexcept : project (p) {}

    TimelineView view;
    juce::Rectangle<float> timelineRect; // the timeline below its toolbar strip; set by the layout

    const Project& getProject() const noexcept { return project; }

    float timeToX (double seconds) const noexcept;
    double xToTime (float x) const noexcept; // not clamped

    float lanesTop() const noexcept { return timelineRect.getY() + TimelineMetrics::rulerHeight; }
    float trackTop (int track) const noexcept;
    float trackHeight (int track) const noexcept;
    float totalTrackHeight() const noexcept;
    int trackAtY (float y) const noexcept; // -1 above the lanes, below the timeline or the last row

    // The stacking row of the clip with the id on its track, and that track's row count.
    int clipStackRow (int track, int clipId, int& rows) const;
    // Every clip's stacking row, by its index in the track's clips (left empty where the track does
    // not stack: all in row 0), from one pass; returns the row count. For whoever asks for many clips.
    int clipStackRows (int track, std::vector<int>& rowOfClip) const;
    juce::Rectangle<float> clipRect (double start, double length, int track, int row, int rows) const noexcept;
    juce::Rectangle<float> clipBounds (const Clip& clip, int track) const;
    ClipRef clipAt (juce::Point<float> point) const;
    const Clip* findClip (ClipRef ref) const noexcept; // valid until the next edit of the track list

    void zoomBy (double factor, float anchorX) noexcept;
    void clampScroll() noexcept;
    void followPlayhead (double playPosition) noexcept;
    double snapTime (double t) const noexcept;

    juce::Rectangle<float> tempoLabelBounds (int point) const;
    // The tempo points, as the index range [first, last) of the map, whose chips may reach into
    // x0 … x1 (a chip is narrower than maxTempoLabelWidth), found without measuring any other.
    static constexpr float maxTempoLabelWidth = 200.0f;
    std::pair<size_t, size_t> tempoPointsReaching (float x0, float x1) const;
    // A marker's flag is at most this wide: a longer name is shortened with an ellipsis, so that the
    // markers reaching into a stretch of the ruler are found without measuring any other.
    static constexpr float maxMarkerLabelWidth = 320.0f;
    juce::Rectangle<float> markerLabelBounds (const Marker& marker) const;
    // The markers, as the index range [first, last) of the time-sorted list, whose labels may
    // reach into x0 … x1 (the others certainly do not).
    std::pair<size_t, size_t> markersReaching (float x0, float x1) const;
    int markerAt (juce::Point<float> point) const; // marker id or -1

private:
    const Project& project;
};

// The tempo chip's text, "120 · 4/4".
juce::String tempoChipText (const TempoPoint& point);
// The transport's bar and beat, "Takt 3.2".
juce::String barBeatText (const std::vector<TempoPoint>& map, double position);

juce::String trackCountText (int n);
juce::String formatBpm (double bpm);
juce::String formatClock (double seconds);

// Fonts of the painted texts: the look-and-feel's default typeface at a pixel size.
inline juce::Font plainFont (float size) { return juce::Font (size); }
inline juce::Font boldFont (float size) { return juce::Font (size, juce::Font::bold); }
} // namespace brenvo
