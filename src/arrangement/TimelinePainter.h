#pragma once

#include "arrangement/MainLayout.h"
#include "arrangement/TimelineGeometry.h"
#include "arrangement/TopBarStatus.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <utility>
#include <vector>

namespace brenvo
{
// What the painter needs from the main component besides the project, the geometry and the
// layout: engine readings, status texts and the state of gestures in progress. Plain values,
// filled afresh for every paint.
struct ArrangementPaintState
{
    // Engine
    double playPosition = 0.0;
    bool recordingAudio = false;
    bool recordingMidi = false;
    int outputLatencyMs = 0;
    juce::StringArray midiInputs;   // open MIDI inputs, copied under the engine's MIDI lock

    // Status
    juce::String songName;
    SaveState saveState = SaveState::saved;
    int pendingPluginTotal = 0, pendingPluginsLoaded = 0;
    juce::String pendingUpdateVersion; // empty: no update pending

    // Regions shown
    bool mixerShown = false;
    bool transportFloating = false;
    bool floatingBarApart = false;  // a floating transport bar is painted by a layer of its own

    // Recording
    std::vector<int> recordingTracks;
    double recordStart = 0.0;
    const std::vector<std::pair<double, float>>* recordWaveform = nullptr; // (time, peak 0…1)
    int recordTrack = -1;
    double midiRecordStart = 0.0;

    // Gestures
    int dropRow = -2;              // the row a dragged file lands on, the track count for a new track
    ClipRef draggedClip;           // hidden from its place once the drag has moved
    bool dragMoved = false;
    bool dragPreview = false;      // a move or trim has passed its threshold
    int dragPreviewTrack = -1;
    double dragPreviewStart = 0.0, dragPreviewOffset = 0.0, dragPreviewLength = 0.0;

    // Automation (drawn by its own painter)
    juce::String laneTitle;        // of the selected track
    bool autoRecordOn = false;
    std::function<void (juce::Graphics&, int track)> drawAutomationLane;

    // The logo mark; nothing is drawn when unset.
    void (*drawLogo) (juce::Graphics&, juce::Rectangle<float>) = nullptr;
};

// Paints the main window's arrangement (everything but its child components) from the
// project, the geometry and the layout. Reads the project without the lock: it runs on the
// message thread, the only writer. Its outputs are the update badge's rectangle and whether
// this paint brought the save state on the screen up to date.
class TimelinePainter
{
public:
    TimelinePainter (const TimelineGeometry& geometry, const MainLayout& layout, const ArrangementPaintState& state) noexcept
        : geo (geometry), project (geometry.getProject()), layout (layout), state (state)
    {
    }

    // The whole window in paint order; returns the update badge's rectangle (empty when none).
    juce::Rectangle<float> paint (juce::Graphics& g, int componentWidth, int componentHeight);

    // Set by drawTopBar: the clip held the save state's text and dot (or the bar has no room
    // for them), so the screen shows state.saveState now.
    bool saveStateShown = false;

    juce::Rectangle<float> drawTopBar (juce::Graphics& g, int componentWidth);
    void drawTrackHeaders (juce::Graphics& g);
    void drawTimeline (juce::Graphics& g);
    void drawTimelineToolbar (juce::Graphics& g);
    void drawTransportBar (juce::Graphics& g);
    void drawLoopAndMarkers (juce::Graphics& g);
    void drawClip (juce::Graphics& g, const Clip& clip, double start, double offset, double length, int track,
                   juce::Colour trackColour, bool selected, bool preview);
    // The same for a clip in view, in a stacking row known already.
    void drawClipInRow (juce::Graphics& g, const Clip& clip, double start, double offset, double length, int track, int row,
                        int rows, juce::Colour trackColour, bool selected, bool preview);
    bool clipInView (double start, double length, int track) const;

    static void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float headHeight);
    static void drawChip (juce::Graphics& g, juce::Rectangle<float> r, bool highlighted);
    void drawFade (juce::Graphics& g, juce::Rectangle<float> clipRect, float opacity, double fadeSeconds, bool fadeIn) const;

    // The empty-project hint shows when no track has a clip and no audio is being recorded.
    bool showsEmptyHint() const;

    // The waveform of an audio clip as 1 px columns: the peak of each column's source span, or
    // the empty list without a peak envelope. Exposed for tests.
    static void waveformColumns (const Source& source, double clipStart, double offset, double length, bool reversed,
                                 float firstX, float endX, const TimelineGeometry& geo, std::vector<float>& peaksOut);

private:
    void drawRuler (juce::Graphics& g);
    void drawGrid (juce::Graphics& g);
    void drawTrackLanes (juce::Graphics& g);
    void drawRecordingRegions (juce::Graphics& g);
    void drawDropHint (juce::Graphics& g);
    void drawCutLine (juce::Graphics& g);
    void drawPlayhead (juce::Graphics& g);
    void drawWaveform (juce::Graphics& g, const Clip& clip, juce::Rectangle<float> body, double start, double offset,
                       double length, juce::Colour colour);
    void drawNotes (juce::Graphics& g, const Clip& clip, juce::Rectangle<float> body, double start, double offset,
                    juce::Colour colour);
    void drawPadlock (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour);
    void drawMissingAudio (juce::Graphics& g, const Clip& clip, juce::Rectangle<float> body, float opacity);
    void drawTrackHeader (juce::Graphics& g, const Track& track, int index, float y);

    // Bars from the one at the view's start to one past the one at its right edge.
    std::pair<int, int> visibleBars() const;

    const TimelineGeometry& geo;
    const Project& project;
    const MainLayout& layout;
    const ArrangementPaintState& state;
};
} // namespace brenvo
