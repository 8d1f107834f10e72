// Speed of painting the arrangement: a large song (64 tracks, 2,000 clips, five-minute audio
// files) painted into a 1600 × 860 image with JUCE's software renderer on one core, in several
// views. Reports the median time per frame; the target is under 8 ms per view, so a repaint
// always fits the 33 ms timer. Exits 1 when a target is missed.

#include "arrangement/TimelinePainter.h"
#include "timeline-demo/DemoProject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace brenvo;

namespace
{
constexpr double targetMs = 8.0;
constexpr int frames = 60;

struct View
{
    const char* name;
    double viewStart, pixelsPerSecond;
    float scrollY;
    int selectedTrack;
};

double medianFrameMs (const TimelineGeometry& geo, const MainLayout& layout, const ArrangementPaintState& state)
{
    juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
    std::vector<double> times;
    for (int i = 0; i < frames + 3; ++i)
    {
        juce::Graphics g (image);
        const auto t0 = std::chrono::steady_clock::now();
        TimelinePainter (geo, layout, state).paint (g, 1600, 860);
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= 3) // the first frames fill the glyph caches
            times.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");

    Project project;
    demo::buildLargeProject (project);
    int clips = 0;
    for (auto& t : project.tracks)
        clips += (int) t.clips.size();

    MainLayoutInput in;
    in.width = 1600;
    in.height = 860;
    in.tabStripWidth = 330.0f;
    const auto layout = MainLayout::compute (in);

    TimelineGeometry geo (project);
    geo.timelineRect = layout.timelineRect;

    ArrangementPaintState state;
    state.songName = juce::String::fromUTF8 ("Velký projekt");
    state.unsavedChanges = true;
    state.midiInputs = { "Keyboard", "Pads" };
    state.laneTitle = "Hlasitost";
    state.playPosition = 75.0;

    const View views[] = {
        { "default zoom (40.5 px/s)", 60.0, 40.5, 0.0f, 2 },
        { "zoomed out (8 px/s)", 0.0, 8.0, 300.0f, 10 },
        { "fitted song (4 px/s)", 0.0, 4.0, 0.0f, 0 },
        { "zoomed in (600 px/s)", 100.0, 600.0, 1200.0f, 20 },
    };

    std::printf ("Arrangement painting, %d tracks, %d clips, 1600 x 860, software renderer:\n",
                 (int) project.tracks.size(), clips);
    bool ok = true;
    for (auto& v : views)
    {
        geo.view.viewStart = v.viewStart;
        geo.view.pixelsPerSecond = v.pixelsPerSecond;
        geo.view.scrollY = v.scrollY;
        geo.view.selectedTrack = v.selectedTrack;
        geo.view.selectedClip = { v.selectedTrack, project.tracks[(size_t) v.selectedTrack].clips[5].id };
        geo.clampScroll();
        const double ms = medianFrameMs (geo, layout, state);
        const bool met = ms < targetMs;
        ok = ok && met;
        std::printf ("  %-28s %6.2f ms per frame  %s\n", v.name, ms, met ? "ok" : "TOO SLOW");
    }
    std::printf ("Target: under %.0f ms per frame.\n", targetMs);
    return ok ? 0 : 1;
}
