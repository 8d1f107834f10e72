/*
 * Converts between song time, track rows and pixels, and formats the ruler and transport texts.
 * Clip drawing and hit testing share clipRect and the same stacking rule, so a click lands on what
 * was painted. Zooming and following the playhead change only the view, and clampScroll brings the
 * result back into range. The range searches over markers and tempo points are binary, so both
 * lists have to stay in time order.
 */
#include "arrangement/TimelineGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace brenvo
{
TrackHeaderRects TrackHeaderRects::forRow (float x, float w, float y, float rowHeight)
{
    TrackHeaderRects r;
    r.swatch = { x + 15.0f, y + 23.0f, 30.0f, 30.0f };
    r.name = { x + 55.0f, y + 8.0f, 130.0f, 20.0f };
    r.monitor = { x + 55.0f, y + 31.0f, 62.0f, 20.0f };
    r.input = { x + 121.0f, y + 31.0f, 68.0f, 20.0f };
    r.volume = { x + 55.0f, y + 61.0f, 100.0f, 4.0f };
    r.fx = { x + 160.0f, y + 54.0f, 29.0f, 17.0f };
    r.heightHandle = { x, y + rowHeight - 6.0f, w, 6.0f };
    // The circles run inwards from the right edge, with centres 24, 50 and 76 px from it.
    for (int n = 0; n < 3; ++n)
        r.circle[n] = juce::Rectangle<float> (22.0f, 22.0f).withCentre ({ x + w - 24.0f - 26.0f * (float) n, y + 38.0f });
    return r;
}

float TimelineGeometry::timeToX (double seconds) const noexcept
{
    return (float) ((seconds - view.viewStart) * view.pixelsPerSecond) + timelineRect.getX();
}

double TimelineGeometry::xToTime (float x) const noexcept
{
    return (double) (x - timelineRect.getX()) / view.pixelsPerSecond + view.viewStart;
}

float TimelineGeometry::trackHeight (int track) const noexcept
{
    // An index outside the list still gets a height, so clipRect can place a rectangle on a row
    // that does not exist yet.
    if (track < 0 || track >= (int) project.tracks.size())
        return TimelineMetrics::defaultTrackHeight;
    return project.tracks[(size_t) track].height;
}

float TimelineGeometry::trackTop (int track) const noexcept
{
    float y = lanesTop() - view.scrollY;
    // Capping the count makes an index past the end give the bottom of the last row; a negative
    // one gives the top of the first.
    const int count = std::min (track, (int) project.tracks.size());
    for (int i = 0; i < count; ++i)
        y += project.tracks[(size_t) i].height;
    return y;
}

float TimelineGeometry::totalTrackHeight() const noexcept
{
    float total = 0.0f;
    for (auto& t : project.tracks)
        total += t.height;
    return total;
}

int TimelineGeometry::trackAtY (float y) const noexcept
{
    // Rows scrolled up under the ruler still have coordinates there, so the ruler area has to be
    // ruled out before the rows are searched.
    if (y < lanesTop() || y >= timelineRect.getBottom())
        return -1;

    float top = lanesTop() - view.scrollY;
    for (size_t i = 0; i < project.tracks.size(); ++i)
    {
        const float h = project.tracks[i].height;
        if (y >= top && y < top + h)
            return (int) i;
        top += h;
    }
    return -1;
}

int TimelineGeometry::clipStackRow (int track, int clipId, int& rows) const
{
    rows = 1;
    if (track < 0 || track >= (int) project.tracks.size())
        return 0;

    const auto& t = project.tracks[(size_t) track];
    // A track that does not stack reports one row, and its overlapping clips share the full
    // height.
    if (t.kind != 0 || t.height < TimelineMetrics::stackingMinHeight)
        return 0;

    // Small on-stack index list: a paint asks this for every visible clip and nothing is cached.
    constexpr size_t inlineCount = 64;
    const Clip* inlineOrder[inlineCount];
    std::vector<const Clip*> heapOrder;
    const Clip** order = inlineOrder;
    const size_t n = t.clips.size();
    if (n > inlineCount)
    {
        heapOrder.resize (n);
        order = heapOrder.data();
    }
    for (size_t i = 0; i < n; ++i)
        order[i] = &t.clips[i];
    std::sort (order, order + n, [] (const Clip* a, const Clip* b) { return a->start < b->start; });

    double inlineEnds[inlineCount];
    std::vector<double> heapEnds;
    double* rowEnds = inlineEnds;
    if (n > inlineCount)
    {
        heapEnds.resize (n);
        rowEnds = heapEnds.data();
    }

    size_t rowCount = 0;
    // Stays 0 when no clip on the track has the id, while rows still gets the track's real count.
    int found = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Clip& c = *order[i];
        // Each clip takes the first row that is free at its start. Clips at 0–4, 2–6 and 4–8 get
        // rows 0, 1 and 0: the third may reuse row 0 because that row ends at 4, and the small
        // tolerance keeps rounding from pushing touching clips apart.
        size_t row = 0;
        while (row < rowCount && rowEnds[row] > c.start + 0.000001)
            ++row;
        // A clip opens at most one row, so rowCount cannot pass n and rowEnds has room enough.
        if (row == rowCount)
            ++rowCount;
        rowEnds[row] = c.start + c.length;
        // The search goes on after the clip is found, because the row count, which sets the height
        // of every row, is known only after the last clip.
        if (c.id == clipId)
            found = (int) row;
    }

    rows = std::max ((int) rowCount, 1);
    return found;
}

