#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The installer's own painted controls.
namespace brenvo::installer
{
namespace setupColours
{
constexpr juce::uint32 accent = 0xffa05cf2;
constexpr juce::uint32 dark = 0xff24232c;
constexpr juce::uint32 text = 0xffefecf7;
constexpr juce::uint32 muted = 0xff8f8ba3;
} // namespace setupColours

// The wizard's main (violet) and plain text buttons.
class PillButton : public juce::Button
{
public:
    PillButton (const juce::String& text, bool isPrimary);
    void paintButton (juce::Graphics& g, bool highlighted, bool pressed) override;

    const bool isPrimary;
};

// "Změnit" beside the folder box.
class ChangeButton : public juce::Button
{
public:
    ChangeButton();
    void paintButton (juce::Graphics& g, bool highlighted, bool pressed) override;
};

// A tick box with its label; a click anywhere on the row toggles it.
class CheckRow : public juce::Component
{
public:
    explicit CheckRow (const juce::String& label);
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    bool ticked = true;

private:
    const juce::String label;
};
} // namespace brenvo::installer
