#pragma once

#include "project/BarRules.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The bar-rule panel's geometry and arithmetic, without a window.
namespace brenvo::pattern
{
constexpr int cardPitch = 78;  // a rule card and its gap
constexpr int cardHeight = 70;
constexpr int timelineBars = 16;
constexpr int maxLanes = 5;

struct Areas
{
    juce::Rectangle<int> list, timeline, preview;
};

Areas areasFor (int width, int height);

// The list column below its header: the card viewport and the button row.
struct ListRows
{
    juce::Rectangle<int> header, viewport, buttons;
};

ListRows listRows (juce::Rectangle<int> list);

int clampListScroll (int scroll, int numRules, int viewportHeight);

// The timeline's plot inside its box: bars, lanes and playhead are drawn here.
juce::Rectangle<int> timelinePlot (juce::Rectangle<int> timeline);
juce::Rectangle<int> laneRect (juce::Rectangle<int> plot, int lane);

// Where a rule fires in the 16 bars from firstBar: x and width of each block in the plot.
struct Block
{
    int bar = 0;
    float x = 0.0f, width = 0.0f;
};

std::vector<Block> timelineBlocks (const BarRule& rule, const std::vector<TempoPoint>& map, int firstBar,
                                   juce::Rectangle<float> plot);

// The playhead's x in the plot, or a negative value when it lies outside.
float playheadX (double seconds, const std::vector<TempoPoint>& map, int firstBar, juce::Rectangle<float> plot);

// A lane dragged to x: the rule's new every and when (whole-bar rules keep 0).
struct LaneDrop
{
    int every = 1, when = -1;
};

LaneDrop laneDrop (int x, juce::Rectangle<int> plot, int firstBar, int when, const std::vector<TempoPoint>& map);

// The first of the four bars the preview shows: they end with the rule's next firing.
int previewStartBar (int every, int firstBar);

// firstBar after a wheel step over the timeline or the preview.
int wheelFirstBar (int firstBar, float deltaX, float deltaY);

// The last bar a converted rule is written through: four bars past the song, at least 16.
int manualCurveLastBar (const std::vector<TempoPoint>& map, double songLength);
} // namespace brenvo::pattern
