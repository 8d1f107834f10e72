// The timeline area: its paint order, the track lanes, recording regions, drop hint, cut line
// and playhead.
#include "arrangement/TimelinePainter.h"
#include "arrangement/TimelinePaintColours.h"

namespace brenvo
{
// Paints back to front, so the order of the calls decides what covers what. The ruler is clipped
// to the timeline, while the grid, lanes, recordings, drop hint, drag preview and cut line share a
// second clip that starts at lanesTop(), which keeps rows scrolled upwards from painting over the
// ruler. The toolbar chips and the playhead come last, outside both scopes; drawPlayhead and
// drawLoopAndMarkers set a clip of their own.
void TimelinePainter::drawTimeline (juce::Graphics& g)
{
    const auto& t = geo.timelineRect;
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (t.toNearestInt());
        drawRuler (g);
    }
    drawLoopAndMarkers (g);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // The height is clamped to zero because a timeline shorter than the ruler would otherwise
        // give a negative one.
        g.reduceClipRegion (juce::Rectangle<float> (t.getX(), geo.lanesTop(), t.getWidth(),
                                                    std::max (t.getHeight() - TimelineMetrics::rulerHeight, 0.0f))
                                .toNearestInt());
        drawGrid (g);
        drawTrackLanes (g);
        drawRecordingRegions (g);
        drawDropHint (g);

        // The preview is painted after the lanes so that it lies over the clips already there. It
        // takes the colour of the track it hovers over, hence the range check before indexing
        // project.tracks; the default track of -1 paints nothing.
        if (state.dragPreview)
            if (auto* clip = geo.findClip (state.draggedClip))
                if (state.dragPreviewTrack >= 0 && state.dragPreviewTrack < (int) project.tracks.size())
                    drawClip (g, *clip, state.dragPreviewStart, state.dragPreviewOffset, state.dragPreviewLength,
                              state.dragPreviewTrack, juce::Colour (project.tracks[(size_t) state.dragPreviewTrack].colour),
                              true, true);

        drawCutLine (g);
    }

    drawTimelineToolbar (g);
    drawPlayhead (g);
}

// Walks the tracks from top to bottom, adding up their heights to place each row. Within a row the
// order is selection tint, separator, clips, then automation, so the automation lane lies on top
// of the clips.
void TimelinePainter::drawTrackLanes (juce::Graphics& g)
{
    const auto& t = geo.timelineRect;
    const float lanesTop = geo.lanesTop();

    float y = geo.trackTop (0);
    for (size_t i = 0; i < project.tracks.size(); ++i)
    {
        const auto& track = project.tracks[i];
        const float h = track.height;
        const float rowTop = y;
        // y moves on before the visibility test, so a skipped row still pushes the next ones down.
        // With a first top of 100 and heights of 60 and 80, the rows start at 100 and 160 whether
        // or not the first is painted.
        y += h;
        if (rowTop + h < lanesTop)
            continue;
        // Tops only grow from track to track, so once one lies below the timeline the remaining
        // tracks do too.
        if (rowTop > t.getBottom())
            break;

        if ((int) i == geo.view.selectedTrack)
        {
            g.setColour (Palette::accent.colour().withAlpha (0.06f));
            g.fillRect (t.getX(), rowTop, t.getWidth(), h);
        }
        g.setColour (white (0.045f));
        g.fillRect (t.getX(), rowTop, t.getWidth(), 1.0f);

        const juce::Colour colour (track.colour);
        // A stacking track's rows come from one pass over its clips, made once a clip is in view.
        std::vector<int> rowOf;
        int rows = 0;
        for (size_t c = 0; c < track.clips.size(); ++c)
        {
            const auto& clip = track.clips[c];
            const ClipRef ref { (int) i, clip.id };
            // Once the drag has moved, the clip disappears from its old place; drawTimeline paints
            // the preview in its stead.
            if (state.dragMoved && ref == state.draggedClip)
                continue;
            if (! clipInView (clip.start, clip.length, (int) i))
                continue;
            // A value of 0 in rows means the stacking has not been worked out yet, so a track with
            // no clip in view never pays for it. rowOf is indexed by the clip's position in
            // track.clips, counting the clips skipped here; when it is empty the clip goes in row
            // 0.
            if (rows == 0)
                rows = geo.clipStackRows ((int) i, rowOf);
            drawClipInRow (g, clip, clip.start, clip.offset, clip.length, (int) i, rowOf.empty() ? 0 : rowOf[c], rows, colour,
                           ref == geo.view.selectedClip, false);
        }

        // Calling an empty std::function throws, so an unset painter has to be tested for first.
        if (state.drawAutomationLane)
            state.drawAutomationLane (g, (int) i);
    }
}

