/*
 * Paints the start-up card and animates it from a 25 ms timer. setStatus stores the text and the
 * target, step eases the shown progress towards that target and moves the bars' phase on, and
 * paint reads these fields. The still part comes from paintCard through an image kept between
 * paints, so a tick pays only for what moves. Both painters leave 30 units free around the card,
 * which gives its shadow room.
 */
#include "app/SplashScreen.h"

#include "look/Logo.h"
#include "look/Palette.h"
#include "app/ShadowBlur.h"
#include "app/ShellRules.h"

using brenvo::Palette;

SplashScreen::SplashScreen() : SplashScreen (true) {}

SplashScreen::SplashScreen (bool onDesktop)
{
    setSize (cardWidth, cardHeight);
    setOpaque (false);
    // Without the desktop no timer starts, so the shown progress moves only when step is called.
    if (! onDesktop)
        return;

    setAlwaysOnTop (true);
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setCentrePosition (display->userArea.getCentre());
    setVisible (true);
    toFront (false);
    startTimer (25);
}

SplashScreen::~SplashScreen()
{
    // Ends the callbacks before the members they use are destroyed; the timer base itself goes
    // only after them.
    stopTimer();
}

void SplashScreen::setStatus (const juce::String& text, float progress)
{
    status = text;
    targetProgress = juce::jlimit (0.0f, 1.0f, progress);
    repaint();
}

void SplashScreen::step()
{
    phase += 0.025f;
    // The bar slows down as it nears the target and does not overshoot: from 0 towards 1 it goes
    // to 0.12, then 0.2256.
    shownProgress += (targetProgress - shownProgress) * 0.12f;
}

void SplashScreen::timerCallback()
{
    step();
    repaint();
}

void SplashScreen::paintCard (juce::Graphics& g) const
{
    const float W = (float) std::max (0, getWidth() - 60);
    const float H = (float) std::max (0, getHeight() - 60);
    const juce::Rectangle<float> card (30.0f, 30.0f, W, H);
    const float cx = W / 2.0f + 30.0f;

    {
        juce::Path shape;
        shape.addRoundedRectangle (card, 26.0f);
        brenvo::drawShadowForPath (g, shape, juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 40, { 0, 14 }));

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff17161d), 0.0f, 30.0f,
                                                 juce::Colour (0xff0b0b0f), 0.0f, H + 30.0f, false));
        g.fillPath (shape);

        // Keeps the glow inside the rounded corners; the clip ends with this block, before the
        // outline and the texts.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (shape);
        g.setGradientFill (juce::ColourGradient (Palette::accent.colour().withAlpha (0.28f), cx, 140.0f,
                                                 Palette::accent.colour().withAlpha (0.0f), cx, 360.0f, true));
        g.fillRect (card);
    }

    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // Inset by half a unit, so that the one-unit stroke lies on whole units, 30 to 31 on the left.
    g.drawRoundedRectangle (30.5f, 30.5f, std::max (0.0f, W - 1.0f), std::max (0.0f, H - 1.0f), 26.0f, 1.0f);

    drawLogoMark (g, { cx - 48.0f, 82.0f, 96.0f, 96.0f });

    g.setColour (Palette::text);
    g.setFont (juce::Font (38.0f, juce::Font::bold));
    g.drawText ("Brenvo", juce::Rectangle<float> (30.0f, 186.0f, W, 48.0f), juce::Justification::centred, true);

    g.setColour (Palette::textDim);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Kalmer Rovozovizu", juce::Rectangle<float> (30.0f, 232.0f, W, 22.0f), juce::Justification::centred, true);

    g.setColour (Palette::textDim.colour().withAlpha (0.6f));
    g.setFont (juce::Font (11.0f));
    g.drawText (juce::String ("Verze ") + brenvo::shell::applicationVersion,
                juce::Rectangle<float> (54.0f, H, 200.0f, 18.0f), juce::Justification::centredLeft, true);
}

void SplashScreen::paint (juce::Graphics& g)
{
    // The card does not move: it is drawn once (the blurred shadow is costly) and only the bars,
    // the progress and the status are drawn on every animation step.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Compared in physical pixels: at a scale of 1.5 the 700 x 440 card is kept as 1050 x 660, and
    // another scale or size renders it anew instead of stretching it.
    if (card.isNull() || card.getWidth() != juce::roundToInt ((float) getWidth() * scale)
        || card.getHeight() != juce::roundToInt ((float) getHeight() * scale))
    {
        card = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) getWidth() * scale)),
                            std::max (1, juce::roundToInt ((float) getHeight() * scale)), true);
        juce::Graphics cg (card);
        cg.addTransform (juce::AffineTransform::scale (scale));
        paintCard (cg);
    }
    g.drawImage (card, getLocalBounds().toFloat());

    const float W = (float) std::max (0, getWidth() - 60);
    const float cx = W / 2.0f + 30.0f;

    for (int i = 0; i < 40; ++i)
    {
        const float fi = (float) i;
        const float a = std::abs (std::sin (phase * 0.9f - fi * 0.19f) * std::sin (fi * 0.43f + phase * 1.7f));
        // 1 at both ends of the row and near 0 in its middle, so the outer bars reach at most 23
        // units and the middle ones nearly 45.
        const float e = juce::square (2.0f * std::abs (fi / 39.0f - 0.5f));
        const float h = (1.0f - 0.55f * e) * 40.0f * a + 5.0f;
        // At a progress of 0.5 the bars 0 to 19 are lit; at 0 none is.
        if (fi / 40.0f < shownProgress)
            g.setColour (Palette::accentLight.colour().withAlpha (0.65f * a + 0.35f));
        else
            g.setColour (Palette::control.colour().withAlpha (0.8f));
        g.fillRoundedRectangle (cx - 197.0f + 10.0f * fi, 322.0f - h, 4.0f, h, 2.0f);
    }

    g.setColour (Palette::control);
    g.fillRoundedRectangle (cx - 200.0f, 342.0f, 400.0f, 4.0f, 2.0f);
    // The gradient spans the whole track, not the filled part, so a colour keeps its place while
    // the bar grows.
    g.setGradientFill (juce::ColourGradient (Palette::accent, cx - 200.0f, 0.0f, Palette::accentLight, cx + 200.0f, 0.0f, false));
    g.fillRoundedRectangle (cx - 200.0f, 342.0f, std::max (0.0f, 400.0f * shownProgress), 4.0f, 2.0f);

    g.setColour (Palette::textDim);
    g.setFont (juce::Font (12.5f));
    g.drawText (status, juce::Rectangle<float> (70.0f, 354.0f, W - 80.0f, 22.0f), juce::Justification::centred, true);

}
