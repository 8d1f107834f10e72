/*
 * Stands in for the main component, so a test can drive a panel through its mouse handlers and
 * read back what the panel asked for. The panel's calls reach the recorder at once: a snapshot
 * copies the tracks, an edit runs directly on the project, a preview note joins a list in call
 * order. Mouse helpers call the component's handlers directly, in the order press, drags, release.
 */
#pragma once

// A recording MidiActions over a real project, and float-positioned mouse events for the MIDI
// panels, which snap and hit-test with sub-pixel positions.

#include "engine/synth/Instrument.h"
#include "panels/MidiPanel.h"
#include "panels/PanelActions.h"
#include "project/Project.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace brenvo::test
{
struct RecordingMidiActions : MidiActions
{
    struct Preview
    {
        int track, pitch, velocity;
        bool on;
    };

    // Held by reference, so the project must be built before the recorder and outlive it.
    Project& project;
    std::vector<std::vector<Track>> undoStack; // snapshots, as the main component keeps them
    std::vector<Preview> previews;
    int edits = 0;
    bool playing = false;
    double playhead = 0.0;

    explicit RecordingMidiActions (Project& p) : project (p) {}

    int undos() const { return (int) undoStack.size(); }

    // The returned reference points into project.tracks, so adding another track can invalidate
    // it.
    Track& addTrack (int instrumentType)
    {
        project.tracks.push_back (project.createMidiTrack ((int) project.tracks.size() + 1, instrumentType));
        return project.tracks.back();
    }

    Clip& addClip (Track& track, double start, double length, double offset = 0.0)
    {
        Clip c;
        c.id = ++project.nextId;
        c.midi = true;
        c.start = start;
        c.length = length;
        c.offset = offset;
        c.name = "Klip";
        track.clips.push_back (c);
        return track.clips.back();
    }

    // What the main component's undo does: the last snapshot replaces the tracks.
    void undo()
    {
        // Needs at least one snapshot, since back() on an empty vector is undefined.
        project.tracks = undoStack.back();
        undoStack.pop_back();
    }

    // Pitches whose note-on has had no note-off yet.
    std::vector<int> sounding() const
    {
        // Replays the previews in order, ignoring the track: on 60, on 64, off 60 leaves { 64 }.
        // One note-off removes every entry of its pitch.
        std::vector<int> on;
        for (const auto& p : previews)
        {
            if (p.on)
                on.push_back (p.pitch);
            else
                on.erase (std::remove (on.begin(), on.end(), p.pitch), on.end());
        }
        return on;
    }

    Project& midiProject() override { return project; }
    // Copies the tracks as they are now, so it has to run before the edit it should undo.
    void midiPushUndo() override { undoStack.push_back (project.tracks); }
    void midiEditTracks (TrackListEdit change) override
    {
        ++edits;
        change (project.tracks);
    }
    void midiPreviewNote (int track, int pitch, int velocity, bool on) override { previews.push_back ({ track, pitch, velocity, on }); }
    double midiPlayheadSeconds() override { return playhead; }
    bool midiIsPlaying() override { return playing; }
};

// The mouse-down position equals the current one and the dragged flag is false, so a component
// can't learn the drag distance from the event and must remember its own press.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1,
                             false);
}

inline void press (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDown (mouseAt (c, at, mods));
}

inline void drag (juce::Component& c, juce::Point<float> to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDrag (mouseAt (c, to, mods));
}

// No button is down any more at the release, whichever button began the press.
inline void release (juce::Component& c, juce::Point<float> at)
{
    c.mouseUp (mouseAt (c, at, {}));
}

inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    press (c, at, mods);
    release (c, at);
}

inline void wheel (juce::Component& c, juce::Point<float> at, float dx, float dy, juce::ModifierKeys mods = {})
{
    juce::MouseWheelDetails w {};
    w.deltaX = dx;
    w.deltaY = dy;
    c.mouseWheelMove (mouseAt (c, at, mods), w);
}
} // namespace brenvo::test