// Audio recording paints one region on each recording track, MIDI recording a single region on
// recordTrack. Both grow from their start time to the play position, which is read once so that
// all regions end at the same moment.
void TimelinePainter::drawRecordingRegions (juce::Graphics& g)
{
    const auto& t = geo.timelineRect;
    const double position = state.playPosition;
    const int trackCount = (int) project.tracks.size();

    if (state.recordingAudio)
    {
        for (int track : state.recordingTracks)
        {
            if (track < 0 || track >= trackCount)
                continue;
            // The length is at least 0.05 s, so the region has some width from the first paint and
            // never a negative one if the position is still before the start.
            const auto r = geo.clipRect (state.recordStart, std::max (position - state.recordStart, 0.05), track, 0, 1);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (recordRegionTop), r.getY(),
                                                               juce::Colour (recordRegionBottom), r.getBottom()));
            g.fillRoundedRectangle (r, 9.0f);
            g.setColour (Palette::red.colour().withAlpha (0.55f));
            drawBorder (g, r, 9.0f);

            if (state.recordWaveform != nullptr && ! state.recordWaveform->empty())
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (r.getSmallestIntegerContainer());
                juce::RectangleList<float> bars;
                bars.ensureStorageAllocated ((int) state.recordWaveform->size());
                const float centre = r.getCentreY() + 4.0f;
                // The same envelope is painted in every recording track's region. Bars outside the
                // timeline are skipped before their height is worked out.
                for (auto& [time, peak] : *state.recordWaveform)
                {
                    const float x = geo.timeToX (time);
                    if (x < t.getX() - 2.0f || x > t.getRight())
                        continue;
                    // The bar takes its share of the height less 14 px, but at least 1.5 px, so
                    // silence still shows as a thin line. In a region 60 px high, a peak of 0.5
                    // gives (60 - 14) * 0.5 = 23 px, half above and half below the centre.
                    const float h = std::max ((r.getHeight() - 14.0f) * peak, 1.5f);
                    // Adding without merging spares a comparison with the bars already in the
                    // list, which would grow costly over a long recording.
                    bars.addWithoutMerging ({ x, centre - h / 2.0f, 1.5f, h });
                }
                g.setColour (Palette::red.colour().withAlpha ((juce::uint8) 0xe6));
                g.fillRectList (bars);
            }

            g.setColour (Palette::text);
            g.setFont (boldFont (10.5f));
            g.drawText (juce::String::fromUTF8 ("Nahrávám…"),
                        juce::Rectangle<float> (r.getX() + 8.0f, r.getY() + 3.0f, std::max (r.getWidth() - 16.0f, 0.0f),
                                                std::max (r.getHeight() - 6.0f, 0.0f)),
                        juce::Justification::topLeft, true);
        }
    }

    if (state.recordingMidi && state.recordTrack >= 0 && state.recordTrack < trackCount)
    {
        const int track = state.recordTrack;
        // Built by hand instead of through clipRect, with 4 px left free above and below and 1 px
        // on the right. At 100 px per second, a fresh recording counts as 0.1 s and is 10 - 1 = 9
        // px wide; when zoomed far out the 2 px minimum takes over.
        const juce::Rectangle<float> r (geo.timeToX (state.midiRecordStart), geo.trackTop (track) + 4.0f,
                                        std::max ((float) (std::max (position - state.midiRecordStart, 0.1) * geo.view.pixelsPerSecond) - 1.0f, 2.0f),
                                        geo.trackHeight (track) - 8.0f);
        g.setColour (Palette::red.colour().withAlpha ((juce::uint8) 0x38));
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (Palette::red.colour().withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle (r, 9.0f, 1.0f);
        g.setColour (Palette::text);
        g.setFont (boldFont (10.5f));
        g.drawText (juce::String::fromUTF8 ("Nahrávám noty…"),
                    juce::Rectangle<float> (r.getX() + 8.0f, r.getY() + 3.0f, std::max (r.getWidth() - 16.0f, 0.0f),
                                            std::max (r.getHeight() - 6.0f, 0.0f)),
                    juce::Justification::topLeft, true);
    }
}

