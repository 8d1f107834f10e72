#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace brenvo
{
// What the main window's layout depends on besides its size.
struct MainLayoutInput
{
    int width = 0, height = 0;
    float mainRatio = 0.49f;   // share of the main area; updated when autoRatio is set
    bool autoRatio = false;
    bool bottomCollapsed = false;
    bool transportFloating = false;
    juce::Point<int> transportFloatPos { 500, 300 };
    float tabStripWidth = 0.0f; // the bottom tab strip's full width
};

// The regions of the main window, as MainComponent::resized places them.
struct MainLayout
{
    juce::Rectangle<float> topBarRect, transportRect, transportGripRect, headerPanelRect, headerListRect,
        addTrackChipRect, mixerChipRect, timelinePanelRect, timelineRect, toolChipRect, laneChipRect,
        snapChipRect, zoomOutRect, zoomInRect, splitterRect, bottomRect, masterRect;
    std::vector<juce::Rectangle<float>> menuTitleRects;

    float mainRatio = 0.49f;
    juce::Rectangle<int> collapseButton;              // icon button 8
    std::array<juce::Rectangle<int>, 8> transportButtons; // icon buttons 0…7
    juce::Rectangle<int> tabStrip, mixerView;
    float bottomPanelHeaderInset = 336.0f;

    static MainLayout compute (const MainLayoutInput& input);
};

// The seven menu titles, left to right.
const juce::StringArray& menuTitles();
juce::Font menuTitleFont();
} // namespace brenvo
