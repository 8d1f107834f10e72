#include "arrangement/PolylineStroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace brenvo
{
namespace
{
// A segment with what every column asks of it worked out once.
struct Segment
{
    float ax, ay, bx, dx, dy;
    float perLength2; // 1 / length², 0 for a point
    float slope;      // dy / dx, 0 for a vertical edge
    float rise;       // dy for a vertical edge, whose ends share one x; 0 otherwise
};

// One stroke's walk across the columns: the segments within reach of the present column.
struct Walk
{
    float halfWidth, reach;
    std::vector<Segment> segments;
    size_t lo = 0, hi = 0;
    // The stroke's premultiplied colour at each coverage 0…256 (256 is the colour itself): as a
    // pixel, its red-blue and alpha-green pairs, and what is left of the pixel beneath.
    struct Tint
    {
        juce::uint32 pixel, rb, ag, keep;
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
            tints[level] = { rb | (ag << 8), rb, ag, 0x100 - (ag >> 16) };
        }
        const auto& v = *s.vertices;
        segments.reserve (v.size());
        for (size_t i = 0; i < std::max<size_t> (1, v.size() - 1); ++i)
        {
            const auto a = v[i], b = v[std::min (i + 1, v.size() - 1)];
            Segment g { a.x, a.y, b.x, b.x - a.x, b.y - a.y, 0.0f, 0.0f, 0.0f };
            const float length2 = g.dx * g.dx + g.dy * g.dy;
            g.perLength2 = length2 > 0.0f ? 1.0f / length2 : 0.0f;
            if (g.dx > 1.0e-6f)
                g.slope = g.dy / g.dx;
            else
                g.rise = g.dy;
            segments.push_back (g);
        }
    }

    // The rows [top, end) the segments come within reach of, and each one's coverage there, the
    // most any segment gives it, in `coverage` (padded to whole fours of rows), which holds none
    // within the image before and after. A row's distance is to the nearest point of each
    // segment, four rows at a time, with no branch on where along the segment that point lies.
    void coverageInColumn (float cx, int height, std::vector<float>& coverage, int& top, int& end)
    {
        while (lo < segments.size() && segments[lo].bx < cx - reach)
            ++lo;
        hi = std::max (hi, lo);
        while (hi < segments.size() && segments[hi].ax <= cx + reach)
            ++hi;

        top = end = 0;
        float* const cov = coverage.data();
        for (size_t s = lo; s < hi; ++s)
        {
            const auto& g = segments[s];
            // The segment's heights across the columns within reach of this one.
            const float u0 = std::max (cx - reach, g.ax) - g.ax, u1 = std::min (cx + reach, g.bx) - g.ax;
            const float y0 = g.ay + u0 * g.slope, y1 = g.ay + u1 * g.slope + g.rise;
            const float yLow = std::min (y0, y1), yHigh = std::max (y0, y1);
            const int rowTop = std::max (0, (int) std::ceil (yLow - reach - 0.5f));
            const int rowEnd = std::min (height, (int) std::floor (yHigh + reach - 0.5f) + 1);
            if (rowTop >= rowEnd)
                continue;
            if (top >= end)
                top = end = rowTop;
            top = std::min (top, rowTop);
            end = std::max (end, rowEnd);

            // With p the pixel centre less the segment's start: t = clamp (p·d / |d|², 0, 1), and
            // the coverage reach − |p − t·d|. The rows of the first and last four outside
            // [rowTop, rowEnd) are beyond reach and gain nothing.
            const float px = cx - g.ax, along = px * g.dx, py0 = (float) rowTop + 0.5f - g.ay;
#if defined(__SSE2__)
            const __m128 vpx = _mm_set1_ps (px), vdx = _mm_set1_ps (g.dx), vdy = _mm_set1_ps (g.dy);
            const __m128 valong = _mm_set1_ps (along), vper = _mm_set1_ps (g.perLength2), vreach = _mm_set1_ps (reach);
            const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), step = _mm_set1_ps (4.0f);
            // Fours of rows counted from row 0, so that each load finds the very store of the segment
            // before; the buffers' own alignment is left to the allocator, hence the unaligned moves.
            const int first = rowTop & ~3;
            __m128 py = _mm_add_ps (_mm_set1_ps (py0 - (float) (rowTop - first)), _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f));
            for (int row = first; row < rowEnd; row += 4)
            {
                const __m128 t = _mm_min_ps (one, _mm_max_ps (zero, _mm_mul_ps (_mm_add_ps (valong, _mm_mul_ps (py, vdy)), vper)));
                const __m128 ex = _mm_sub_ps (vpx, _mm_mul_ps (t, vdx)), ey = _mm_sub_ps (py, _mm_mul_ps (t, vdy));
                const __m128 d = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (ex, ex), _mm_mul_ps (ey, ey)));
                _mm_storeu_ps (cov + row, _mm_max_ps (_mm_loadu_ps (cov + row), _mm_sub_ps (vreach, d)));
                py = _mm_add_ps (py, step);
            }
