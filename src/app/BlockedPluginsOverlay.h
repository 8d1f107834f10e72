#pragma once

#include "app/MessageOverlay.h"

// "Zablokované pluginy": lists the plug-ins that crashed the program while loading and offers
// to allow them again. Choice 0 is "Povolit vše", 1 "Nechat zablokované", -1 Escape.
class BlockedPluginsOverlay : public MessageOverlay
{
public:
    BlockedPluginsOverlay (const juce::StringArray& blockedNames, std::function<void (int)> onChoice);
};
