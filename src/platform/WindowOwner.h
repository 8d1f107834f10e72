#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// Makes a shown desktop window belong to the shown window of `owner` (WM_TRANSIENT_FOR), so the
// window manager keeps it above that window however the owner is clicked or raised. Does
// nothing while either has no native peer.
void keepAboveOwner (juce::Component& window, juce::Component& owner);
} // namespace brenvo
