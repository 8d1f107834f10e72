#pragma once

#include <juce_graphics/juce_graphics.h>

// Paints the program's logo mark into r. Drawn for a square: only r's width sets the scale.
// Header-only, like the palette, so that every layer that paints, and the installer, can use it.
inline void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> r)
{
    // The mark is designed on a 26-unit grid.
    const float u = r.getWidth() / 26.0f;
    const float x = r.getX(), y = r.getY();

    g.setColour (juce::Colour (0xff5b2fa8));
    g.fillRoundedRectangle (r, 6.0f * u);

    g.setColour (juce::Colour (0xfff1e8ff));
    g.fillRoundedRectangle (x + 5.0f * u, y + 6.0f * u, 16.0f * u, 3.4f * u, 1.4f * u);
    g.fillRoundedRectangle (x + 11.3f * u, y + 7.7f * u, 3.4f * u, 12.3f * u, 1.7f * u);

    juce::Path wave;
    wave.startNewSubPath (x + 2.0f * u, y + 17.0f * u);
    wave.quadraticTo (x + 5.0f * u, y + 11.0f * u, x + 7.5f * u, y + 17.0f * u);
    wave.quadraticTo (x + 10.0f * u, y + 23.0f * u, x + 13.0f * u, y + 17.0f * u);
    wave.quadraticTo (x + 16.0f * u, y + 11.0f * u, x + 18.5f * u, y + 17.0f * u);
    wave.quadraticTo (x + 21.0f * u, y + 23.0f * u, x + 24.0f * u, y + 17.0f * u);

    g.setColour (juce::Colour (0xd9c9a8ff));
    g.strokePath (wave, juce::PathStrokeType (1.6f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

