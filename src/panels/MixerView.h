#pragma once

#include "panels/MasterPanel.h"

// The mixer that replaces the arrangement; it holds its own master panel in mode 0.
class MixerView : public juce::Component
{
public:
    explicit MixerView (MixActions* a) : actions (a), master (a, 0) { addAndMakeVisible (master); }

    // Reads the per-track and master meters and repaints the strips that changed.
    void updateMeters() { master.updateMeters(); }

    void resized() override { master.setBounds (getLocalBounds().removeFromRight (232).reduced (8)); }
    void paint (juce::Graphics& g) override { g.fillAll (brenvo::Palette::bg); }

private:
    MixActions* actions;
    MasterPanel master;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
