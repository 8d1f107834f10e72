// Speed of painting the arrangement: a large song (64 tracks, 2,000 clips, five-minute audio
// files) painted into a 1600 × 860 image with JUCE's software renderer on one core, in several
// views. Reports the median CPU time per frame (and the worst with automation); the target is under 8 ms per view, so a repaint
// always fits the 33 ms timer. Then the same views again with automation on every track (a
// 200-point volume envelope and two effect lanes, one held, one smooth) and the envelope tool
// editing the selected track: the envelopes may add at most 2 ms per frame, both when the rows'
// envelope images of the frame before are reused and when every frame draws them afresh (as
// scrolling, zooming or dragging a point does). And with as many markers as a song keeps: painting
// them takes at most 4 ms per frame in every view (measuring and drawing every one took 20 to
// 500 ms). And with as many tempo changes as a song keeps, within the same 8 ms. Exits 1 when a
// target is missed.

#include "ThreadClock.h"
#include "arrangement/AutomationLanes.h"
#include "arrangement/TimelinePainter.h"
#include "project/ProjectJson.h"
#include "timeline-demo/DemoProject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>

using namespace brenvo;

namespace
{
constexpr double targetMs = 8.0;
constexpr double envelopeTargetMs = 2.0; // added by the envelopes
constexpr double markersTargetMs = 4.0;  // a song's most markers, in any view
constexpr int frames = 60;

struct View
{
    const char* name;
    double viewStart, pixelsPerSecond;
    float scrollY;
    int selectedTrack;
};

// CPU time of this thread: the machine may be shared, and waiting for a core is no painting.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

struct FrameTimes
{
    double median = 0.0, worst = 0.0;
    double envelopeMedian = 0.0, envelopeWorst = 0.0;
};

// The painting time per frame, and of the part spent in the envelope hook when `envelopeMs` is
// given (the hook adds its own time to it).
FrameTimes frameTimes (const TimelineGeometry& geo, const MainLayout& layout, const ArrangementPaintState& state,
                       double* envelopeMs = nullptr, bool redrawEnvelopes = false)
{
    juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
    std::vector<double> times, envelopes;
    for (int i = 0; i < frames + 3; ++i)
    {
        juce::Graphics g (image);
        if (envelopeMs != nullptr)
            *envelopeMs = 0.0;
        if (redrawEnvelopes)
            forgetDrawnEnvelopes();
        const auto t0 = bench::threadCpuMs();
        TimelinePainter (geo, layout, state).paint (g, 1600, 860);
        const auto t1 = bench::threadCpuMs();
        if (i >= 3) // the first frames fill the glyph caches
        {
            times.push_back (t1 - t0);
            if (envelopeMs != nullptr)
                envelopes.push_back (*envelopeMs);
        }
    }
    FrameTimes result;
    result.median = median (times);
    result.worst = *std::max_element (times.begin(), times.end());
    if (! envelopes.empty())
    {
        result.envelopeMedian = median (envelopes);
        result.envelopeWorst = *std::max_element (envelopes.begin(), envelopes.end());
    }
    return result;
}

// Every track gets an EQ (if it has no effect), a 200-point linear volume envelope over the
// song, and a held strength lane and a smooth level lane of 100 points each on that effect.
void addAutomation (Project& project)
{
    const double songEnd = project.getLength();
    int id = project.nextId;
    for (auto& track : project.tracks)
    {
        if (track.effects.empty())
        {
            Effect eq;
            eq.id = ++id;
            eq.params = std::make_shared<EffectParams>();
            track.effects.push_back (eq);
        }
        const int effect = track.effects[0].id;
        track.autoVolume.clear();
        for (int i = 0; i < 200; ++i)
            track.autoVolume.push_back ({ songEnd * i / 200.0, 0.5f + 0.4f * (float) std::sin (i * 0.7), 0 });
        AutomationLane held { 2, effect, {} }, smooth { 3, effect, {} };
        for (int i = 0; i < 100; ++i)
        {
            held.points.push_back ({ songEnd * i / 100.0, (float) ((i * 37) % 100) / 100.0f, 1 });
            smooth.points.push_back ({ songEnd * (i + 0.5) / 100.0, 0.5f + 0.45f * (float) std::cos (i * 1.3), 2 });
        }
        track.autoLanes = { held, smooth };
    }
    project.nextId = id;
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
    state.saveState = brenvo::SaveState::unsaved;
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
    const auto show = [&geo, &project] (const View& v)
    {
        geo.view.viewStart = v.viewStart;
        geo.view.pixelsPerSecond = v.pixelsPerSecond;
        geo.view.scrollY = v.scrollY;
        geo.view.selectedTrack = v.selectedTrack;
        geo.view.selectedClip = { v.selectedTrack, project.tracks[(size_t) v.selectedTrack].clips[5].id };
        geo.clampScroll();
    };
    bool ok = true;
    for (auto& v : views)
    {
        show (v);
        const double ms = frameTimes (geo, layout, state).median;
        const bool met = ms < targetMs;
        ok = ok && met;
        std::printf ("  %-28s %6.2f ms per frame  %s\n", v.name, ms, met ? "ok" : "TOO SLOW");
    }
    std::printf ("Target: under %.0f ms per frame.\n", targetMs);

    // As many markers as a song keeps, evenly over the song, every hundredth with a long name:
    // only those in view are measured and a crowded ruler draws no more flags than it has room for.
    // Timed alone: the ruler's loop and markers, over the frame the views paint.
    const double songEnd = project.getLength();
    for (int i = 0; i < maxProjectMarkers; ++i)
        project.markers.push_back ({ ++project.nextId, songEnd * i / maxProjectMarkers,
                                     i % 100 == 0 ? juce::String::repeatedString (juce::String::fromUTF8 ("Dlouhá značka "), 40)
                                                  : juce::String::fromUTF8 ("Značka ") + juce::String (i + 1) });
    std::printf ("With %d markers over the song, the markers alone:\n", maxProjectMarkers);
    for (auto& v : views)
    {
        show (v);
        juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            TimelinePainter (geo, layout, state).paint (g, 1600, 860);
        }
        std::vector<double> times;
        for (int i = 0; i < frames + 3; ++i)
        {
            juce::Graphics g (image);
            const auto t0 = bench::threadCpuMs();
            TimelinePainter (geo, layout, state).drawLoopAndMarkers (g);
            if (i >= 3)
                times.push_back (bench::threadCpuMs() - t0);
        }
        const double ms = median (times);
        const bool met = ms <= markersTargetMs;
        ok = ok && met;
        std::printf ("  %-28s %6.2f ms per frame (worst %5.2f)  %s\n", v.name, ms, *std::max_element (times.begin(), times.end()),
                     met ? "ok" : "TOO SLOW");
    }
    std::printf ("Target: the markers take at most %.0f ms per frame.\n", markersTargetMs);
    project.markers.clear();

