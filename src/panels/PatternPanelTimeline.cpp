/*
 * Paints the timeline of rule lanes and the preview of the resulting curves, and moves a rule when
 * its lane is dragged. Painting the timeline also stores the plot rectangle and adds a hit area
 * for each lane it draws; a drag later converts the mouse position through that stored rectangle,
 * so it depends on the last paint. Both painters start from the same visible rules and the same
 * current rule. The drag writes to the project directly under its lock, unlike edits that go
 * through fxEditTracks.
 */
#include "panels/PatternPanel.h"

#include "look/Palette.h"
#include "panels/PatternMath.h"

#include <algorithm>
#include <cmath>

using namespace brenvo;
namespace pt = brenvo::pattern;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr juce::uint32 laneColours[] = { 0xff7a3fd0, 0xff2d8a9c, 0xffc98a2a, 0xffb04a8a, 0xff4a8a4a };

// The five colours repeat, so index 5 gets the first one again. The index must not be negative.
juce::Colour laneColour (int i) { return juce::Colour (laneColours[i % 5]); }

// The stroke's colour: each channel a third of the way towards white.
juce::Colour lighter (juce::Colour c)
{
    // The distance to 255 shrinks to two thirds and the fraction is cut off: 0 becomes 84, 122
    // becomes 166 and 255 stays 255.
    const auto towardsWhite = [] (juce::uint8 v) { return (juce::uint8) (int) (255 - (255 - v) * 0.6667); };
    return juce::Colour (towardsWhite (c.getRed()), towardsWhite (c.getGreen()), towardsWhite (c.getBlue()), c.getAlpha());
}
} // namespace

// Later drawing covers earlier drawing, so the order matters: background, bar lines, lanes with
// their blocks, then the playhead on top.
void PatternPanel::drawRuleTimeline (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);

    const auto& project = actions->fxProject();
    const auto& map = project.tempoMap;
    const auto* track = selectedTrack();
    const auto rules = pt::visibleRules (track);
    const int current = currentRuleId();

    // Kept in a member because dragLane needs the same rectangle to turn a mouse position into a
    // bar.
    timelinePlot = pt::timelinePlot (area);
    const auto plot = timelinePlot.toFloat();
    // A sixteenth of the width for each of the 16 bars: a plot 1600 pixels wide gives bars of 100.
    const float barWidth = plot.getWidth() * 0.0625f;
    const int header = timelinePlot.getY() - area.getY() - 6;

    g.setColour (Palette::textDim);
    for (int i = 0; i < pt::timelineBars; ++i)
    {
        g.fillRect (plot.getX() + i * barWidth, plot.getY() - 3.0f, 1.0f, plot.getHeight() + 3.0f);
        // Bars count from 0 inside the code and from 1 on screen, so a firstBar of 8 labels the
        // first column 9.
        drawFittedText (g, juce::String (firstBar + i + 1), { (int) (plot.getX() + i * barWidth) + 4, area.getY() + 6, (int) barWidth - 6, header },
                        12.0f, juce::Justification::centredLeft, false);
    }

    // Colours go to effects in order of first appearance, so lanes of one effect match: effects 7,
    // 3, 7 take colours 0, 1, 0.
    std::vector<int> effectsSeen;
    const int lanes = std::min ((int) rules.size(), pt::maxLanes);
    for (int k = 0; k < lanes; ++k)
    {
        const auto& rule = *rules[(size_t) k];
        auto seen = std::find (effectsSeen.begin(), effectsSeen.end(), rule.effect);
        if (seen == effectsSeen.end())
            seen = effectsSeen.insert (effectsSeen.end(), rule.effect);
        const auto colour = laneColour ((int) (seen - effectsSeen.begin()));
        const auto lane = pt::laneRect (timelinePlot, k);

        g.setColour (Palette::textDim);
        drawFittedText (g, pt::targetText (track, rule), { area.getX() + 10, lane.getY(), 104, 24 }, 12.0f,
                        juce::Justification::centredLeft, false);
        g.setColour (Palette::bg);
        g.fillRoundedRectangle (lane.toFloat(), 6.0f);
        // The area spans the target's name as well as the lane, so pressing either one addresses
        // the rule.
        hits.push_back ({ { area.getX() + 10, lane.getY(), std::max (0, area.getWidth() - 20), 24 }, pt::timelineLane, rule.id });

        const auto label = pt::valueText (track, rule, rule.value);
        // The extra 8 pixels are the 4 left free on each side of the text. Blocks narrower than
        // this sum are drawn without a label.
        const int labelWidth = (int) std::ceil (juce::Font (9.5f, juce::Font::bold).getStringWidthFloat (label)) + 8;
        for (const auto& block : pt::timelineBlocks (rule, map, firstBar, plot))
        {
            const juce::Rectangle<float> r (block.x, lane.getY() + 2.0f, block.width, 20.0f);
            // A switched-off rule still shows where it would act, at about 28 percent opacity (71
            // of 255).
            g.setColour (rule.on ? colour : colour.withAlpha ((juce::uint8) 71));
            g.fillRoundedRectangle (r, 5.0f);
            if (rule.id == current)
            {
                g.setColour (juce::Colours::white);
                g.drawRoundedRectangle (r, 5.0f, 1.5f);
            }
            if (block.width >= labelWidth)
            {
                const int bx = juce::roundToInt (block.x), bw = juce::roundToInt (block.width);
                g.setColour (juce::Colours::white);
                drawFittedText (g, label, { bx + 4, lane.getY() + 2, std::max (0, bw - 8), 20 }, 11.5f,
                                juce::Justification::centred, true);
            }
        }
    }

    const float px = pt::playheadX (playPosition, map, firstBar, plot);
    // A negative x means there is no playhead to draw in this view.
    if (px >= 0.0f)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (px - 0.5f, plot.getY() - 3.0f, 1.5f, plot.getHeight() + 3.0f);
        g.fillEllipse (px - 3.5f, plot.getY() - 6.0f, 7.0f, 7.0f);
    }

    if (rules.empty())
    {
        // A filled box goes under the message so that the bar lines do not run through the text.
        g.setColour (Palette::panel);
        g.fillRoundedRectangle (plot.getX() + 2.0f, plot.getY() + 6.0f, std::max (0.0f, plot.getWidth() - 4.0f), 34.0f, 6.0f);
        g.setColour (Palette::textDim);
        g.setFont (13.0f);
        g.drawText (cz ("Zatím žádné pravidlo. Přidej první tlačítkem vlevo."),
                    juce::Rectangle<int> (timelinePlot.getX() + 12, timelinePlot.getY() + 6,
                                          std::max (0, timelinePlot.getWidth() - 24), 34),
                    juce::Justification::centredLeft, true);
    }
    else if ((int) rules.size() > pt::maxLanes)
    {
        // Rules past maxLanes get no lane and no hit area here; this line only tells how many
        // there are.
        g.setColour (Palette::textDim);
        g.setFont (11.0f);
        g.drawText (cz ("a další pravidla: ") + juce::String ((int) rules.size() - pt::maxLanes),
                    juce::Rectangle<int> (area.getX() + 10, timelinePlot.getBottom() - 4, 200, 14),
                    juce::Justification::centredLeft, true);
    }
}

