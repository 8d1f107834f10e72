#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowFrame.h"

namespace brenvo
{
bool frameKnown (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->getFrameSizeIfPresent();
}

void askBoundsAgain (juce::Component& window)
{
   #if JUCE_LINUX
    if (auto* peer = window.getPeer())
        juce::XWindowSystem::getInstance()->setBounds ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                                       juce::Desktop::getInstance().getDisplays().logicalToPhysical (window.getScreenBounds()),
                                                       false);
   #else
    juce::ignoreUnused (window);
   #endif
}
} // namespace brenvo
