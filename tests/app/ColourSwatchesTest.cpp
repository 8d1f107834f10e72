// The colour swatches of the track and clip menus: order, values, the tick and what a choice sets.
#include "app/ColourSwatches.h"

#include <gtest/gtest.h>

TEST (ColourSwatches, EightNamedColoursInMenuOrderTickTheCurrentOneAndApplyTheirValue)
{
    MenuModel menu;
    ActionList actions;
    juce::uint32 applied = 0;
    // The current colour passed here is the fourth entry of expectedValues, so index 3, "Zelená",
    // is the one item that may be ticked.
    addColourSwatches (menu, actions, 0xFF4FC28A, [&] (juce::uint32 argb) { applied = argb; });

    const juce::StringArray expectedNames { juce::String::fromUTF8 ("Růžová"), juce::String::fromUTF8 ("Modrá"), juce::String::fromUTF8 ("Oranžová"),
                                            juce::String::fromUTF8 ("Zelená"), juce::String::fromUTF8 ("Fialová"),
                                            juce::String::fromUTF8 ("Tyrkysová"), juce::String::fromUTF8 ("Purpurová"),
                                            juce::String::fromUTF8 ("Šedá") };
    // Parallel to expectedNames: index i in both describes the same swatch, so a reordering must
    // change both lists.
    const juce::uint32 expectedValues[] { 0xFFE0577A, 0xFF5B9CF5, 0xFFE8A53A, 0xFF4FC28A,
                                          0xFFA78BFA, 0xFF38BDD0, 0xFFF472B6, 0xFF9CA3AF };
    // Stops the test on a wrong count, because the loop below indexes eight items.
    ASSERT_EQ (menu.items.size(), 8u);
    EXPECT_EQ (menu.texts(), expectedNames);
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (menu.items[i].text);
        EXPECT_EQ (menu.items[i].ticked, i == 3);
        // The item's id is what links it to its action. Neighbouring values differ, so a swatch
        // that applied nothing would leave the previous colour in `applied` and fail.
        actions.run (menu.items[i].id);
        EXPECT_EQ (applied, expectedValues[i]);
    }
}

TEST (ColourSwatches, AColourOutsideTheTableTicksNone)
{
    MenuModel menu;
    ActionList actions;
    // Each expected colour has alpha 0xFF, so 0 matches none of them.
    addColourSwatches (menu, actions, 0, {});
    for (const auto& item : menu.items)
        EXPECT_FALSE (item.ticked);
    actions.run (menu.items[0].id); // no callback: nothing runs, nothing crashes
}
