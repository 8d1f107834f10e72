// The automation envelopes behind a track's clips, and the envelope tool's guides and handles.
#include "arrangement/AutomationLanes.h"
#include "arrangement/PolylineStroke.h"
#include "arrangement/TimelinePaintColours.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <iterator>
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

// Appends the polyline to `line`, leaving out the vertices that lie within a fifth of a pixel of
// the line that replaces them: a sampled curve has hundreds of vertices, most of them on nearly
// straight stretches, and every vertex costs the stroker. Each emitted segment starts at the last
// emitted vertex; the slopes it may take are narrowed by every point it passes over.
void addSimplified (std::vector<juce::Point<float>>& line, juce::Point<float> start, const std::vector<juce::Point<float>>& points)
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
                line.push_back (previous);
                anchor = previous;
            }
            const float fromAnchor = p.x - anchor.x;
            if (fromAnchor <= 0.0f)
            {
                line.push_back (p); // a vertical edge keeps both its ends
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
        line.push_back (previous);
}

struct EnvelopeStyle
{
    juce::Colour colour;
    float thickness;
};

// The envelope's line across the visible timeline, as a polyline of few vertices: linear spans
// run straight between their points, smooth spans are sampled every 2 px, and each point adds its
// own corner, so a hold ends in a vertical edge at the point instead of a slope towards it.
std::vector<juce::Point<float>> envelopeLine (const TimelineGeometry& geo, int track, const std::vector<AutomationPoint>& points)
{
    jassert (! points.empty());
    const float x0 = geo.timelineRect.getX(), x1 = geo.timelineRect.getRight();
    const auto lane = laneScale (geo, track);
    const auto yAt = [&] (double time) { return lane.y (automationValueAt (points, time)); };

    // Within a span whose points are known, without searching for them.
    const auto yBetween = [&] (std::vector<AutomationPoint>::const_iterator a, double time)
    { return lane.y (automationValueBetween (*a, *std::next (a), time)); };

    std::vector<juce::Point<float>> samples;
    float lastX = x0;
    // Samples of the smooth span from `a` up to (not at) x, on the grid 2 px apart from the left edge.
    const auto sampleUpTo = [&] (std::vector<AutomationPoint>::const_iterator a, float x)
    {
        for (float sx = x0 + 2.0f * (std::floor ((lastX - x0) / 2.0f) + 1.0f); sx < x; sx += 2.0f)
            samples.push_back ({ sx, yBetween (a, geo.xToTime (sx)) });
    };
    const auto first = std::upper_bound (points.begin(), points.end(), geo.xToTime (x0),
                                         [] (double t, const AutomationPoint& p) { return t < p.time; });
    auto governing = first == points.begin() ? points.end() : std::prev (first); // the point left of lastX
    for (auto it = first; it != points.end(); ++it)
    {
        const float x = geo.timeToX (it->time);
        if (x >= x1)
            break;
        if (! (x > x0))
        {
            governing = it;
            continue;
        }
        const auto before = it == points.begin() ? points.end() : std::prev (it);
        if (before != points.end() && before->curve == 2)
            sampleUpTo (before, x);
        if (lastX < x - 0.001f)
        {
            const double justBefore = it->time - 1.0e-6;
            samples.push_back ({ x - 0.001f, before != points.end() && before->time <= justBefore ? yBetween (before, justBefore)
                                                                                               : yAt (justBefore) });
        }
        samples.push_back ({ x, lane.y (it->value) });
        lastX = x;
        governing = it;
    }
    if (governing != points.end() && governing->curve == 2 && std::next (governing) != points.end())
        sampleUpTo (governing, x1);
    samples.push_back ({ x1, yAt (geo.xToTime (x1)) });

    const juce::Point<float> start (x0, yAt (geo.xToTime (x0)));
    std::vector<juce::Point<float>> line { start };
    addSimplified (line, start, samples);
    return line;
}

