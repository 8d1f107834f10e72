// The bottom tab strip: widths, which presses report a tab, and that the highlight is the
// owner's to set.
#include "panels/TabStrip.h"
#include "PanelTestKit.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::test;

namespace
{
struct Tabs : ::testing::Test
{
    TabStrip strip;
    std::vector<int> reported;

    void SetUp() override
    {
        strip.tabs = { "Efekty", "Piano roll", "Sekvencer", "Vzory" };
        float width = 2.0f;
        for (int i = 0; i < strip.tabs.size(); ++i)
            width += strip.tabWidth (i) + 4.0f;
        strip.setBounds (0, 0, (int) width, 32);
        strip.onTabChanged = [this] (int tab) { reported.push_back (tab); };
    }

    float left (int index) const
    {
        float x = 0.0f;
        for (int i = 0; i < index; ++i)
            x += strip.tabWidth (i) + 4.0f;
        return x;
    }

    void pressAt (float x, int y = 16) { strip.mouseDown (mouseEvent (strip, { (int) std::floor (x), y }, { (int) std::floor (x), y })); }

    // The colour of tab i's pill, left of its title.
    juce::Colour pillColour (int index)
    {
        juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
        {
            juce::Graphics g (image);
            strip.paint (g);
        }
        return image.getPixelAt ((int) left (index) + 6, 16);
    }
};
} // namespace

TEST_F (Tabs, WidthsAreTheBoldTitlePlusPadding)
{
    for (int i = 0; i < strip.tabs.size(); ++i)
    {
        const auto title = juce::Font (13.0f, juce::Font::bold).getStringWidthFloat (strip.tabs[i]);
        EXPECT_FLOAT_EQ (strip.tabWidth (i), std::ceil (title) + 26.0f) << i;
    }
    EXPECT_FLOAT_EQ (strip.tabWidth (9), 26.0f) << "no title";
}

TEST_F (Tabs, OnlyPressesOnATabReportIt)
{
    pressAt (left (0));
    pressAt (left (2) + 1.0f, 0); // the height is not tested
    pressAt (left (3) + strip.tabWidth (3) - 1.0f);
    EXPECT_EQ (reported, (std::vector<int> { 0, 2, 3 }));

    reported.clear();
    pressAt (left (1) - 2.0f);                      // the gap before tab 1
    pressAt (left (0) + strip.tabWidth (0));        // the gap's first pixel
    pressAt (left (3) + strip.tabWidth (3) + 1.0f); // past the last tab
    EXPECT_TRUE (reported.empty());

    strip.onTabChanged = nullptr;
    pressAt (left (1) + 5.0f); // an empty callback: nothing happens, nothing breaks
}

TEST_F (Tabs, TheSelectedTabStillReportsAndTheHighlightIsTheOwners)
{
    strip.selected = 1;
    pressAt (left (1) + 5.0f);
    pressAt (left (2) + 5.0f);
    EXPECT_EQ (reported, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (strip.selected, 1) << "the strip never moves its own highlight";

    EXPECT_EQ (pillColour (1), Palette::accent.colour());
    EXPECT_EQ (pillColour (2), Palette::control.colour());

    for (int outside : { -1, 4, 99 })
    {
        strip.selected = outside;
        for (int i = 0; i < strip.tabs.size(); ++i)
            EXPECT_EQ (pillColour (i), Palette::control.colour()) << outside << " highlights no tab";
    }
}
