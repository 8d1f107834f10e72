/*
 * Checks the geometry that MainLayout::compute returns for a filled-in MainLayoutInput, without
 * opening a window. One test pins coordinates at 1600 x 860, one sweeps sizes down to zero looking
 * for negative extents, and one takes a single input through auto ratio, a collapsed bottom and a
 * floating transport. In that last test, fields set for one step stay in force for the next unless
 * they are reset.
 */
#include "arrangement/MainLayout.h"

#include <gtest/gtest.h>

using namespace brenvo;

TEST (MainLayout, DesignSizePlacesTheRegions)
{
    MainLayoutInput in;
    in.width = 1600;
    in.height = 860;
    in.tabStripWidth = 300.0f;
    const auto L = MainLayout::compute (in);

    EXPECT_EQ (L.topBarRect, juce::Rectangle<float> (8.0f, 8.0f, 1584.0f, 48.0f));
    // 844 is the height less an 8 px margin at top and bottom. The 48 px bar and two 8 px gaps
    // leave 780 for the upper panels and the bottom to share.
    const float free = 844.0f - 48.0f - 8.0f - 8.0f;
    // The smaller limit wins: min (560, 382.2) is 382.2, which leaves 397.8 for the bottom. The
    // 220 px reserve would take over only when free drops below about 431.
    const float m = std::min (free - 220.0f, free * 0.49f);
    EXPECT_EQ (L.headerPanelRect, juce::Rectangle<float> (8.0f, 64.0f, 280.0f, m));
    EXPECT_EQ (L.timelinePanelRect, juce::Rectangle<float> (296.0f, 64.0f, 1296.0f, m));
    EXPECT_EQ (L.timelineRect, L.timelinePanelRect.withTrimmedTop (30.0f));
    EXPECT_EQ (L.headerListRect, L.headerPanelRect.withTrimmedTop (30.0f));
    EXPECT_FLOAT_EQ (L.bottomRect.getY(), 64.0f + m + 8.0f);
    EXPECT_FLOAT_EQ (L.bottomRect.getBottom(), 852.0f);
    EXPECT_EQ (L.masterRect.getX(), 1592.0f - 232.0f);
    EXPECT_FLOAT_EQ (L.bottomRect.getRight() + 8.0f, L.masterRect.getX());
    // The 16 px strip is centred on the 8 px gap, so it overlaps the panels on either side by 4
    // px.
    EXPECT_EQ (L.splitterRect, juce::Rectangle<float> (8.0f, 64.0f + m - 4.0f, 1584.0f, 16.0f));

    EXPECT_EQ (L.zoomInRect, juce::Rectangle<float> (1558.0f, 68.0f, 26.0f, 22.0f));
    EXPECT_EQ (L.toolChipRect.getX(), 304.0f);
    EXPECT_LT (L.laneChipRect.getRight(), L.snapChipRect.getX());
    EXPECT_LT (L.snapChipRect.getRight(), L.zoomOutRect.getX());

    ASSERT_EQ (L.menuTitleRects.size(), 7u);
    EXPECT_EQ (L.menuTitleRects[0].getX(), 158.0f);
    for (size_t i = 1; i < 7; ++i)
        EXPECT_EQ (L.menuTitleRects[i].getX(), L.menuTitleRects[i - 1].getRight()); // they touch
    EXPECT_EQ (L.transportRect.getWidth(), 690.0f);
    EXPECT_GE (L.transportRect.getX(), L.menuTitleRects.back().getRight() + 16.0f);
    EXPECT_FLOAT_EQ (L.transportRect.getCentreY(), L.topBarRect.getCentreY());

    // Play/pause is 38 px centred 74 px from the transport's left edge.
    EXPECT_EQ (L.transportButtons[0].getWidth(), 38);
    EXPECT_NEAR (L.transportButtons[0].getCentreX(), L.transportRect.getX() + 74.0f, 1.0f);
    EXPECT_EQ (L.tabStrip, juce::Rectangle<int> (54, juce::roundToInt (L.bottomRect.getY() + 6.0f), 300, 32));
    EXPECT_FLOAT_EQ (L.bottomPanelHeaderInset, 354.0f - 8.0f + 28.0f); // the strip's right edge clears 336
}

TEST (MainLayout, EverySizeStaysNonNegative)
{
    // At 15 x 15 the two 8 px margins alone exceed the window, and at 100 x 50 the 48 px bar no
    // longer fits between them, so plain subtraction would go negative.
    const std::pair<int, int> sizes[] = { { 0, 0 }, { 10, 10 }, { 15, 15 }, { 100, 50 }, { 300, 200 }, { 600, 380 },
                                          { 1024, 600 }, { 3000, 2000 } };
    for (auto [w, h] : sizes)
        for (bool collapsed : { false, true })
            for (bool autoRatio : { false, true })
            {
                MainLayoutInput in;
                in.width = w;
                in.height = h;
                in.bottomCollapsed = collapsed;
                in.autoRatio = autoRatio;
                const auto L = MainLayout::compute (in);
                for (auto& r : { L.topBarRect, L.headerPanelRect, L.headerListRect, L.timelinePanelRect, L.timelineRect,
                                 L.splitterRect, L.bottomRect, L.masterRect })
                    EXPECT_TRUE (r.getWidth() >= 0.0f && r.getHeight() >= 0.0f)
                        << w << "x" << h << (collapsed ? " collapsed" : "") << " " << r.toString();
                EXPECT_GE (L.mixerView.getHeight(), 0);
                EXPECT_GE (L.mainRatio, 0.0f);
            }
}

TEST (MainLayout, AutoRatioCollapseAndFloatingTransport)
{
    MainLayoutInput in;
    in.width = 1600;
    in.height = 860;
    in.autoRatio = true;
    auto L = MainLayout::compute (in);
    const float free = 844.0f - 48.0f - 16.0f;
    // Auto ratio reserves 420 px for the bottom: 360 of 780 goes above, about 0.46.
    EXPECT_FLOAT_EQ (L.mainRatio, (free - 420.0f) / free);

    in.autoRatio = false;
    in.bottomCollapsed = true;
    L = MainLayout::compute (in);
    EXPECT_FLOAT_EQ (L.headerPanelRect.getHeight(), free - 44.0f);
    EXPECT_FLOAT_EQ (L.bottomRect.getHeight(), 44.0f);

    in.transportFloating = true;
    // Both coordinates are out of range and get clamped to the window edge, not the 8 px margin: x
    // becomes 0 and y becomes 860 - 46 = 814.
    in.transportFloatPos = { -40, 5000 };
    L = MainLayout::compute (in);
    EXPECT_EQ (L.transportRect, juce::Rectangle<float> (0.0f, 860.0f - 46.0f, 690.0f, 46.0f));
    EXPECT_EQ (L.transportGripRect, juce::Rectangle<float> (8.0f, 814.0f, 30.0f, 46.0f));
}
