// Ties one native X11 window to another through a window property; on other platforms it does
// nothing. Both windows need their native peers by the time of the call, as nothing is retried
// later.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowOwner.h"

namespace brenvo
{
void keepAboveOwner (juce::Component& window, juce::Component& owner)
{
   #if JUCE_LINUX
    auto* peer = window.getPeer();
    auto* ownerPeer = owner.getTopLevelComponent()->getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    // Components inside one desktop window share its peer, and a window must not be made its own
    // owner.
    if (peer == nullptr || ownerPeer == nullptr || peer == ownerPeer || display == nullptr)
        return;
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto ownerHandle = (::Window) (juce::pointer_sized_uint) ownerPeer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto& x = *juce::X11Symbols::getInstance();
    // Xlib takes format 32 data as an array of longs, which the Window type matches, so the handle
    // is passed by its address as one item.
    x.xChangeProperty (display, handle, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*> (&ownerHandle), 1);
    x.xFlush (display);
   #else
    juce::ignoreUnused (window, owner);
   #endif
}
} // namespace brenvo
