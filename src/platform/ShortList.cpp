/*
 * Shortens lists for messages, as separate lines or as one joined text, with the same wording for
 * the items left out.
 */
#include "platform/ShortList.h"

namespace brenvo::platform
{
namespace
{
juce::String restText (int rest, const std::function<juce::String (int)>& counted)
{
    return juce::String::fromUTF8 ("… a ještě ") + (counted ? counted (rest) : juce::String (rest));
}
} // namespace

juce::StringArray shortList (const juce::StringArray& items, int shown, const std::function<juce::String (int)>& counted, int total)
{
    shown = std::max (shown, 1);
    total = std::max (total, items.size());
    // With shown 5, six items come back whole and seven become five and a rest of 2. Five items
    // with total 6 still get a rest of 1, as the sixth has no text here.
    if (total <= shown + 1 && items.size() == total)
        return items;
    juce::StringArray lines;
    for (int i = 0; i < std::min (shown, items.size()); ++i)
        lines.add (items[i]);
    lines.add (restText (total - lines.size(), counted));
    return lines;
}

juce::String countedText (int n, const char* one, const char* twoToFour, const char* more)
{
    // Zero and numbers from 5 up take the last form, 22 included.
    return juce::String (n) + " " + juce::String::fromUTF8 (n == 1 ? one : n >= 2 && n <= 4 ? twoToFour : more);
}

juce::String shortListText (const juce::StringArray& items, const juce::String& separator, int shown,
                            const std::function<juce::String (int)>& counted)
{
    shown = std::max (shown, 1);
    if (items.size() <= shown + 1)
        return items.joinIntoString (separator);
    juce::StringArray named;
    for (int i = 0; i < shown; ++i)
        named.add (items[i]);
    return named.joinIntoString (separator) + " " + restText (items.size() - shown, counted);
}
} // namespace brenvo::platform
