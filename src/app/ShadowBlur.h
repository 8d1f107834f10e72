#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// Draws exactly what `shadow.drawForPath (g, path)` draws, pixel for pixel, in a fraction of the
// time. The framework blurs with 2 × radius passes of a three-tap average over every row and then
// every column of the shape's mask (the splash card's shadow took over 100 ms, right when the
// main window paints for the first time). A card's mask has long runs of identical rows and
// columns, which give identical results, so each distinct row or column is blurred once, and the
// columns are blurred in a contiguous copy.
void drawShadowForPath (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow);
} // namespace brenvo
