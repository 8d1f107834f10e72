#pragma once

#include "panels/FxKnob.h"
#include "panels/PanelActions.h"

#include <memory>
#include <vector>

// The bottom panel's effects tab: the selected track's chain as a row of cards that scrolls
// sideways, with knobs, previews, on/off buttons and reordering by dragging a card's header.
// Cards hold effect ids and look their effect up again at every paint and press.
class ChainPanel : public juce::Component, private juce::Timer
{
public:
    explicit ChainPanel (FxActions* actions);
    ~ChainPanel() override;

    // Rebuilds when the track or the owner's key of its chain changed.
    void setTrack (int trackIndex, int chainKey);
    void rebuild();

    int shownTrack() const noexcept { return track; }
    int shownChainKey() const noexcept { return chainKey; }
    int getScrollX() const noexcept { return scrollX; }
    int getContentWidth() const noexcept { return contentWidth; }
    int numCards() const noexcept { return (int) cards.size(); }
    int cardEffectId (int index) const { return cards[(size_t) index].effectId; }
    juce::Rectangle<int> cardRowBounds (int index) const { return cards[(size_t) index].bounds; }
    FxKnob* knob (int card, int index) const { return cards[(size_t) card].knobs[(size_t) index].get(); }
    int numKnobs (int card) const { return (int) cards[(size_t) card].knobs.size(); }
    bool isDragging() const noexcept { return dragging; }
    int getDropIndex() const noexcept { return dropIndex; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // Repaints; during a drag held near an edge it also scrolls the row.
    void timerCallback() override;

private:
    struct Card
    {
        int effectId = 0;
        juce::Rectangle<int> bounds;
        std::vector<std::unique_ptr<FxKnob>> knobs;
    };

    const brenvo::Effect* findEffect (int effectId) const;
    bool hasTrack() const;
    int cardAt (juce::Point<int> p) const;
    void paintHeader (juce::Graphics&, const brenvo::Track*);
    void paintCard (juce::Graphics&, const Card&, const brenvo::Effect&, int index);

    FxActions* actions;
    int track = -1;
    int chainKey = -1;
    std::vector<Card> cards;
    int scrollX = 0;
    int contentWidth = 0;
    int hoverButton = -1;
    int dragEffectId = 0; // the dragged card's effect: cards may be rebuilt under a drag
    int dragIndex = -1;
    int dropIndex = -1;
    bool dragging = false;
    int dragX = 0; // where the drag is now, for scrolling while the mouse is held still
    juce::Point<int> downPos;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainPanel)
};
