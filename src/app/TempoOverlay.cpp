/*
 * Lets the user edit one tempo point in a modal card: its bar, its BPM and its time signature. The
 * constructor fills three text fields from the point, and the beat length is picked by clicking
 * one of four boxes. Nothing touches the stored point while the user edits; readFields() combines
 * it with the fields and the chosen box when the result is wanted. Saving, deleting and closing
 * share the done flag, so one report at most is posted, and the close callback runs last in it.
 * Layout rectangles set in resized() serve drawing, hovering and clicking alike.
 */
#include "app/TempoOverlay.h"

#include "look/Palette.h"
#include "arrangement/TimelineGeometry.h"

using brenvo::Palette;

namespace
{
// The Czech texts hold accented letters in UTF-8, so they are decoded explicitly; a plain char
// pointer given to juce::String is expected to be ASCII.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The digits a field starts with, as a number; -1 when it starts with none.
int leadingNumber (const juce::String& text)
{
    // The -1 keeps an empty field apart from a typed 0: "12" gives 12, "0" gives 0 and "" gives
    // -1.
    const auto digits = text.trimStart().initialSectionContainingOnly ("0123456789");
    return digits.isEmpty() ? -1 : digits.getIntValue();
}
} // namespace

// The beat length starts as the point's own denominator. If that is none of the four offered, no
// box is highlighted and the value is saved unchanged unless the user picks one.
TempoOverlay::TempoOverlay (brenvo::TempoPoint pointIn, bool canDeleteIn, std::function<void (brenvo::TempoPoint)> onSaveIn,
                            std::function<void (int)> onDeleteIn, std::function<void()> onCloseIn)
    : point (pointIn),
      canDelete (canDeleteIn),
      onSave (std::move (onSaveIn)),
      onDelete (std::move (onDeleteIn)),
      onClose (std::move (onCloseIn)),
      beatLength (pointIn.denominator)
{
    // Bars count from 0 in the point and from 1 on screen, so bar 4 is shown as 5; readFields()
    // takes the 1 off again.
    setupField (barField, juce::String (point.bar + 1), 4, "0123456789");
    // Both decimal marks can be typed; readFields() turns the comma into a point before parsing.
    setupField (bpmField, brenvo::formatBpm (point.bpm), 6, "0123456789.,");
    setupField (beatsField, juce::String (point.numerator), 2, "0123456789");

    for (auto* field : { &barField, &bpmField, &beatsField })
    {
        field->onReturnKey = [this] { apply(); };
        field->onEscapeKey = [this] { close(); };
        addAndMakeVisible (*field);
    }
    // The first point has to stay at bar 0, so its bar is shown but cannot be edited.
    if (point.bar == 0)
    {
        barField.setReadOnly (true);
        barField.setEnabled (false);
    }

    // The dialog is not on screen yet while it is being constructed, and only a showing component
    // can take the keyboard focus, so the grab waits for the message loop. The safe pointer turns
    // null if the dialog is deleted before then.
    juce::Component::SafePointer<TempoOverlay> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr && self->bpmField.isShowing())
            self->bpmField.grabKeyboardFocus();
    });
}

// The key handlers capture this. They are dropped before the fields are destroyed, so no key event
// can call into a dialog that is half gone.
TempoOverlay::~TempoOverlay()
{
    for (auto* field : { &barField, &bpmField, &beatsField })
    {
        field->onReturnKey = nullptr;
        field->onEscapeKey = nullptr;
    }
}

void TempoOverlay::setupField (juce::TextEditor& field, const juce::String& text, int maxLength, const juce::String& allowed)
{
    field.setFont (juce::Font (16.0f, juce::Font::bold));
    field.setJustification (juce::Justification::centred);
    field.setInputRestrictions (maxLength, allowed);
    // The false sets the text without notifying listeners of a change.
    field.setText (text, false);
    // Typing right after the field gets the focus replaces the old value instead of adding to it.
    field.setSelectAllWhenFocused (true);
    field.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    field.setColour (juce::TextEditor::textColourId, Palette::text);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    field.setIndents (4, 5);
}

//==============================================================================
brenvo::TempoPoint TempoOverlay::readFields() const
{
    // Starting from a copy keeps whatever else the point holds that the dialog does not edit.
    auto result = point;

    if (point.bar > 0)
    {
        const int typed = leadingNumber (barField.getText());
        // A typed 5 becomes bar 4; a typed 0 is held at bar 0, the same as a typed 1.
        result.bar = typed < 0 ? point.bar : std::max (typed - 1, 0);
    }

    // "120,5" reads as 120.5. An empty field reads as 0 and is raised to 20 by the limit below.
    const double bpm = bpmField.getText().replace (",", ".").getDoubleValue();
    result.bpm = juce::jlimit (20.0, 300.0, std::isfinite (bpm) ? bpm : 0.0);

    // An empty field gives -1, which the limit raises to 1, as it does a typed 0; 99 comes down to
    // 32.
    result.numerator = juce::jlimit (1, 32, leadingNumber (beatsField.getText()));
    result.denominator = beatLength;
    return result;
}

void TempoOverlay::apply()
{
    if (done)
        return;
    done = true;
    // The fields are read now, while the dialog exists; the report carries the finished point and
    // copies of the callbacks, so it does not need the dialog when it runs.
    postReport ([save = onSave, closed = onClose, edited = readFields()]
    {
        if (save)
            save (edited);
        if (closed)
            closed();
    });
}

