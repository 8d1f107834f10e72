/*
 * Computes the effects panel's rectangles, scroll positions and drop slots, and finds and moves
 * effects in a chain, keeping no state between calls. cardBounds gives a card's place in the
 * unscrolled row; cardGeometry subtracts the scroll and derives the card's parts in panel
 * coordinates. The drop functions and moveEffect share one meaning of the target: the index the
 * effect has after the move.
 */
#include "panels/ChainPanelLayout.h"

#include "effects/EffectTypes.h"
#include "panels/FxKnob.h"

namespace brenvo::chainpanel
{
namespace
{
constexpr int buttonWidths[numHeaderButtons] = { 128, 124, 188, 104 };
} // namespace

juce::Rectangle<int> headerButton (int panelWidth, int index)
{
    // Buttons run from the right edge leftwards, 8 apart. In a panel 1000 wide, button 0 covers
    // 856 to 984 and button 1 covers 724 to 848. The index must be a valid one, as it is not
    // clamped here.
    int x = panelWidth - 16;
    for (int i = 0; i <= index; ++i)
        x -= buttonWidths[i];
    return { x - 8 * index, 8, buttonWidths[index], 30 };
}

juce::String headerButtonText (int index)
{
    static const char* const texts[numHeaderButtons] = { "+ Přidat efekt", "Tabulka efektů", "Zkopírovat ze stopy…", "Předvolby" };
    return juce::String::fromUTF8 (texts[juce::jlimit (0, numHeaderButtons - 1, index)]);
}

int headerButtonAt (int panelWidth, juce::Point<int> p)
{
    for (int i = 0; i < numHeaderButtons; ++i)
        if (headerButton (panelWidth, i).contains (p))
            return i;
    return -1;
}

int contentWidth (int numCards) { return numCards > 0 ? cardPitch * numCards - 12 + 32 : 32; }

int maxScroll (int numCards, int panelWidth) { return std::max (contentWidth (numCards) - panelWidth, 0); }

int clampScroll (int scroll, int numCards, int panelWidth) { return juce::jlimit (0, maxScroll (numCards, panelWidth), scroll); }

// A panel 300 high gives cards of 238; from 402 up they stay at 340, and from 162 down at 100.
int cardHeight (int panelHeight) { return std::max (std::min (panelHeight - 62, 340), 100); }

juce::Rectangle<int> cardBounds (int index, int panelHeight)
{
    return { rowLeft + cardPitch * index, cardTop, cardWidth, cardHeight (panelHeight) };
}

juce::Rectangle<int> CardGeometry::knob (int j) const
{
    // Four knobs to a row: knob 5 sits in the second column of the second row, 89 right of and 238
    // below the card's corner.
    return { card.getX() + 12 + 77 * (j % 4), card.getY() + 150 + 88 * (j / 4), 77, 84 };
}

CardGeometry cardGeometry (juce::Rectangle<int> b, int scrollX, bool linked)
{
    const int sx = b.getX() - scrollX, y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // The text starts at 50, so it ends 6 before the badge when linked and 7 before the menu
    // button otherwise.
    const int textWidth = w - (linked ? 174 : 96);
    CardGeometry g;
    g.card = { sx, y, w, h };
    g.topBar = { sx + 14, y, w - 28, 3 };
    g.power = { sx + 13, y + 8, 26, 26 };
    // The clickable area reaches 4 beyond the drawn button on each side.
    g.powerHit = { sx + 9, y + 4, 34, 34 };
    g.name = { sx + 50, y + 5, textWidth, 19 };
    g.description = { sx + 50, y + 22, textWidth, 15 };
    g.badge = { sx + w - 118, y + 12, 72, 20 };
    g.more = { sx + w - 39, y + 7, 30, 28 };
    g.preview = { sx + 12, y + 44, w - 24, 92 };
    g.hint = { sx + 12, y + 44, w - 24, 46 };
    g.openButton = { sx + 24, y + 76, w - 48, 30 };
    g.header = { sx, y, w, 42 };
    return g;
}

int dropIndexAt (int x, int scrollX, int numCards)
{
    // Two and a half pitches into the row is slot 2. Positions outside the row go to the first or
    // last card, and an empty row gives 0.
    return juce::jlimit (0, std::max (numCards - 1, 0), (x + scrollX - rowLeft) / cardPitch);
}

int insertionBarX (int from, int to, int scrollX)
{
    // The bar shows where the effect will land. Dragging card 1 to 3 puts it behind card 3, at
    // slot 4; dragging 3 to 1 puts it in front of card 1, at slot 1.
    const int slot = to > from ? to + 1 : to;
    return cardPitch * slot + 10 - scrollX - 2;
}

int dragAutoScroll (int x, int panelWidth)
{
    constexpr int edge = 48, fastest = 48;
    if (panelWidth < 3 * edge)
        return 0;
    // The step grows with the depth into the edge zone: x = 40 gives -8, and 48 is the most even
    // outside the panel. Panels narrower than 144 do not scroll this way.
    if (x < edge)
        return -std::min (edge - x, fastest);
    if (x > panelWidth - edge)
        return std::min (x - (panelWidth - edge), fastest);
    return 0;
}

juce::Rectangle<int> emptyTitleArea (int panelWidth, int panelHeight)
{
    return { 0, cardTop, panelWidth, std::max (std::max (panelHeight - cardTop, 0) - 90, 0) };
}

juce::Rectangle<int> emptyHintArea (int panelWidth, int panelHeight)
{
    // Follows from the title's area, so a change there moves the hint too.
    return { 0, emptyTitleArea (panelWidth, panelHeight).getBottom() - 2, panelWidth, 30 };
}

int wheelScroll (int scroll, float deltaX, float deltaY, int numCards, int panelWidth)
{
    // The stronger axis decides. Turning the wheel down gives a negative deltaY and scrolls right:
    // -0.1 moves the row by 50.
    const float d = std::abs (deltaX) > std::abs (deltaY) ? deltaX : -deltaY;
    return clampScroll (scroll + (int) (d * 500.0f), numCards, panelWidth);
}

std::vector<int> knobValues (int effectType)
{
    // Strength and level come first, then parameter indices from 0, so a knob's position in its
    // card is not its parameter index.
    std::vector<int> values { FxKnob::strengthValue, FxKnob::levelValue };
    // The pitch correction shows its three everyday controls; the rest live in its own window.
    const int count = effectType == tune ? 3 : effectTypeInfo (effectType).paramCount;
    for (int i = 0; i < count; ++i)
        values.push_back (i);
    return values;
}

int effectIndex (const std::vector<Track>& tracks, int trackIndex, int effectId)
{
    if (trackIndex < 0 || trackIndex >= (int) tracks.size())
        return -1;
    const auto& chain = tracks[(size_t) trackIndex].effects;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].id == effectId)
            return (int) i;
    return -1;
}

std::shared_ptr<EffectParams> effectParams (const std::vector<Track>& tracks, int trackIndex, int effectId)
{
    const int index = effectIndex (tracks, trackIndex, effectId);
    // The shared pointer keeps the params alive for the caller even if the effect is removed
    // meanwhile.
    return index < 0 ? nullptr : tracks[(size_t) trackIndex].effects[(size_t) index].params;
}

bool moveEffect (std::vector<Track>& tracks, int trackIndex, int effectId, int targetIndex)
{
    const int from = effectIndex (tracks, trackIndex, effectId);
    if (from < 0)
        return false;
    auto& chain = tracks[(size_t) trackIndex].effects;
    // The effect was found, so the chain is not empty and the upper limit is at least 0.
    const int to = juce::jlimit (0, (int) chain.size() - 1, targetIndex);
    if (to == from)
        return false;
    auto effect = std::move (chain[(size_t) from]);
    chain.erase (chain.begin() + from);
    // After the erase, inserting at the target gives the effect exactly that index: moving A to 2
    // in A B C D leaves B C D, then B C A D.
    chain.insert (chain.begin() + to, std::move (effect));
    return true;
}
} // namespace brenvo::chainpanel