// A negative dropRow means no hint. A row below the track count marks that track, and any other
// value marks a 46 px band under the last track, where a new one would be made.
void TimelinePainter::drawDropHint (juce::Graphics& g)
{
    if (state.dropRow < 0)
        return;

    const auto& t = geo.timelineRect;
    const int count = (int) project.tracks.size();
    const bool onTrack = state.dropRow < count;
    const float top = onTrack ? geo.trackTop (state.dropRow) : geo.trackTop (count);
    const float h = onTrack ? geo.trackHeight (state.dropRow) : 46.0f;
    const juce::Rectangle<float> band (t.getX(), top, t.getWidth(), h);

    g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x29));
    g.fillRect (band);
    g.setColour (Palette::accent);
    g.drawRect (band, 1.5f);
    g.setFont (boldFont (12.5f));
    g.drawText (juce::String::fromUTF8 (onTrack ? "Pustit sem: vložit na tuto stopu" : "Pustit sem: vznikne nová stopa"),
                juce::Rectangle<float> (t.getX() + 12.0f, top, std::max (t.getWidth() - 24.0f, 0.0f), h),
                juce::Justification::centredLeft, true);
}

// Shows where the cut tool would act: only over a clip, and through the full height of its track's
// row even when clips are stacked in it.
void TimelinePainter::drawCutLine (juce::Graphics& g)
{
    if (geo.view.tool != toolCut || ! geo.view.mouseOverTimeline)
        return;
    const auto hit = geo.clipAt (geo.view.lastMouse);
    if (hit.isNone())
        return;

    // The clip is found with the raw mouse position but the line stands at the snapped time, so it
    // can be some way from the pointer.
    const float x = geo.timeToX (geo.snapTime (geo.xToTime (geo.view.lastMouse.x)));
    const float rowTop = geo.trackTop (hit.track);
    const float rowBottom = rowTop + geo.trackHeight (hit.track);

    g.setColour (juce::Colour (cutLine));
    // Dashes of 3.5 px repeat every 6 px. In a row 60 px high they start at 2, 8 and so on up to
    // 56, and the last ends at 59.5, still inside the row.
    for (float y = rowTop + 2.0f; y < rowBottom - 2.0f; y += 6.0f)
        g.fillRect (x - 1.0f, y, 2.0f, 3.5f);
    g.fillEllipse (x - 6.0f, rowTop - 2.0f, 12.0f, 12.0f);
}

// Painted over everything else in the timeline, across both the ruler and the lanes.
void TimelinePainter::drawPlayhead (juce::Graphics& g)
{
    const auto& t = geo.timelineRect;
    const float x = geo.timeToX (state.playPosition);
    // The head reaches beyond the line on both sides, so a position slightly outside the timeline
    // is still painted and the clip below trims it.
    if (x < t.getX() - 6.0f || x > t.getRight() + 6.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (t.toNearestInt());
    g.setColour (juce::Colour (playheadColour));
    g.fillRect (x, t.getY() + 6.0f, 2.0f, std::max (t.getHeight() - 12.0f, 0.0f));
    g.fillRoundedRectangle (x - 5.0f, t.getY() + 2.0f, 12.0f, 10.0f, 3.0f);
}
} // namespace brenvo
