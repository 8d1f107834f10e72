#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Base of every dialog of the main window. A dialog is drawn inside the window: it covers the
// whole main component, dims it, keeps its clicks, wheel turns and keys away from what lies
// beneath and turns Escape into dismiss(). The owner keeps it in its one overlay slot; a
// dialog never removes itself, it only reports to its owner's callback, which closes it.
// A dialog that another one replaces in the slot counts as cancelled: its callback still runs,
// with its cancel value.
class ModalOverlay : public juce::Component
{
public:
    ModalOverlay();
    ~ModalOverlay() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // The dialog's cancel action, run for Escape; nothing in the base.
    virtual void dismiss();

    // Ends the dialog as its cancel does, so that its callback runs with its cancel value (-1, an
    // empty text, a plain close). The slot calls it for the dialog that a new one replaces. The
    // base runs dismiss(); a dialog whose Escape only steps back overrides it.
    virtual void cancel();

    // Tells reports apart: the dialog's number, unique in the process, and the number of the
    // dialog whose report runs now (0 outside every report). The slot closes only the dialog
    // whose report asks, so that a late report never closes the dialog that replaced it.
    int getSerial() const noexcept { return serial; }
    static int reportingSerial() noexcept;

    // The colour laid over the main component behind every dialog.
    static constexpr juce::uint32 dimColour = 0x99050508;

    // The shared painters, so that every dialog has the same card and buttons. They only paint.
    static void drawCard (juce::Graphics&, juce::Rectangle<int> card, const juce::String& title);
    static void drawButton (juce::Graphics&, juce::Rectangle<int> r, const juce::String& text,
                            bool primary, bool hovered);

    // How far a card's shadow reaches beyond the card, and the radius of the card's corners.
    static constexpr int cardShadowMargin = 62;
    static constexpr int cardCorner = 18;

    // The card's shadow alone, as drawCard draws it first.
    static void drawCardShadow (juce::Graphics&, juce::Rectangle<int> card);

    // Blurs the shadow of a card of this size ahead of its first drawCard, so that a dialog that
    // changes its card while long work runs does not pause the window for it. The shadow stays
    // ready while the returned image is kept. `scale`: of the window's pixels to the dialog's
    // (getApproximateScaleFactorForComponent), as scaled windows have their own shadows.
    static juce::Image prepareCardShadow (int width, int height, float scale = 1.0f);

    // Where drawCard puts the close glyph; every dialog treats this square as its close control.
    static juce::Rectangle<int> closeBounds (juce::Rectangle<int> card);

    // Trials under a virtual display (BRENVO_REPORT_WINDOW set) read what a dialog says and where
    // its buttons are on the screen, from one line on the standard output.
    struct ShownButton
    {
        juce::String label;
        juce::Rectangle<int> bounds; // in the dialog's coordinates
    };
    void reportForTrials (const juce::String& title, const juce::String& text, const juce::String& detail,
                          const std::vector<ShownButton>& buttons) const;

protected:
    // Every dialog reports this way: the report (its callback with the result, holding only
    // copies) runs from the message loop after the current event, since it usually deletes the
    // dialog, and is marked as this dialog's for the slot.
    void postReport (std::function<void()> report);
    // The same for a dialog that may be gone by the time its report is due (from any thread).
    static void postReportFor (int serial, std::function<void()> report);

private:
    const int serial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalOverlay)
};
