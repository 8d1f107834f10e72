/*
 * Fits window rectangles into a display's user area, one axis at a time, and spreads new windows
 * along a repeating cascade; constrainToDisplay picks the display and applies the fitted bounds
 * only when they differ.
 */
#include "app/WindowPlacement.h"

#include <algorithm>

namespace
{
int clampedStart (int start, int size, int areaStart, int areaSize)
{
    if (start < areaStart)
        return areaStart;
    // A width of 2000 in an area from 0 to 1920 gives -80, so the window starts at the area's edge
    // and constrainedBounds cuts its size.
    const int maxStart = areaStart + areaSize - size;
    return maxStart > areaStart ? std::min (start, maxStart) : areaStart;
}
} // namespace

juce::Rectangle<int> constrainedBounds (juce::Rectangle<int> w, juce::Rectangle<int> u)
{
    if (u.contains (w))
        return w;
    return { clampedStart (w.getX(), w.getWidth(), u.getX(), u.getWidth()),
             clampedStart (w.getY(), w.getHeight(), u.getY(), u.getHeight()),
             std::min (w.getWidth(), u.getWidth()),
             std::min (w.getHeight(), u.getHeight()) };
}

juce::Point<int> cascadeOffset (int openWindows)
{
    // Count 3 gives 8 % 6 = 2, so (64, 56); adding 6 again keeps a negative remainder within 0 to
    // 5.
    const int m = ((openWindows + 5) % 6 + 6) % 6;
    return { 32 * m, 28 * m };
}

void constrainToDisplay (juce::Component& window)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (window.getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    const auto bounds = window.getScreenBounds();
    const auto wanted = constrainedBounds (bounds, display->userArea);
    if (wanted != bounds)
        window.setBounds (wanted);
}
