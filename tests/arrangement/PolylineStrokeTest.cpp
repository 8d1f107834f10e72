#include "ArrangementTestKit.h"
#include "arrangement/PolylineStroke.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brenvo;

namespace
{
using Line = std::vector<juce::Point<float>>;

juce::Image blank()
{
    return juce::Image (juce::Image::ARGB, 60, 40, true, juce::SoftwareImageType());
}
} // namespace

// An image redrawn with other strokes holds exactly what a fresh image given those strokes does:
// no ink is left of strokes gone, moved or reordered, and none drawn now is wiped.
TEST (PolylineStroke, RedrawingLeavesOnlyTheNewStrokes)
{
    const Line high { { 0.0f, 5.0f }, { 30.0f, 8.0f }, { 30.0f, 30.0f }, { 60.0f, 28.0f } };
    const Line low { { 0.0f, 34.0f }, { 20.0f, 20.0f }, { 40.0f, 34.0f }, { 60.0f, 10.0f } };
    const Line flat { { 0.0f, 20.5f }, { 60.0f, 20.5f } };
    const auto stroke = [] (const Line& l, juce::uint32 argb) { return PolylineStroke { &l, 1.8f, juce::Colour (argb) }; };
    const auto a = stroke (high, 0xf2c9a8ff), b = stroke (low, 0x478f8ba3), c = stroke (flat, 0x80ffffff);

    const std::pair<const char*, std::vector<std::vector<PolylineStroke>>> cases[] = {
        { "one of two gone", { { a, b }, { a } } },
        { "one more", { { a }, { a, b } } },
        { "reordered", { { a, b }, { b, a } } },
        { "one moved", { { a, b }, { a, c } } },
        { "replaced", { { a, b, c }, { c, b } } },
        { "all gone", { { a, b }, {} } },
        { "the same again", { { a, b, c }, { a, b, c } } },
    };
    for (const auto& [name, frames] : cases)
    {
        auto image = blank();
        InkedColumns inked;
        for (const auto& strokes : frames)
            redrawPolylines (image, strokes, inked);
        auto fresh = blank();
        InkedColumns none;
        redrawPolylines (fresh, frames.back(), none);
        EXPECT_TRUE (test::sameImages (image, fresh)) << name;
    }
}
