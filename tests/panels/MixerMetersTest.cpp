// The mixer's meter, fader bar and level texts.
#include "panels/MixerMeters.h"

#include "look/Palette.h"

#include <gtest/gtest.h>

using namespace brenvo;

// Decibels are 20 · log10 of the gain, written with a decimal comma: 0.5 gives -6.02, shown as
// -6,0. A gain of 0.0009 is about -60.9 dB and already reads as minus infinity.
TEST (MixerTexts, GainPanAndMeterScale)
{
    EXPECT_EQ (gainDbText (0.0f), juce::String::fromUTF8 ("-∞ dB"));
    EXPECT_EQ (gainDbText (0.0009f), juce::String::fromUTF8 ("-∞ dB"));
    EXPECT_EQ (gainDbText (0.5f), "-6,0 dB");
    EXPECT_EQ (gainDbText (1.0f), "0,0 dB");
    EXPECT_EQ (gainDbText (2.0f), "6,0 dB");

    // Pan is shown in whole per cent: 0.004 is 0.4 % and rounds to the centre, while 0.005 is 0.5
    // % and rounds up to 1.
    EXPECT_EQ (panText (0.004f), juce::String::fromUTF8 ("střed"));
    EXPECT_EQ (panText (-0.004f), juce::String::fromUTF8 ("střed"));
    EXPECT_EQ (panText (-0.35f), "L 35");
    EXPECT_EQ (panText (1.0f), "P 100");
    EXPECT_EQ (panText (0.005f), "P 1") << "halves round away from zero";

    EXPECT_EQ (meterFraction (0.001f), 0.0f);
    EXPECT_EQ (meterFraction (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (meterFraction (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (meterFraction (4.0f), 1.0f);
    // The scale runs from -60 dB to 0 dB, so -6.02 dB lies at (60 - 6.02) / 60, about 0.9.
    EXPECT_NEAR (meterFraction (0.5f), 0.9f, 0.001f);
}

namespace
{
juce::Image paintBar (float fraction)
{
    juce::Image image (juce::Image::ARGB, 60, 240, true);
    juce::Graphics g (image);
    // The bar covers x 20 to 40 and y 20 to 220. Column 30 is its middle, and column 16 is outside
    // it, where the wider thumb still shows.
    drawLevelBar (g, { 20.0f, 20.0f, 20.0f, 200.0f }, fraction);
    return image;
}

juce::Image paintMeter (float amplitude)
{
    juce::Image image (juce::Image::ARGB, 20, 200, true);
    juce::Graphics g (image);
    drawPeakMeter (g, { 0.0f, 0.0f, 20.0f, 200.0f }, amplitude);
    return image;
}

const juce::Colour thumb (0xffd8d2e8);

// The thumb's dark centre line: the darkest row of the bar's middle column among the rows where
// the thumb shows beside the bar.
int thumbLineRow (const juce::Image& image)
{
    int darkest = -1;
    // Brightness ends at 1, so the first thumb row beats this start value; an image without a
    // thumb returns -1.
    float brightness = 2.0f;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (30, y);
        if (image.getPixelAt (16, y) == thumb && c.getBrightness() < brightness)
            brightness = c.getBrightness(), darkest = y;
    }
    return darkest;
}
} // namespace

TEST (MixerMeters, LevelBarThumbSitsOnTheFillsTop)
{
    const auto empty = paintBar (0.0f);
    EXPECT_EQ (empty.getPixelAt (30, 205), Palette::control.colour()) << "no fill at 0";
    // The bottom edge is y 220. A line centred there touches rows 219 and 220, and the tolerance
    // accepts either one.
    EXPECT_NEAR (thumbLineRow (empty), 219.5, 0.5) << "thumb centred on the bottom edge";
    EXPECT_EQ (empty.getPixelAt (16, 215), thumb);

    const auto full = paintBar (1.0f);
    EXPECT_NEAR (thumbLineRow (full), 19.5, 0.5) << "thumb centred on the top edge";
    EXPECT_NE (full.getPixelAt (30, 200), Palette::control.colour()) << "fill covers the bar";

    // Half of the 200 pixels puts the thumb at y 120: row 60 is above the fill and row 180 inside
    // it.
    const auto half = paintBar (0.5f);
    EXPECT_NEAR (thumbLineRow (half), 119.5, 0.5);
    EXPECT_EQ (half.getPixelAt (30, 60), Palette::control.colour());
    EXPECT_NE (half.getPixelAt (30, 180), Palette::control.colour());
}

TEST (MixerMeters, PeakMeterLightsFromTheBottomWithFixedColours)
{
    const auto dark = paintMeter (0.001f);
    for (int y : { 2, 100, 197 })
        EXPECT_EQ (dark.getPixelAt (10, y), Palette::control.colour()) << y;

    const auto full = paintMeter (1.0f);
    EXPECT_EQ (full.getPixelAt (10, 10), juce::Colour (0xffff8a95)) << "red at the top of the scale";
    EXPECT_EQ (full.getPixelAt (10, 150), juce::Colour (0xff7a3fd0)) << "violet from 38 % down";

    // -30 dBFS lights the lower half; a lit pixel keeps the colour it has on a full meter.
    const auto half = paintMeter (0.0316228f);
    EXPECT_EQ (half.getPixelAt (10, 90), Palette::control.colour());
    EXPECT_EQ (half.getPixelAt (10, 150), full.getPixelAt (10, 150));
}
