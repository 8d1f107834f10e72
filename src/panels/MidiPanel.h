#pragma once

#include "panels/BottomPanelInset.h"
#include "panels/PanelActions.h"
#include "panels/PanelPainting.h"

// The piano roll (mode 0) or the step sequencer (mode 1) of the bottom panel.
class MidiPanel : public juce::Component
{
public:
    enum Mode { pianoRoll = 0, stepSequencer = 1 };

    MidiPanel (MidiActions* a, int m) : actions (a), mode (m) {}

    // Shows that clip; another clip than the shown one starts without selection and scroll.
    void setClip (int newTrackId, int newClipId)
    {
        if (newTrackId == trackId && newClipId == clipId)
            return;
        trackId = newTrackId;
        clipId = newClipId;
        repaint();
    }

    void paint (juce::Graphics& g) override { brenvo::paintPanelCard (g, getLocalBounds().toFloat()); }

    int getMode() const noexcept { return mode; }
    int trackId = -1;
    int clipId = -1;

private:
    MidiActions* actions;
    int mode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPanel)
};
