/*
 * Supplies the base message dialog with its fixed texts, the joined plug-in names, two buttons and
 * the caller's callback, and adds no behaviour of its own.
 */
#include "app/BlockedPluginsOverlay.h"

// Keep the button order, which matches choices 0 and 1 that onChoice receives. Names "A" and "B"
// become "A, B"; an empty list gives an empty string.
BlockedPluginsOverlay::BlockedPluginsOverlay (const juce::StringArray& blockedNames, std::function<void (int)> onChoice)
    : MessageOverlay (juce::String::fromUTF8 ("Zablokované pluginy"),
                      juce::String::fromUTF8 ("Tyhle pluginy shodily program při načítání. Povolit je znovu?"),
                      blockedNames.joinIntoString (", "),
                      { { juce::String::fromUTF8 ("Povolit vše"), Button::primary },
                        { juce::String::fromUTF8 ("Nechat zablokované"), Button::secondary } },
                      std::move (onChoice))
{
}
