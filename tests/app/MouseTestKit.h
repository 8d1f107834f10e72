#pragma once

#include "CommandsTestKit.h"

#include "project/Source.h"

// Synthetic mouse gestures on a headless main component whose song has three tracks: audio,
// MIDI, audio; 100 px per second from 0 s, snapping off.
namespace brenvo::test
{
class MouseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = makeMainComponent();
        auto& p = main->project;
        p.tracks.push_back (p.createMidiTrack (2, 0));
        p.tracks.push_back (p.createTrack (3));
        auto& view = main->timeline.view;
        view.viewStart = 0.0;
        view.pixelsPerSecond = 100.0;
        view.scrollY = 0.0f;
        view.snap = brenvo::snapOff;
    }

    // Adds an audio clip and returns its id.
    int addClip (int track, double start, double length)
    {
        auto& p = main->project;
        auto clip = silentClip (p, start, length);
        p.tracks[(size_t) track].clips.push_back (clip);
        return clip.id;
    }

    const brenvo::Clip* clip (int id) const
    {
        for (auto& t : main->project.tracks)
            for (auto& c : t.clips)
                if (c.id == id)
                    return &c;
        return nullptr;
    }

    int trackOf (int id) const
    {
        for (size_t i = 0; i < main->project.tracks.size(); ++i)
            for (auto& c : main->project.tracks[i].clips)
                if (c.id == id)
                    return (int) i;
        return -1;
    }

    // The middle of a track's row at time t.
    juce::Point<float> at (double t, int track) const
    {
        const auto& geo = main->timeline;
        return { geo.timeToX (t), geo.trackTop (track) + geo.trackHeight (track) / 2.0f };
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, main.get(), main.get(), now, p, now, clicks, false);
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        main->mouseDown (event (p, mods));
    }
    void dragTo (juce::Point<float> p) { main->mouseDrag (event (p)); }
    void release (juce::Point<float> p) { main->mouseUp (event (p, {})); }

    // Press, two drag events on the way and the release.
    void gesture (juce::Point<float> from, juce::Point<float> to)
    {
        press (from);
        dragTo (from + (to - from) * 0.5f);
        dragTo (to);
        release (to);
    }

    void doubleClick (juce::Point<float> p) { main->mouseDoubleClick (event (p, juce::ModifierKeys::leftButtonModifier, 2)); }

    std::unique_ptr<MainComponent> main;
};

// A source of `seconds` of silence, so that trims meet its ends.
inline std::shared_ptr<brenvo::Source> silentSource (double seconds)
{
    auto source = std::make_shared<brenvo::Source>();
    source->sampleRate = 44100.0;
    source->buffer.setSize (1, (int) std::lround (seconds * 44100.0));
    source->buffer.clear();
    return source;
}
} // namespace brenvo::test
