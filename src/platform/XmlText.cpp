/*
 * Carries bytes that are no UTF-8 through XML by swapping them for lone surrogates on the way out
 * and back again on the way in. Both directions walk the tree with forEachText, which hands a
 * visitor the text together with a way to set it. toXmlText first only looks, and copies and
 * rewrites the tree just when an invalid byte turns up, so ordinary trees cost one scan.
 * restoreXmlBytes changes the caller's tree in place.
 */
#include "platform/XmlText.h"

#include "platform/GuardedReader.h"
#include "platform/Surrogates.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace brenvo
{
namespace
{
std::string_view bytesOf (const juce::String& text) { return { text.toRawUTF8(), std::strlen (text.toRawUTF8()) }; }

bool holdsInvalidBytes (const juce::String& text)
{
    const auto bytes = bytesOf (text);
    // An index equal to the size means that no invalid byte was found.
    return firstInvalidUtf8 (bytes.data(), bytes.size()) < bytes.size();
}

// Each byte that is no UTF-8 as the lone surrogate U+DC00 + byte.
juce::String escapeBytes (const juce::String& text)
{
    const auto bytes = bytesOf (text);
    int escaped = 0;
    return decodeUtf8Marked (bytes.data(), bytes.size(), escaped, ByteMark::surrogate);
}

// Calls visit on every attribute value and text of the tree (elements of few attributes), with a
// way to set it; stops when visit answers false.
template <typename Visit>
void forEachText (juce::XmlElement& root, Visit&& visit)
{
    // An explicit stack keeps deep nesting off the call stack. Children come out last first, which
    // neither caller depends on.
    std::vector<juce::XmlElement*> open { &root };
    while (! open.empty())
    {
        auto* e = open.back();
        open.pop_back();
        if (e->isTextElement())
        {
            if (! visit (e->getText(), [e] (const juce::String& t) { e->setText (t); }))
                return;
            continue;
        }
        const int count = e->getNumAttributes();
        if (count <= maxBytesElementAttributes)
            for (int i = 0; i < count; ++i)
            {
                const auto name = e->getAttributeName (i);
                if (! visit (e->getAttributeValue (i), [e, &name] (const juce::String& t) { e->setAttribute (name, t); }))
                    return;
            }
        for (auto* child : e->getChildIterator())
            open.push_back (child);
    }
}
} // namespace

juce::String toXmlText (const juce::XmlElement& xml, const juce::XmlElement::TextFormat& format)
{
    bool any = false;
    // The cast changes nothing in the tree: this visitor ignores its setter, and it ends the walk
    // at the first invalid byte.
    forEachText (const_cast<juce::XmlElement&> (xml), [&any] (const juce::String& text, auto&&) {
        any = holdsInvalidBytes (text);
        return ! any;
    });
    if (! any)
        return xml.toString (format);

    juce::XmlElement escaped (xml);
    forEachText (escaped, [] (const juce::String& text, auto&& set) {
        if (holdsInvalidBytes (text))
            set (escapeBytes (text));
        return true;
    });
    return escaped.toString (format);
}

void restoreXmlBytes (juce::XmlElement& root)
{
    forEachText (root, [] (const juce::String& text, auto&& set) {
        if (juce::String restored; resolveSurrogates (text, restored))
            set (restored);
        return true;
    });
}
} // namespace brenvo
