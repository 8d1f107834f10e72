#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Stands in for the workstation's shell until the main window exists.
class StartWindow final : public juce::DocumentWindow
{
public:
    StartWindow()
        : DocumentWindow ("Brenvo", juce::Colour (0xff121216), DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        auto* label = new juce::Label ({}, juce::String::fromUTF8 ("Brenvo – pracovní stanice se připravuje"));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffefecf7));
        label->setSize (900, 500);
        setContentOwned (label, true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class BrenvoApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Brenvo"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override { window = std::make_unique<StartWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<StartWindow> window;
};
} // namespace

START_JUCE_APPLICATION (BrenvoApplication)
