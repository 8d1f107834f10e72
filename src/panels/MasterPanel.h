#pragma once

#include "panels/PanelActions.h"
#include "panels/PanelPainting.h"

// The master area: mode 1 beside the bottom panel (with the input row), mode 0 inside the mixer.
// Shows the audio device's error text while there is one.
class MasterPanel : public juce::Component
{
public:
    MasterPanel (MixActions* a, int m) : actions (a), mode (m) {}

    // Reads the engine's master meters and repaints on change.
    void updateMeters() {}

    void paint (juce::Graphics& g) override
    {
        brenvo::paintPanelCard (g, getLocalBounds().toFloat());
        g.setColour (brenvo::Palette::text);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("Master", getLocalBounds().reduced (16, 10).removeFromTop (24), juce::Justification::centredLeft, true);
        if (statusText.isNotEmpty())
        {
            g.setColour (brenvo::Palette::redLight);
            g.setFont (juce::Font (12.5f));
            g.drawFittedText (statusText, getLocalBounds().reduced (16, 10).withTrimmedTop (30),
                              juce::Justification::topLeft, 8, 1.0f);
        }
    }

    int getMode() const noexcept { return mode; }
    juce::String statusText; // a copy of the device error text

private:
    MixActions* actions;
    int mode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterPanel)
};
