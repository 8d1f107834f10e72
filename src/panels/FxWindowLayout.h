#pragma once

#include "effects/EffectRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

// The effect window's arithmetic, free of components: geometry for a window size, scroll
// limits, keeping the window reachable in its parent, the status line and the A/B compare.
namespace brenvo::fxwindow
{
constexpr int rowPitch = 68;
constexpr int knobWidth = 98;
constexpr int knobHeight = 88;
constexpr int knobPitchY = 92;
constexpr int tileHeight = 70;
constexpr int tilePitchY = 82;

// Hover and press codes of the window's elements.
enum Element : int
{
    none = -100,
    saveButton = -1,
    presetsButton = -2,
    compareButton = -3,
    dockButton = -4,
    closeButton = -5,
    addButton = -6,
    copyButton = -7,
    powerButton = -8,
    moreButton = -9,
    openButton = -10,
    firstTile = 100
};

struct Geometry
{
    int w = 0, h = 0;
    int left = 0;          // width of the effect list column
    int preview = 0;       // height of the preview box
    int knobColumns = 1;
    int tileColumns = 1, tileWidth = 0;

    Geometry (int width, int height);

    juce::Rectangle<int> headerButton (int index) const;
    juce::Rectangle<int> close() const { return { w - 44, 11, 28, 28 }; }
    juce::Rectangle<int> resizeCorner() const { return { w - 22, h - 22, 22, 22 }; }
    juce::Rectangle<int> listArea() const { return { 10, 60, left - 20, listHeight() }; }
    int listHeight() const { return std::max (h - 184, 40); }
    juce::Rectangle<int> row (int i, int listScroll) const { return { 10, 60 + rowPitch * i - listScroll, left - 20, 62 }; }
    juce::Rectangle<int> rowPower (int i, int listScroll) const { return { 37, row (i, listScroll).getY() + 12, 38, 38 }; }
    juce::Rectangle<int> rowMore (int i, int listScroll) const { return { left - 41, row (i, listScroll).getY() + 18, 26, 26 }; }
    juce::Rectangle<int> add() const { return { 10, h - 112, left - 20, 34 }; }
    juce::Rectangle<int> copy() const { return { 10, h - 72, left - 20, 30 }; }
    juce::Rectangle<int> status() const { return { 14, h - 36, left - 28, 24 }; }
    juce::Rectangle<int> rightSide() const { return { left + 16, 60, w - left - 32, h - 72 }; }
    juce::Rectangle<int> power() const { return { w - 182, 62, 122, 30 }; }
    juce::Rectangle<int> more() const { return { w - 52, 62, 36, 30 }; }
    juce::Rectangle<int> knobHost() const { return { left + 16, 110, w - left - 32, std::max (h - 122, 40) }; }
    juce::Rectangle<int> previewBox (int knobScroll) const { return { left + 16, 110 - knobScroll, w - left - 32, preview }; }
    juce::Rectangle<int> open (int knobScroll) const;
    // Knob k inside the knob host.
    juce::Rectangle<int> knob (int k, int knobScroll) const;
    juce::Rectangle<int> tile (int j, int knobScroll) const;
    // The area where tiles take presses.
    juce::Rectangle<int> tileArea() const { return { left + 16, 60, w - left - 32, h - 72 }; }

    // The row under a y inside the list area, or -1.
    int rowAt (juce::Point<int> p, int listScroll, int numRows) const;
    int dropRowAt (int y, int listScroll, int numRows) const;
    int maxListScroll (int numRows) const;
    // How far a row drag held near the list's top or bottom scrolls it per timer tick, so that
    // a long chain's ends stay reachable. Zero away from the edges.
    int listAutoScroll (int y) const;
    // The right side's limit: knobs of the selected effect (-1 when none), or the empty chain's
    // tiles when numEffects is 0.
    int maxKnobScroll (int numEffects, int selectedKnobs, int numTiles) const;
};

// The parent's limits, the window keeping at least 140 px of itself reachable.
juce::Rectangle<int> fitToParent (juce::Rectangle<int> bounds, int parentWidth, int parentHeight);
juce::Point<int> movedTo (juce::Point<int> start, juce::Point<int> delta, int width, int parentWidth, int parentHeight);
juce::Rectangle<int> resizedTo (juce::Rectangle<int> start, juce::Point<int> delta, int parentWidth, int parentHeight);

// Knobs of an effect in the window: strength, level and its parameters (three for the pitch
// correction).
int parameterKnobCount (int effectType);

// "3 efekty", or "Načteno 2 z 3" when plug-ins are in the chain; warn when one is not loaded.
struct StatusLine
{
    juce::String text;
    bool warning = false;
};
StatusLine statusLine (const EffectChain& chain);
bool isLoaded (const Effect& fx);

// The identity hash of the shown chain and selection, and of the effect ids alone.
int chainHash (int trackIndex, int trackId, const EffectChain& chain, int selectedId);
int idsHash (const EffectChain& chain);

// A/B compare over the values of every effect of a chain, keyed by effect id.
struct Snapshot
{
    float on = 1.0f, strength = 1.0f, level = 0.6667f;
    std::array<float, numEffectParams> params {};
};

class Compare
{
public:
    // 0 not comparing, 1 playing A, 2 playing B.
    int state() const noexcept { return abState; }
    juce::String label() const;
    void toggle (const EffectChain& chain);
    void reset() noexcept { abState = 0; }

    static std::map<int, Snapshot> take (const EffectChain& chain);
    static void apply (const EffectChain& chain, const std::map<int, Snapshot>& snapshot);

private:
    int abState = 0;
    std::map<int, Snapshot> snapshotA, snapshotB;
};
} // namespace brenvo::fxwindow
