#pragma once

#include "app/MainComponent.h"

// The main window's content: lays the main component out at the design size or larger and
// scales it into the window, so a small screen shows all of it (down to half size).
class ScaledHost : public juce::Component
{
public:
    ScaledHost();

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    // Called once, after the first time the window has painted its content.
    std::function<void()> onFirstPaint;

    MainComponent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledHost)
};
