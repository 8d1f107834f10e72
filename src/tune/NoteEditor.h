#pragma once

#include "tune/NoteEditModel.h"
#include "tune/NoteEditorJobs.h"
#include "tune/notes/EditNote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AudioEngine;

namespace brenvo
{

// The offline note editor of one audio clip. The arrangement copies the clip's audio into a
// Setup, builds the editor and shows it in a NoteEditorWindow; the editor analyses, edits and
// renders in the background and hands the corrected audio back through `apply`. The arithmetic
// lives in NoteEditModel; this component forwards input to it, runs the timer, preview and
// apply, and paints (NoteEditorPaint.cpp) from the model without changing it.
class NoteEditor : public juce::Component, private juce::Timer
{
public:
    struct Setup
    {
        using MidiNote = EditorMidiNote;

        std::shared_ptr<juce::AudioBuffer<float>> audio;
        double sampleRate = 48000.0;
        double sourceStart = 0.0;
        std::vector<brenvo::notes::EditNote> notes;
        juce::String trackName;
        juce::String clipName;
        int root = 0;
        int scale = 2;
        std::vector<std::pair<int, juce::String>> midiTracks;
        std::function<std::vector<MidiNote> (int trackId)> midiNotesFor;
        double clipTimelineStart = 0.0;
        bool useMidi = false;
        int midiTrackId = 0;
        // Ends the song's running recording, take kept, before the preview stops the transport.
        std::function<void()> endRecordings;
    };

    using Buffer = juce::AudioBuffer<float>;
    using Notes = std::vector<brenvo::notes::EditNote>;

    // One apply on its way to the clip, made by the clip's side when "Použít na klip" is clicked.
    // `write` runs on the editor's worker and only makes files; `take` runs afterwards on the
    // message thread and changes the song, true when the clip took the result. Dropped without
    // a successful take (the editor closed meanwhile), it removes what it wrote.
    class Delivery
    {
    public:
        virtual ~Delivery() = default;
        virtual void write (const Buffer& audio, const Notes& notes, const brenvo::notes::ShouldStop& stop) = 0;
        virtual bool take (const Buffer& audio, const Notes& notes) = 0;
    };
    // Nothing when the clip cannot take a result now (the clip's side says why).
    using Apply = std::function<std::unique_ptr<Delivery>()>;

    NoteEditor (AudioEngine& engine, Setup setup, Apply apply);
    ~NoteEditor() override;

    const NoteEditModel& model() const { return state; }

    // ---- Operations of the buttons and keys ----
    void undo();
    void redo();
    void togglePlay();
    void restartPreview();
    // Renders on the pool (or reuses the finished render of the same notes) and writes it there,
    // then the clip takes it on the message thread; clicks meanwhile are ignored.
    void applyToClip();
    void showScaleMenu();
    void showMidiTrackMenu();
    void scaleMenuChosen (int id);
    void midiTrackMenuChosen (int id);

    // ---- What the view shows besides the model ----
    bool isAnalysing() const { return state.analysing; }
    bool isPreviewing() const { return previewing; }
    bool isApplying() const { return jobs != nullptr && jobs->applying(); }
    bool playsEdited() const { return playEdited; }
    double playPosition() const { return previewing ? playhead : playStart; }
    int renderRequests() const { return jobs != nullptr ? jobs->renderCounter() : 0; }
    std::shared_ptr<const Buffer> latestRender() const { return rendered; }
    juce::int64 appliedAt() const { return appliedAtMs; }
    // Edits made since the analysis or since the clip last took a result (the arrangement asks
    // before replacing or closing the editor).
    bool hasUnappliedEdits() const;
    // The clip now holds the result of these notes, whoever handed it over.
    void takenByClip (const Notes& notes);
    // The clip's stored notes as the song now has them (an undo in the main window may have
    // taken an apply back); none means it plays its unedited audio.
    void clipHolds (Notes stored);
    // The status bar's right-hand text: length, notes, edited notes and whether the clip has them.
    juce::String statusText() const;

    // Component point -> point of the 1440 x 820 design canvas, and back.
    juce::Point<float> toDesign (juce::Point<float> p) const;
    juce::Point<float> fromDesign (juce::Point<float> p) const;

    void paint (juce::Graphics&) override;
    // A question laid over the editor keeps covering it.
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void timerCallback() override;
    void requestRender();
    void pressNoteArea (juce::Point<float> p, juce::ModifierKeys mods);
    // Ends the mouse gesture: a note drag becomes one undo step and renders.
    void endGesture();
    void finishApply (const Buffer& result, const Notes& notes, Delivery& delivery);
    std::shared_ptr<Buffer> previewBuffer() const;
    juce::Rectangle<int> screenAreaOf (int code) const;

    // Painting, by region (NoteEditorPaint.cpp).
    void paintNoteArea (juce::Graphics&) const;
    void paintPitchCurves (juce::Graphics&) const;
    void paintWaveStrip (juce::Graphics&) const;
    void paintInspector (juce::Graphics&) const;
    void paintTopBar (juce::Graphics&) const;
    void paintToolbar (juce::Graphics&) const;
    void paintStatusBar (juce::Graphics&) const;
    void drawButton (juce::Graphics&, int code, const juce::String& text, bool selected, bool accent) const;
    void drawSlider (juce::Graphics&, int index, const juce::String& label, const juce::String& value, float fraction) const;

    AudioEngine& engine;
    Setup setup;
    Apply apply;
    NoteEditModel state;

    std::vector<float> peaks; // of 256-sample blocks, for the waveform strip
    int hoverCode = 0;
    int dragMode = 0; // 0 none, 1 pitch, 2 parameter, 3 rubber band, 4 inspector slider, 5 strip, 6 time
    bool dragMoved = false;
    juce::Point<float> lastPoint;
    int sliderIndex = -1;
    bool playEdited = true;
    bool previewing = false;
    double playStart = 0.0, playhead = 0.0;
    std::shared_ptr<const Buffer> rendered;
    juce::int64 appliedAtMs = 0;
    Notes appliedNotes;
    bool clipUnedited = false; // the clip plays its unedited audio: any edited note is unapplied

    std::unique_ptr<NoteEditorJobs> jobs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NoteEditor)
    JUCE_DECLARE_NON_COPYABLE (NoteEditor)
};

// Owns one editor; closing posts onClose and leaves the deleting to the owner.
class NoteEditorWindow : public juce::DocumentWindow
{
public:
    NoteEditorWindow (const juce::String& title, std::unique_ptr<NoteEditor> editor, std::function<void()> onClose);

    void closeButtonPressed() override;

    NoteEditor* editor() const { return dynamic_cast<NoteEditor*> (getContentComponent()); }

    std::function<void()> onClose;
};

// The texts of the view that are more than a constant.
namespace noteview
{
juce::String centsText (float semitones);
juce::String durationText (double seconds);
// "1 tón", "3 tóny", "12 tónů"
juce::String notesText (int count);
} // namespace noteview
} // namespace brenvo
