#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brenvo
{
// One theme colour: a constant ARGB value that converts to juce::Colour wherever a painter
// wants one. Plain integers keep the table free of static-initialisation order.
struct PaletteColour
{
    juce::uint32 argb;

    juce::Colour colour() const noexcept { return juce::Colour (argb); }
    operator juce::Colour() const noexcept { return colour(); }
};

// The program's ten theme colours; nothing changes them at run time.
struct Palette
{
    static constexpr PaletteColour bg          { 0xff121216 };
    static constexpr PaletteColour text        { 0xffefecf7 };
    static constexpr PaletteColour red         { 0xffff6870 };
    static constexpr PaletteColour panel       { 0xff1a1a20 };
    static constexpr PaletteColour raised      { 0xff2a2834 };
    static constexpr PaletteColour textDim     { 0xff8f8ba3 };
    static constexpr PaletteColour redLight    { 0xffff8a90 };
    static constexpr PaletteColour accent      { 0xffa05cf2 };
    static constexpr PaletteColour accentLight { 0xffc9a8ff };
    static constexpr PaletteColour control     { 0xff24232c };
};
} // namespace brenvo
