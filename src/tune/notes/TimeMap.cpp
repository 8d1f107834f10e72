/*
 * Builds a piecewise-linear time map from the notes' timing edits, reads it in both directions and
 * checks it. Each note edge inside the excerpt can become an anchor pairing source time with
 * edited time, and one interpolation serves both directions by swapping the two lists. Reading
 * back to source time searches the edited times, so these must increase too; building does not
 * enforce that, timeMapValid tests it.
 */
#include "tune/notes/TimeMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brenvo::notes
{
namespace
{
double mapThrough (const std::vector<double>& from, const std::vector<double>& to, bool identity, double x)
{
    if (identity || from.size() < 2)
        return x;
    if (x <= from.front())
        return x - from.front() + to.front();
    if (x >= from.back())
        return x - from.back() + to.back();
    // x lies strictly between the end anchors here, so k is at least 1 and a valid index. With
    // source 0, 1, 2 and dest 0, 1.5, 2, source time 0.5 maps to 0.75.
    const auto k = (size_t) (std::upper_bound (from.begin(), from.end(), x) - from.begin());
    return to[k - 1] + (x - from[k - 1]) / std::max (from[k] - from[k - 1], 1e-12) * (to[k] - to[k - 1]);
}
} // namespace

double TimeMap::toSource (double editedTime) const { return mapThrough (dest, source, identity, editedTime); }

double TimeMap::toDest (double sourceTime) const { return mapThrough (source, dest, identity, sourceTime); }

TimeMap buildTimeMap (const std::vector<EditNote>& notes, double a, double b)
{
    std::vector<std::pair<double, double>> pairs { { a, a }, { b, b } };
    auto sorted = notes;
    std::sort (sorted.begin(), sorted.end(), [] (const EditNote& x, const EditNote& y) { return x.start < y.start; });
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        const auto& n = sorted[i];
        if (n.hasTimeEdit())
        {
            // A note from 1 to 2 s with timeOffset 0.1 and lengthFactor 1.5 gives the anchors 1 to
            // 1.1 and 2 to 2.6.
            const double moved = n.start + n.timeOffset;
            pairs.emplace_back (n.start, moved);
            pairs.emplace_back (n.end, moved + (n.end - n.start) * n.lengthFactor);
            continue;
        }
        // An unedited note holds its edges in place, except an edge within 60 ms of an edited
        // neighbour's: pinning that one too would squeeze or stretch the tiny gap between them.
        const bool pinnedBefore = i > 0 && sorted[i - 1].hasTimeEdit() && std::abs (n.start - sorted[i - 1].end) <= 0.06;
        const bool pinnedAfter = i + 1 < sorted.size() && sorted[i + 1].hasTimeEdit() && std::abs (sorted[i + 1].start - n.end) <= 0.06;
        if (! pinnedBefore)
            pairs.emplace_back (n.start, n.start);
        if (! pinnedAfter)
            pairs.emplace_back (n.end, n.end);
    }
    std::sort (pairs.begin(), pairs.end());

    TimeMap map;
    for (const auto& [s, d] : pairs)
    {
        if (! (s >= a - 1e-9 && s <= b + 1e-9))
            continue;
        // Anchors under 0.1 ms apart merge, as a segment that short could get an extreme slope.
        // Between the excerpt's ends, edited times 1.1 and 1.2 for one edge become 1.15.
        if (! map.source.empty() && s - map.source.back() < 1e-4)
        {
            const bool lastIsStart = std::abs (map.source.back() - a) < 1e-9;
            const bool pairIsEnd = std::abs (s - b) < 1e-9;
            if (! lastIsStart && ! pairIsEnd)
                map.dest.back() = 0.5 * (map.dest.back() + d);
            else if (pairIsEnd)
            {
                map.source.back() = s;
                map.dest.back() = d;
            }
            continue;
        }
        map.source.push_back (s);
        map.dest.push_back (d);
    }
    map.identity = true;
    for (size_t i = 0; i < map.source.size(); ++i)
        if (! (std::abs (map.dest[i] - map.source[i]) < 1e-6))
            map.identity = false;
    return map;
}

bool timeMapValid (const std::vector<EditNote>& notes, double a, double b)
{
    for (const auto& n : notes)
        if (! (n.lengthFactor >= 0.499f && n.lengthFactor <= 2.001f))
            return false;
    const auto map = buildTimeMap (notes, a, b);
    for (size_t i = 1; i < map.source.size(); ++i)
    {
        const double ds = map.source[i] - map.source[i - 1], dd = map.dest[i] - map.dest[i - 1];
        if (! (dd > 0.0))
            return false;
        // Segments of 20 ms or less escape the ratio test and need only stay within 80 ms, so a 10
        // ms gap may shrink to 1 ms; a 100 ms one must end up between 25 and 400 ms.
        if (ds > 0.02 ? ! (dd >= 0.25 * ds - 1e-9 && dd <= 4.0 * ds + 1e-9) : dd > 0.08)
            return false;
    }
    return true;
}
} // namespace brenvo::notes
