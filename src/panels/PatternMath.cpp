/*
 * Turns panel sizes, rules and the tempo map into rectangles, blocks and new rule values, with
 * functions that keep no state. Bars count from zero, and a plot shows sixteen of them from
 * firstBar, each a sixteenth of its width. timelineBlocks and playheadX go from seconds through
 * the tempo map to an x; laneDrop goes back from an x to a bar and beat.
 */
#include "panels/PatternMath.h"

#include <algorithm>
#include <cmath>

namespace brenvo::pattern
{
Areas areasFor (int width, int height)
{
    const int usableW = std::max (0, width - 28);
    const int usableH = std::max (0, height - 60);
    // The list takes 42 percent but at least 420 px, and each later part gets what is left, so no
    // width turns negative. A width of 1228 leaves 1200: the list gets 504, the gap 14, and the
    // right column 682 from x 532.
    const int listW = std::min (usableW, std::max (420, usableW * 42 / 100));
    const int gap = std::min (14, usableW - listW);
    const int rightX = 14 + listW + gap;
    const int rightW = usableW - listW - gap;
    const int timelineH = std::min (usableH, 174);
    const int previewY = 56 + timelineH + std::min (10, usableH - timelineH);

    return { { 14, 56, listW, usableH },
             { rightX, 56, rightW, timelineH },
             { rightX, previewY, rightW, 56 + usableH - previewY } };
}

ListRows listRows (juce::Rectangle<int> list)
{
    ListRows rows;
    auto rest = list;
    rows.header = rest.removeFromTop (std::min (28, rest.getHeight()));
    // The buttons are cut off before the viewport, so in a low panel the cards lose their room
    // first.
    rows.buttons = rest.removeFromBottom (std::min (34, rest.getHeight()));
    rest.removeFromBottom (std::min (6, rest.getHeight()));
    rows.viewport = rest;
    return rows;
}

int clampListScroll (int scroll, int numRules, int viewportHeight)
{
    // Three cards take 234 px, so in a viewport of 200 the scroll ends at 34; when all cards fit,
    // it stays 0.
    return juce::jlimit (0, std::max (0, numRules * cardPitch - viewportHeight), scroll);
}

juce::Rectangle<int> timelinePlot (juce::Rectangle<int> timeline)
{
    const int innerW = std::max (0, timeline.getWidth() - 20);
    const int innerH = std::max (0, timeline.getHeight() - 12);
    const int header = std::min (innerH, 22);
    // Starts 122 px in and ends 10 px before the box's right edge, hence 20 and then 112 off the
    // width.
    return { timeline.getX() + 122, timeline.getY() + 6 + header, std::max (0, innerW - 112), innerH - header };
}

juce::Rectangle<int> laneRect (juce::Rectangle<int> plot, int lane)
{
    return { plot.getX(), plot.getY() + 28 * lane + 2, plot.getWidth(), 24 };
}

std::vector<Block> timelineBlocks (const BarRule& rule, const std::vector<TempoPoint>& map, int firstBar,
                                   juce::Rectangle<float> plot)
{
    std::vector<Block> blocks;
    const float barWidth = plot.getWidth() * 0.0625f;
    for (int j = 0; j < timelineBars && ! map.empty(); ++j)
    {
        const int bar = firstBar + j;
        double s = 0.0, len = 0.0;
        if (! rule.windowAt (map, bar, s, len))
            continue;
        // Dividing by this bar's own length keeps each bar a sixteenth wide, also where the tempo
        // changes.
        const double barLength = secondsPerBar (tempoPointAt (map, bar));
        const float x = (float) ((s - secondsAtBar (map, bar)) / barLength + j) * barWidth + plot.getX();
        // One pixel less than the window's length keeps touching blocks apart, 6 px keeps a short
        // one visible, and the plot's right edge cuts both.
        const float w = std::min (plot.getRight() - x, std::max ((float) (len / barLength) * barWidth - 1.0f, 6.0f));
        blocks.push_back ({ bar, x, w });
    }
    return blocks;
}

float playheadX (double seconds, const std::vector<TempoPoint>& map, int firstBar, juce::Rectangle<float> plot)
{
    if (seconds < 0.0 || map.empty())
        return -1.0f;
    const int bar = barAtTime (map, seconds);
    const double barLength = secondsPerBar (tempoPointAt (map, bar));
    const float x = (float) ((seconds - secondsAtBar (map, bar)) / barLength + bar - firstBar) * plot.getWidth() * 0.0625f
                  + plot.getX();
    return x >= plot.getX() && x <= plot.getRight() ? x : -1.0f;
}

LaneDrop laneDrop (int x, juce::Rectangle<int> plot, int firstBar, int when, const std::vector<TempoPoint>& map)
{
    // Stopping short of 16 keeps a drag beyond the right edge in the last shown bar.
    const double pos = juce::jlimit (0.0, 15.999, (x - plot.getX()) / (plot.getWidth() * 0.0625));
    const int bar = (int) pos + firstBar;
    const double fraction = pos - std::floor (pos);

    LaneDrop drop;
    drop.every = juce::jlimit (1, 16, bar + 1);
    drop.when = when;
    if (when != 0 && ! map.empty())
    {
        const int beats = std::max (1, tempoPointAt (map, bar).numerator);
        // In a bar of four beats a fraction of 0.6 gives beat 3; 0.8 gives beat 4, which as the
        // last beat is stored as -1.
        const int k = juce::jlimit (1, beats, (int) (beats * fraction) + 1);
        drop.when = k >= beats ? -1 : k;
    }
    return drop;
}

int previewStartBar (int every, int firstBar)
{
    const int e = std::max (1, every);
    int i = firstBar;
    // For every 4 and firstBar 5 this stops at bar 7, since 8 divides by 4, and the preview starts
    // at 4. The search ends after 256 bars at the latest.
    while (((long long) i + 1) % e != 0 && i < firstBar + 256)
        ++i;
    return std::max (0, i - 3);
}

int wheelFirstBar (int firstBar, float deltaX, float deltaY)
{
    // The stronger direction decides; the sideways one is negated so that both share one sign
    // rule.
    const float d = std::abs (deltaY) > std::abs (deltaX) ? deltaY : -deltaX;
    if (d > 0.0f)
        return std::max (0, firstBar - 4);
    if (d < 0.0f)
        return firstBar + 4;
    return firstBar;
}

int manualCurveLastBar (const std::vector<TempoPoint>& map, double songLength)
{
    return map.empty() ? 16 : std::max (barAtTime (map, songLength) + 4, 16);
}
} // namespace brenvo::pattern
