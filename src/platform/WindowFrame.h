#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// True once the window manager has framed the desktop window and the program knows the frame (a
// frame of no size, as some window managers draw none, is never known).
// Until then the framework asks for a move or resize as if the window had no frame, and the window
// manager puts the frame where the window belongs and the window a title bar lower.
bool frameKnown (juce::Component& window);

// Shows the desktop window, its request sent to the window manager at once.
void showNow (juce::Component& window);

// Asks the window manager again for the bounds the window has: called once the frame is known, it
// lands the window where it belongs whatever was asked before. The framework itself asks only for
// bounds that differ from those it last asked for.
void askBoundsAgain (juce::Component& window);
} // namespace brenvo
