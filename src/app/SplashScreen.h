#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The start-up card shown while plug-ins are scanned: logo, name, an animated bar row, a
// progress bar that eases towards its target and one status line.
class SplashScreen : public juce::Component, private juce::Timer
{
public:
    // Shows itself on the desktop, centred on the primary display, without taking the focus.
    SplashScreen();
    // For tests: the card without a desktop window or a timer.
    explicit SplashScreen (bool onDesktop);
    ~SplashScreen() override;

    // Stores the text and the progress (clamped to 0…1) the bar moves towards.
    void setStatus (const juce::String& text, float progress);

    void paint (juce::Graphics&) override;

    const juce::String& getStatus() const noexcept { return status; }
    float getTargetProgress() const noexcept { return targetProgress; }
    float getShownProgress() const noexcept { return shownProgress; }

    // One animation step: the bar moves 12 % of the way left to its target.
    void step();

    static constexpr int cardWidth = 700;
    static constexpr int cardHeight = 440;

private:
    void timerCallback() override;
    void paintCard (juce::Graphics&) const;

    juce::String status;
    float targetProgress = 0.0f;
    float shownProgress = 0.0f;
    float phase = 0.0f;
    juce::Image card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashScreen)
};
