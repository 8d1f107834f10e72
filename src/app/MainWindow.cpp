/*
 * Opens the application's top-level window at a size planned from the primary display, and passes
 * keyboard focus and opened files on to the content inside its ScaledHost.
 */
#include "app/BrenvoApplication.h"

#include "look/Palette.h"
#include "app/ScaledHost.h"
#include "app/ShellRules.h"

BrenvoApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, juce::Colour (0xff07070a),
                      DocumentWindow::minimiseButton | DocumentWindow::maximiseButton | DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);

    auto host = std::make_unique<ScaledHost>();
    // The host gets its size before it becomes the content, because the `true` passed below makes
    // the window fit itself to the content.
    host->setSize (1600, 900);
    setContentOwned (host.release(), true);

    setResizable (true, true);
    setResizeLimits (1100, 640, 4000, 3000);

    // Used when no primary display is reported, so the plan still has an area to work from.
    juce::Rectangle<int> userArea (0, 0, 1640, 940);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    const auto plan = brenvo::shell::initialWindowPlan (userArea);
    setResizeLimits (plan.minWidth, plan.minHeight, 4000, 3000);

    centreWithSize (plan.width, plan.height);
    setVisible (true);
}

void BrenvoApplication::MainWindow::closeButtonPressed()
{
    // Closing asks the application to quit instead of deleting the window here, which leaves the
    // decision to the application.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

// Activated with nothing focused inside it yet, the window takes the focus itself; the
// shortcuts live in the main component, or in the dialog it shows.
void BrenvoApplication::MainWindow::focusGained (FocusChangeType)
{
    if (auto* host = dynamic_cast<ScaledHost*> (getContentComponent()))
    {
        if (auto* dialog = host->content.getOverlay())
            dialog->grabKeyboardFocus();
        else
            host->content.grabKeyboardFocus();
    }
}

void BrenvoApplication::MainWindow::openProjectFile (const juce::File& file)
{
    if (auto* host = dynamic_cast<ScaledHost*> (getContentComponent()))
        host->content.openHandedOverSong (file);
}
