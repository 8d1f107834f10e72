/*
 * Lays out and draws a message card and turns a click or a dismissal into one choice. resized()
 * measures the wrapped texts and fixes the card and button rectangles, which paint() and the mouse
 * handlers then share, so hit areas match what is drawn. Clicks on a button or the close glyph and
 * dismiss() all end in choose(), which posts the callback.
 */
#include "app/MessageOverlay.h"

#include "look/Palette.h"

#include <cmath>

using brenvo::Palette;

namespace
{
constexpr float textSize = 14.5f;
constexpr float detailSize = 12.5f;

juce::TextLayout wrappedLayout (const juce::String& text, float fontSize, juce::Colour colour, float width)
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (juce::Justification::topLeft);
    s.append (text, juce::Font (fontSize), colour);

    juce::TextLayout layout;
    layout.createLayout (s, width);
    return layout;
}
} // namespace

MessageOverlay::MessageOverlay (juce::String titleIn, juce::String textIn, juce::String detailIn,
                                std::vector<Button> buttonsIn, std::function<void (int)> onChoiceIn)
    : title (std::move (titleIn)),
      text (std::move (textIn)),
      detail (std::move (detailIn)),
      buttons (std::move (buttonsIn)),
      onChoice (std::move (onChoiceIn))
{
}

int MessageOverlay::wrappedTextHeight (const juce::String& s, float fontSize)
{
    // Rounded up so the last line is not cut off. The colour does not affect the height.
    return (int) std::ceil (wrappedLayout (s, fontSize, juce::Colours::white, (float) columnWidth).getHeight());
}

void MessageOverlay::resized()
{
    int h = wrappedTextHeight (text, textSize) + 74;
    if (detail.isNotEmpty())
        h += 8 + wrappedTextHeight (detail, detailSize);
    // Room for the button row. A 40 pixel text without detail gives 40 + 74 + 86 = 200, and the
    // buttons start 66 above the card's bottom, 20 below the text.
    h += 86;

    card = { getWidth() / 2 - cardWidth / 2, getHeight() / 2 - h / 2, cardWidth, h };

    buttonRects.assign (buttons.size(), {});
    const juce::Font labelFont (textSize, juce::Font::bold);
    int right = card.getRight() - 26;

    // Runs backwards from the right edge, so the last button ends up rightmost and each earlier
    // one sits 10 pixels to its left.
    for (int i = (int) buttons.size(); --i >= 0;)
    {
        const int w = (int) std::ceil (labelFont.getStringWidthFloat (buttons[(size_t) i].label)) + 52;
        buttonRects[(size_t) i] = { right - w, card.getBottom() - 66, w, 42 };
        right -= w + 10;
    }
}

void MessageOverlay::paint (juce::Graphics& g)
{
    // Must come first: it fills the whole component and would cover the card.
    ModalOverlay::paint (g);
    drawCard (g, card, title);

    const float x = (float) card.getX() + 26.0f;
    const float width = (float) card.getWidth() - 52.0f;
    float y = (float) card.getY() + 74.0f;

    const auto textLayout = wrappedLayout (text, textSize, Palette::text, width);
    textLayout.draw (g, { x, y, width, textLayout.getHeight() });
    // Rounded up as in wrappedTextHeight(), so the detail starts where resized() reserved space
    // for it.
    y += std::ceil (textLayout.getHeight());

    if (detail.isNotEmpty())
    {
        y += 8.0f;
        const auto detailLayout = wrappedLayout (detail, detailSize, Palette::textDim, width);
        detailLayout.draw (g, { x, y, width, detailLayout.getHeight() });
    }

    for (size_t i = 0; i < buttons.size() && i < buttonRects.size(); ++i)
    {
        const auto& b = buttons[i];
        const bool hovered = (int) i == hover;

        if (b.style == Button::link)
        {
            g.setColour (hovered ? Palette::text : Palette::textDim);
            g.setFont (juce::Font (textSize));
            g.drawText (b.label, buttonRects[i], juce::Justification::centred, true);
        }
        else
        {
            drawButton (g, buttonRects[i], b.label, b.style == Button::primary, hovered);
        }
    }
}

int MessageOverlay::buttonAt (juce::Point<int> p) const
{
    int found = -1;
    for (size_t i = 0; i < buttonRects.size(); ++i)
        if (buttonRects[i].contains (p))
            found = (int) i;
    return found;
}

void MessageOverlay::setHover (int index)
{
    // Avoids a repaint for each mouse move within the same button.
    if (index == hover)
        return;

    hover = index;
    setMouseCursor (hover >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MessageOverlay::mouseMove (const juce::MouseEvent& e)
{
    setHover (buttonAt (e.getPosition()));
}

void MessageOverlay::mouseExit (const juce::MouseEvent&)
{
    setHover (-1);
}

void MessageOverlay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int index = buttonAt (p);

    // A click elsewhere, on the card or the dimmed surroundings, leaves the dialog open.
    if (index >= 0)
        choose (index);
    else if (closeBounds (card).contains (p))
        choose (-1);
}

void MessageOverlay::dismiss()
{
    choose (-1);
}

void MessageOverlay::choose (int index)
{
    if (chosen)
        return;

    // Set before posting, so a second click or Escape that arrives before the callback runs is
    // ignored.
    chosen = true;

    // Captures a copy of the callback and not `this`, so the overlay may already be gone when the
    // call runs.
    postReport ([callback = onChoice, index]
    {
        if (callback)
            callback (index);
    });
}