int TimelineGeometry::clipStackRows (int track, std::vector<int>& rowOfClip) const
{
    rowOfClip.clear();
    if (track < 0 || track >= (int) project.tracks.size())
        return 1;
    const auto& t = project.tracks[(size_t) track];
    if (t.kind != 0 || t.height < TimelineMetrics::stackingMinHeight)
        return 1;

    // The same order and rows as clipStackRow gives one clip at a time.
    const size_t n = t.clips.size();
    std::vector<const Clip*> order (n);
    for (size_t i = 0; i < n; ++i)
        order[i] = &t.clips[i];
    std::sort (order.begin(), order.end(), [] (const Clip* a, const Clip* b) { return a->start < b->start; });

    rowOfClip.assign (n, 0);
    std::vector<double> rowEnds;
    for (const Clip* c : order)
    {
        size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] > c->start + 0.000001)
            ++row;
        if (row == rowEnds.size())
            rowEnds.push_back (0.0);
        rowEnds[row] = c->start + c->length;
        // The pointer's distance from the start of the clips is the clip's index, so the result
        // follows the track's list and not the sorted order.
        rowOfClip[(size_t) (c - t.clips.data())] = (int) row;
    }
    return std::max ((int) rowEnds.size(), 1);
}

juce::Rectangle<float> TimelineGeometry::clipRect (double start, double length, int track, int row, int rows) const noexcept
{
    const float x = timeToX (start);
    // The pixel taken off leaves a gap between clips that touch, and the minimum of 2 px keeps
    // very short clips visible.
    const float w = std::max ((float) (length * view.pixelsPerSecond) - 1.0f, 2.0f);
    // The 8 px are margins of 4 above and below. A 100 px track with two rows gives 46 px each:
    // the second starts 50 px below the track's top and is 44 px high, the last 2 px separating
    // the rows.
    const float r = (trackHeight (track) - 8.0f) / (float) std::max (rows, 1);
    const float y = trackTop (track) + 4.0f + (float) row * r;
    const float h = rows > 1 ? r - 2.0f : r;
    return { x, y, w, h };
}

juce::Rectangle<float> TimelineGeometry::clipBounds (const Clip& clip, int track) const
{
    int rows = 1;
    const int row = clipStackRow (track, clip.id, rows);
    return clipRect (clip.start, clip.length, track, row, rows);
}

ClipRef TimelineGeometry::clipAt (juce::Point<float> p) const
{
    const int track = trackAtY (p.y);
    if (track < 0)
        return {};

    const auto& clips = project.tracks[(size_t) track].clips;
    std::vector<int> rowOf;
    const int rows = clipStackRows (track, rowOf);
    // Going backwards makes the clip later in the list win where rectangles overlap. The rows were
    // computed once above, so the track is not sorted again for each clip.
    for (size_t i = clips.size(); i-- > 0;)
    {
        const auto r = clipRect (clips[i].start, clips[i].length, track, rowOf.empty() ? 0 : rowOf[i], rows);
        if (p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom())
            return { track, clips[i].id };
    }
    return {};
}

const Clip* TimelineGeometry::findClip (ClipRef ref) const noexcept
{
    if (ref.isNone() || ref.track >= (int) project.tracks.size())
        return nullptr;
    for (auto& c : project.tracks[(size_t) ref.track].clips)
        if (c.id == ref.clip)
            return &c;
    return nullptr;
}

