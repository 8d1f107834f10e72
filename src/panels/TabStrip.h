/*
 * Draws a row of pill-shaped tabs and passes the index of a pressed one to onTabChanged. Painting
 * and hit testing walk the tabs with the same widths and gaps, so both must be changed together.
 */
#pragma once

#include "look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The pill tabs over the bottom panel. It only paints, measures and reports clicks; the owner
// decides which tab is highlighted.
class TabStrip : public juce::Component
{
public:
    // The strip takes the clicks itself; child components would get none.
    TabStrip() { setInterceptsMouseClicks (true, false); }

    std::function<void (int)> onTabChanged;
    juce::StringArray tabs;
    int selected = 0;

    static juce::Font tabFont() { return juce::Font (13.0f, juce::Font::bold); }

    // Rounds the text up to whole pixels and adds 26 for the sides: a text 40.2 wide gives 67.
    float tabWidth (int index) const
    {
        return (float) ((int) std::ceil (tabFont().getStringWidthFloat (tabs[index])) + 26);
    }

    // The tab under x, or -1 in a gap or past the last tab.
    int tabAt (float x) const
    {
        float left = 0.0f;
        for (int i = 0; i < tabs.size(); ++i)
        {
            const auto w = tabWidth (i);
            // The right edge belongs to the gap, so neighbouring tabs cannot both claim a point.
            if (x >= left && x < left + w)
                return i;
            left += w + 4.0f;
        }
        return -1;
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Only x counts, so a press just above or below the pill hits it too. selected is left for
        // the owner to change.
        const auto index = tabAt (e.position.x);
        if (index >= 0 && onTabChanged)
            onTabChanged (index);
    }

    void paint (juce::Graphics& g) override
    {
        g.setFont (tabFont());
        float left = 0.0f;
        for (int i = 0; i < tabs.size(); ++i)
        {
            const auto w = tabWidth (i);
            const juce::Rectangle<float> pill (left, 3.0f, w, (float) getHeight() - 6.0f);
            const bool on = i == selected;
            g.setColour (on ? brenvo::Palette::accent.colour() : brenvo::Palette::control.colour());
            g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
            g.setColour (on ? juce::Colours::white : brenvo::Palette::textDim.colour());
            g.drawText (tabs[i], pill, juce::Justification::centred, true);
            left += w + 4.0f;
        }
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabStrip)
};
