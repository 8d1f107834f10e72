#include "platform/XmlText.h"

#include "platform/GuardedReader.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace brenvo
{
namespace
{
std::string_view bytesOf (const juce::String& text) { return { text.toRawUTF8(), std::strlen (text.toRawUTF8()) }; }

juce::String stringOf (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

bool holdsInvalidBytes (const juce::String& text)
{
    const auto bytes = bytesOf (text);
    return firstInvalidUtf8 (bytes.data(), bytes.size()) < bytes.size();
}

// Each byte that is no UTF-8 as the lone surrogate U+DC00 + byte.
juce::String escapeBytes (const juce::String& text)
{
    const auto bytes = bytesOf (text);
    std::string out;
    out.reserve (bytes.size() + 16);
    for (size_t at = 0; at < bytes.size();)
    {
        const auto bad = at + firstInvalidUtf8 (bytes.data() + at, bytes.size() - at);
        out.append (bytes.data() + at, bad - at);
        if (bad < bytes.size())
        {
            const auto code = 0xdc00u + (unsigned char) bytes[bad];
            out += (char) 0xed;
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
        at = bad + 1;
    }
    return stringOf (out);
}

// The code of the surrogate whose three bytes start at s, or 0.
unsigned surrogateAt (const char* s, size_t left)
{
    if (left < 3 || (unsigned char) s[0] != 0xed || ((unsigned char) s[1] & 0xe0) != 0xa0 || ((unsigned char) s[2] & 0xc0) != 0x80)
        return 0;
    return 0xd000u | (((unsigned char) s[1] & 0x3fu) << 6) | ((unsigned char) s[2] & 0x3fu);
}

// The text with every lone U+DC80 ... U+DCFF as its byte; false when there was none.
bool restoreBytes (const juce::String& text, juce::String& restored)
{
    const auto bytes = bytesOf (text);
    if (bytes.find ("\xed\xb2") == std::string_view::npos && bytes.find ("\xed\xb3") == std::string_view::npos)
        return false;
    std::string out;
    out.reserve (bytes.size());
    bool changed = false, afterHigh = false;
    for (size_t at = 0; at < bytes.size();)
    {
        const auto code = surrogateAt (bytes.data() + at, bytes.size() - at);
        if (code >= 0xdc80 && code <= 0xdcff && ! afterHigh)
        {
            out += (char) (code - 0xdc00);
            changed = true;
            at += 3;
            continue;
        }
        afterHigh = code >= 0xd800 && code <= 0xdbff;
        const auto length = code != 0 ? size_t (3) : size_t (1);
        out.append (bytes.data() + at, length);
        at += length;
    }
    if (changed)
        restored = stringOf (out);
    return changed;
}

// Calls visit on every attribute value and text of the tree (elements of few attributes), with a
// way to set it; stops when visit answers false.
template <typename Visit>
void forEachText (juce::XmlElement& root, Visit&& visit)
{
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
        if (juce::String restored; restoreBytes (text, restored))
            set (restored);
        return true;
    });
}
} // namespace brenvo
