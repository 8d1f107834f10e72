#pragma once

#include "effects/EffectRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// A small picture of what one built-in effect does with its current settings; the pitch
// correction and plug-ins get the background only.
void drawEffectPreview (juce::Graphics& g, juce::Rectangle<float> area, const Effect& fx);

// The text, or its longest prefix followed by "…" that fits the width.
juce::String fitText (const juce::String& text, float fontHeight, int styleFlags, int maxWidth);

void drawGripDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
void drawMoreDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
void drawPowerIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

// Texts under the strength and level knobs: "50 %", "+0,0 dB" or "ticho", "-3,5".
juce::String mixPercentText (float strength);
juce::String levelDbText (float level);
juce::String dbText (float decibels);
} // namespace brenvo
