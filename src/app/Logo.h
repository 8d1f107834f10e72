#pragma once

#include <juce_graphics/juce_graphics.h>

// Paints the program's logo mark into r. Drawn for a square: only r's width sets the scale.
void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> r);
