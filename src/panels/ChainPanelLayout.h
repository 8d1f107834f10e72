#pragma once

#include "project/Project.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

// The effect chain panel's arithmetic, free of components: header buttons, card rows, scroll
// limits, drop slots and the knob list of each effect type.
namespace brenvo::chainpanel
{
constexpr int numHeaderButtons = 4;
constexpr int cardPitch = 344;
constexpr int cardWidth = 332;
constexpr int rowLeft = 16;
constexpr int cardTop = 48;
constexpr int dragThreshold = 8;

// Header button i (0 add, 1 table, 2 copy, 3 presets), right-aligned in a panel of width w.
juce::Rectangle<int> headerButton (int panelWidth, int index);
juce::String headerButtonText (int index);
// The header button under the point, or -1.
int headerButtonAt (int panelWidth, juce::Point<int> p);

int contentWidth (int numCards);
int maxScroll (int numCards, int panelWidth);
int clampScroll (int scroll, int numCards, int panelWidth);
int cardHeight (int panelHeight);
// Card i in row coordinates (before scrolling).
juce::Rectangle<int> cardBounds (int index, int panelHeight);

// The empty chain's two lines; the hint stays under the title at any panel height.
juce::Rectangle<int> emptyTitleArea (int panelWidth, int panelHeight);
juce::Rectangle<int> emptyHintArea (int panelWidth, int panelHeight);

// The rectangles of one card, scrolled into panel coordinates.
struct CardGeometry
{
    juce::Rectangle<int> card, topBar, power, powerHit, name, description, badge, more, preview, hint, openButton, header;
    juce::Rectangle<int> knob (int j) const;
};
CardGeometry cardGeometry (juce::Rectangle<int> bounds, int scrollX, bool linked);

// The card slot a drag at panel x points at.
int dropIndexAt (int x, int scrollX, int numCards);
// Left edge of the insertion bar while card `from` is dragged to slot `to`.
int insertionBarX (int from, int to, int scrollX);
// How far a drag held near an edge scrolls the row per timer tick: a card may have to travel
// past the visible part to reach the end of a long chain. Zero away from the edges.
int dragAutoScroll (int x, int panelWidth);
constexpr int dragTickMs = 30;
// Scroll after a wheel step; horizontal deltas win when they are the larger.
int wheelScroll (int scroll, float deltaX, float deltaY, int numCards, int panelWidth);

// The values an effect card shows knobs for: strength (-1), level (-2), then its parameters.
std::vector<int> knobValues (int effectType);

// Moves the effect with the id to the target index of the track's chain (clamped); false when
// the track or the effect is gone or it already stands there.
bool moveEffect (std::vector<Track>& tracks, int trackIndex, int effectId, int targetIndex);
// Where the effect stands in the track's chain, or -1.
int effectIndex (const std::vector<Track>& tracks, int trackIndex, int effectId);
// The parameter block the effect holds now, or null when it is gone.
std::shared_ptr<EffectParams> effectParams (const std::vector<Track>& tracks, int trackIndex, int effectId);
} // namespace brenvo::chainpanel
