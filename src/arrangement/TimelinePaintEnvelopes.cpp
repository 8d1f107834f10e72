// The automation envelopes behind a track's clips, and the envelope tool's guides and handles.
#include "arrangement/AutomationLanes.h"
#include "arrangement/TimelinePaintColours.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <limits>
#include <vector>

namespace brenvo
{
namespace
{
constexpr juce::uint32 dimText = 0xff8f8ba3;
constexpr juce::uint32 envelopeLight = 0xffc9a8ff;
constexpr juce::uint32 handleRim = 0xff07070a;

// Adds the polyline to the path, leaving out the vertices that lie within a fifth of a pixel of
// the line that replaces them: a sampled curve has hundreds of vertices, most of them on nearly
// straight stretches, and every vertex costs the stroker. Each emitted segment starts at the last
// emitted vertex; the slopes it may take are narrowed by every point it passes over.
void addSimplified (juce::Path& path, juce::Point<float> start, const std::vector<juce::Point<float>>& points)
{
    constexpr float tolerance = 0.2f;
    auto anchor = start, previous = start;
    float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();

    for (auto p : points)
    {
        const float dx = p.x - anchor.x;
        const float slope = dx > 0.0f ? (p.y - anchor.y) / dx : 0.0f;
        if (dx <= 0.0f || slope < lo || slope > hi)
        {
            if (previous != anchor)
            {
                path.lineTo (previous);
                anchor = previous;
            }
            const float fromAnchor = p.x - anchor.x;
            if (fromAnchor <= 0.0f)
            {
                path.lineTo (p); // a vertical edge keeps both its ends
                anchor = previous = p;
                lo = -std::numeric_limits<float>::infinity();
                hi = std::numeric_limits<float>::infinity();
                continue;
            }
            lo = (p.y - anchor.y - tolerance) / fromAnchor;
            hi = (p.y - anchor.y + tolerance) / fromAnchor;
        }
        else
        {
            lo = std::max (lo, (p.y - anchor.y - tolerance) / dx);
            hi = std::min (hi, (p.y - anchor.y + tolerance) / dx);
        }
        previous = p;
    }
    if (previous != anchor)
        path.lineTo (previous);
}

struct EnvelopeStyle
{
    juce::Colour colour;
    float thickness;
};

// The envelope's line across the visible timeline, as a polyline of few vertices.
juce::Path envelopeLine (const TimelineGeometry& geo, int track, const std::vector<AutomationPoint>& points)
{
    const float x0 = geo.timelineRect.getX(), x1 = geo.timelineRect.getRight();
    const auto yAt = [&] (double time) { return laneValueToY (geo, track, automationValueAt (points, time)); };

    const juce::Point<float> start (x0, yAt (geo.xToTime (x0)));
    juce::Path path;
    path.startNewSubPath (start);
    std::vector<juce::Point<float>> samples;

    const bool allLinear = std::all_of (points.begin(), points.end(), [] (const AutomationPoint& p) { return p.curve == 0; });
    if (allLinear)
    {
        for (auto& p : points)
        {
            const float x = geo.timeToX (p.time);
            if (x > x0 && x < x1)
                samples.push_back ({ x, laneValueToY (geo, track, p.value) });
        }
    }
    else
    {
        // Held and smooth segments are sampled; each point adds its own corner, so a hold ends in
        // a vertical edge at the point instead of a slope towards it.
        samples.reserve ((size_t) std::max (0.0f, (x1 - x0) / 2.0f) + 2 * points.size() + 1);
        for (float x = x0 + 2.0f; x < x1; x += 2.0f)
            samples.push_back ({ x, yAt (geo.xToTime (x)) });
        for (auto& p : points)
        {
            const float x = geo.timeToX (p.time);
            if (x > x0 && x < x1)
            {
                samples.push_back ({ x - 0.001f, yAt (p.time - 1.0e-6) });
                samples.push_back ({ x, laneValueToY (geo, track, p.value) });
            }
        }
        std::stable_sort (samples.begin(), samples.end(),
                          [] (juce::Point<float> a, juce::Point<float> b) { return a.x < b.x; });
    }
    samples.push_back ({ x1, yAt (geo.xToTime (x1)) });
    addSimplified (path, start, samples);
    return path;
}

// Stroked envelopes as last drawn, one per point list: a frame that shows a lane as the frame
// before did (the timer repaints while nothing moves, and other rows change) fills the stored
// outline instead of sampling, simplifying and stroking again. Painting runs on the message
// thread only.
struct StrokedEnvelope
{
    std::uint64_t contentHash = 0;
    size_t count = 0;
    float x0 = 0, x1 = 0, top = 0, height = 0, thickness = 0, detail = 0;
    double viewStart = 0, pixelsPerSecond = 0;
    juce::Path outline;

