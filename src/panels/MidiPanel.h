#pragma once

#include "panels/MidiPanelLayout.h"
#include "panels/PanelActions.h"

#include <cstdint>
#include <vector>

namespace brenvo
{
class Instrument;
}

// The MIDI clip editor of the bottom panel: the piano roll (mode 0) or the drum step sequencer
// (mode 1). It holds the shown clip's track and clip ids and looks both up again at every
// paint and event; edits go through MidiActions, one undo snapshot per mouse gesture.
class MidiPanel : public juce::Component, private juce::Timer
{
public:
    enum Mode { pianoRoll = 0, stepSequencer = 1 };
    enum DragMode { noDrag, moveNote, resizeNote, dragVelocity, previewKey, paintCells, dragKnobA, dragKnobB };

    MidiPanel (MidiActions* actions, int mode);
    ~MidiPanel() override;

    // Shows that clip. Another clip than the shown one starts without selection and scroll,
    // at the rows that suit its instrument.
    void setClip (int newTrackId, int newClipId);

    int getMode() const noexcept { return mode; }
    const brenvo::midipanel::Layout& getLayout() const noexcept { return layout; }

    // Sounds the pitch on the shown track, ending the preview note that sounded before.
    void previewNote (int pitch, int velocity);
    // Ends the preview note, if one sounds, on the track it was sent to.
    void endPreview();

    // The grid arithmetic at the shown clip's tempo (see MidiPanelMath).
    double gridSeconds() const;
    double snapTime (double clipTime, bool nearest) const;
    double stepSeconds() const;
    int stepCount() const;
    bool cellIsOn (int pitch, int step) const;
    int noteAt (juce::Point<float> p) const;
    bool cellAt (juce::Point<float> p, int& row, int& step) const;
    // Switches a sequencer cell; the first change of a gesture takes the undo snapshot.
    void setCell (int pitch, int step, bool on, int velocity);

    // What the user sees and the gestures keep.
    int getSelectedNoteId() const noexcept { return selectedNoteId; }
    int getTopNote() const noexcept { return topNote; }
    double getScrollX() const noexcept { return scrollX; }
    double getPixelsPerSecond() const noexcept { return pixelsPerSecond; }
    int getStepScroll() const noexcept { return stepScroll; }
    int getGridIndex() const noexcept { return gridIndex; }
    double getLastNoteLength() const noexcept { return lastNoteLength; }
    int getPreviewPitch() const noexcept { return previewPitch; }
    int getDragMode() const noexcept { return dragMode; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;

    // Written by setClip only; public for the owner's checks.
    int trackId = -1;
    int clipId = -1;

private:
    struct Shown
    {
        brenvo::Track* track = nullptr;
        brenvo::Instrument* instrument = nullptr;
        brenvo::Clip* clip = nullptr;
        explicit operator bool() const noexcept { return clip != nullptr; }
    };

    void timerCallback() override;

    brenvo::Track* currentTrack() const;
    brenvo::Clip* currentClip() const;
    // Track, instrument and clip together, or an empty Shown when any is gone.
    Shown resolve() const;
    brenvo::midipanel::RollView rollView (const brenvo::Clip& clip) const;
    brenvo::midipanel::StepGrid currentStepGrid (const brenvo::Clip* clip) const;
    const std::vector<brenvo::TempoPoint>& tempoMap() const;

    // Runs fn on the shown clip (every clip of the shown track with the shown id) inside
    // midiEditTracks, then repaints.
    template <typename Fn>
    void editClip (Fn fn)
    {
        const int track = trackId, clip = clipId;
        actions->midiEditTracks ([track, clip, fn] (std::vector<brenvo::Track>& tracks) mutable {
            for (auto& t : tracks)
                if (t.uid == track)
                    for (auto& c : t.clips)
                        if (c.id == clip)
                            fn (c);
        });
        repaint();
    }

    template <typename Fn>
    void editNote (int noteId, Fn fn)
    {
        editClip ([noteId, fn] (brenvo::Clip& c) mutable {
            for (auto& n : c.notes.edit())
                if (n.id == noteId)
                    fn (n);
        });
    }

    void pushUndoOnce();
    void markChanged();
    bool pressKnobs (juce::Point<float> p);
    void setKnobFromX (int knob, float x);

    // Mode 0 (MidiPianoRoll.cpp)
    void pianoRollDown (const juce::MouseEvent&, const Shown&);
    void pianoRollDrag (const juce::MouseEvent&, const Shown&);
    void pianoRollWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&, const brenvo::Clip&);
    void setVelocityFromY (float y);
    void paintPianoRoll (juce::Graphics&, const Shown&);

    // Mode 1 (MidiStepGrid.cpp)
    void stepGridDown (const juce::MouseEvent&, const Shown&);
    void stepGridDrag (const juce::MouseEvent&);
    void stepGridWheel (const juce::MouseWheelDetails&, const brenvo::Clip&);
    void drawStepGrid (juce::Graphics&, const Shown&);

    // Header and hint (MidiPanelPaint.cpp)
    void paintHeader (juce::Graphics&, const Shown&);
    void drawKnob (juce::Graphics&, juce::Rectangle<float> r, const juce::String& label, float value);

    MidiActions* actions;
    int mode;
    brenvo::midipanel::Layout layout;
    double scrollX = 0.0;
    double pixelsPerSecond = 130.0;
    int topNote = 77;
    int stepScroll = 0;
    int gridIndex = 1;
    int dragNoteId = -1;
    int selectedNoteId = -1;
    double dragOffset = 0.0;
    double origStart = 0.0, origLength = 0.0;
    int origPitch = 0;
    int dragMode = noDrag;
    int previewPitch = -1;
    int previewTrackId = -1; // where the preview's note-on went, so its note-off follows it
    bool undoPushed = false;
    bool paintValue = true;
    int lastRow = -1, lastStep = -1;
    double lastNoteLength = 0.25;
    std::vector<std::uint8_t> visibleCells; // paint scratch: on flags of the shown steps

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPanel)
};
