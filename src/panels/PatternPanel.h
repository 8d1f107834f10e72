#pragma once

#include "panels/PanelActions.h"
#include "panels/PatternWords.h"

#include <functional>
#include <vector>

// The bottom panel's bar-rule tab: the selected track's rules as sentences of clickable words,
// a 16-bar timeline of where they act, a preview of the curves they make, rule presets and the
// conversion of a rule into automation points. Menus, sentences and arithmetic live in
// PatternWords, PatternMath and RulePresets; this class paints them and turns gestures into edits.
// Rules change only inside fxEditTracks, or in the two drags under the project lock after one
// undo snapshot. Message thread only.
class PatternPanel : public juce::Component
{
public:
    using HitKind = brenvo::pattern::HitKind;
    using SentenceWord = brenvo::pattern::SentenceWord;

    struct Hit
    {
        juce::Rectangle<int> area;
        int kind = HitKind::ruleRow;
        int ruleId = 0;
    };

    explicit PatternPanel (FxActions* actions);
    ~PatternPanel() override;

    // Every timer tick: repaints when the track or the owner's key of its effects and rules changed.
    void setTrack (int trackIndex, int contentKey);
    void setPlayPosition (double seconds);

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // What a click on an area does: selects its rule, then toggles, opens a menu or runs a button.
    void click (const Hit& hit);
    void editRule (int ruleId, std::function<void (brenvo::BarRule&)> change);
    void addRule();
    void duplicateRule (int ruleId);
    void deleteRule (int ruleId);
    // Runs a menu choice on the rule, as choosing its item does.
    void choose (int ruleId, const brenvo::pattern::RuleChoice& choice);

    void savePreset();
    void writePreset (const juce::String& name);
    void showPresetMenu (juce::Rectangle<int> area);
    void applyPreset (const juce::File& file);
    void makeManualCurve();

    // How a menu appears; the default pops it up under the area and calls back with the chosen
    // item's number (0 when dismissed). Tests replace it to read and choose without a window.
    using MenuPresenter = std::function<void (const brenvo::pattern::RuleMenu&, juce::Rectangle<int>,
                                              std::function<void (int)>)>;
    MenuPresenter presentMenu;

    const brenvo::Track* selectedTrack() const;
    int currentRuleId() const;

    int shownTrack() const noexcept { return trackIndex; }
    int shownContentKey() const noexcept { return contentKey; }
    int getSelectedRuleId() const noexcept { return selectedRuleId; }
    void setSelectedRuleId (int id) noexcept { selectedRuleId = id; }
    int getFirstBar() const noexcept { return firstBar; }
    int getListScroll() const noexcept { return listScroll; }
    double getPlayPosition() const noexcept { return playPosition; }
    const std::vector<Hit>& getHits() const noexcept { return hits; }
    juce::Rectangle<int> getTimelineArea() const noexcept { return timelineArea; }
    juce::Rectangle<int> getTimelinePlot() const noexcept { return timelinePlot; }
    // The first hit of the kind (and rule, when not 0) from the last paint, or an empty area.
    juce::Rectangle<int> hitArea (int kind, int ruleId = 0) const;

private:
    int hitAt (juce::Point<int> p) const;
    void showRuleMenu (const brenvo::pattern::RuleMenu& menu, int ruleId, juce::Rectangle<int> area);
    void showRuleMenuAt (const brenvo::pattern::RuleMenu& menu, juce::Rectangle<int> area, std::function<void (int)> chosen);
    void showWordMenu (const Hit& hit);

    void drawFittedText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, float size,
                         juce::Justification justification, bool bold) const;
    void drawButton (juce::Graphics&, juce::Rectangle<int> area, const juce::String& label, int kind, bool accented);
    void layoutSentence (juce::Graphics&, const brenvo::BarRule& rule, juce::Rectangle<int> card, bool selected);
    void drawWords (juce::Graphics&, const std::vector<SentenceWord>& words, juce::Rectangle<int> line, int ruleId);
    void drawRuleTimeline (juce::Graphics&, juce::Rectangle<int> area);
    void drawPreview (juce::Graphics&, juce::Rectangle<int> area);

    void dragValue (const juce::MouseEvent&);
    void dragLane (const juce::MouseEvent&, int ruleId);
    bool dragStarted (const juce::MouseEvent&) const;
    void takeDragUndo();

    FxActions* actions;
    int trackIndex = 0;
    int contentKey = 0;
    int selectedRuleId = 0;
    int firstBar = 0;
    int listScroll = 0;
    std::vector<Hit> hits;
    int valueDragRuleId = 0;
    float valueDragStart = 0.0f;
    juce::Point<int> downPosition;
    bool dragging = false;
    bool undoTaken = false;
    int pressedHit = -1;
    juce::Rectangle<int> listArea, timelineArea, previewArea;
    juce::Rectangle<int> timelinePlot;
    double playPosition = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternPanel)
};
