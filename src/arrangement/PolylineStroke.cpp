#include "arrangement/PolylineStroke.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brenvo
{
namespace
{
constexpr float far = std::numeric_limits<float>::max();

// A segment with what every column asks of it worked out once.
struct Segment
{
    float ax, ay, bx, dx, dy;
    float perDx;         // 1 / dx, 0 for a vertical edge
    float perLength2;    // 1 / squared length, 0 for a point
    float cosine, slope; // of a segment that is not vertical
};

// One stroke's walk across the columns: the segments within reach of the present column.
struct Walk
{
    float halfWidth, reach;
    std::vector<Segment> segments;
    size_t lo = 0, hi = 0;
    juce::PixelARGB source;

    explicit Walk (const PolylineStroke& s)
        : halfWidth (s.thickness * 0.5f), reach (halfWidth + 0.5f), source (s.colour.getPixelARGB())
    {
        const auto& v = *s.vertices;
        segments.reserve (v.size());
        for (size_t i = 0; i < std::max<size_t> (1, v.size() - 1); ++i)
        {
            const auto a = v[i], b = v[std::min (i + 1, v.size() - 1)];
            Segment g { a.x, a.y, b.x, b.x - a.x, b.y - a.y, 0.0f, 0.0f, 1.0f, 0.0f };
            const float length2 = g.dx * g.dx + g.dy * g.dy;
            g.perLength2 = length2 > 0.0f ? 1.0f / length2 : 0.0f;
            if (g.dx > 1.0e-6f)
            {
                g.perDx = 1.0f / g.dx;
                g.slope = g.dy * g.perDx;
                g.cosine = 1.0f / std::sqrt (1.0f + g.slope * g.slope);
            }
            segments.push_back (g);
        }
    }

    // The segment through the column when it is the only one within reach and its ends lie out
    // of reach: then a pixel's distance is its distance from the segment's line, `cosine` times
    // its vertical distance from `yAtColumn`.
    bool straight = false;
    float yAtColumn = 0.0f, cosine = 1.0f;

    // The rows [top, end) the segments come within reach of, and for them either the straight
    // line or the squared distance from each pixel centre to the nearest segment.
    void nearestInColumn (float cx, int height, std::vector<float>& nearest, int& top, int& end)
    {
        while (lo < segments.size() && segments[lo].bx < cx - reach)
            ++lo;
        hi = std::max (hi, lo);
        while (hi < segments.size() && segments[hi].ax <= cx + reach)
            ++hi;

        top = end = 0;
        straight = hi == lo + 1 && segments[lo].ax <= cx - reach && cx + reach <= segments[lo].bx;
        if (straight)
        {
            const auto& g = segments[lo];
            yAtColumn = g.ay + (cx - g.ax) * g.slope;
            cosine = g.cosine;
            const float span = reach / cosine;
            top = std::max (0, (int) std::ceil (yAtColumn - span - 0.5f));
            end = std::min (height, (int) std::floor (yAtColumn + span - 0.5f) + 1);
            return;
        }

        for (size_t s = lo; s < hi; ++s)
        {
            const auto& g = segments[s];
            float yLow = std::min (g.ay, g.ay + g.dy), yHigh = std::max (g.ay, g.ay + g.dy);
            if (g.perDx > 0.0f)
            {
                const float y0 = g.ay + g.dy * juce::jlimit (0.0f, 1.0f, (cx - reach - g.ax) * g.perDx);
                const float y1 = g.ay + g.dy * juce::jlimit (0.0f, 1.0f, (cx + reach - g.ax) * g.perDx);
                yLow = std::min (y0, y1);
                yHigh = std::max (y0, y1);
            }
            const int rowTop = std::max (0, (int) std::ceil (yLow - reach - 0.5f));
            const int rowEnd = std::min (height, (int) std::floor (yHigh + reach - 0.5f) + 1);
            if (rowTop >= rowEnd)
                continue;
            if (top >= end)
                top = end = rowTop;
            std::fill (nearest.begin() + rowTop, nearest.begin() + std::max (rowTop, top), far);
            std::fill (nearest.begin() + std::min (end, rowEnd), nearest.begin() + rowEnd, far);
            top = std::min (top, rowTop);
            end = std::max (end, rowEnd);

            const float px = cx - g.ax;
            for (int row = rowTop; row < rowEnd; ++row)
            {
                const float py = (float) row + 0.5f - g.ay;
                const float t = juce::jlimit (0.0f, 1.0f, (px * g.dx + py * g.dy) * g.perLength2);
                const float ex = px - t * g.dx, ey = py - t * g.dy;
                nearest[(size_t) row] = std::min (nearest[(size_t) row], ex * ex + ey * ey);
            }
        }
    }
};
} // namespace

void redrawPolylines (juce::Image& image, const std::vector<PolylineStroke>& strokes, InkedColumns& inked)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;
    const int width = image.getWidth(), height = image.getHeight();
    inked.top.resize ((size_t) width, height);
    inked.end.resize ((size_t) width, 0);

    std::vector<Walk> walks;
    for (const auto& s : strokes)
        if (s.vertices != nullptr && ! s.vertices->empty())
            walks.emplace_back (s);
    std::vector<float> nearest ((size_t) height, far);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const auto pixelAt = [&data] (int x, int y) { return reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)); };
    for (int column = 0; column < width; ++column)
    {
        auto& inkTop = inked.top[(size_t) column];
        auto& inkEnd = inked.end[(size_t) column];
        for (int row = std::max (0, inkTop); row < std::min (inkEnd, height); ++row)
            pixelAt (column, row)->setARGB (0, 0, 0, 0);
        inkTop = height;
        inkEnd = 0;

        const float cx = (float) column + 0.5f;
        for (auto& walk : walks)
        {
            int top = 0, end = 0;
            walk.nearestInColumn (cx, height, nearest, top, end);
            // Blended as JUCE fills an edge table with a solid colour: full coverage plain,
            // partial coverage scaled by its level.
            const auto blend = [&] (int row, float amount)
            {
                const int level = amount > 0.0f ? std::min (255, (int) (amount * 255.0f + 0.5f)) : 0;
                if (level == 255)
                    pixelAt (column, row)->blend (walk.source);
                else if (level > 0)
                    pixelAt (column, row)->blend (walk.source, (juce::uint32) level);
            };
            if (walk.straight)
                for (int row = top; row < end; ++row)
                    blend (row, walk.reach - std::abs ((float) row + 0.5f - walk.yAtColumn) * walk.cosine);
            else
                for (int row = top; row < end; ++row)
                    blend (row, walk.reach - std::sqrt (nearest[(size_t) row]));
            if (top < end)
            {
                inkTop = std::min (inkTop, top);
                inkEnd = std::max (inkEnd, end);
            }
        }
    }
}
} // namespace brenvo
