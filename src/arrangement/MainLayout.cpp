/*
 * Turns the window size and a few view settings into the rectangles of the main window. The top
 * bar takes its height first, the main and bottom areas share what is left, and chips, buttons and
 * the tab strip are then placed from those panels' edges. Later steps read rectangles set by
 * earlier ones, so their order matters. Sizes are clamped along the way so that a tiny window
 * gives empty panels, not negative ones.
 */
#include "arrangement/MainLayout.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
const juce::StringArray& menuTitles()
{
    // Built at the first call and then shared; fromUTF8 is needed because the titles hold accented
    // letters.
    static const juce::StringArray titles {
        juce::String::fromUTF8 ("Soubor"), juce::String::fromUTF8 ("Úpravy"), juce::String::fromUTF8 ("Zobrazení"),
        juce::String::fromUTF8 ("Stopy"), juce::String::fromUTF8 ("Efekty"), juce::String::fromUTF8 ("Rozložení"),
        juce::String::fromUTF8 ("Nápověda")
    };
    return titles;
}

juce::Font menuTitleFont()
{
    return juce::Font (14.0f);
}

MainLayout MainLayout::compute (const MainLayoutInput& in)
{
    MainLayout L;
    const float W = (float) std::max (in.width - 16, 0);
    const float H = (float) std::max (in.height - 16, 0);

    L.topBarRect = { 8.0f, 8.0f, W, std::min (H, 48.0f) };
    float rest = H - L.topBarRect.getHeight();
    const float gap = std::min (rest, 8.0f);
    rest -= gap;
    const float contentTop = L.topBarRect.getHeight() + 8.0f + gap;

    const float free = rest - 8.0f;
    L.mainRatio = in.mainRatio;
    // Aims at 420 pixels for the bottom area: in a window 900 high, free is 820 and the ratio 400
    // / 820, about 0.49. The test on free also keeps the divisor above zero.
    if (in.autoRatio && free > 100.0f)
        L.mainRatio = juce::jlimit (0.3f, 0.8f, (free - 420.0f) / free);

    float main;
    if (in.bottomCollapsed)
        main = free - 44.0f;
    else
    {
        const float r = free * L.mainRatio;
        // A share of 150 or more is capped to leave the bottom area 220: with free 820 and ratio
        // 0.8, 656 becomes 600.
        main = r < 150.0f ? 150.0f : std::min (free - 220.0f, r);
    }
    // A window too small for the bottom area's minimum must not give the main area a negative height.
    const float m = std::max (0.0f, std::min (rest, main));

    const float below = rest - m;
    const float gap2 = std::max (0.0f, std::min (below, 8.0f));
    const float bottomTop = contentTop + m + gap2;
    const float bottomHeight = std::max (0.0f, below - gap2);

    // Reaches 4 pixels into the panels on either side, so an 8-pixel gap gives a 16-pixel strip.
    L.splitterRect = { 8.0f, contentTop + m - 4.0f, W, std::max (0.0f, gap2 + 8.0f) };

    const float headerWidth = std::min (W, 280.0f);
    L.headerPanelRect = { 8.0f, contentTop, headerWidth, m };
    const float headerGap = std::min (W - headerWidth, 8.0f);
    L.timelinePanelRect = { 8.0f + headerWidth + headerGap, contentTop, std::max (0.0f, W - headerWidth - headerGap), m };
    L.headerListRect = L.headerPanelRect.withTrimmedTop (std::min (30.0f, m));
    L.timelineRect = L.timelinePanelRect.withTrimmedTop (std::min (30.0f, m));

    const float masterWidth = std::min (W, 232.0f);
    // Placed from the right edge; bottomRect takes the remainder less a gap. With W 1264,
    // masterRect starts at 1040 and bottomRect ends at 1032.
    L.masterRect = { W + 8.0f - masterWidth, bottomTop, masterWidth, bottomHeight };
    L.bottomRect = { 8.0f, bottomTop, std::max (0.0f, W - masterWidth - std::min (W - masterWidth, 8.0f)), bottomHeight };

    L.collapseButton = { (int) (L.bottomRect.getX() + 10.0f), (int) (L.bottomRect.getY() + 8.0f), 28, 28 };

    L.addTrackChipRect = { L.headerPanelRect.getX() + 8.0f, L.headerPanelRect.getY() + 4.0f, 92.0f, 22.0f };
    L.mixerChipRect = { L.headerPanelRect.getX() + 106.0f, L.headerPanelRect.getY() + 4.0f, 64.0f, 22.0f };

    // Menu titles and the transport bar.
    float x = L.topBarRect.getX() + 150.0f;
    const auto font = menuTitleFont();
    for (auto& title : menuTitles())
    {
        const float w = std::ceil (font.getStringWidthFloat (title)) + 18.0f;
        L.menuTitleRects.push_back ({ x, L.topBarRect.getY(), w, L.topBarRect.getHeight() });
        x += w;
    }
    // A floating bar is held inside the window, or starts at 0 on an axis where the window is
    // smaller than the bar. A docked one is centred but stays 16 pixels clear of the last menu
    // title, where x now stands.
    if (in.transportFloating)
        L.transportRect = { (float) juce::jlimit (0, std::max (in.width - 690, 0), in.transportFloatPos.x),
                            (float) juce::jlimit (0, std::max (in.height - 46, 0), in.transportFloatPos.y), 690.0f, 46.0f };
    else
        L.transportRect = { std::max (x + 16.0f, L.topBarRect.getCentreX() - 345.0f), L.topBarRect.getCentreY() - 23.0f, 690.0f, 46.0f };
    L.transportGripRect = { L.transportRect.getX() + 8.0f, L.transportRect.getY(), 30.0f, L.transportRect.getHeight() };

    const float R = L.timelinePanelRect.getRight() - 8.0f, ty = L.timelinePanelRect.getY() + 4.0f;
    L.zoomInRect = { R - 26.0f, ty, 26.0f, 22.0f };
    L.zoomOutRect = { R - 56.0f, ty, 26.0f, 22.0f };
    L.snapChipRect = { R - 234.0f, ty, 170.0f, 22.0f };
    L.laneChipRect = { R - 432.0f, ty, 190.0f, 22.0f };
    L.toolChipRect = { L.timelinePanelRect.getX() + 8.0f, ty, 150.0f, 22.0f };

    const int mixerTop = (int) std::ceil (L.topBarRect.getBottom()) + 8;
    L.mixerView = { 0, mixerTop, in.width, std::max (0, in.height - mixerTop) };

    L.tabStrip = { juce::roundToInt (L.bottomRect.getX() + 46.0f), juce::roundToInt (L.bottomRect.getY() + 6.0f),
                   juce::roundToInt (in.tabStripWidth), 32 };
    // Counted from bottomRect's left edge: a 300-pixel strip gives 46 + 300 + 28 = 374, and one of
    // 262 or less gets 336.
    L.bottomPanelHeaderInset = std::max (336.0f, (float) L.tabStrip.getRight() - L.bottomRect.getX() + 28.0f);

    // Centres count from transportRect's left edge, so the buttons follow the bar docked or
    // floating. The first spans 55 to 93.
    struct Placement { float centre; int size; };
    static constexpr Placement placements[] = { { 74, 38 }, { 125, 30 }, { 162, 30 }, { 197, 30 },
                                                { 240, 28 }, { 272, 28 }, { 304, 28 }, { 336, 28 } };
    for (size_t i = 0; i < 8; ++i)
    {
        const auto& p = placements[i];
        L.transportButtons[i] = { juce::roundToInt (L.transportRect.getX() + p.centre - (float) p.size / 2.0f),
                                  juce::roundToInt (L.transportRect.getCentreY() - (float) p.size / 2.0f), p.size, p.size };
    }
    return L;
}
} // namespace brenvo
