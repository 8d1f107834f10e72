// The regions of the main window and their plain painting.
#include "app/MainComponent.h"

#include "app/Logo.h"
#include "app/Palette.h"
#include "panels/BottomPanelInset.h"

using brenvo::Palette;

namespace
{
const char* const menuTitles[] = { "Soubor", "Úpravy", "Zobrazení", "Stopy", "Efekty", "Rozložení", "Nápověda" };

juce::Font menuFont() { return juce::Font (14.0f); }
} // namespace

void MainComponent::resized()
{
    const float W = (float) std::max (getWidth() - 16, 0);
    const float H = (float) std::max (getHeight() - 16, 0);

    topBarRect = { 8.0f, 8.0f, W, std::min (H, 48.0f) };
    float rest = H - topBarRect.getHeight();
    const float gap = std::min (rest, 8.0f);
    rest -= gap;
    const float contentTop = topBarRect.getHeight() + 8.0f + gap;

    const float free = rest - 8.0f;
    if (autoRatio && free > 100.0f)
        mainRatio = juce::jlimit (0.3f, 0.8f, (free - 420.0f) / free);

    float main;
    if (bottomCollapsed)
        main = free - 44.0f;
    else
    {
        const float r = free * mainRatio;
        main = r < 150.0f ? 150.0f : std::min (free - 220.0f, r);
    }
    const float m = std::min (rest, main);

    const float below = rest - m;
    const float gap2 = std::min (below, 8.0f);
    const float bottomTop = contentTop + m + gap2;
    const float bottomHeight = below - gap2;

    splitterRect = { 8.0f, contentTop + m - 4.0f, std::max (0.0f, W), std::max (0.0f, gap2 + 8.0f) };

    const float headerWidth = std::min (W, 280.0f);
    headerPanelRect = { 8.0f, contentTop, headerWidth, m };
    const float headerGap = std::min (W - headerWidth, 8.0f);
    timelinePanelRect = { 8.0f + headerWidth + headerGap, contentTop, std::max (0.0f, W - headerWidth - headerGap), m };
    headerListRect = headerPanelRect.withTrimmedTop (std::min (30.0f, headerPanelRect.getHeight()));
    timelineRect = timelinePanelRect.withTrimmedTop (std::min (30.0f, timelinePanelRect.getHeight()));

    const float masterWidth = std::min (W, 232.0f);
    masterRect = { W + 8.0f - masterWidth, bottomTop, masterWidth, bottomHeight };
    bottomRect = { 8.0f, bottomTop, std::max (0.0f, W - masterWidth - std::min (W - masterWidth, 8.0f)), bottomHeight };

    auto& collapse = iconButtons[IconButton::collapse];
    collapse.setToggleState (bottomCollapsed, juce::dontSendNotification);
    collapse.setBounds ((int) (bottomRect.getX() + 10.0f), (int) (bottomRect.getY() + 8.0f), 28, 28);

    masterPanel.setVisible (! mixerShown && ! bottomCollapsed);
    masterPanel.setBounds (masterRect.toNearestInt());

    addTrackChipRect = { headerPanelRect.getX() + 8.0f, headerPanelRect.getY() + 4.0f, 92.0f, 22.0f };
    mixerChipRect = { headerPanelRect.getX() + 106.0f, headerPanelRect.getY() + 4.0f, 64.0f, 22.0f };

    layoutMenuTitles();

    const float R = timelinePanelRect.getRight() - 8.0f, ty = timelinePanelRect.getY() + 4.0f;
    zoomInRect = { R - 26.0f, ty, 26.0f, 22.0f };
    zoomOutRect = { R - 56.0f, ty, 26.0f, 22.0f };
    snapChipRect = { R - 234.0f, ty, 170.0f, 22.0f };
    laneChipRect = { R - 432.0f, ty, 190.0f, 22.0f };
    toolChipRect = { timelinePanelRect.getX() + 8.0f, ty, 150.0f, 22.0f };

    const int mixerTop = (int) std::ceil (topBarRect.getBottom()) + 8;
    mixerView.setBounds (0, mixerTop, getWidth(), std::max (0, getHeight() - mixerTop));
    const bool bottomShown = ! mixerShown && ! bottomCollapsed;
    chainPanel.setBounds (bottomRect.toNearestInt());
    patternPanel.setBounds (bottomRect.toNearestInt());
    pianoRoll.setBounds (bottomRect.toNearestInt());
    stepSequencer.setBounds (bottomRect.toNearestInt());
    chainPanel.setVisible (bottomShown && bottomTab == 0);
    pianoRoll.setVisible (bottomShown && bottomTab == 1);
    stepSequencer.setVisible (bottomShown && bottomTab == 2);
    patternPanel.setVisible (bottomShown && bottomTab == 3);
    if (fxWindow != nullptr)
        fxWindow->fitToParent();

    float stripWidth = 2.0f;
    for (int i = 0; i < tabStrip.tabs.size(); ++i)
        stripWidth += tabStrip.tabWidth (i) + 4.0f;
    tabStrip.setBounds (juce::roundToInt (bottomRect.getX() + 46.0f), juce::roundToInt (bottomRect.getY() + 6.0f),
                        juce::roundToInt (stripWidth), 32);
    tabStrip.setVisible (bottomShown);
    bottomPanelHeaderInset = std::max (336.0f, (float) tabStrip.getRight() - bottomRect.getX() + 28.0f);

    struct Placement { int icon; float centre; int size; };
    const Placement placements[] = { { 0, 74, 38 }, { 1, 125, 30 }, { 2, 162, 30 }, { 3, 197, 30 },
                                     { 4, 240, 28 }, { 5, 272, 28 }, { 6, 304, 28 }, { 7, 336, 28 } };
    for (auto& p : placements)
        iconButtons[(size_t) p.icon].setBounds (juce::roundToInt (transportRect.getX() + p.centre - (float) p.size / 2.0f),
                                                juce::roundToInt (transportRect.getCentreY() - (float) p.size / 2.0f),
                                                p.size, p.size);

    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());

    clampScroll();
}

