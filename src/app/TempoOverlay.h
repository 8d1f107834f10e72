#pragma once

#include "app/ModalOverlay.h"
#include "project/TempoMap.h"

#include <array>
#include <functional>

// "Tempo a takt": edits one point of the tempo map, the one in force at the bar the dialog was
// opened for. Save, delete and close are one-shot: the first of them ends the dialog, and its
// report runs from the message loop holding its own copies of the callbacks.
class TempoOverlay : public ModalOverlay
{
public:
    TempoOverlay (brenvo::TempoPoint point, bool canDelete, std::function<void (brenvo::TempoPoint)> onSave,
                  std::function<void (int bar)> onDelete, std::function<void()> onClose);
    ~TempoOverlay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void dismiss() override;

    // The point the fields describe now. An empty bar field keeps the bar the dialog was opened
    // for; the first point stays at bar 0 whatever the field holds.
    brenvo::TempoPoint readFields() const;

    void apply();
    void close();
    void deleteChange();

    // "Smazat změnu" is offered only for a change of its own at a later bar.
    bool deleteShown() const noexcept { return canDelete && point.bar > 0; }
    bool isDone() const noexcept { return done; }
    int getBeatLength() const noexcept { return beatLength; }
    int getHover() const noexcept { return hover; }

    // 1 "Uložit", 2 "Zrušit", 3 "Smazat změnu", 10 + i beat-length choice i, else 0.
    int hoverAt (juce::Point<int>) const;

    juce::TextEditor barField, bpmField, beatsField;
    juce::Rectangle<int> card, saveRect, cancelRect, deleteRect;
    std::array<juce::Rectangle<int>, 4> choiceRects;

    static constexpr std::array<int, 4> beatLengths { 2, 4, 8, 16 };

private:
    brenvo::TempoPoint point;
    bool canDelete;
    std::function<void (brenvo::TempoPoint)> onSave;
    std::function<void (int)> onDelete;
    std::function<void()> onClose;
    int hover = 0;
    int beatLength;
    bool done = false;

    void setupField (juce::TextEditor& field, const juce::String& text, int maxLength, const juce::String& allowed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoOverlay)
};
