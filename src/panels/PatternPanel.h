#pragma once

#include "panels/PanelActions.h"
#include "panels/PanelPainting.h"

// The bar-rule tab of the bottom panel.
class PatternPanel : public juce::Component
{
public:
    explicit PatternPanel (FxActions* a) : actions (a) {}

    void paint (juce::Graphics& g) override { brenvo::paintPanelCard (g, getLocalBounds().toFloat()); }

    double shownPosition = -1.0;          // the play position it last showed
    juce::Rectangle<int> positionArea;    // where that position is drawn
    int track = 0;
    int chainHash = 0;
    int selectedRule = 0;                 // rule id, 0 = none

private:
    FxActions* actions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternPanel)
};
