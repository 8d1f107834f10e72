#include "platform/ShortList.h"

#include <gtest/gtest.h>

using namespace brenvo;

// A list a user can make long is named by its first few items and the rest counted: a list of one
// item more than those is named whole; given only its first items, the count is of the whole list.
TEST (ShortList, NamesAFewAndCountsTheRest)
{
    const auto u8 = [] (const char* s) { return juce::String::fromUTF8 (s); };
    const auto items = [] (int n) {
        juce::StringArray a;
        for (int i = 0; i < n; ++i)
            a.add ("f" + juce::String (i));
        return a;
    };
    struct Case
    {
        int items, total;
        juce::StringArray lines;
        juce::String oneLine;
    };
    const Case cases[] = {
        { 0, -1, {}, "" },
        { 5, -1, items (5), "f0, f1, f2, f3, f4" },
        { 6, -1, items (6), "f0, f1, f2, f3, f4, f5" },
        { 7, -1, { "f0", "f1", "f2", "f3", "f4", u8 ("… a ještě 2 soubory") }, u8 ("f0, f1, f2, f3, f4 … a ještě 2 soubory") },
        { 1200, -1, { "f0", "f1", "f2", "f3", "f4", u8 ("… a ještě 1195 souborů") }, u8 ("f0, f1, f2, f3, f4 … a ještě 1195 souborů") },
        { 6, 1200, { "f0", "f1", "f2", "f3", "f4", u8 ("… a ještě 1195 souborů") }, {} },
        { 6, 7, { "f0", "f1", "f2", "f3", "f4", u8 ("… a ještě 2 soubory") }, {} },
    };
    const auto files = [] (int n) { return platform::countedText (n, "soubor", "soubory", "souborů"); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.items) + " of " + juce::String (c.total));
        EXPECT_EQ (platform::shortList (items (c.items), 5, files, c.total), c.lines);
        if (c.total < 0)
        {
            EXPECT_EQ (platform::shortListText (items (c.items), ", ", 5, files), c.oneLine);
        }
    }
    EXPECT_EQ (platform::countedText (1, "soubor", "soubory", "souborů"), "1 soubor");
    EXPECT_EQ (platform::shortList (items (9), 5).joinIntoString ("|"), u8 ("f0|f1|f2|f3|f4|… a ještě 4"));
}
