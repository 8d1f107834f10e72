#pragma once

// What the master column draws, for the layout checks of the panel tests and the main window's.

#include "panels/MasterLayout.h"

#include <string>
#include <utility>
#include <vector>

namespace brenvo::test
{
using NamedArea = std::pair<std::string, juce::Rectangle<float>>;

// Every area the column draws, clipped to what the panel shows of it; the fader is its bar with
// the reach of its handle, which is also its press area.
inline std::vector<NamedArea> masterDrawnAreas (const brenvo::master::Layout& L)
{
    std::vector<NamedArea> areas {
        { "title", L.title },
        { "limiter", L.limiterButton },
        { "mastering header", L.masteringHeader },
        { "mastering", L.masteringButton },
        { "reference", L.referenceButton },
        { "A/B", L.abButton },
        { "width", L.widthSlider },
        { "meters", L.meterArea() },
        { "fader", brenvo::master::faderHitArea (L.fader) },
        { "spectrum", L.spectrum },
        { "loudness header", L.loudnessHeader },
        { "short term", L.shortTermRow },
        { "integrated", L.integratedRow },
        { "volume", L.volumeRow },
        { "peak", L.peakRow },
        { "input", L.inputRow },
        { "scroll bar", L.scrollThumb() },
    };
    for (auto& a : areas)
        a.second = a.second.getIntersection (L.view);
    areas.push_back ({ "status", L.status });
    return areas;
}

// Overlapping areas and negative rectangles, as readable lines; empty when the layout holds.
inline std::vector<std::string> masterLayoutFaults (const brenvo::master::Layout& L, float width, float height)
{
    std::vector<std::string> faults;
    const auto areas = masterDrawnAreas (L);
    const juce::Rectangle<float> panel (0.0f, 0.0f, width, height);
    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto& [name, r] = areas[i];
        if (r.getWidth() < 0.0f || r.getHeight() < 0.0f)
            faults.push_back (name + " is negative");
        if (! r.isEmpty() && ! panel.contains (r))
            faults.push_back (name + " leaves the panel: " + r.toString().toStdString());
        for (size_t j = i + 1; j < areas.size(); ++j)
            if (r.intersects (areas[j].second))
                faults.push_back (name + " overlaps " + areas[j].first + ": " + r.toString().toStdString() + " / "
                                  + areas[j].second.toString().toStdString());
    }
    return faults;
}
} // namespace brenvo::test
