#pragma once

#include "tune/notes/EditNote.h"
#include "tune/notes/PitchTrack.h"
#include "tune/notes/TimeMap.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace brenvo
{
// A note of a MIDI track, in seconds on the timeline (or on the source axis once loaded).
struct EditorMidiNote
{
    double start = 0.0;
    double end = 0.0;
    int note = 60;
};

// Everything the note editor knows and does, without a window: the design-canvas mappings, the
// hit test, the pitch targets and every edit with its undo. The component forwards its input
// here and paints from it, so all of the arithmetic is testable with tables.
class NoteEditModel
{
public:
    using Notes = std::vector<brenvo::notes::EditNote>;
    using Point = juce::Point<float>;
    using Rect = juce::Rectangle<float>;

    static constexpr float designWidth = 1440.0f;
    static constexpr float designHeight = 820.0f;
    static const Rect noteArea;
    static const Rect waveStrip;
    static constexpr int maxUndoStates = 200;

    // The excerpt and what the analysis made of it.
    double sourceStart = 0.0;
    double clipLength = 0.0;
    std::shared_ptr<const brenvo::notes::PitchTrack> pitchTrack;
    Notes notes;
    std::vector<char> selected;
    int primary = -1;
    std::vector<float> pitchShift, formantShift;
    brenvo::notes::TimeMap timeMap;
    std::vector<Notes> history;
    int historyIndex = -1;
    bool analysing = true;
    juce::String status;

    double viewStart = 0.0, viewEnd = 1.0;
    float pitchLow = 52.0f, pitchHigh = 70.0f;

    int tool = 0;
    bool snapToNotes = true;
    int root = 0, scale = 0;
    bool useMidi = false;
    int midiTrackId = 0;
    std::vector<EditorMidiNote> midiNotes;

    // The drag in progress. `dragging` runs from beginDrag (or an inspector press) to endDrag; the
    // drag's indices point into dragStartNotes, so anything that replaces the list ends it first.
    bool dragging = false;
    int dragEdge = 0;
    Point pressPoint;
    Notes dragStartNotes;
    std::vector<char> selectionAtPress;

    int renderCountdown = -1;

    // ---- Set-up ----
    void setExcerpt (double sourceStartSeconds, double lengthSeconds);
    // Timeline notes of the chosen track, moved to the source axis, with a second of margin.
    void loadMidiNotes (const std::vector<EditorMidiNote>& timelineNotes, double clipTimelineStart);
    // The analysis-finished step: picks the stored notes that overlap the excerpt (their timing
    // edits reduced until the time map is valid) or else the detected ones, starts the history,
    // fits the pitch range and rebuilds curves and map. True when there are notes. `detected`:
    // the track's notes when detected already (off the message thread), else they are detected here.
    bool takeAnalysis (std::shared_ptr<const brenvo::notes::PitchTrack> track, const Notes& stored, const Notes* detected = nullptr);

    // ---- Mappings on the design canvas ----
    double timeToX (double clipTime) const;
    double xToTime (double x) const;
    float rowHeight() const;
    float pitchToY (float pitch) const;
    float yToPitch (float y) const;
    double shownTime (double sourceTime) const; // source time -> clip time on the edited axis
    double sourceAt (double clipTime) const;    // the inverse
    Rect noteBounds (int index) const;
    double gridStep() const;

    // ---- Texts ----
    juce::String scaleButtonText() const;
    juce::String midiButtonText (const juce::String& trackName) const;
    static juce::String toolName (int toolIndex);

    // ---- Hit test and selection ----
    int hitTest (Point p) const;
    static Rect controlBounds (int code);
    int noteAt (Point p) const;
    int edgeAt (int index, Point p) const;
    std::vector<int> selectedIndices() const;
    void selectOnly (int index);
    void selectAll();
    void clearSelection();
    void rubberBand (Point p);

    // ---- Pitch targets ----
    float nearestScaleNote (float pitch) const;
    int midiCandidates (const brenvo::notes::EditNote& note, int* out8) const;
    std::optional<float> midiTarget (const brenvo::notes::EditNote& note) const;

    // ---- Edits; each ends in notesChanged, those that finish an edit also in pushUndo. Undo, redo
    // and select-all end a running drag before they act. ----
    void notesChanged();
    void pushUndo();
    bool undo();
    bool redo();
    static bool sameNotes (const Notes& a, const Notes& b);
    // One 33 ms timer tick of the render debounce; true when a render is due now. A drag in
    // progress holds the countdown.
    bool tickRenderCountdown (bool dragging);

    void beginDrag (Point p);
    // Records the drag's edit as one undo state; false when no drag was running.
    bool endDrag();
    void dragPitch (Point p, bool fine);
    void dragParameter (Point p, bool fine);
    void clickStraighten();
    void snapNotes (bool all);
    void splitNote (int index, double clipTime);
    void dragTime (float x, bool noSnap);
    void applyTimeEdit (const Notes& candidate);
    void setInspectorValue (int slider, float x, bool begin);
    void straightenSelected();
    void neutraliseSelected();
    void resetTimingSelected();
    void nudgeSelected (bool up, bool fine);
    void straightenOnDoubleClick (int index);

    // ---- View ----
    void zoomTime (double factor, double anchor);
    void scrollPitch (float wheelDelta);
    void scrollTime (float wheelDelta);
    void followPlayhead (double playhead);

    // The largest fraction (14 halvings) of the timing move from `from` to `to` whose time map
    // is valid over [a, b]; nothing when even the smallest fraction is invalid.
    static std::optional<Notes> largestValidTiming (const Notes& from, const Notes& to, double a, double b);

private:
    void setNotes (Notes n);
    // A drag step may index the list captured at its press.
    bool dragMatchesNotes() const;
};
} // namespace brenvo
