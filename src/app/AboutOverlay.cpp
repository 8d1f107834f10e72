/*
 * Hands MessageOverlay the version text, one primary button and the caller's onChoice, and adds no
 * behaviour.
 */
#include "app/AboutOverlay.h"

#include "app/ShellRules.h"

AboutOverlay::AboutOverlay (std::function<void (int)> onChoice)
    : MessageOverlay ("Brenvo", {}, "Verze " + juce::String (brenvo::shell::applicationVersion),
                      { { juce::String::fromUTF8 ("Rozumím"), Button::primary } }, std::move (onChoice))
{
}