void TempoOverlay::close()
{
    if (done)
        return;
    done = true;
    postReport ([closed = onClose]
    {
        if (closed)
            closed();
    });
}

void TempoOverlay::deleteChange()
{
    if (done)
        return;
    done = true;
    // The bar sent is the one the point was opened with, not what the bar field says now, since
    // that is where the existing change lies.
    postReport ([remove = onDelete, closed = onClose, bar = point.bar]
    {
        if (remove)
            remove (bar);
        if (closed)
            closed();
    });
}

void TempoOverlay::dismiss()
{
    close();
}

//==============================================================================
void TempoOverlay::resized()
{
    const int x = getWidth() / 2 - 250, y = getHeight() / 2 - 180;
    card = { x, y, 500, 360 };
    barField.setBounds (x + 384, y + 66, 90, 36);
    bpmField.setBounds (x + 384, y + 114, 90, 36);
    beatsField.setBounds (x + 244, y + 162, 56, 36);
    // The boxes are 38 wide and 42 apart: the last starts at 310 + 126 = 436 and ends at 474,
    // level with the save button's right edge.
    for (int i = 0; i < 4; ++i)
        choiceRects[(size_t) i] = { x + 310 + 42 * i, y + 162, 38, 36 };
    deleteRect = { x + 26, y + 296, 150, 40 };
    cancelRect = { x + 206, y + 296, 110, 40 };
    saveRect = { x + 324, y + 296, 150, 40 };
}

void TempoOverlay::paint (juce::Graphics& g)
{
    ModalOverlay::paint (g);
    drawCard (g, card, "Tempo a takt");
    const int x = card.getX(), y = card.getY();

    g.setColour (Palette::text);
    g.setFont (juce::Font (14.5f));
    g.drawText (cz ("Platí od taktu"), juce::Rectangle<int> (x + 26, y + 66, 240, 36), juce::Justification::centredLeft, true);
    g.drawText ("Tempo (BPM)", juce::Rectangle<int> (x + 26, y + 114, 240, 36), juce::Justification::centredLeft, true);
    g.drawText (cz ("Takt (počet dob / délka doby)"), juce::Rectangle<int> (x + 26, y + 162, 170, 36),
                juce::Justification::centredLeft, true);

    g.setColour (Palette::textDim);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText ("/", juce::Rectangle<int> (beatsField.getRight(), y + 162, 14, 36), juce::Justification::centred, false);

    g.setFont (juce::Font (15.0f, juce::Font::bold));
    for (int i = 0; i < 4; ++i)
    {
        const bool chosen = beatLengths[(size_t) i] == beatLength;
        auto fill = chosen ? Palette::accent.colour() : Palette::control.colour();
        if (hover == 10 + i)
            fill = fill.brighter (0.12f);
        g.setColour (fill);
        g.fillRoundedRectangle (choiceRects[(size_t) i].toFloat(), 10.0f);
        g.setColour (chosen ? juce::Colours::white : Palette::text.colour());
        g.drawText (juce::String (beatLengths[(size_t) i]), choiceRects[(size_t) i], juce::Justification::centred, false);
    }

    g.setColour (Palette::control);
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) x + 26.0f, (float) y + 214.0f, 448.0f, 44.0f), 12.0f);
    g.setColour (juce::Colour (0xffc9c4dc));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (cz ("Změna platí od zvoleného taktu až do další změny. Nahraný zvuk a hotové noty zůstávají "
                          "v čase, mění se mřížka, takty a přichytávání."),
                      juce::Rectangle<int> (x + 38, y + 216, 424, 40), juce::Justification::centredLeft, 2);

    // paint(), hoverAt() and mouseUp() all ask deleteShown(), so a hidden button neither lights up
    // nor reacts to a click.
    if (deleteShown())
        drawButton (g, deleteRect, cz ("Smazat změnu"), false, hover == 3);
    drawButton (g, cancelRect, cz ("Zrušit"), false, hover == 2);
    drawButton (g, saveRect, cz ("Uložit"), true, hover == 1);
}

//==============================================================================
int TempoOverlay::hoverAt (juce::Point<int> p) const
{
    if (saveRect.contains (p))
        return 1;
    if (cancelRect.contains (p))
        return 2;
    if (deleteShown() && deleteRect.contains (p))
        return 3;
    for (int i = 0; i < 4; ++i)
        if (choiceRects[(size_t) i].contains (p))
            return 10 + i;
    return 0;
}

void TempoOverlay::mouseMove (const juce::MouseEvent& e)
{
    const int now = hoverAt (e.getPosition());
    // Repaints only when the pointer crosses into another target, not on every move.
    if (now == hover)
        return;
    hover = now;
    setMouseCursor (hover != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void TempoOverlay::mouseExit (const juce::MouseEvent&)
{
    hover = 0;
    repaint();
}

void TempoOverlay::mouseUp (const juce::MouseEvent& e)
{
    // The click is tested against the rectangles afresh instead of trusting hover, which does not
    // cover the close glyph.
    const auto p = e.getPosition();
    if (closeBounds (card).contains (p) || cancelRect.contains (p))
        close();
    else if (saveRect.contains (p))
        apply();
    else if (deleteShown() && deleteRect.contains (p))
        deleteChange();
    else
        for (int i = 0; i < 4; ++i)
            if (choiceRects[(size_t) i].contains (p))
            {
                // Changes only the dialog's choice; it reaches the tempo point through
                // readFields() on saving.
                beatLength = beatLengths[(size_t) i];
                repaint();
            }
}
