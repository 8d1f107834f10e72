/*
 * Stands in for the application behind the mixer: requests from the view are written down as
 * strings, counters or a selected index, while the project and engine they refer to are real
 * objects. A test adds tracks, drives the view and then reads the records.
 */
#pragma once

// A recording MixActions over a real project and engine (no device), for the mixer and master tests.

#include "engine/AudioEngine.h"
#include "project/AudioFormats.h"
#include "PanelTestKit.h"

#include <string>
#include <vector>

namespace brenvo::test
{
struct RecordingMixActions : MixActions
{
    Project project;
    // The engine is built from the project, so it must be declared after it; members are
    // constructed in this order and destroyed in reverse.
    AudioEngine engine { project };
    std::vector<std::string> calls;
    std::vector<std::pair<juce::String, juce::String>> messages;
    TextCallback pendingText;
    int undos = 0, changes = 0, selected = -1;

    RecordingMixActions()
    {
        // Track indices in the tests count from the first addTrack, so whatever a new project
        // holds is dropped first.
        project.tracks.clear();
        registerAudioFormats (engine.formatManager);
    }

    // The returned reference points into the track vector, and the next addTrack may reallocate it
    // away.
    Track& addTrack (int effects = 0)
    {
        auto track = project.createTrack ((int) project.tracks.size() + 1);
        for (int i = 0; i < effects; ++i)
            track.effects.push_back (makeEffect (EffectType::eq, ++project.nextId));
        project.tracks.push_back (std::move (track));
        return project.tracks.back();
    }

    Project& mixProject() override { return project; }
    AudioEngine& mixEngine() override { return engine; }
    void mixPushUndo() override { ++undos; }
    void mixChanged() override { ++changes; }
    int mixSelectedTrack() override { return selected; }
    void mixSelectTrack (int t) override { selected = t; }
    void mixToggleFlag (int t, int which) override { calls.push_back ((which == 0 ? "mute " : "solo ") + std::to_string (t)); }
    void mixArmTrack (int t) override { calls.push_back ("arm " + std::to_string (t)); }
    void mixOpenFx (int t) override { calls.push_back ("fx " + std::to_string (t)); }
    void mixShowMixer (bool on) override { calls.push_back (on ? "mixer" : "arrange"); }
    juce::AudioFormatManager& mixFormatManager() override { return engine.formatManager; }
    void mixAskText (juce::String, juce::String, juce::String initial, TextCallback onText) override
    {
        calls.push_back ("ask " + initial.toStdString());
        // Kept so that a test can answer the question later by calling it.
        pendingText = std::move (onText);
    }
    void mixShowMessage (juce::String title, juce::String text) override { messages.emplace_back (title, text); }
};
} // namespace brenvo::test
