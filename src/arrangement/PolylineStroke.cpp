#include "arrangement/PolylineStroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace brenvo
{
namespace
{
// A segment with what every column asks of it worked out once.
struct Segment
{
    float ax, ay, bx, dx, dy;
    float length2;
    float perLength; // 1 / length, 0 for a point
    float perDy;     // 1 / dy, 0 for a level segment
    float perDx;     // 1 / dx, 0 for a vertical edge
};

// One stroke's walk across the columns: the segments within reach of the present column.
struct Walk
{
    float halfWidth, reach;
    std::vector<Segment> segments;
    size_t lo = 0, hi = 0;
    // The stroke's premultiplied colour at each coverage 0…256 (256 is the colour itself): its
    // red-blue and alpha-green pairs, and what is left of the pixel beneath.
    struct Tint
    {
        juce::uint32 rb, ag, keep;
    };
    std::array<Tint, 257> tints;

    explicit Walk (const PolylineStroke& s)
        : halfWidth (s.thickness * 0.5f), reach (halfWidth + 0.5f)
    {
        const auto source = s.colour.getPixelARGB();
        for (juce::uint32 level = 0; level <= 256; ++level)
        {
            const juce::uint32 rb = ((level * source.getEvenBytes()) >> 8) & 0x00ff00ff;
            const juce::uint32 ag = ((level * source.getOddBytes()) >> 8) & 0x00ff00ff;
            tints[level] = { rb, ag, 0x100 - (ag >> 16) };
        }
        const auto& v = *s.vertices;
        segments.reserve (v.size());
        for (size_t i = 0; i < std::max<size_t> (1, v.size() - 1); ++i)
        {
            const auto a = v[i], b = v[std::min (i + 1, v.size() - 1)];
            Segment g { a.x, a.y, b.x, b.x - a.x, b.y - a.y, 0.0f, 0.0f, 0.0f, 0.0f };
            g.length2 = g.dx * g.dx + g.dy * g.dy;
            g.perLength = g.length2 > 0.0f ? 1.0f / std::sqrt (g.length2) : 0.0f;
            g.perDy = g.dy != 0.0f ? 1.0f / g.dy : 0.0f;
            g.perDx = g.dx > 1.0e-6f ? 1.0f / g.dx : 0.0f;
            segments.push_back (g);
        }
    }

    // The rows [top, end) the segments come within reach of, and each one's coverage there, the
    // most any segment gives it, in `coverage`, which holds none anywhere else before and after. Where a pixel centre projects onto a segment its distance is
    // linear in the row (no root); only the rows beyond the segment's ends measure from the end.
    void coverageInColumn (float cx, int height, std::vector<float>& coverage, int& top, int& end)
    {
        while (lo < segments.size() && segments[lo].bx < cx - reach)
            ++lo;
        hi = std::max (hi, lo);
        while (hi < segments.size() && segments[hi].ax <= cx + reach)
            ++hi;

        top = end = 0;
        float* cov = coverage.data();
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
            top = std::min (top, rowTop);
            end = std::max (end, rowEnd);

            // Rows whose centres project inside the segment: 0 ≤ px·dx + py·dy ≤ length².
            const float px = cx - g.ax, along = px * g.dx;
            int inTop = rowTop, inEnd = rowEnd;
            if (g.length2 == 0.0f)
                inTop = inEnd = rowTop;
            else if (g.perDy != 0.0f)
            {
                const float r0 = g.ay - 0.5f - along * g.perDy, r1 = g.ay - 0.5f + (g.length2 - along) * g.perDy;
                const float lowest = (float) rowTop - 1.0f, highest = (float) rowEnd + 1.0f; // no overflow in the casts
                inTop = std::max (rowTop, (int) std::ceil (juce::jlimit (lowest, highest, std::min (r0, r1))));
                inEnd = std::min (rowEnd, (int) std::floor (juce::jlimit (lowest, highest, std::max (r0, r1))) + 1);
            }
            else if (along < 0.0f || along > g.length2)
                inTop = inEnd = rowTop;
            inEnd = std::max (inEnd, inTop);

            if (inTop < inEnd)
            {
                // reach − |px·dy − py·dx| / length, with py = row + 0.5 − ay
                const float base = (px * g.dy - (0.5f - g.ay) * g.dx) * g.perLength, step = g.dx * g.perLength;
                const float r = reach;
                for (int row = inTop; row < inEnd; ++row)
                    cov[row] = std::max (cov[row], r - std::abs (base - (float) row * step));
            }
            const auto fromEnd = [&] (int from, int to)
            {
                for (int row = from; row < to; ++row)
                {
                    const float py = (float) row + 0.5f - g.ay;
                    const bool beforeStart = along + py * g.dy < 0.0f;
                    const float ex = beforeStart ? px : px - g.dx, ey = beforeStart ? py : py - g.dy;
                    cov[row] = std::max (cov[row], reach - std::sqrt (ex * ex + ey * ey));
                }
            };
            fromEnd (rowTop, inTop);
            fromEnd (inEnd, rowEnd);
        }
    }
};
} // namespace

