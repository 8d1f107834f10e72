#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The transport bar while it floats: a child laid above the panels and the mixer, so that no
// panel ever covers play, stop, record or the clock. It paints through its owner and hands the
// gestures on its grip and clicks on its tempo back to it; a click anywhere else on the bar
// stops there.
class FloatingTransport : public juce::Component
{
public:
    explicit FloatingTransport (juce::Component& owner);

    // Paints the bar in the owner's coordinates.
    std::function<void (juce::Graphics&)> paintBar;

    // The bar and its grip in the owner's coordinates; the component reaches past the bar by
    // the width of its shadow.
    void place (juce::Rectangle<float> bar, juce::Rectangle<float> grip);

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::Component& owner;
    juce::Rectangle<float> bar, grip; // local
    bool gripHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTransport)
};
