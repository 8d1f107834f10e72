#pragma once

#include "app/ModalOverlay.h"

#include <functional>

// Asks for one line of text. The entered text, trimmed, reaches onDone through a call posted
// to the message loop, at most once; cancelling (Escape, "Zrušit", the close glyph) reports an
// empty text, so an empty text always means "nothing to do".
class TextPromptOverlay : public ModalOverlay
{
public:
    TextPromptOverlay (juce::String title, juce::String label, const juce::String& initialText,
                       juce::String okText, std::function<void (const juce::String&)> onDone);
    ~TextPromptOverlay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void dismiss() override;
    void focusGained (FocusChangeType) override;

    void finish (bool ok);

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::Rectangle<int> getCard() const noexcept { return card; }
    juce::Rectangle<int> getOkRect() const noexcept { return okRect; }
    juce::Rectangle<int> getCancelRect() const noexcept { return cancelRect; }
    int getHover() const noexcept { return hover; }
    bool isDone() const noexcept { return done; }

    // 1 over the OK button, 2 over "Zrušit", else 0.
    int hoverAt (juce::Point<int>) const;

private:
    juce::String title, label, okText;
    std::function<void (const juce::String&)> onDone;
    juce::TextEditor editor;
    juce::Rectangle<int> card, okRect, cancelRect;
    int hover = 0;
    bool done = false;

    void setHover (int newHover);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextPromptOverlay)
};
