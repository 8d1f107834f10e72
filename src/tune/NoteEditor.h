#pragma once

#include "tune/NoteEditModel.h"
#include "tune/NoteEditorJobs.h"
#include "tune/notes/EditNote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brenvo
{
class AudioEngine;

// The offline note editor of one audio clip. The arrangement copies the clip's audio into a
// Setup, builds the editor and shows it in a NoteEditorWindow; the editor analyses, edits and
// renders in the background and hands the corrected audio back through `apply`.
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
    };

    // True when the clip was updated.
    using Apply = std::function<bool (const juce::AudioBuffer<float>&, const std::vector<brenvo::notes::EditNote>&)>;

    NoteEditor (AudioEngine& engine, Setup setup, Apply apply);
    ~NoteEditor() override;

    const NoteEditModel& model() const { return state; }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    AudioEngine& engine;
    Setup setup;
    Apply apply;
    NoteEditModel state;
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
} // namespace brenvo
