/*
 * Draws the wizard's buttons and tick rows from their current size and the shared setupColours,
 * without JUCE's look-and-feel drawing. The two buttons leave click handling to juce::Button and
 * only paint the hover and pressed state they are given. CheckRow is a plain component that keeps
 * its own state and flips it on a mouse press.
 */
#include "installer/SetupWidgets.h"

namespace brenvo::installer
{
namespace
{
// Truncation rounds down: a channel of 0xb2 (178) gives 154.78 and becomes 154. Alpha is kept.
juce::Colour darkened (juce::Colour c)
{
    // Every channel times 0.86956525 (1 / 1.15), truncated.
    auto scale = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.86956525f); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

// Moves each channel one eleventh of the way to white, truncated: 0x24 (36) gives 55.9 and becomes
// 55, while 255 stays 255, so nothing can overflow.
juce::Colour lifted (juce::Colour c)
{
    auto lift = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * 0.9090909f); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}
} // namespace

PillButton::PillButton (const juce::String& text, bool primary) : juce::Button (text), isPrimary (primary)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PillButton::paintButton (juce::Graphics& g, bool highlighted, bool pressed)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (isPrimary)
    {
        // A faint accent pill over the full bounds shows as a 3 pixel rim around the face drawn on
        // top of it.
        g.setColour (juce::Colour (setupColours::accent).withAlpha ((juce::uint8) 46));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);

        auto top = juce::Colour (highlighted ? 0xffba88ff : 0xffb27aff);
        auto bottom = juce::Colour (highlighted ? 0xff9658e3 : 0xff8a45e0);
        // Applied after the hover choice, so a pressed button darkens whichever colours it had.
        if (pressed)
        {
            top = darkened (top);
            bottom = darkened (bottom);
        }
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 3.0f, bottom, 0.0f, h - 3.0f, false));
        // The size is held at zero for a button smaller than the rim. The corner is half the
        // face's height, which makes the ends round: a height of 46 gives a 40 high face with
        // corner 20.
        g.fillRoundedRectangle (3.0f, 3.0f, std::max (0.0f, w - 6.0f), std::max (0.0f, h - 6.0f), (h - 6.0f) / 2.0f);

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred);
    }
    else
    {
        // The plain button reacts to hovering only; pressing changes nothing in its look.
        g.setColour (juce::Colour (highlighted ? setupColours::text : setupColours::muted));
        g.setFont (juce::Font (14.0f));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred);
    }
}

// The name given to the base is also its first button text, so the Czech text is set separately
// and the name stays ASCII.
ChangeButton::ChangeButton() : juce::Button ("Zmenit")
{
    setButtonText (juce::String::fromUTF8 ("Změnit"));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChangeButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto face = juce::Colour (setupColours::dark);
    g.setColour (highlighted ? lifted (face) : face);
    // The same corner of 10 as the folder box on the welcome page.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
    g.setColour (juce::Colour (setupColours::text));
    g.setFont (juce::Font (13.5f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred);
}

CheckRow::CheckRow (const juce::String& text) : label (text)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CheckRow::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.setColour (juce::Colour (ticked ? setupColours::accent : setupColours::dark));
    // The box is centred vertically: in a row 28 high it spans y 4 to 24, and the tick runs
    // through (5, 14), (8.5, 17.5) and (15, 10.5).
    g.fillRoundedRectangle (0.0f, h / 2.0f - 10.0f, 20.0f, 20.0f, 6.0f);
    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (5.0f, h / 2.0f);
        tick.lineTo (8.5f, h / 2.0f + 3.5f);
        tick.lineTo (15.0f, h / 2.0f - 3.5f);
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (juce::Colour (setupColours::text));
    g.setFont (juce::Font (14.5f));
    // The label starts 11 pixels after the 20 wide box; a narrower row gives it zero width, not a
    // negative one.
    g.drawText (label, juce::Rectangle<int> (31, 0, std::max (0, getWidth() - 31), getHeight()), juce::Justification::centredLeft);
}

void CheckRow::mouseDown (const juce::MouseEvent&)
{
    // Flips on the press, not the release, and notifies nobody: whoever needs the choice reads
    // `ticked`.
    ticked = ! ticked;
    repaint();
}
} // namespace brenvo::installer