#else
            for (int row = rowTop; row < rowEnd; ++row)
            {
                const float py = py0 + (float) (row - rowTop);
                const float t = juce::jlimit (0.0f, 1.0f, (along + py * g.dy) * g.perLength2);
                const float ex = px - t * g.dx, ey = py - t * g.dy;
                cov[row] = std::max (cov[row], reach - std::sqrt (ex * ex + ey * ey));
            }
#endif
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
    // Padded to whole fours of rows.
    std::vector<float> coverage ((size_t) height + 4, 0.0f);
    std::vector<int> levels ((size_t) height + 4, 0);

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
            // The coverages as levels 0…256, and the buffer cleared for the next column.
            // Coverage lies in [0, reach]; above 1 it is the colour itself, as is NaN.
#if defined(__SSE2__)
            const __m128 one = _mm_set1_ps (1.0f), scale = _mm_set1_ps (256.0f), half = _mm_set1_ps (0.5f);
            for (int row = top & ~3; row < end; row += 4)
            {
                const __m128 c = _mm_min_ps (_mm_loadu_ps (coverage.data() + row), one); // NaN gives the second
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (levels.data() + row),
                                 _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (c, scale), half)));
                _mm_storeu_ps (coverage.data() + row, _mm_setzero_ps());
            }
#else
            for (int row = top; row < end; ++row)
            {
                const float c = coverage[(size_t) row];
                levels[(size_t) row] = c < 1.0f ? (int) (c * 256.0f + 0.5f) : 256;
                coverage[(size_t) row] = 0.0f;
            }
#endif
            // Blended as JUCE blends a partly covered pixel (PixelARGB::blend with an extra
            // alpha), the colour's part for each coverage looked up.
            auto* rowStart = columnStart + (size_t) top * lineStride;
            for (int row = top; row < end; ++row, rowStart += lineStride)
            {
                const auto& tint = walk.tints[(size_t) levels[(size_t) row]];
                auto& pixel = *reinterpret_cast<juce::uint32*> (rowStart);
                if (drawnIn[(size_t) row] != column + 1)
                {
                    drawnIn[(size_t) row] = column + 1;
                    pixel = tint.pixel;
                    continue;
                }
                const juce::uint32 rb = tint.rb + ((((pixel & 0x00ff00ff) * tint.keep) >> 8) & 0x00ff00ff);
                const juce::uint32 ag = tint.ag + (((((pixel >> 8) & 0x00ff00ff) * tint.keep) >> 8) & 0x00ff00ff);
                pixel = rb | (ag << 8);
            }
            // The old ink this stroke's rows leave: cleared where nothing drew it over (every row
            // within the new span was just drawn).
            const int from = std::max (0, inked.top[spans + k]), to = std::min (inked.end[spans + k], height);
            const auto clearUndrawn = [&] (int rowFrom, int rowTo)
            {
                for (int row = rowFrom; row < rowTo; ++row)
                    if (drawnIn[(size_t) row] != column + 1)
                        *reinterpret_cast<juce::uint32*> (columnStart + (size_t) row * lineStride) = 0;
            };
            clearUndrawn (from, std::min (to, top));
            clearUndrawn (std::max (from, end), to);
            inked.top[spans + k] = top;
            inked.end[spans + k] = end;
        }
    }
}
} // namespace brenvo
