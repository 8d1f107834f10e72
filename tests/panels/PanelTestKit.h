/*
 * Lets panel tests run without the application or a real mouse. RecordingFxActions takes the
 * requests a panel makes, applies track edits to its own project and notes the rest as strings,
 * while mouseEvent and dragGesture build the input that is handed straight to the panel's
 * handlers. After a gesture a test compares the project, the counters and the recorded calls.
 * Callbacks posted to the message queue do not run until runPostedMessages is called.
 */
#pragma once

// A recording FxActions over a small project, and synthetic mouse events for panel tests.

#include "effects/EffectSlots.h"
#include "panels/PanelActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace juce
{
// The Linux message loop's single step; JUCE's modal loops are compiled out in this program.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace brenvo::test
{
// Runs what is already posted (callAsync), then returns.
inline void runPostedMessages()
{
    // The limit of 100 ends the loop even when a callback keeps posting another one; otherwise it
    // stops as soon as nothing is pending.
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

struct RecordingFxActions : FxActions
{
    Project project;
    std::vector<std::string> calls;
    std::vector<juce::Rectangle<int>> areas;
    int edits = 0, changes = 0;

    RecordingFxActions() { project.tracks.clear(); }

    // A track with effects of the given types, ids from the project's counter.
    Track& addTrack (std::initializer_list<int> effectTypes)
    {
        // Effect ids come from the project's counter, increased before use, so effects on
        // different tracks of this project do not share an id.
        auto track = project.createTrack ((int) project.tracks.size() + 1);
        for (int type : effectTypes)
            track.effects.push_back (makeEffect (type, ++project.nextId));
        project.tracks.push_back (std::move (track));
        // Valid until the next addTrack, which may move the tracks.
        return project.tracks.back();
    }

    std::vector<int> effectIds (int track) const
    {
        std::vector<int> ids;
        // The index is not checked, so the track must exist.
        for (const auto& fx : project.tracks[(size_t) track].effects)
            ids.push_back (fx.id);
        return ids;
    }

    Project& fxProject() override { return project; }
    // The edit runs at once on the live tracks, and the counter stands for the undo steps: one
    // call is one step, whatever the edit changes.
    void fxEditTracks (TrackListEdit change) override { ++edits; change (project.tracks); }
    void fxChanged() override { ++changes; }
    void fxShowAddMenu (int t, juce::Rectangle<int> a) override { record ("add", t, a); }
    void fxShowCopyMenu (int t, juce::Rectangle<int> a) override { record ("copy", t, a); }
    void fxShowPresetMenu (int t, juce::Rectangle<int> a) override { record ("presets", t, a); }
    void fxShowEffectMenu (int t, int id, juce::Rectangle<int> a) override { record ("menu " + std::to_string (id), t, a); }
    void fxAskPresetName (int t) override { record ("name", t, {}); }
    void fxOpenTable (int t) override { record ("table", t, {}); }
    void fxOpenPluginEditor (int t, int id) override { record ("editor " + std::to_string (id), t, {}); }
    void fxApplyBuiltinPreset (int t, int preset) override { record ("preset " + std::to_string (preset), t, {}); }
    void fxAskText (juce::String, juce::String, juce::String, TextCallback) override { calls.push_back ("ask"); }
    void fxShowMessage (juce::String, juce::String) override { calls.push_back ("message"); }
    void fxDockToBottom() override { calls.push_back ("dock"); }

    void record (const std::string& what, int track, juce::Rectangle<int> area)
    {
        // A call reads like "menu 7 @0", with the track index after the sign. Calls that bypass
        // record add no area, so the two lists match by index only while record is used alone.
        calls.push_back (what + " @" + std::to_string (track));
        areas.push_back (area);
    }
};

// Both points are relative to the component. The event carries a click count of 1 and says that
// the mouse was not dragged, so a panel has to tell a drag by the distance from pressedAt. A
// release is made by passing empty modifiers.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<int> at, juce::Point<int> pressedAt,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pressedAt.toFloat(), now, 1, false);
}

// Press, drag through the middle to the end point, release: the way a hand moves.
template <typename Panel>
void dragGesture (Panel& panel, juce::Point<int> from, juce::Point<int> to)
{
    panel.mouseDown (mouseEvent (panel, from, from));
    // The middle is rounded to whole pixels, so a drag of 3 to the right passes through 1.
    panel.mouseDrag (mouseEvent (panel, (from + to) / 2, from));
    panel.mouseDrag (mouseEvent (panel, to, from));
    panel.mouseUp (mouseEvent (panel, to, from, {}));
}
} // namespace brenvo::test
