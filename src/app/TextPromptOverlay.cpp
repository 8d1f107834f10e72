/*
 * Asks the user for one line of text in a modal card and hands the answer to a callback. Return
 * and the confirm button accept; Escape, the cancel button, the close glyph and dismiss() cancel.
 * All of them end in finish(), which reports once and ignores later calls. The editor is given the
 * keyboard focus on layout and whenever the dialog itself receives it.
 */
#include "app/TextPromptOverlay.h"

#include "look/Palette.h"

using brenvo::Palette;

TextPromptOverlay::TextPromptOverlay (juce::String titleIn, juce::String labelIn, const juce::String& initialText,
                                      juce::String okTextIn, std::function<void (const juce::String&)> onDoneIn)
    : title (std::move (titleIn)),
      label (std::move (labelIn)),
      okText (std::move (okTextIn)),
      onDone (std::move (onDoneIn))
{
    editor.setFont (juce::Font (15.0f));
    editor.setText (initialText, false);
    editor.setIndents (14, 0);
    editor.setJustification (juce::Justification::centredLeft);
    editor.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    editor.setColour (juce::TextEditor::textColourId, Palette::text);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    editor.setColour (juce::CaretComponent::caretColourId, Palette::accentLight);
    // Both handlers capture this, so the destructor clears them before the editor is destroyed.
    editor.onReturnKey = [this] { finish (true); };
    editor.onEscapeKey = [this] { finish (false); };
    addAndMakeVisible (editor);
}

TextPromptOverlay::~TextPromptOverlay()
{
    editor.onReturnKey = nullptr;
    editor.onEscapeKey = nullptr;
}

void TextPromptOverlay::resized()
{
    const int w = getWidth(), h = getHeight();
    // The card is centred and keeps a margin of 26 on each side: the editor starts at 26 and ends
    // at 26 + 428 = 454 of 480, where the confirm button ends too.
    card = { w / 2 - 240, h / 2 - 115, 480, 230 };
    editor.setBounds (card.getX() + 26, h / 2 - 15, 428, 40);
    okRect = { card.getRight() - 156, card.getBottom() - 64, 130, 40 };
    cancelRect = { okRect.getX() - 118, card.getBottom() - 64, 110, 40 };

    // In the constructor the editor was not on screen and could not take the focus; a layout made
    // while it is showing is the chance to give it.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

// Whoever gives the dialog the focus (its owner, a click on the card) means the text field:
// typing must land there, and keys it does not use still come up to the dialog.
void TextPromptOverlay::focusGained (FocusChangeType)
{
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

void TextPromptOverlay::paint (juce::Graphics& g)
{
    ModalOverlay::paint (g);
    drawCard (g, card, title);

    g.setColour (Palette::text);
    g.setFont (juce::Font (14.5f));
    g.drawText (label, juce::Rectangle<int> (card.getX() + 26, card.getY() + 66, card.getWidth() - 52, 24),
                juce::Justification::centredLeft, true);

    drawButton (g, cancelRect, juce::String::fromUTF8 ("Zrušit"), false, hover == 2);
    drawButton (g, okRect, okText, true, hover == 1);
}

// Returns 1 for confirm, 2 for cancel and 0 elsewhere, the numbers paint() compares hover with.
int TextPromptOverlay::hoverAt (juce::Point<int> p) const
{
    if (okRect.contains (p))
        return 1;
    if (cancelRect.contains (p))
        return 2;
    return 0;
}

void TextPromptOverlay::setHover (int newHover)
{
    // Mouse moves within one button end here, without a repaint.
    if (newHover == hover)
        return;

    hover = newHover;
    setMouseCursor (hover != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void TextPromptOverlay::mouseMove (const juce::MouseEvent& e)
{
    setHover (hoverAt (e.getPosition()));
}

void TextPromptOverlay::mouseExit (const juce::MouseEvent&)
{
    setHover (0);
}

void TextPromptOverlay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (okRect.contains (p))
        finish (true);
    else if (cancelRect.contains (p) || closeBounds (card).contains (p))
        finish (false);
}

void TextPromptOverlay::dismiss()
{
    finish (false);
}

// A cancel is reported as an empty string. Confirming a blank field gives the callback the same
// value, so it cannot tell the two apart.
void TextPromptOverlay::finish (bool ok)
{
    if (done)
        return;

    done = true;
    // The text is read and trimmed before posting, because the report runs later and must not
    // depend on the editor still existing.
    const auto entered = editor.getText().trim();

    postReport ([callback = onDone, ok, entered]
    {
        if (callback)
            callback (ok ? entered : juce::String());
    });
}
