#pragma once

#include "panels/BottomPanelInset.h"
#include "panels/PanelActions.h"
#include "panels/PanelPainting.h"

// The bottom panel's effects tab. Until its cards exist it shows the header of the track it
// was last given.
class ChainPanel : public juce::Component
{
public:
    explicit ChainPanel (FxActions* a) : actions (a) {}

    // Shows the selected track's chain anew; the main timer calls it when the chain changes.
    void rebuild() { repaint(); }

    void paint (juce::Graphics& g) override
    {
        brenvo::paintPanelCard (g, getLocalBounds().toFloat());
        auto& tracks = actions->fxProject().tracks;
        if (track >= 0 && track < (int) tracks.size())
            brenvo::paintPanelHeader (g, bottomPanelHeaderInset, juce::Colour (tracks[(size_t) track].colour),
                                      tracks[(size_t) track].name);
    }

    int track = 0;     // the track index it last showed
    int chainHash = 0; // the chain hash it last showed

private:
    FxActions* actions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainPanel)
};
