#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace brenvo::platform
{
// How many items of a list a user can make long a message names: the rest are counted, so that the
// message stays on the screen with its buttons.
constexpr int listedItems = 5;

// The first `shown` items, then "… a ještě N" for the rest (N as `counted` words it, with its
// noun). A list of one item more than `shown` is named whole: its count would take the line.
// `total`, when given, is the length of the whole list of which `items` are the first.
juce::StringArray shortList (const juce::StringArray& items, int shown = listedItems,
                             const std::function<juce::String (int)>& counted = {}, int total = -1);

// "1 soubor", "3 soubory", "7 souborů": a count with its noun in the form Czech gives it.
juce::String countedText (int n, const char* one, const char* twoToFour, const char* more);

// The same on one line, the items joined with `separator`.
juce::String shortListText (const juce::StringArray& items, const juce::String& separator, int shown = listedItems,
                            const std::function<juce::String (int)>& counted = {});
} // namespace brenvo::platform