void TimelineGeometry::zoomBy (double factor, float anchorX) noexcept
{
    // The negated comparison also rejects NaN, which would otherwise spread into the zoom and the
    // view start.
    if (! (factor > 0.0) || ! std::isfinite (factor))
        return;

    const double d = (double) (anchorX - timelineRect.getX());
    const double oldZoom = view.pixelsPerSecond;
    const double newZoom = juce::jlimit (TimelineMetrics::minZoom, TimelineMetrics::maxZoom, oldZoom * factor);
    // Keeps the time under anchorX in place. With d = 200, zoom 40 and view start 5, that time is
    // 10 s; at zoom 80 the start becomes 10 - 2.5 = 7.5. Using the limited zoom keeps the view
    // still once a zoom limit is reached. Near the song's start clampScroll may still shift it.
    view.viewStart = d / oldZoom + view.viewStart - d / newZoom;
    view.pixelsPerSecond = newZoom;
    clampScroll();
}

void TimelineGeometry::clampScroll() noexcept
{
    // Written so that NaN ends at 0 as well.
    if (! (view.viewStart > 0.0))
        view.viewStart = 0.0;
    // The lowest position shows the last row at the bottom edge; when all rows fit below the ruler
    // the limit is 0. The horizontal start has no upper limit.
    if (! (view.scrollY > 0.0f))
        view.scrollY = 0.0f;
    else
        view.scrollY = std::min (view.scrollY,
                                 std::max (0.0f, totalTrackHeight() - (timelineRect.getHeight() - TimelineMetrics::rulerHeight)));
}

void TimelineGeometry::followPlayhead (double p) noexcept
{
    const float x = timeToX (p);
    // The view turns pages instead of gliding: once the playhead is within 30 px of the right
    // edge, or left of the view, it jumps so that the playhead stands one second from the left, or
    // nearer at the song's start.
    if (x > timelineRect.getRight() - 30.0f || x < timelineRect.getX())
    {
        view.viewStart = std::max (p - 1.0, 0.0);
        clampScroll();
    }
}

double TimelineGeometry::snapTime (double t) const noexcept
{
    // Negative times and NaN become 0 even with snapping off.
    if (view.snap == snapOff || ! (t > 0.0) || project.tempoMap.empty())
        return t > 0.0 ? t : 0.0;

    const auto& map = project.tempoMap;
    const int b = barAtTime (map, t);
    // The next bar line is needed below, and b + 1 must not overflow.
    if (b >= INT_MAX - 1)
        return t;

    const double s0 = secondsAtBar (map, b);
    const double s1 = secondsAtBar (map, b + 1);

    // A time exactly halfway goes to the later bar line.
    if (view.snap == snapBar)
        return s1 - t > t - s0 ? s0 : s1;

    const double beat = secondsPerBeat (tempoPointAt (map, b));
    // Without a positive beat length the division below has no usable result, so the bar line is
    // taken.
    if (! (beat > 0.0))
        return s0;
    // Beats are counted from this bar's line, so the grid restarts in every bar. With s0 = 4 and a
    // beat of 0.5, t = 4.8 is 1.6 beats, rounds to 2 and gives 5.0. The minimum keeps the result
    // from passing the next bar line.
    const double n = std::round ((t - s0) / beat);
    return std::min (s0 + n * beat, s1);
}

juce::Rectangle<float> TimelineGeometry::tempoLabelBounds (int point) const
{
    if (point < 0 || point >= (int) project.tempoMap.size())
        return {};
    const auto& p = project.tempoMap[(size_t) point];
    const float w = std::ceil (boldFont (11.5f).getStringWidthFloat (tempoChipText (p))) + 18.0f;
    return { timeToX (secondsAtBar (project.tempoMap, p.bar)) + 3.0f, timelineRect.getY() + 37.0f, w, 22.0f };
}

juce::Rectangle<float> TimelineGeometry::markerLabelBounds (const Marker& m) const
{
    // A name long enough to fill the widest flag is only measured that far.
    constexpr int measuredChars = 256;
    const float w = std::ceil (boldFont (10.5f).getStringWidthFloat (m.name.substring (0, measuredChars))) + 14.0f;
    // markersReaching counts on this cap: a wider flag could reach into a stretch and still be
    // skipped.
    return { timeToX (m.time), timelineRect.getY() + 22.0f, std::min (w, maxMarkerLabelWidth), 12.0f };
}

