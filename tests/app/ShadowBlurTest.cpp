/*
 * Draws each shadow twice on equal backgrounds, once through drawShadowForPath and once through
 * juce::DropShadow::drawForPath, and compares the two images pixel by pixel. A table of shapes,
 * shadows and clip rectangles feeds the comparison.
 */
#include "app/ShadowBlur.h"

#include <gtest/gtest.h>

namespace
{
juce::Image drawn (const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, 420, 300, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff20303a));
    paint (g);
    return image;
}

// Walks the first image's size, so both images must be equally large; drawn gives them all the
// same size.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return count;
}
} // namespace

// The fast shadow must be the framework's shadow, pixel for pixel: cards, a round and an
// irregular shape, cut by the clip region and by the image edge.
TEST (ShadowBlur, DrawsExactlyTheFrameworksShadow)
{
    juce::Path card, round, star, edge;
    card.addRoundedRectangle (60.0f, 50.0f, 260.0f, 170.0f, 26.0f);
    round.addEllipse (120.0f, 80.0f, 90.0f, 130.0f);
    star.addStar ({ 200.0f, 150.0f }, 7, 30.0f, 95.0f, 0.3f);
    // Covers x from -30 to 170 and y from 200 to 340, so in the 420 by 300 image it is cut at the
    // left and at the bottom.
    edge.addRoundedRectangle (-30.0f, 200.0f, 200.0f, 140.0f, 12.0f);

    struct Case
    {
        const char* what;
        const juce::Path& path;
        juce::DropShadow shadow;
        juce::Rectangle<int> clip;
    };
    const Case cases[] = {
        { "splash card", card, { juce::Colours::black.withAlpha (0.7f), 40, { 0, 14 } }, {} },
        { "dialog card", card, { juce::Colours::black.withAlpha (0.65f), 44, { 0, 16 } }, {} },
        { "ellipse, small radius", round, { juce::Colours::black, 3, { 2, -1 } }, {} },
        { "star", star, { juce::Colour (0xcc102040), 17, { -5, 9 } }, {} },
        { "clipped", card, { juce::Colours::black.withAlpha (0.7f), 40, { 0, 14 } }, { 100, 30, 150, 120 } },
        { "past the edge", edge, { juce::Colours::black.withAlpha (0.6f), 22, { 0, 8 } }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto paint = [&c] (bool fast)
        {
            return drawn ([&] (juce::Graphics& g)
            {
                // An empty rectangle stands for no clipping; handing it to reduceClipRegion would
                // cut everything away.
                if (! c.clip.isEmpty())
                    g.reduceClipRegion (c.clip);
                if (fast)
                    brenvo::drawShadowForPath (g, c.path, c.shadow);
                else
                    c.shadow.drawForPath (g, c.path);
            });
        };
        const auto reference = paint (false);
        // Two blank drawings would match as well, so the reference must first differ clearly from
        // the bare background.
        EXPECT_GT (differingPixels (reference, drawn ([] (juce::Graphics&) {})), 1000); // a shadow was drawn
        EXPECT_EQ (differingPixels (paint (true), reference), 0);
    }
}
