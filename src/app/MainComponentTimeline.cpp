// Zooming and scrolling the arrangement with the mouse wheel.
#include "app/MainComponent.h"

void MainComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (overlay != nullptr || mixerShown)
        return;
    if (! timelineRect.contains (e.position) && ! headerListRect.contains (e.position))
        return;

    if (e.mods.isCtrlDown())
    {
        timeline.zoomBy (wheel.deltaY > 0.0f ? 1.2 : 0.8333333333333334, e.position.x);
        repaint();
        return;
    }

    float dx = wheel.deltaX * 700.0f;
    float dy = wheel.deltaY * 700.0f;
    // With every row in view a vertical wheel has nothing to scroll, so it pans the time instead.
    const bool rowsFit = timeline.totalTrackHeight() <= timelineRect.getHeight() - brenvo::TimelineMetrics::rulerHeight;
    if (e.mods.isShiftDown() || rowsFit)
    {
        dx += dy;
        dy = 0.0f;
    }
    auto& view = timeline.view;
    view.viewStart -= dx / view.pixelsPerSecond;
    view.scrollY -= dy;
    timeline.clampScroll();
    repaint();
}
