#pragma once

#include "look/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace brenvo
{
// The painter's colours that are not theme colours (ARGB).
constexpr juce::uint32 windowBackground = 0xff07070a;
constexpr juce::uint32 panelHeadTop = 0xff26242f;
constexpr juce::uint32 panelHeadBottom = 0xff1d1c25;
constexpr juce::uint32 panelBorder = 0xff34323f;
constexpr juce::uint32 splitterGrip = 0xff4a4658;
constexpr juce::uint32 transportGripDot = 0xff6a6680;
constexpr juce::uint32 laterTempoChip = 0xff4a2f7a;
constexpr juce::uint32 unsavedDot = 0xffffb454;
constexpr juce::uint32 savedDot = 0xff8a6cf0;
constexpr juce::uint32 updateArrow = 0xffcbc6dc;
constexpr juce::uint32 swatchLetter = 0xff14091f;
constexpr juce::uint32 monitorOnFill = 0xff2fb7a0, monitorOnText = 0xff06201b;
constexpr juce::uint32 muteOnFill = 0xff6b2c33, muteOnText = 0xffffc2c6;
constexpr juce::uint32 soloOnFill = 0xff6d5a16, soloOnText = 0xffffe9a0;
constexpr juce::uint32 armOnFill = 0xffc7283a, armOnText = 0xffffffff;
constexpr juce::uint32 recordRegionTop = 0xff5a2a3a, recordRegionBottom = 0xff2e1520;
constexpr juce::uint32 cutLine = 0xffff8fb0;
constexpr juce::uint32 playheadColour = 0xfff1e8ff;
constexpr juce::uint32 selectedOutline = 0xffefe6ff;
constexpr juce::uint32 fadeShape = 0x99000000;
constexpr juce::uint32 markerAmber = 0xffe8a53a;
constexpr juce::uint32 markerText = 0xff1a1206;
constexpr float missingHatchStep = 10.0f; // px between the stripes of a clip whose audio is missing

inline juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }

// A 1 px border inside r with the given corner: the pixels of a 1 px stroke on r reduced by
// 0.5, filled as a ring, which costs far less than stroking.
inline void drawBorder (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    if (r.getWidth() < 2.0f || r.getHeight() < 2.0f)
        return;
    juce::Path ring;
    ring.addRoundedRectangle (r, corner + 0.5f);
    ring.addRoundedRectangle (r.reduced (1.0f), std::max (corner - 0.5f, 0.0f));
    ring.setUsingNonZeroWinding (false);
    g.fillPath (ring);
}
} // namespace brenvo
