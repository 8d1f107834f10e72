#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// Height of a peak meter's light on a 60 dB scale with 0 dBFS at the top; 0 at or below 0.001.
float meterFraction (float amplitude);

// "-6,0 dB", "0,0 dB", "-∞ dB" below 0.001; never a plus sign.
juce::String gainDbText (float gain);

// "střed", "L 35", "P 100".
juce::String panText (float pan);

// A meter lit from the bottom with a colour fixed per height (red at the top, violet below):
// its unlit track, then its light.
void drawPeakMeter (juce::Graphics& g, juce::Rectangle<float> area, float amplitude);
void drawMeterTrack (juce::Graphics& g, juce::Rectangle<float> area);
void drawMeterLight (juce::Graphics& g, juce::Rectangle<float> area, float amplitude);
// The whole meter's gradient, unclipped: the light is this within meterLightArea.
void fillMeterGradient (juce::Graphics& g, juce::Rectangle<float> area);
// The pixels a meter's light covers (the light is the whole meter's gradient clipped to them);
// empty when it is dark.
juce::Rectangle<int> meterLightArea (juce::Rectangle<float> area, float amplitude);

// A fader bar filled up to `fraction` (0 ... 1), with its thumb at the fill's top.
void drawLevelBar (juce::Graphics& g, juce::Rectangle<float> area, float fraction);
} // namespace brenvo
