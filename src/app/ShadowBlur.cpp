/*
 * Draws a soft shadow in three stages: the shape is filled into a one-channel mask, the mask is
 * blurred along its rows and then its columns, and the result is painted in the shadow's colour.
 * Both directions share one routine that copies a line out, averages it and writes it back,
 * reusing the last result while lines repeat.
 */
#include "app/ShadowBlur.h"

#include <cstring>
#include <vector>

namespace brenvo
{
namespace
{
// The framework's three-tap pass, with the same rounding, over `num` (at least 3) contiguous values.
void blurTriplets (juce::uint8* d, int num) noexcept
{
    // Holds the left neighbour as it was before this pass overwrote it, since the averages need
    // the original: 0, 255, 0 becomes 85, 85, 85.
    juce::uint32 last = d[0];
    d[0] = (juce::uint8) ((d[0] + d[1] + 1) / 3);
    ++d;
    num -= 2;
    do
    {
        const juce::uint32 newLast = d[0];
        d[0] = (juce::uint8) ((last + d[0] + d[1] + 1) / 3);
        ++d;
        last = newLast;
    }
    while (--num > 0);
    d[0] = (juce::uint8) ((last + d[0] + 1) / 3);
}

// Blurs `count` lines of `length` values, line i at data + i * lineStep, value j at + j * valueStep.
// A line equal to the one before it (before blurring) gets that one's result.
void blurLines (juce::uint8* data, int count, int length, int lineStep, int valueStep, int passes)
{
    std::vector<juce::uint8> line ((size_t) length), previousInput ((size_t) length), previousResult ((size_t) length);
    for (int i = 0; i < count; ++i)
    {
        auto* start = data + (std::ptrdiff_t) i * lineStep;
        for (int j = 0; j < length; ++j)
            line[(size_t) j] = start[(std::ptrdiff_t) j * valueStep];

        // Only the line directly before is remembered, so rows A, A, B, A cost three blurs, not
        // two.
        if (i > 0 && line == previousInput)
        {
            line = previousResult;
        }
        else
        {
            previousInput = line;
            for (int p = 0; p < passes; ++p)
                blurTriplets (line.data(), length);
            previousResult = line;
        }

        for (int j = 0; j < length; ++j)
            start[(std::ptrdiff_t) j * valueStep] = line[(size_t) j];
    }
}
} // namespace

void drawShadowForPath (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow)
{
    jassert (shadow.radius > 0);
    // The margin gives the blur room around the shape and keeps parts just outside the clip that
    // can blur into it.
    const auto area = (path.getBounds().getSmallestIntegerContainer() + shadow.offset)
                          .expanded (shadow.radius + 1)
                          .getIntersection (g.getClipBounds().expanded (shadow.radius + 1));
    // blurTriplets needs at least three values in both directions.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        // Moves the path by the shadow's offset and into the mask's origin: with offset 4 and the
        // area at 10, x 20 lands at 14.
        mg.fillPath (path, juce::AffineTransform::translation ((float) (shadow.offset.x - area.getX()),
                                                               (float) (shadow.offset.y - area.getY())));
    }
    {
        const juce::Image::BitmapData bits (mask, juce::Image::BitmapData::readWrite);
        const int passes = 2 * shadow.radius;
        blurLines (bits.data, bits.height, bits.width, bits.lineStride, bits.pixelStride, passes);
        // With the two steps swapped, a column is read as a line.
        blurLines (bits.data, bits.width, bits.height, bits.pixelStride, bits.lineStride, passes);
    }

    g.setColour (shadow.colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}
} // namespace brenvo