void redrawPolylines (juce::Image& image, const std::vector<PolylineStroke>& strokes, InkedColumns& inked)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;
    const int width = image.getWidth(), height = image.getHeight();

    std::vector<Walk> walks;
    for (const auto& s : strokes)
        if (s.vertices != nullptr && ! s.vertices->empty())
            walks.emplace_back (s);
    std::vector<float> coverage ((size_t) height, 0.0f);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    auto* const pixels = data.data;
    const size_t lineStride = (size_t) data.lineStride, pixelStride = (size_t) data.pixelStride;
    const auto clear = [&] (juce::uint8* columnStart, size_t span)
    {
        const size_t from = (size_t) std::max (0, inked.top[span]), to = (size_t) std::min (inked.end[span], height);
        for (auto* pixel = columnStart + from * lineStride; pixel < columnStart + to * lineStride; pixel += lineStride)
            *reinterpret_cast<juce::uint32*> (pixel) = 0;
    };
    if (inked.strokes != walks.size() || inked.top.size() != (size_t) width * inked.strokes)
    {
        if (inked.strokes > 0 && inked.top.size() == (size_t) width * inked.strokes)
            for (int column = 0; column < width; ++column)
                for (size_t k = 0; k < inked.strokes; ++k)
                    clear (pixels + (size_t) column * pixelStride, (size_t) column * inked.strokes + k);
        inked.strokes = walks.size();
        inked.top.assign ((size_t) width * walks.size(), 0);
        inked.end.assign ((size_t) width * walks.size(), 0);
    }

    // The column (counted from 1) that last drew each row: a stroke writes over a row no stroke
    // has drawn in this column yet, whatever old ink it holds, and blends over one that has.
    std::vector<int> drawnIn ((size_t) height, 0);
    for (int column = 0; column < width; ++column)
    {
        const float cx = (float) column + 0.5f;
        auto* const columnStart = pixels + (size_t) column * pixelStride;
        const size_t spans = (size_t) column * walks.size();
        for (size_t k = 0; k < walks.size(); ++k)
        {
            auto& walk = walks[k];
            int top = 0, end = 0;
            walk.coverageInColumn (cx, height, coverage, top, end);
            // Blended as JUCE blends a partly covered pixel (PixelARGB::blend with an extra
            // alpha), the colour's part for each coverage looked up.
            for (int row = top; row < end; ++row)
            {
                // Coverage lies in [0, reach]; above 1 it is the colour itself, as is NaN's index.
                const auto level = (juce::uint32) (int) (coverage[(size_t) row] * 256.0f + 0.5f);
                coverage[(size_t) row] = 0.0f;
                const auto& tint = walk.tints[std::min (level, 256u)];
                auto& pixel = *reinterpret_cast<juce::uint32*> (columnStart + (size_t) row * lineStride);
                if (drawnIn[(size_t) row] != column + 1)
                {
                    drawnIn[(size_t) row] = column + 1;
                    pixel = tint.rb | (tint.ag << 8);
                    continue;
                }
                const juce::uint32 rb = tint.rb + ((((pixel & 0x00ff00ff) * tint.keep) >> 8) & 0x00ff00ff);
                const juce::uint32 ag = tint.ag + (((((pixel >> 8) & 0x00ff00ff) * tint.keep) >> 8) & 0x00ff00ff);
                pixel = rb | (ag << 8);
            }
            // The old ink this stroke's rows leave: cleared where nothing drew it over.
            const int from = std::max (0, inked.top[spans + k]), to = std::min (inked.end[spans + k], height);
            for (int row = from; row < to; ++row)
                if (drawnIn[(size_t) row] != column + 1)
                    *reinterpret_cast<juce::uint32*> (columnStart + (size_t) row * lineStride) = 0;
            inked.top[spans + k] = top;
            inked.end[spans + k] = end;
        }
    }
}
} // namespace brenvo
