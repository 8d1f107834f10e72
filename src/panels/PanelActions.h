#pragma once

#include "project/Project.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class AudioEngine;

namespace juce
{
class AudioFormatManager;
}

// The panels never see the main component: each gets one of these interfaces and reaches the
// project, the engine, edits and dialogs only through it. Every call comes on the message
// thread; prompts and messages return at once and report later through their callbacks.
// Track arguments are indices into the track list, effectId arguments effect ids.
using TrackListEdit = std::function<void (std::vector<brenvo::Track>&)>;
using TextCallback = std::function<void (const juce::String&)>;

// For the effect chain panel, the bar-rule panel and the effect window.
class FxActions
{
public:
    virtual ~FxActions() = default;

    virtual brenvo::Project& fxProject() = 0;
    // An undoable edit of the track list under the project lock.
    virtual void fxEditTracks (TrackListEdit change) = 0;
    // Effect values were stored straight into their parameter blocks.
    virtual void fxChanged() = 0;
    virtual void fxShowAddMenu (int track, juce::Rectangle<int> area) = 0;
    virtual void fxShowCopyMenu (int track, juce::Rectangle<int> area) = 0;
    virtual void fxShowPresetMenu (int track, juce::Rectangle<int> area) = 0;
    virtual void fxShowEffectMenu (int track, int effectId, juce::Rectangle<int> area) = 0;
    virtual void fxAskPresetName (int track) = 0;
    virtual void fxOpenTable (int track) = 0;
    virtual void fxOpenPluginEditor (int track, int effectId) = 0;
    virtual void fxApplyBuiltinPreset (int track, int preset) = 0;
    virtual void fxAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText) = 0;
    virtual void fxShowMessage (juce::String title, juce::String text) = 0;
    virtual void fxDockToBottom() = 0;
};

// For the piano roll and the step sequencer.
class MidiActions
{
public:
    virtual ~MidiActions() = default;

    virtual brenvo::Project& midiProject() = 0;
    virtual void midiPushUndo() = 0;
    // An edit of the track list under the project lock, without an undo step of its own.
    virtual void midiEditTracks (TrackListEdit change) = 0;
    virtual void midiPreviewNote (int trackId, int pitch, int velocity, bool noteOn) = 0;
    virtual double midiPlayheadSeconds() = 0;
    virtual bool midiIsPlaying() = 0;
};

// For the mixer and the master panel.
class MixActions
{
public:
    virtual ~MixActions() = default;

    virtual brenvo::Project& mixProject() = 0;
    virtual AudioEngine& mixEngine() = 0;
    virtual void mixPushUndo() = 0;
    virtual void mixChanged() = 0;
    virtual int mixSelectedTrack() = 0;
    // Stores the index as given: no check, no repaint.
    virtual void mixSelectTrack (int track) = 0;
    // which: 0 mute, 1 solo.
    virtual void mixToggleFlag (int track, int which) = 0;
    virtual void mixArmTrack (int track) = 0;
    virtual void mixOpenFx (int track) = 0;
    virtual void mixShowMixer (bool on) = 0;
    virtual juce::AudioFormatManager& mixFormatManager() = 0;
    virtual void mixAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText) = 0;
    virtual void mixShowMessage (juce::String title, juce::String text) = 0;
};