    // As many tempo changes as a song keeps, one every bar from the start: only the chips in view
    // are placed and measured.
    const auto tempoMap = project.tempoMap;
    for (int i = 1; i < maxTempoPoints; ++i)
        setTempoPoint (project.tempoMap, { i, 100.0 + i % 40, 4, 4 });
    std::printf ("With %d tempo changes, one every bar:\n", maxTempoPoints);
    for (auto& v : views)
    {
        show (v);
        const double ms = frameTimes (geo, layout, state).median;
        const bool met = ms < targetMs;
        ok = ok && met;
        std::printf ("  %-28s %6.2f ms per frame  %s\n", v.name, ms, met ? "ok" : "TOO SLOW");
    }
    project.tempoMap = tempoMap;

    // The envelope tool on the held strength lane of the selected track; the hook times itself.
    addAutomation (project);
    geo.view.tool = toolEnvelope;
    double envelopeMs = 0.0;
    state.drawAutomationLane = [&geo, &envelopeMs] (juce::Graphics& g, int track)
    {
        const auto t0 = bench::threadCpuMs();
        const auto& chain = geo.getProject().tracks[(size_t) geo.view.selectedTrack].effects;
        drawAutomationLane (g, geo, track, { 2, chain.empty() ? 0 : chain[0].id });
        envelopeMs += bench::threadCpuMs() - t0;
    };
    for (const bool redraw : { false, true })
    {
        std::printf ("With automation (200-point volume, a held and a smooth lane per track, envelope tool), %s:\n",
                     redraw ? "envelopes drawn afresh every frame" : "envelope images reused");
        for (auto& v : views)
        {
            show (v);
            const auto times = frameTimes (geo, layout, state, &envelopeMs, redraw);
            const bool met = times.envelopeMedian <= envelopeTargetMs && times.median < targetMs;
            ok = ok && met;
            std::printf ("  %-28s %6.2f ms per frame (worst %5.2f), of it envelopes %5.2f ms (worst %5.2f)  %s\n", v.name,
                         times.median, times.worst, times.envelopeMedian, times.envelopeWorst, met ? "ok" : "TOO SLOW");
        }
    }
    std::printf ("Target: envelopes add at most %.0f ms per frame.\n", envelopeTargetMs);
    return ok ? 0 : 1;
}
