// The ruler (bar numbers, tempo lane), the grid, the loop range and the marker flags.
#include "arrangement/TimelinePainter.h"
#include "arrangement/TimelinePaintColours.h"

#include <climits>
#include <limits>
#include <vector>

namespace brenvo
{
// Both ends are meant inclusively, and drawRuler and drawGrid loop with <= to match. The guard
// keeps last + 1 from overflowing when the right edge falls on the highest bar number. Both
// callers return on an empty tempo map before asking.
std::pair<int, int> TimelinePainter::visibleBars() const
{
    const auto& map = project.tempoMap;
    const int first = barAtTime (map, geo.view.viewStart);
    const int last = barAtTime (map, geo.xToTime (geo.timelineRect.getRight()));
    return { first, last < INT_MAX ? last + 1 : last };
}

void TimelinePainter::drawRuler (juce::Graphics& g)
{
    const auto& t = geo.timelineRect;
    const auto& map = project.tempoMap;
    if (map.empty())
        return;

    // The label spacing is chosen once, from the bar width at the view's start, and holds for the
    // whole ruler even if the tempo changes further right.
    const double barWidth = secondsPerBar (tempoPointAtTime (map, geo.view.viewStart)) * geo.view.pixelsPerSecond;
    int step = 1;
    // Doubles the step until labels are at least 44 px apart: bars 20 px wide give 20, 40, then
    // 80, so every fourth bar is numbered. The cap keeps the int from overflowing and ends the
    // loop when the width is zero.
    while ((double) step * barWidth < 44.0 && step < (1 << 30))
        step *= 2;

    g.setColour (Palette::textDim);
    g.setFont (plainFont (11.5f));
    const auto [first, last] = visibleBars();
    // Starting from a multiple of the step keeps the numbers on the same bars while the view
    // scrolls. With first = 5 and step = 4 the loop begins at 4, which is skipped, and the first
    // label stands at bar index 8, shown as 9.
    for (int b = first - first % step; b <= last; b += step)
    {
        if (b < first)
            continue;
        const float x = geo.timeToX (secondsAtBar (map, b));
        // Bars count from zero inside and from one on the screen. The sum is made in 64 bits so
        // the highest index does not overflow.
        g.drawText (juce::String ((juce::int64) b + 1), juce::Rectangle<float> (x + 8.0f, t.getY() + 8.0f, 50.0f, 16.0f),
                    juce::Justification::centredLeft, false);
        // Leaves before b += step could pass INT_MAX.
        if (b > INT_MAX - step)
            break;
    }

    g.setColour (white (0.04f));
    g.fillRect (t.getX(), t.getY() + TimelineMetrics::barLaneHeight, t.getWidth(), 1.0f);

    g.setFont (boldFont (11.5f));
    const auto [firstChip, lastChip] = geo.tempoPointsReaching (t.getX(), t.getRight());
    for (int i = (int) firstChip; i < (int) lastChip; ++i)
    {
        const auto chip = geo.tempoLabelBounds (i);
        if (chip.getRight() < t.getX() || chip.getX() > t.getRight())
            continue;
        // The first tempo point, which opens the map, has the accent colour; the later changes
        // have their own.
        g.setColour (i == 0 ? Palette::accent.colour() : juce::Colour (laterTempoChip));
        g.fillRoundedRectangle (chip, chip.getHeight() / 2.0f);
        g.setColour (juce::Colours::white);
        g.drawText (tempoChipText (map[(size_t) i]), chip, juce::Justification::centred, false);
    }
}

// Paints a line at each visible bar and, where bars are wide enough, fainter ones at the beats
// between.
void TimelinePainter::drawGrid (juce::Graphics& g)
{
    const auto& t = geo.timelineRect;
    const auto& map = project.tempoMap;
    if (map.empty())
        return;

    const float top = geo.lanesTop();
    const float h = std::max (t.getBottom() - top, 0.0f);
    const auto [first, last] = visibleBars();
    const auto barLine = white (0.045f), beatLine = white (0.02f);

    // Each bar's end becomes the next one's start, so a boundary is looked up once and
    // neighbouring bars agree on it.
    double barStart = secondsAtBar (map, first);
    for (int b = first; b <= last; ++b)
    {
        const auto& point = tempoPointAt (map, b);
        const double barEnd = secondsAtBar (map, b + 1);
        g.setColour (barLine);
        g.fillRect (geo.timeToX (barStart), top, 1.0f, h);

        const double beat = secondsPerBeat (point);
        // Beat lines appear only from 110 px per bar. They start at n = 1 because the bar line
        // already marks the first beat, so a numerator of 4 adds three lines.
        if ((barEnd - barStart) * geo.view.pixelsPerSecond >= 110.0 && beat > 0.0)
        {
            g.setColour (beatLine);
            for (int n = 1; n < point.numerator; ++n)
                g.fillRect (geo.timeToX (barStart + n * beat), top, 1.0f, h);
        }
        barStart = barEnd;
        // Stops before b reaches INT_MAX, where b + 1 above would overflow.
        if (b == INT_MAX - 1)
            break;
    }
}

void TimelinePainter::drawLoopAndMarkers (juce::Graphics& g)
{
    const auto& t = geo.timelineRect;
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (t.toNearestInt());

    // An empty or reversed range paints nothing. A loop that is switched off keeps a dimmed bar in
    // the ruler but does not tint the lanes.
    if (project.loopStart < project.loopEnd)
    {
        const float x1 = geo.timeToX (project.loopStart);
        const float w = geo.timeToX (project.loopEnd) - x1;
        g.setColour (project.loopOn ? Palette::accent.colour() : Palette::textDim.colour().withAlpha ((juce::uint8) 128));
        g.fillRoundedRectangle (x1, t.getY() + 16.0f, w, 5.0f, 2.5f);
        if (project.loopOn)
        {
            g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 20));
            g.fillRect (x1, t.getY() + TimelineMetrics::rulerHeight, w, std::max (t.getHeight() - TimelineMetrics::rulerHeight, 0.0f));
        }
    }

    // Only the markers whose labels reach into view are measured. Going from the last to the
    // first, a label that the later ones cover but for its stem (to a fifth of a pixel) is left
    // out, and so is a name they cover: a ruler crowded with markers paints no more flags than
    // it has room for, and looks the same.
    constexpr float stemWidth = 1.5f, sliver = 0.2f;
    const auto& markers = project.markers;
    const auto [first, last] = geo.markersReaching (t.getX(), t.getRight());
    struct Flag
    {
        size_t index;
        float x, right;
        bool named;
    };
    std::vector<Flag> flags;
    std::vector<float> stems; // right to left
    // Together these are the stretch covered by the labels met so far. The extreme values make it
    // empty, so the first label can't count as covered.
    float coverStart = std::numeric_limits<float>::max(), coverEnd = std::numeric_limits<float>::lowest();
    for (size_t i = last; i-- > first;)
    {
        const float x = geo.timeToX (markers[i].time);
        const bool bodyCovered = coverStart <= x + stemWidth + sliver;
        // Tries the widest a label can be first, which settles most of a dense cluster without
        // measuring any text. The measured width is tried further down.
        if (bodyCovered && x + TimelineGeometry::maxMarkerLabelWidth <= coverEnd)
        {
            stems.push_back (x);
            coverStart = x;
            continue;
        }
        const auto r = geo.markerLabelBounds (markers[i]);
        if (r.getRight() < t.getX())
            continue;
        if (bodyCovered && r.getRight() <= coverEnd)
        {
            stems.push_back (x);
            coverStart = x;
            continue;
        }
        // The name takes the space from x + 7 to right - 4 and is kept if any of it shows. A label
        // from 100 to 160 under a cover from 105 to 200 keeps its flag but loses its name, as 107
        // is not below 105 nor 156 above 200.
        const bool named = x + 7.0f < coverStart || r.getRight() - 4.0f > coverEnd;
        flags.push_back ({ i, x, r.getRight(), named });
        // A label that touches the cover extends it; one that leaves a gap starts it afresh. With
        // a cover from 200 to 260, a label from 150 to 210 makes it 150 to 260, but one from 150
        // to 190 makes it 150 to 190.
        coverEnd = r.getRight() >= coverStart ? std::max (coverEnd, r.getRight()) : r.getRight();
        coverStart = x;
    }

    const float y = t.getY() + 22.0f, h = 12.0f;
    g.setColour (juce::Colour (markerAmber));
    // Stems touching one another are one rectangle.
    for (size_t i = 0; i < stems.size();)
    {
        const float right = stems[i] + stemWidth;
        float left = stems[i];
        // Stems run from right to left, so left only moves down. Stems at 100, 99 and 97 give one
        // rectangle from 99 to 101.5, since 97 + 1.5 falls short of 99, and then a second one.
        for (++i; i < stems.size() && stems[i] + stemWidth >= left; ++i)
            left = stems[i];
        g.fillRect (left, y, right - left, h + 2.0f);
    }

    g.setFont (boldFont (10.5f));
    // The flags were gathered from right to left, so going backwards paints later markers over
    // earlier ones, which is the overlap the covering test assumed.
    for (auto f = flags.rbegin(); f != flags.rend(); ++f)
    {
        const float x = f->x, right = f->right;
        g.setColour (juce::Colour (markerAmber));
        g.fillRect (x, y, stemWidth, h + 2.0f);
        g.fillRoundedRectangle (x + 1.0f, y, std::max (0.0f, right - (x + 1.0f)), h, 3.0f);
        if (! f->named)
            continue;
        g.setColour (juce::Colour (markerText));
        g.drawText (markers[f->index].name,
                    juce::Rectangle<float> (x + 7.0f, y, std::max (0.0f, std::max (0.0f, right - (x + 7.0f)) - 4.0f), h),
                    juce::Justification::centredLeft, true);
    }
}
} // namespace brenvo
