/*
 * Turns amplitudes, gains and pan positions into meter heights and texts, and draws the meters and
 * level bars from them. A peak meter is a dark track with a light over it; the two can be drawn
 * separately, and meterLightArea gives the pixels the light covers. Both the meter scale and the
 * gain text end at 0.001, which is -60 dB.
 */
#include "panels/MixerMeters.h"

#include "look/Palette.h"

#include <cmath>

namespace brenvo
{
float meterFraction (float amplitude)
{
    // The scale is linear in decibels: 0.1 is -20 dB and fills two thirds. The negated test sends
    // NaN to 0 as well and keeps log10 away from zero.
    if (! (amplitude > 0.001f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (amplitude) + 60.0f) / 60.0f);
}

juce::String gainDbText (float gain)
{
    if (! (gain >= 0.001f))
        return juce::String::fromUTF8 ("-∞ dB");
    // One decimal with a decimal comma: 0.5 reads "-6,0 dB".
    return juce::String (20.0f * std::log10 (gain), 1).replace (".", ",") + " dB";
}

juce::String panText (float pan)
{
    // Rounded before the centre test, so a pan too small to show as 1 reads as centre and not as
    // "P 0". -0.25 gives "L 25".
    const long n = std::lround (std::fabs (pan) * 100.0f);
    if (n == 0)
        return juce::String::fromUTF8 ("střed");
    return (pan < 0.0f ? "L " : "P ") + juce::String ((int) n);
}

void drawPeakMeter (juce::Graphics& g, juce::Rectangle<float> r, float amplitude)
{
    drawMeterTrack (g, r);
    drawMeterLight (g, r, amplitude);
}

void drawMeterTrack (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (Palette::control);
    g.fillRoundedRectangle (r, 4.0f);
}

juce::Rectangle<int> meterLightArea (juce::Rectangle<float> r, float amplitude)
{
    const float f = meterFraction (amplitude);
    if (amplitude <= 0.001f || f <= 0.0f)
        return {};
    const float top = r.getY() + (1.0f - f) * r.getHeight();
    // Whole pixels, because the result serves as a clip region. At height 200 and amplitude 0.1
    // the light starts about 67 px below the top.
    return juce::Rectangle<float> (r.getX(), top, r.getWidth(), r.getBottom() - top).toNearestInt();
}

void drawMeterLight (juce::Graphics& g, juce::Rectangle<float> r, float amplitude)
{
    const auto lit = meterLightArea (r, amplitude);
    if (lit.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // The gradient is laid over the full meter and only cut to the lit part, so a colour stays at
    // its height as the level moves instead of stretching with it.
    g.reduceClipRegion (lit);
    fillMeterGradient (g, r);
}

void fillMeterGradient (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Both points have x 0, so the colour changes only vertically, between 8 % and 38 % of the
    // height; below that it stays violet.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff8a95), 0.0f, r.getY() + 0.08f * r.getHeight(),
                                             juce::Colour (0xff7a3fd0), 0.0f, r.getY() + 0.38f * r.getHeight(), false));
    g.fillRoundedRectangle (r, 4.0f);
}

void drawLevelBar (juce::Graphics& g, juce::Rectangle<float> r, float fraction)
{
    const float middle = r.getCentreX(), top = r.getY() + r.getHeight() * (1.0f - fraction);
    const float corner = r.getWidth() * 0.5f;
    g.setColour (Palette::control);
    g.fillRoundedRectangle (r, corner);
    if (fraction > 0.0f)
    {
        g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x8c));
        g.fillRoundedRectangle (r.getX(), top, r.getWidth(), r.getBottom() - top, corner);
    }
    g.setColour (juce::Colour (0xffd8d2e8));
    // The handle is centred on the level and drawn even at fraction 0, so it reaches 8 px beyond
    // the bar at either end.
    g.fillRoundedRectangle (middle - 16.0f, top - 8.0f, 32.0f, 16.0f, 8.0f);
    g.setColour (juce::Colour (0xff6a35c4));
    g.fillRect (middle - 8.0f, top - 0.75f, 16.0f, 1.5f);
}
} // namespace brenvo
