#pragma once

#include <juce_graphics/juce_graphics.h>

// The mixer view's geometry and arithmetic, apart from any window: painting and hit tests both
// read these rectangles, so what is drawn is what a press hits.
namespace brenvo::mixer
{
constexpr float stripWidth = 150.0f;
constexpr float stripPitch = 162.0f; // strips are 12 px apart
constexpr float stripsLeft = 18.0f;
constexpr float stripTop = 64.0f;
constexpr float faderTop = 254.0f;
constexpr float panSnap = 0.04f;
constexpr float panPerPixel = 0.012f;

juce::Rectangle<float> stripsArea (float width, float height);
juce::Rectangle<float> masterBounds (float width, float height);
juce::Rectangle<float> stripBounds (int index, float scroll, float height);
// j: 0 mute, 1 solo, 2 record arm.
juce::Rectangle<float> buttonBounds (juce::Rectangle<float> strip, int j);
juce::Rectangle<float> panKnobBounds (juce::Rectangle<float> strip);
juce::Rectangle<float> panHitBounds (juce::Rectangle<float> strip);
juce::Rectangle<float> panTextBounds (juce::Rectangle<float> strip);
// Fader and meter height: never below 40 px, so the fader's arithmetic never divides by 0.
float faderHeight (float height);
juce::Rectangle<float> meterBounds (juce::Rectangle<float> strip, float height, int side);
juce::Rectangle<float> faderBounds (juce::Rectangle<float> strip, float height);
juce::Rectangle<float> faderHitBounds (juce::Rectangle<float> strip, float height);
juce::Rectangle<float> volumeTextBounds (juce::Rectangle<float> strip, float height);
juce::Rectangle<float> fxButtonBounds (juce::Rectangle<float> strip, float height);

// The largest scroll that still shows the last strip, and a scroll kept within 0 … that.
float maxScroll (int tracks, float width);
float clampScroll (float scroll, int tracks, float width);
// The strip under a point, -1 for none (outside the strips area or between strips).
int stripAt (juce::Point<float> p, int tracks, float scroll, float width, float height);
// Whether a strip lies (partly) in the visible strips area.
bool stripVisible (int index, float scroll, float width);

// The effect button's text: "FX · bez efektů", "FX · 1 efekt", "FX · 3 efekty", "FX · 5 efektů".
juce::String fxButtonText (int effects);

// Volume 0 … 1 for a mouse y on the fader: the bar's top edge is 1, its bottom edge 0.
float volumeFromY (float y, float height);
// The pan a drag gives: right and up move towards "P"; whole pixels; values near the centre snap to 0.
float panFromDrag (float panAtPress, float dx, float dy);
} // namespace brenvo::mixer
