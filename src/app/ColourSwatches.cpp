/*
 * Holds the shared colour table and turns it into ticked menu items, so the menus that use it
 * offer the same colours in the same order.
 */
#include "app/ColourSwatches.h"

const std::vector<ColourSwatch>& colourSwatches()
{
    // Built on the first call and kept for the program's lifetime, so the returned reference stays
    // valid.
    static const std::vector<ColourSwatch> swatches {
        { juce::String::fromUTF8 ("Růžová"), 0xFFE0577A },
        { juce::String::fromUTF8 ("Modrá"), 0xFF5B9CF5 },
        { juce::String::fromUTF8 ("Oranžová"), 0xFFE8A53A },
        { juce::String::fromUTF8 ("Zelená"), 0xFF4FC28A },
        { juce::String::fromUTF8 ("Fialová"), 0xFFA78BFA },
        { juce::String::fromUTF8 ("Tyrkysová"), 0xFF38BDD0 },
        { juce::String::fromUTF8 ("Purpurová"), 0xFFF472B6 },
        { juce::String::fromUTF8 ("Šedá"), 0xFF9CA3AF },
    };
    return swatches;
}

void addColourSwatches (MenuModel& menu, ActionList& actions, juce::uint32 current,
                        const std::function<void (juce::uint32)>& apply)
{
    for (const auto& swatch : colourSwatches())
    {
        const auto argb = swatch.argb;
        // The closure copies apply and the value, so it does not depend on the caller's reference.
        addAction (menu, actions, swatch.name, [apply, argb] { if (apply) apply (argb); }, true, argb == current);
    }
}
