#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowFrame.h"

namespace brenvo
{
bool frameKnown (juce::Component& window)
{
    // A window manager may tell an empty frame before the real one, and the framework then asks
    // again: an empty frame is not known yet.
    auto* peer = window.getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize {};
    return frame && ((*frame).getTopAndBottom() > 0 || (*frame).getLeftAndRight() > 0);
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