std::uint64_t hashPoints (std::uint64_t h, const std::vector<AutomationPoint>& points) noexcept
{
    const auto mix = [&h] (const void* data, size_t bytes) {
        const auto* b = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    const auto count = points.size();
    mix (&count, sizeof (count));
    for (const auto& p : points)
    {
        mix (&p.time, sizeof (p.time));
        mix (&p.value, sizeof (p.value));
        mix (&p.curve, sizeof (p.curve));
    }
    return h;
}

struct Envelope
{
    const std::vector<AutomationPoint>* points;
    EnvelopeStyle style;
};

// Where one logical pixel is not one physical pixel, the envelopes are stroked as paths.
void strokeEnvelopePaths (juce::Graphics& g, const TimelineGeometry& geo, int track, const std::vector<Envelope>& envelopes)
{
    for (const auto& e : envelopes)
    {
        const auto line = envelopeLine (geo, track, *e.points);
        juce::Path path;
        path.startNewSubPath (line.front());
        for (size_t i = 1; i < line.size(); ++i)
            path.lineTo (line[i]);
        g.setColour (e.style.colour);
        g.strokePath (path, juce::PathStrokeType (e.style.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// A row's envelopes as last drawn, in an image: a frame that shows them as the frame before did
// (the timer repaints while nothing moves, or other rows change) draws the image instead of
// filling strokes that span the whole timeline, which a zoomed-out song makes dense. Only where
// one logical pixel is one physical pixel; painting runs on the message thread only.
struct RowImage
{
    std::uint64_t key = 0;
    bool drawn = false;
    juce::Image image;
    InkedColumns inked;
    juce::Point<int> origin;
    int inkTop = 0, inkEnd = 0; // the rows any stroke has inked: only they are drawn
};

std::map<int, RowImage>& drawnRows()
{
    static std::map<int, RowImage> rows;
    return rows;
}

void drawEnvelopes (juce::Graphics& g, const TimelineGeometry& geo, int track, const std::vector<Envelope>& envelopes)
{
    if (envelopes.empty())
        return;
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return strokeEnvelopePaths (g, geo, track, envelopes);

    const auto& t = geo.timelineRect;
    const float top = geo.trackTop (track), height = geo.trackHeight (track);
    std::uint64_t key = 1469598103934665603ull;
    for (const auto& e : envelopes)
    {
        key = hashPoints (key, *e.points);
        const std::uint64_t style[] = { e.style.colour.getARGB(), (std::uint64_t) juce::roundToInt (e.style.thickness * 1000.0f) };
        for (auto v : style)
            key = (key ^ v) * 1099511628211ull;
    }
    for (const double v : { (double) t.getX(), (double) t.getRight(), (double) top, (double) height, geo.view.viewStart,
                            geo.view.pixelsPerSecond })
    {
        std::uint64_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        key = (key ^ bits) * 1099511628211ull;
    }

    auto& rows = drawnRows();
    if (rows.size() > 96) // rows scrolled past long ago
        rows.clear();
    auto& row = rows[track];
    if (row.key != key || ! row.drawn)
    {
        const auto area = juce::Rectangle<float> (t.getX(), top, t.getWidth(), height).expanded (3.0f).getSmallestIntegerContainer();
        if (area.isEmpty())
            return;
        if (! row.image.isValid() || row.image.getWidth() != area.getWidth() || row.image.getHeight() != area.getHeight())
        {
            row.image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
            row.inked = {};
        }
        row.origin = area.getPosition();
        row.key = key;
        row.drawn = true;
        std::vector<std::vector<juce::Point<float>>> lines;
        std::vector<PolylineStroke> strokes;
        lines.reserve (envelopes.size());
        for (const auto& e : envelopes)
        {
            auto& line = lines.emplace_back (envelopeLine (geo, track, *e.points));
            for (auto& p : line)
                p -= area.getPosition().toFloat();
            strokes.push_back ({ &line, e.style.thickness, e.style.colour });
        }
        redrawPolylines (row.image, strokes, row.inked);
        row.inkTop = row.image.getHeight();
        row.inkEnd = 0;
        for (size_t i = 0; i < row.inked.top.size(); ++i)
            if (row.inked.top[i] < row.inked.end[i])
            {
                row.inkTop = std::min (row.inkTop, row.inked.top[i]);
                row.inkEnd = std::max (row.inkEnd, row.inked.end[i]);
            }
    }
    if (row.inkTop < row.inkEnd)
    {
        const int w = row.image.getWidth(), h = row.inkEnd - row.inkTop;
        g.drawImage (row.image, row.origin.x, row.origin.y + row.inkTop, w, h, 0, row.inkTop, w, h);
    }
}
} // namespace

// The images stay for the next drawing to reuse their memory.
void forgetDrawnEnvelopes()
{
    for (auto& [track, row] : drawnRows())
        row.drawn = false;
}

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
    std::vector<Envelope> envelopes;
    if (active != &row.autoVolume && ! row.autoVolume.empty())
        envelopes.push_back ({ &row.autoVolume, passive });
    for (auto& lane : row.autoLanes)
        if (&lane.points != active && ! lane.points.empty())
            envelopes.push_back ({ &lane.points, passive });
    if (active != nullptr && ! active->empty())
        envelopes.push_back ({ active, toolOn ? EnvelopeStyle { juce::Colour (envelopeLight).withAlpha (0.95f), 1.8f }
                                              : EnvelopeStyle { juce::Colour (envelopeLight).withAlpha (0.55f), 1.3f } });
    drawEnvelopes (g, geo, track, envelopes);

    if (active == nullptr || ! editing)
        return;
    // A zoomed-out song shows hundreds of handles: each is one small image drawn, not two
    // ellipses filled.
    static const juce::Image handle = []
    {
        juce::Image image (juce::Image::ARGB, 13, 13, true, juce::SoftwareImageType());
        juce::Graphics hg (image);
        hg.setColour (juce::Colour (handleRim));
        hg.fillEllipse (1.0f, 1.0f, 11.0f, 11.0f);
        hg.setColour (juce::Colour (envelopeLight));
        hg.fillEllipse (2.5f, 2.5f, 8.0f, 8.0f);
        return image;
    }();
    const auto lane = laneScale (geo, track);
    for (auto& p : *active)
    {
        const float x = geo.timeToX (p.time);
        if (x < t.getX() - 6.0f || x > t.getRight() + 6.0f)
            continue;
        const float y = lane.y (p.value);
        g.drawImageAt (handle, juce::roundToInt (x - 6.5f), juce::roundToInt (y - 6.5f));
    }
}
} // namespace brenvo
