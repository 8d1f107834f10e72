/*
 * Opens the wizard's window; the window owns the SetupComponent it creates, and the plain pointer
 * beside it serves getSetup and passes the close request on.
 */
#include "installer/SetupWindow.h"

namespace brenvo::installer
{
SetupWindow::SetupWindow (bool isUpdate, const InstallSource& source)
    : juce::DocumentWindow ("Brenvo Setup", juce::Colour (0xff07070a), juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setResizable (false, false);
    setup = new SetupComponent (isUpdate, source);
    setContentOwned (setup, true);
    centreWithSize (760, 460);
    setVisible (true);
}

void SetupWindow::closeButtonPressed() { setup->requestClose(); }
} // namespace brenvo::installer
