// Writes a window's title straight into its X11 properties as UTF-8, for both the window and its
// icon. It needs the native peer, so a call before the window has one changes nothing.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowTitle.h"

#include <cstring>

namespace brenvo
{
void setWindowTitleUtf8 (juce::Component& window, const juce::String& title)
{
   #if JUCE_LINUX
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return;
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto* text = reinterpret_cast<const unsigned char*> (title.toRawUTF8());
    // The length counts bytes, not characters: "é" is 2. The closing zero is left out.
    const auto length = (int) std::strlen (title.toRawUTF8());

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto& x = *juce::X11Symbols::getInstance();
    const auto utf8 = juce::XWindowSystemUtilities::Atoms::getCreating (display, "UTF8_STRING");
    // The WM_ names are the older ones and the _NET_ names their newer counterparts; giving them
    // the same text keeps readers of either in agreement.
    for (const auto* name : { "WM_NAME", "WM_ICON_NAME", "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
        x.xChangeProperty (display, handle, juce::XWindowSystemUtilities::Atoms::getCreating (display, name), utf8, 8,
                           PropModeReplace, text, length);
    x.xFlush (display);
   #else
    juce::ignoreUnused (window, title);
   #endif
}
} // namespace brenvo