std::pair<size_t, size_t> TimelineGeometry::tempoPointsReaching (float x0, float x1) const
{
    const auto& map = project.tempoMap;
    const auto x = [this, &map] (const TempoPoint& p) { return timeToX (secondsAtBar (map, p.bar)); };
    // Assumes the widest chip, so the range may hold points whose chip ends before x0, but misses
    // none that reach it. For x0 = 500, a point at 310 is included even if its chip is only 60 px
    // wide.
    const auto first = std::partition_point (map.begin(), map.end(), [&] (const TempoPoint& p) {
        return x (p) + maxTempoLabelWidth < x0;
    });
    const auto last = std::partition_point (first, map.end(), [&] (const TempoPoint& p) { return x (p) <= x1; });
    return { (size_t) (first - map.begin()), (size_t) (last - map.begin()) };
}

std::pair<size_t, size_t> TimelineGeometry::markersReaching (float x0, float x1) const
{
    const auto& markers = project.markers;
    const auto first = std::partition_point (markers.begin(), markers.end(), [this, x0] (const Marker& m) {
        return timeToX (m.time) + maxMarkerLabelWidth < x0;
    });
    const auto last = std::partition_point (first, markers.end(), [this, x1] (const Marker& m) { return timeToX (m.time) <= x1; });
    return { (size_t) (first - markers.begin()), (size_t) (last - markers.begin()) };
}

int TimelineGeometry::markerAt (juce::Point<float> p) const
{
    // The 2 px on either side match the margin of the hit test below; a narrower search could drop
    // a flag that the test would accept.
    const auto [first, last] = markersReaching (p.x - 2.0f, p.x + 2.0f);
    // Where flags overlap, the later marker wins.
    for (size_t i = last; i-- > first;)
    {
        const auto r = markerLabelBounds (project.markers[i]);
        if (p.x >= r.getX() - 2.0f && p.x < r.getX() - 2.0f + std::max (0.0f, r.getWidth() + 4.0f)
            && p.y >= r.getY() - 1.0f && p.y < r.getY() - 1.0f + std::max (0.0f, r.getHeight() + 2.0f))
            return project.markers[i].id;
    }
    return -1;
}

//==============================================================================
juce::String tempoChipText (const TempoPoint& p)
{
    return formatBpm (p.bpm) + juce::String::fromUTF8 (" · ") + juce::String (p.numerator) + "/" + juce::String (p.denominator);
}

juce::String barBeatText (const std::vector<TempoPoint>& map, double position)
{
    if (map.empty())
        return "Takt 1.1";
    const int bar = barAtTime (map, position);
    const auto& point = tempoPointAt (map, bar);
    const double beatLength = secondsPerBeat (point);
    int beat = 1;
    if (beatLength > 0.0)
    {
        // The tiny addition keeps a position that rounding left just short of a beat from showing
        // the one before. For a bar starting at 4 with beats of 0.5, 5.25 gives 2.5, floored to 2,
        // so beat 3.
        const double within = std::floor ((position - secondsAtBar (map, bar)) / beatLength + 0.000000001);
        // The limit keeps the beat between 1 and the bar's numerator, also for a position before
        // the song's start.
        beat = (int) juce::jlimit (1.0, (double) std::max (point.numerator, 1), within + 1.0);
    }
    return "Takt " + juce::String ((juce::int64) bar + 1) + "." + juce::String (beat);
}

juce::String trackCountText (int n)
{
    // Czech has three forms here: one for 1, one for 2 to 4, and one for everything else, 0
    // included.
    if (n == 1)
        return "1 stopa";
    if (n >= 2 && n <= 4)
        return juce::String (n) + " stopy";
    return juce::String (n) + " stop";
}

juce::String formatBpm (double bpm)
{
    const double whole = std::round (bpm);
    // Values that are whole but for rounding lose their decimal: 119.996 reads 120, while 92.5
    // keeps its one place.
    if (std::abs (bpm - whole) < 0.005)
        return juce::String ((juce::int64) whole);
    return juce::String (bpm, 1);
}

juce::String formatClock (double seconds)
{
    // Whole milliseconds first, so 59.9996 s reads 1:00.000 and never 0:60.000.
    const double t = seconds > 0.0 ? std::min (seconds, 1.0e12) : 0.0;
    // The cap above keeps the product at 1e15 or less, well inside 64 bits, and the comparison
    // there turns NaN and negative times into 0.
    const auto ms = (juce::int64) std::llround (t * 1000.0);
    const auto minutes = ms / 60000;
    const double rest = (double) (ms % 60000) / 1000.0;
    char text[32];
    // The zero padding gives the seconds two digits: 65.25 s is 65250 ms, so 1 minute and 5.25 s,
    // which reads 1:05.250.
    std::snprintf (text, sizeof (text), "%06.3f", rest);
    return juce::String (minutes) + ":" + juce::String (text);
}
} // namespace brenvo
