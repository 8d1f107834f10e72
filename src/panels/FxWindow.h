#pragma once

#include "panels/FxKnob.h"
#include "panels/FxWindowLayout.h"
#include "panels/PanelActions.h"

#include <functional>
#include <memory>
#include <vector>

// The floating effect window of one track, a child of the main component: the chain as a list
// on the left, the selected effect with its preview and knobs on the right, A/B compare and the
// built-in voice chains for an empty track. It follows its track by id: a moved track is
// followed, a deleted one closes the window.
class FxWindow : public juce::Component, private juce::Timer
{
public:
    FxWindow (FxActions* actions, int trackIndex, std::function<void()> onClose);
    ~FxWindow() override;

    void setTrack (int trackIndex);
    int getTrack() const noexcept { return track; }
    int getSelectedId() const noexcept { return selectedId; }
    int getABState() const noexcept { return compare.state(); }
    juce::String compareLabel() const { return compare.label(); }
    int numKnobs() const noexcept { return (int) knobs.size(); }
    FxKnob* knob (int index) const { return knobs[(size_t) index].get(); }
    int getListScroll() const noexcept { return listScroll; }
    int getKnobScroll() const noexcept { return knobScroll; }

    void fitToParent();
    void doClose();
    void toggleAB();
    // The timer's work: follows or closes on the track, keeps a selection, rebuilds knobs, and
    // scrolls the list under a row drag held at its top or bottom.
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    struct KnobHost : juce::Component
    {
        KnobHost() { setInterceptsMouseClicks (false, true); }
        ~KnobHost() override = default;
    };

    const brenvo::Track* shownTrack() const;
    const brenvo::Effect* selectedEffect() const;
    void rebuildKnobs();
    int elementAt (juce::Point<int> p) const;
    void toggleOn (const brenvo::Effect& fx);
    int numTiles() const;
    void paintList (juce::Graphics&, const brenvo::fxwindow::Geometry&, const brenvo::Track&);
    void paintSelected (juce::Graphics&, const brenvo::fxwindow::Geometry&, const brenvo::Effect&);
    void paintTiles (juce::Graphics&, const brenvo::fxwindow::Geometry&);

    FxActions* actions;
    std::function<void()> onClose;
    int track;
    int trackUid = 0; // the shown track's id, followed when the track moves
    int selectedId = -1;
    int lastChainHash = 0;
    int lastIdsHash = 0;
    KnobHost knobHost;
    std::vector<std::unique_ptr<FxKnob>> knobs;
    int listScroll = 0;
    int knobScroll = 0;
    int hover = brenvo::fxwindow::none;
    int dragId = 0; // the effect pressed for a reorder
    int dragIndex = -1, dropIndex = -1;
    int dragY = 0; // where a row drag is now, for scrolling while the mouse is held still
    bool dragging = false;
    juce::Point<int> downPos;
    int gesture = 0; // 1 moving, 2 resizing, 3 reordering rows
    juce::Point<int> gestureStartPos;
    juce::Rectangle<int> gestureStartBounds;
    brenvo::fxwindow::Compare compare;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxWindow)
};
