#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// Gives a shown window its title as UTF-8 for the window manager. JUCE converts the title
// through the C locale the program runs in, which drops every character beyond ASCII (the
// dash of "Zelvo Tune – Editor not"). Does nothing before the window has its native peer.
void setWindowTitleUtf8 (juce::Component& window, const juce::String& title);
} // namespace brenvo
