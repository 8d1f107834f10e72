#pragma once

#include "panels/PanelActions.h"
#include "panels/PanelPainting.h"

#include <functional>

// The floating effect window of one track: a child component of the main component.
class FxWindow : public juce::Component, private juce::Timer
{
public:
    FxWindow (FxActions* a, int trackIndex, std::function<void()> closeCallback)
        : actions (a), track (trackIndex), onClose (std::move (closeCallback))
    {
        setSize (940, 600);
        startTimer (100);
    }

    ~FxWindow() override { stopTimer(); }

    void setTrack (int newTrack)
    {
        if (newTrack != track)
        {
            track = newTrack;
            selectedEffect = -1;
            scroll = 0.0f;
        }
        shownHash = 0;
        timerCallback();
    }

    // Keeps the window inside its parent, leaving at least 140 px of it reachable.
    void fitToParent()
    {
        auto* parent = getParentComponent();
        if (parent == nullptr)
            return;
        const int p = parent->getWidth(), q = parent->getHeight();
        const int w = juce::jlimit (std::min (p - 20, 640), std::max (p - 20, 200), getWidth());
        const int h = juce::jlimit (std::min (q - 20, 420), std::max (q - 20, 200), getHeight());
        const int x = juce::jlimit (140 - w, p - 140, getX());
        const int y = q < 61 ? 0 : juce::jlimit (0, q - 60, getY());
        setBounds (x, y, w, h);
    }

    void doClose()
    {
        if (onClose && ! closing)
        {
            closing = true;
            juce::MessageManager::callAsync (onClose);
        }
    }

    void paint (juce::Graphics& g) override { brenvo::paintPanelCard (g, getLocalBounds().toFloat()); }

    int getTrack() const noexcept { return track; }

private:
    void timerCallback() override
    {
        if (track < 0 || track >= (int) actions->fxProject().tracks.size())
            doClose();
    }

    FxActions* actions;
    int track;
    std::function<void()> onClose;
    int selectedEffect = -1;
    float scroll = 0.0f;
    int shownHash = 0;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxWindow)
};
