#pragma once

#include "app/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// The rounded panel every bottom-area panel sits on.
inline void paintPanelCard (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (r, 14.0f);
}

// The header line of the bottom panels: a dot in the track colour left of the inset, the title from it.
inline void paintPanelHeader (juce::Graphics& g, float inset, juce::Colour dot, const juce::String& title)
{
    g.setColour (dot);
    g.fillEllipse (inset - 14.0f, 18.0f, 8.0f, 8.0f);
    g.setColour (Palette::text);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (inset, 8.0f, 400.0f, 28.0f), juce::Justification::centredLeft, true);
}
} // namespace brenvo
