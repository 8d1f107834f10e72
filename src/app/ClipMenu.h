#pragma once

#include "app/ActionMenu.h"
#include "project/Source.h"

#include <functional>

// The clip's right-click menu as data: what it offers follows from the clip's state alone, fixed
// when the menu opens, and every item runs one of the given actions once the menu has closed.
namespace brenvo::clipmenu
{
struct State
{
    bool exists = false, midi = false, locked = false, reversed = false, muted = false;
    bool fileShown = false;        // an audio clip whose source file is on disk
    bool clipboardHasClip = false;
    double fadeIn = 0.0, fadeOut = 0.0;
    float gain = 1.0f;
    juce::uint32 colour = 0;
    // Key texts of "split", "cut", "copy", "paste", "duplicate", "delete", "muteClip".
    std::function<juce::String (const juce::String& commandId)> keyText;
};

struct Actions
{
    std::function<void()> openInEditor, split, cut, copy, paste, duplicate, remove, toggleMute, rename, reveal;
    std::function<void (bool fadeOut, double seconds)> setFade;
    std::function<void()> toggleReversed, toggleLocked, normalise, noteEditor;
    std::function<void (double tempoFactor, double semitones)> retime;
    std::function<void (float gain)> setGain;
    std::function<void (juce::uint32 colour)> setColour;
    std::function<void (int semitones)> transpose;
};

struct Choice
{
    double value;
    const char* label; // UTF-8
};
extern const Choice fadeChoices[5];
extern const Choice tempoChoices[6];
extern const int pitchChoices[8];
constexpr float minusSixDb = 0.501f, plusSixDb = 1.995f;

// "+5 půltónů", "-12 půltónů".
juce::String pitchLabel (int semitones);

ActionMenu build (const State& state, const Actions& actions);

// The largest |sample| of the source's channels over the clip's range (offset … offset + length).
float clipPeak (const Source& source, double offset, double length);
// The gain that brings that peak to 0 dB, at most 8; 1 for near silence.
float normalisedGain (float peak);
} // namespace brenvo::clipmenu
