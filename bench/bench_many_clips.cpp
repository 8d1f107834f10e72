// The window's share of a song of 10,000 short audio clips on one track, each playing its own file
// (as after placing 10,000 takes a killed run left): taking the copy a save writes, and painting
// the arrangement at the default zoom, where some 330 of them are in view, also with the track
// tall enough to stack overlapping clips, where a clip's row depends on all the others. Reports
// the median CPU time of each; the targets are 15 ms for the copy and 12 ms per frame, so that with the rest of a
// frame the window answers within 50 ms. Exits 1 when a target is missed.

#include "ThreadClock.h"
#include "arrangement/TimelinePainter.h"
#include "project/ProjectSnapshot.h"
#include "project/Source.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace brenvo;

namespace
{
constexpr int clipCount = 10000;
constexpr double copyTargetMs = 15.0, paintTargetMs = 12.0;

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

void buildManyTakes (Project& project)
{
    project.tracks.clear();
    auto track = project.createTrack (1);
    track.name = "Zpev";
    for (int n = 0; n < clipCount; ++n)
    {
        auto source = std::make_shared<Source>();
        source->file = BytePath ("/home/zpevak/Skladba/Nahravky/Nahravka-left-" + std::to_string (100000 + n).substr (1) + ".wav");
        source->sampleRate = 48000.0;
        source->buffer.setSize (1, 4800);
        for (int i = 0; i < 4800; ++i)
            source->buffer.setSample (0, i, (i / 24) % 2 ? 0.25f : -0.25f);
        source->peaks.assign ((size_t) (4800 + Source::peakBlockSize - 1) / Source::peakBlockSize, 0.25f);

        Clip clip;
        clip.id = ++project.nextId;
        clip.start = 0.1 * n;
        clip.length = 0.1;
        clip.name = juce::String ("Nahravka-left-") + juce::String (n);
        clip.source = std::move (source);
        track.clips.push_back (std::move (clip));
    }
    project.tracks.push_back (std::move (track));
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");

    Project project;
    buildManyTakes (project);

    std::vector<double> copies;
    for (int i = 0; i < 15; ++i)
    {
        const auto t0 = bench::threadCpuMs();
        auto snapshot = takeProjectSnapshot (project);
        copies.push_back (bench::threadCpuMs() - t0);
        if (snapshot.sources.size() != (size_t) clipCount)
            std::printf ("  the copy holds %d sources, not %d\n", (int) snapshot.sources.size(), clipCount);
    }
    const double copyMs = median (copies);

    MainLayoutInput in;
    in.width = 1600;
    in.height = 860;
    in.tabStripWidth = 330.0f;
    const auto layout = MainLayout::compute (in);
    TimelineGeometry geo (project);
    geo.timelineRect = layout.timelineRect;
    geo.view.pixelsPerSecond = 40.5;
    geo.view.selectedTrack = 0;
    ArrangementPaintState state;
    state.songName = "Skladba";

    const auto frameMs = [&]
    {
        juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
        std::vector<double> frames;
        for (int i = 0; i < 23; ++i)
        {
            juce::Graphics g (image);
            const auto t0 = bench::threadCpuMs();
            TimelinePainter (geo, layout, state).paint (g, 1600, 860);
            if (i >= 3) // the first frames fill the glyph caches
                frames.push_back (bench::threadCpuMs() - t0);
        }
        return median (frames);
    };
    const double paintMs = frameMs();
    // A track made tall enough to lay overlapping clips in rows: every clip in view has its row.
    project.tracks[0].height = 140.0f;
    const double tallMs = frameMs();

    const bool copyMet = copyMs < copyTargetMs, paintMet = paintMs < paintTargetMs, tallMet = tallMs < paintTargetMs;
    std::printf ("%d audio clips of their own files on one track:\n", clipCount);
    std::printf ("  copy a save takes on the window's thread  %6.2f ms  %s (target under %.0f ms)\n", copyMs,
                 copyMet ? "ok" : "TOO SLOW", copyTargetMs);
    std::printf ("  arrangement frame at 40.5 px/s            %6.2f ms  %s (target under %.0f ms)\n", paintMs,
                 paintMet ? "ok" : "TOO SLOW", paintTargetMs);
    std::printf ("  the same, the track 140 px tall           %6.2f ms  %s (target under %.0f ms)\n", tallMs,
                 tallMet ? "ok" : "TOO SLOW", paintTargetMs);
    return copyMet && paintMet && tallMet ? 0 : 1;
}