// Samples up to three rules over the same four bars and draws their curves one below another, the
// current rule first.
void PatternPanel::drawPreview (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);

    const int x = area.getX() + 12, y = area.getY() + 8;
    // Sizes are clamped at zero so that a very small panel gives empty rectangles, not negative
    // ones.
    const int wi = std::max (0, area.getWidth() - 24), hi = std::max (0, area.getHeight() - 16);
    const int r = std::min (hi, 30);

    // Drawn before the early returns below, so the button and its hint appear even when there is
    // no curve to show.
    drawButton (g, { x, y + hi - r, 190, r }, cz ("Upravit křivku ručně"), pt::curveButton, false);
    g.setColour (Palette::textDim);
    drawFittedText (g, cz ("ruční úprava přepíše pravidlo"), { area.getX() + 212, y + hi - r, std::max (0, wi - 200), r },
                    12.0f, juce::Justification::centredLeft, false);

    const auto* track = selectedTrack();
    const auto rules = pt::visibleRules (track);
    if (rules.empty())
    {
        g.setColour (Palette::textDim);
        g.setFont (13.0f);
        g.drawText (cz ("Tady se ukáže, jak se hodnoty budou měnit."), juce::Rectangle<int> (x, y, wi, hi - r),
                    juce::Justification::centredLeft, true);
        return;
    }

    const auto& map = actions->fxProject().tempoMap;
    const auto* first = pt::findRule (track, currentRuleId());
    if (first == nullptr || map.empty())
        return;
    const int startBar = pt::previewStartBar (first->every, firstBar);
    // The span runs from the start of the first bar to the start of the fifth. With a startBar of
    // 8 the heading reads 9 to 12.
    const double t0 = secondsAtBar (map, startBar), t1 = secondsAtBar (map, startBar + 4);

    const int hh = std::min (hi - r, 22);
    g.setColour (Palette::text);
    drawFittedText (g, cz ("Takhle se efekt bude měnit"),
                    { x, y, wi / 2, hh }, 14.0f, juce::Justification::centredLeft, true);
    g.setColour (Palette::textDim);
    drawFittedText (g, "takty " + juce::String (startBar + 1) + cz (" až ") + juce::String (startBar + 4),
                    { x + wi / 2, y, wi - wi / 2, hh }, 12.0f, juce::Justification::centredRight, false);

    // The current rule leads, and at most two others follow in list order.
    std::vector<const BarRule*> shown { first };
    for (const auto* rule : rules)
        if (rule != first && shown.size() < 3)
            shown.push_back (rule);

    int top = y + hh;
    int remaining = hi - r - hh;
    // Each curve gets an equal share but at least 40 pixels. With 130 left for three curves the
    // share is 126 / 3 = 42, and the last one takes the remaining 46. With only 60 left the
    // heights are 40 and 20, and the loop stops before the third.
    const int laneHeight = std::max (40, (remaining - 4) / (int) shown.size());
    for (size_t q = 0; q < shown.size() && remaining > 0; ++q)
    {
        const auto& rule = *shown[q];
        const int height = q + 1 == shown.size() ? remaining : std::min (laneHeight, remaining);
        const int lh = std::min (height, 16);
        g.setColour (Palette::textDim);
        drawFittedText (g, pt::targetText (track, rule), { x, top, wi, lh }, 12.0f, juce::Justification::centredLeft, false);

        const int plotTop = top + lh;
        const int ph = std::max (0, height - lh - 4);
        g.setColour (Palette::bg);
        g.fillRoundedRectangle ((float) x, (float) plotTop, (float) wi, (float) ph, 8.0f);
        g.setColour (juce::Colour (0x14ffffff));
        // Three lines divide the width into quarters, which match the four bars when these are
        // equally long.
        for (int j = 1; j <= 3; ++j)
            g.fillRect ((float) x + j * wi * 0.25f, (float) plotTop, 1.0f, (float) ph);

        const float base = pt::targetValue (track, rule);
        // About one sample for every two pixels, and never fewer than 8: a width of 400 gives 200
        // steps and 201 points.
        const int steps = std::max (8, wi / 2);
        juce::Path curve;
        for (int k = 0; k <= steps; ++k)
        {
            double t = t0 + k * (t1 - t0) / steps;
            // The last sample would fall exactly on the start of the next bar and could show that
            // bar's value, so it is pulled back by a microsecond.
            if (k == steps)
                t -= 1e-6;
            const float v = juce::jlimit (0.0f, 1.0f, barRuleValueAt (rule, map, t, base));
            // Keeps 4 pixels free above and below and flips the axis, since y grows downwards.
            // With ph at 48, a value of 1 lies 4 pixels below the plot's top and a value of 0 lies
            // 44 below it.
            const juce::Point<float> p ((float) x + (float) k * wi / steps, plotTop + ph - 4.0f - (ph - 8.0f) * v);
            if (k == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }
        // Only this copy is closed along the bottom edge. The stroke uses the open curve and so
        // draws no line along the sides or the base.
        auto fill = curve;
        fill.lineTo ((float) (x + wi), (float) (plotTop + ph));
        fill.lineTo ((float) x, (float) (plotTop + ph));
        fill.closeSubPath();
        // Colours follow the position in shown, so the current rule's curve takes the first one.
        const auto colour = laneColour ((int) q);
        g.setColour (colour.withAlpha ((juce::uint8) 0x33));
        g.fillPath (fill);
        g.setColour (lighter (colour));
        g.strokePath (curve, juce::PathStrokeType (2.2f));

        top += height;
        remaining -= height;
    }
}

// Gives the rule a new place in the bars from the mouse's current x, repeating this on each drag
// event.
void PatternPanel::dragLane (const juce::MouseEvent& e, int ruleId)
{
    if (! dragStarted (e))
        return;
    dragging = true;
    // Must come before the change below, so that the undo snapshot holds the rule as it was before
    // the drag.
    takeDragUndo();

    auto& project = actions->fxProject();
    {
        // This edit bypasses fxEditTracks, so it takes the project lock itself. The inner block
        // releases the lock before fxChanged and repaint are called.
        const ScopedLock hold (project.lock);
        if (trackIndex >= 0 && trackIndex < (int) project.tracks.size())
        {
            for (auto& rule : project.tracks[(size_t) trackIndex].barRules)
            {
                if (rule.id != ruleId)
                    continue;
                // The drop is worked out from the pointer's position in the plot and the rule's
                // present when. It sets both every and when, so the two always come from the same
                // drop.
                const auto drop = pt::laneDrop (e.getPosition().x, timelinePlot, firstBar, rule.when, project.tempoMap);
                rule.every = drop.every;
                rule.when = drop.when;
            }
        }
    }
    selectedRuleId = ruleId;
    actions->fxChanged();
    repaint();
}