    bool sameAs (const StrokedEnvelope& o) const noexcept
    {
        return contentHash == o.contentHash && count == o.count && x0 == o.x0 && x1 == o.x1 && top == o.top
            && height == o.height && thickness == o.thickness && detail == o.detail && viewStart == o.viewStart
            && pixelsPerSecond == o.pixelsPerSecond;
    }
};

std::uint64_t hashPoints (const std::vector<AutomationPoint>& points) noexcept
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h] (const void* data, size_t bytes) {
        const auto* b = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const auto& p : points)
    {
        mix (&p.time, sizeof (p.time));
        mix (&p.value, sizeof (p.value));
        mix (&p.curve, sizeof (p.curve));
    }
    return h;
}

void drawEnvelope (juce::Graphics& g, const TimelineGeometry& geo, int track, const std::vector<AutomationPoint>& points,
                   EnvelopeStyle style)
{
    if (points.empty())
        return;

    StrokedEnvelope wanted;
    wanted.contentHash = hashPoints (points);
    wanted.count = points.size();
    wanted.x0 = geo.timelineRect.getX();
    wanted.x1 = geo.timelineRect.getRight();
    wanted.top = geo.trackTop (track);
    wanted.height = geo.trackHeight (track);
    wanted.thickness = style.thickness;
    wanted.detail = g.getInternalContext().getPhysicalPixelScaleFactor();
    wanted.viewStart = geo.view.viewStart;
    wanted.pixelsPerSecond = geo.view.pixelsPerSecond;

    static std::map<const void*, StrokedEnvelope> cache;
    auto& entry = cache[&points];
    if (! entry.sameAs (wanted) || entry.outline.isEmpty())
    {
        if (cache.size() > 4096) // lists long gone
        {
            cache.clear();
            return drawEnvelope (g, geo, track, points, style);
        }
        juce::PathStrokeType (style.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (wanted.outline, envelopeLine (geo, track, points), {}, wanted.detail);
        entry = std::move (wanted);
    }
    g.setColour (style.colour);
    g.fillPath (entry.outline);
}
} // namespace

void drawAutomationLane (juce::Graphics& g, const TimelineGeometry& geo, int track, AutomationTarget wanted)
{
    const auto& tracks = geo.getProject().tracks;
    if (track < 0 || track >= (int) tracks.size())
        return;
    const auto& row = tracks[(size_t) track];

    const bool toolOn = geo.view.tool == toolEnvelope;
    const bool editing = toolOn && track == geo.view.selectedTrack;
    const bool anyPoints = ! row.autoVolume.empty()
                        || std::any_of (row.autoLanes.begin(), row.autoLanes.end(),
                                        [] (const AutomationLane& l) { return ! l.points.empty(); });
    if (! anyPoints && ! editing)
        return;

    const auto resolved = resolveLaneTarget (tracks, track, wanted);
    const auto* active = lanePointsOf (row, resolved);
    const auto& t = geo.timelineRect;
    const float top = geo.trackTop (track);

    if (editing)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
        g.fillRect (t.getX(), laneValueToY (geo, track, 1.0f), t.getWidth(), 1.0f);
        g.fillRect (t.getX(), laneValueToY (geo, track, 0.0f), t.getWidth(), 1.0f);
        if (resolved.target == 1)
            g.fillRect (t.getX(), laneValueToY (geo, track, 0.5f), t.getWidth(), 1.0f);

        g.setColour (juce::Colour (dimText));
        g.setFont (plainFont (10.0f));
        g.drawText (laneTitle (tracks, track, wanted), juce::Rectangle<float> (t.getRight() - 260.0f, top + 1.0f, 252.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }

    const EnvelopeStyle passive { juce::Colour (dimText).withAlpha (0.28f), 1.3f };
    if (active != &row.autoVolume)
        drawEnvelope (g, geo, track, row.autoVolume, passive);
    for (auto& lane : row.autoLanes)
        if (&lane.points != active)
            drawEnvelope (g, geo, track, lane.points, passive);
    if (active == nullptr)
        return;

    drawEnvelope (g, geo, track, *active,
                  toolOn ? EnvelopeStyle { juce::Colour (envelopeLight).withAlpha (0.95f), 1.8f }
                         : EnvelopeStyle { juce::Colour (envelopeLight).withAlpha (0.55f), 1.3f });

    if (! editing)
        return;
    for (auto& p : *active)
    {
        const float x = geo.timeToX (p.time);
        if (x < t.getX() - 6.0f || x > t.getRight() + 6.0f)
            continue;
        const float y = laneValueToY (geo, track, p.value);
        g.setColour (juce::Colour (handleRim));
        g.fillEllipse (x - 5.5f, y - 5.5f, 11.0f, 11.0f);
        g.setColour (juce::Colour (envelopeLight));
        g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
    }
}
} // namespace brenvo