void MainComponent::layoutMenuTitles()
{
    menuTitleRects.clear();
    float x = topBarRect.getX() + 150.0f;
    for (auto* title : menuTitles)
    {
        const float w = std::ceil (menuFont().getStringWidthFloat (juce::String::fromUTF8 (title))) + 18.0f;
        menuTitleRects.push_back ({ x, topBarRect.getY(), w, topBarRect.getHeight() });
        x += w;
    }

    if (transportFloating)
        transportRect = { (float) juce::jlimit (0, std::max (getWidth() - 690, 0), transportFloatPos.x),
                          (float) juce::jlimit (0, std::max (getHeight() - 46, 0), transportFloatPos.y), 690.0f, 46.0f };
    else
        transportRect = { std::max (x + 16.0f, topBarRect.getCentreX() - 345.0f), topBarRect.getCentreY() - 23.0f, 690.0f, 46.0f };
    transportGripRect = { transportRect.getX() + 8.0f, transportRect.getY(), 30.0f, transportRect.getHeight() };
}

void MainComponent::clampScroll()
{
    viewStart = std::max (viewStart, 0.0);
    float total = 0.0f;
    for (auto& t : project.tracks)
        total += t.height;
    scrollY = scrollY < 0.0f ? 0.0f : std::min (scrollY, std::max (0.0f, total - (timelineRect.getHeight() - 62.0f)));
}

void MainComponent::paintTopBar (juce::Graphics& g)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (topBarRect, 14.0f);

    drawLogoMark (g, { topBarRect.getX() + 12.0f, topBarRect.getCentreY() - 14.0f, 28.0f, 28.0f });
    g.setColour (Palette::text);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText ("Brenvo", juce::Rectangle<float> (topBarRect.getX() + 48.0f, topBarRect.getY(), 96.0f, topBarRect.getHeight()),
                juce::Justification::centredLeft, true);

    g.setFont (menuFont());
    g.setColour (Palette::textDim);
    for (size_t i = 0; i < menuTitleRects.size(); ++i)
        g.drawText (juce::String::fromUTF8 (menuTitles[i]), menuTitleRects[i], juce::Justification::centred, false);

    const bool transportInBar = ! transportFloating;
    if (transportInBar)
    {
        g.setColour (Palette::control);
        g.fillRoundedRectangle (transportRect.reduced (0.0f, 3.0f), 12.0f);
    }

    const auto statusArea = juce::Rectangle<float> (transportRect.getRight() + 16.0f, topBarRect.getY(),
                                                    std::max (0.0f, topBarRect.getRight() - transportRect.getRight() - 32.0f),
                                                    topBarRect.getHeight());
    g.setColour (Palette::text);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (getSongName() + (unsavedChanges ? " *" : ""), statusArea, juce::Justification::centredRight, true);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::bg);
    paintTopBar (g);
    if (mixerShown)
        return;

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (headerPanelRect, 14.0f);
    g.fillRoundedRectangle (timelinePanelRect, 14.0f);
    if (bottomCollapsed)
        g.fillRoundedRectangle (bottomRect.withHeight (std::min (bottomRect.getHeight(), 44.0f)), 14.0f);

    g.setColour (Palette::control);
    g.fillRoundedRectangle (addTrackChipRect, 11.0f);
    g.fillRoundedRectangle (mixerChipRect, 11.0f);
    g.setColour (Palette::text);
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.drawText ("+ Stopa", addTrackChipRect, juce::Justification::centred, false);
    g.drawText (juce::String::fromUTF8 ("Mixér"), mixerChipRect, juce::Justification::centred, false);

    // The track rows until the arrangement paints them itself.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (headerListRect.getUnion (timelineRect).toNearestInt());
    float y = timelineRect.getY() + 62.0f - scrollY;
    for (auto& track : project.tracks)
    {
        const juce::Rectangle<float> row (headerListRect.getX(), y, headerListRect.getWidth(), track.height);
        g.setColour (Palette::raised.colour().withAlpha (0.5f));
        g.fillRoundedRectangle (row.reduced (6.0f, 2.0f), 10.0f);
        g.setColour (juce::Colour (track.colour));
        g.fillRoundedRectangle (row.getX() + 15.0f, y + 23.0f, 30.0f, 30.0f, 8.0f);
        g.setColour (Palette::text);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (track.name, juce::Rectangle<float> (row.getX() + 55.0f, y + 8.0f, 130.0f, 20.0f),
                    juce::Justification::centredLeft, true);
        g.setColour (Palette::control.colour().withAlpha (0.6f));
        g.drawHorizontalLine ((int) (y + track.height), timelineRect.getX(), timelineRect.getRight());
        y += track.height;
    }
}
