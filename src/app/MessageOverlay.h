#pragma once

#include "app/ModalOverlay.h"

#include <functional>
#include <vector>

// The message and question box: a title, a wrapped text, an optional dimmer detail and a row
// of buttons on the right. The choice (the button's index, or -1 for Escape and the close
// glyph) reaches onChoice through a call posted to the message loop, at most once.
class MessageOverlay : public ModalOverlay
{
public:
    struct Button
    {
        enum Style { primary = 0, secondary = 1, link = 2 };

        juce::String label;
        int style = primary;
    };

    MessageOverlay (juce::String title, juce::String text, juce::String detail,
                    std::vector<Button> buttons, std::function<void (int)> onChoice);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void dismiss() override;

    void choose (int index);

    // The button under a point (the last of overlapping ones), or -1.
    int buttonAt (juce::Point<int>) const;

    juce::Rectangle<int> getCard() const noexcept { return card; }
    const std::vector<juce::Rectangle<int>>& getButtonRects() const noexcept { return buttonRects; }
    int getHover() const noexcept { return hover; }
    bool hasChosen() const noexcept { return chosen; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }
    const juce::String& getDetail() const noexcept { return detail; }
    const std::vector<Button>& getButtons() const noexcept { return buttons; }

    // Height of a text wrapped into the card's column at the given size, whole pixels.
    static int wrappedTextHeight (const juce::String& text, float fontSize);

    static constexpr int cardWidth = 520;
    static constexpr int columnWidth = cardWidth - 52;

private:
    juce::String title, text, detail;
    std::vector<Button> buttons;
    std::function<void (int)> onChoice;

    juce::Rectangle<int> card;
    std::vector<juce::Rectangle<int>> buttonRects;
    int hover = -1;
    bool chosen = false;

    void setHover (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageOverlay)
};
