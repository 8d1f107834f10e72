#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowFrame.h"

namespace brenvo
{
bool frameKnown (juce::Component& window)
{
    // A window manager may tell an empty frame before the real one, and the framework then asks
    // again: an empty frame is not known yet.
    const auto hasSize = [] (const juce::ComponentPeer::OptionalBorderSize& frame) {
        return frame && ((*frame).getTopAndBottom() > 0 || (*frame).getLeftAndRight() > 0);
    };
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    if (hasSize (peer->getFrameSizeIfPresent()))
        return true;

   #if JUCE_LINUX
    // The framework hears of the frame through an event, and reads events only when more arrive on
    // the connection: one that an earlier reply brought along waits in the queue while the window
    // is idle. An event sent to the window itself has the framework read them all.
    auto* xws = juce::XWindowSystem::getInstance();
    auto* display = xws->getDisplay();
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (display != nullptr && hasSize (xws->getBorderSize (handle)))
    {
        XEvent wake {};
        wake.xclient.type = ClientMessage;
        wake.xclient.display = display;
        wake.xclient.window = handle;
        wake.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating (display, "BRENVO_WAKE");
        wake.xclient.format = 32;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSendEvent (display, handle, False, NoEventMask, &wake);
        juce::X11Symbols::getInstance()->xFlush (display);
    }
   #endif
    return false;
}

namespace
{
// The framework leaves a request in the connection's buffer until something else goes out, which
// an idle window may not send for a long time.
void sendNow()
{
   #if JUCE_LINUX
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (display);
    }
   #endif
}
} // namespace

void showNow (juce::Component& window)
{
    window.setVisible (true);
    sendNow();
}

void askBoundsAgain (juce::Component& window)
{
   #if JUCE_LINUX
    if (auto* peer = window.getPeer())
        juce::XWindowSystem::getInstance()->setBounds ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                                       juce::Desktop::getInstance().getDisplays().logicalToPhysical (window.getScreenBounds()),
                                                       false);
    sendNow();
   #else
    juce::ignoreUnused (window);
   #endif
}
} // namespace brenvo
