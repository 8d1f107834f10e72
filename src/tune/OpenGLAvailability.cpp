// Tells whether OpenGL can be attached: on Linux it asks the X server for the GLX extension, and
// no open display means no; elsewhere it answers yes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tune/OpenGLAvailability.h"

namespace brenvo
{
bool displayOffersOpenGL()
{
   #if JUCE_LINUX
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;
    int opcode = 0, event = 0, error = 0;
    return juce::X11Symbols::getInstance()->xQueryExtension (display, "GLX", &opcode, &event, &error) != 0;
   #else
    return true;
   #endif
}
} // namespace brenvo
