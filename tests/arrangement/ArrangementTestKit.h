#pragma once

#include "arrangement/TimelineGeometry.h"
#include "project/Source.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace brenvo::test
{
inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// A project with the given track heights (audio tracks) and a geometry over a timeline at the
// main window's design size: left 296, top 94, 1296 × 400.
struct TimelineFixture
{
    Project project;
    TimelineGeometry geo { project };

    explicit TimelineFixture (std::initializer_list<float> heights = { 76.0f, 76.0f })
    {
        project.tracks.clear();
        int n = 1;
        for (float h : heights)
        {
            auto t = project.createTrack (n++);
            t.height = h;
            project.tracks.push_back (std::move (t));
        }
        geo.timelineRect = { 296.0f, 94.0f, 1296.0f, 400.0f };
    }

    Clip& addClip (int track, double start, double length, int id)
    {
        Clip c;
        c.id = id;
        c.start = start;
        c.length = length;
        c.name = "Klip " + juce::String (id);
        project.tracks[(size_t) track].clips.push_back (c);
        return project.tracks[(size_t) track].clips.back();
    }
};

// A mono source at 44.1 kHz from a function of the sample index.
template <typename Fn>
std::shared_ptr<Source> makeSource (int samples, Fn&& sampleAt)
{
    auto s = std::make_shared<Source>();
    s->sampleRate = 44100.0;
    s->buffer.setSize (1, samples);
    for (int i = 0; i < samples; ++i)
        s->buffer.setSample (0, i, sampleAt (i));
    s->peaks = computePeaks (s->buffer);
    return s;
}
} // namespace brenvo::test
