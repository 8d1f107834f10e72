#include "platform/GuardedReader.h"
#include "platform/XmlText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Walks the text once, without recursion, as plain XML of the kind the framework writes. The
// framework's parser descends once per element; on text this checker accepts it builds exactly
// the elements seen here, so their depth bounds its recursion (and that of the tree's destructor).
class XmlChecker
{
public:
    XmlChecker (const char* utf8, size_t size, const ReadLimits& readLimits) : s (utf8), n (size), limits (readLimits) {}

    enum class Outcome
    {
        ok,
        tooDeep,
        tooManyNames,
        tooManyValues,
        broken
    };

    Outcome check()
    {
        if (! skipMisc() || ! at ('<') || isMarkupStart (1))
            return Outcome::broken;

        bool closed = false;
        if (! startTag (closed))
            return overLimit != Outcome::ok ? overLimit : Outcome::broken;
        if (closed)
            return Outcome::ok;

        while (! open.empty())
        {
            if (i >= n)
                return Outcome::broken;

            if (s[i] == '&')
            {
                if (! reference())
                    return Outcome::broken;
            }
            else if (s[i] != '<')
            {
                ++i;
            }
            else if (startsWith ("</"))
            {
                if (! endTag())
                    return Outcome::broken;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return Outcome::broken;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return Outcome::broken;
            }
            else if (startsWith ("<!") || startsWith ("<?"))
            {
                // Declarations have no place inside a document; a processing instruction there,
                // followed by text, sends the framework's parser round in an endless loop.
                return Outcome::broken;
            }
            else
            {
                if (open.size() >= (size_t) maxNestingDepth)
                    return Outcome::tooDeep;
                if (! startTag (closed))
                    return overLimit != Outcome::ok ? overLimit : Outcome::broken;
            }
        }
        return Outcome::ok; // whatever follows the root element is never parsed
    }

    // Whether a character reference named a surrogate.
    bool sawSurrogates() const { return surrogates; }

    // Line and column (in characters) of where the check stopped, from 1.
    std::pair<int, int> place() const
    {
        int line = 1, column = 1;
        for (size_t k = 0; k < std::min (i, n); ++k)
        {
            if (s[k] == '\n')
            {
                ++line;
                column = 1;
            }
            else if ((s[k] & 0xc0) != 0x80)
            {
                ++column;
            }
        }
        return { line, column };
    }

private:
    const char* s;
    size_t n;
    const ReadLimits& limits;
    size_t i = 0;
    std::vector<std::pair<size_t, size_t>> open; // the names of the open elements
    std::unordered_set<std::string_view> attributeNames;
    juce::int64 values = 0;
    Outcome overLimit = Outcome::ok;
    bool surrogates = false;

    // Counts an element or attribute; false once over a limit.
    bool count (std::pair<size_t, size_t> attribute)
    {
        if (++values > limits.values)
            overLimit = Outcome::tooManyValues;
        else if (attribute.second > 0 && attributeNames.emplace (s + attribute.first, attribute.second).second
                 && (int) attributeNames.size() > limits.names)
            overLimit = Outcome::tooManyNames;
        return overLimit == Outcome::ok;
    }

    bool at (char c) const { return i < n && s[i] == c; }

    bool startsWith (const char* text) const
    {
        const auto length = std::strlen (text);
        return n - i >= length && std::memcmp (s + i, text, length) == 0;
    }

    // "<!" or "<?" or "</" at offset from here.
    bool isMarkupStart (size_t offset) const
    {
        return i + offset < n && (s[i + offset] == '!' || s[i + offset] == '?' || s[i + offset] == '/');
    }

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // The characters the framework's parser takes into a name, limited to ASCII.
    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == ':' || c == '.';
    }

    bool skipSpaces()
    {
        const auto from = i;
        while (i < n && isSpace (s[i]))
            ++i;
        return i > from;
    }

    bool skipPast (size_t opening, const char* closing)
    {
        const auto length = std::strlen (closing);
        for (size_t k = i + opening; k + length <= n; ++k)
        {
            if (std::memcmp (s + k, closing, length) == 0)
            {
                i = k + length;
                return true;
            }
        }
        i = n;
        return false;
    }

    // Blanks, comments and processing instructions (the XML header among them).
    bool skipMisc()
    {
        for (;;)
        {
            skipSpaces();
            if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    std::pair<size_t, size_t> name()
    {
        const auto from = i;
        while (i < n && isNameChar (s[i]))
            ++i;
        return { from, i - from };
    }

    // "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", or a character by number that Unicode has.
    bool reference()
    {
        ++i;
        for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (named))
            {
                i += std::strlen (named);
                return true;
            }
        }

        if (! at ('#'))
            return false;
        ++i;
        const bool hex = at ('x');
        if (hex)
            ++i;

        long code = 0;
        int digits = 0;
        for (; i < n && s[i] != ';'; ++i)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) s[i]);
            if (digit < 0 || (! hex && digit > 9) || ++digits > 7)
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }
        // A surrogate stands for a byte that is no UTF-8 (toXmlText), or for itself as the
        // framework writes a lone one; either reads back as the bytes it was written from.
        if (! at (';') || digits == 0 || code == 0 || code > 0x10ffff)
            return false;
        surrogates = surrogates || (code >= 0xd800 && code <= 0xdfff);
        ++i;
        return true;
    }

    bool attributeValue()
    {
        if (! at ('"') && ! at ('\''))
            return false;
        const char quote = s[i++];
        while (i < n && s[i] != quote)
        {
            if (s[i] == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++i;
            }
        }
        if (i >= n)
            return false;
        ++i;
        return true;
    }

    // At "<name": the tag up to its ">" or "/>". Pushes the name of an element left open.
    bool startTag (bool& closed)
    {
        ++i;
        const auto tag = name();
        if (tag.second == 0 || ! count ({}))
            return false;

        for (;;)
        {
            const bool spaced = skipSpaces();
            if (startsWith ("/>"))
            {
                i += 2;
                closed = true;
                return true;
            }
            if (at ('>'))
            {
                ++i;
                closed = false;
                open.push_back (tag);
                return true;
            }
            const auto attribute = name();
            if (! spaced || attribute.second == 0 || ! count (attribute))
                return false;
            skipSpaces();
            if (! at ('='))
                return false;
            ++i;
            skipSpaces();
            if (! attributeValue())
                return false;
        }
    }

    bool endTag()
    {
        i += 2;
        const auto tag = name();
        const auto& expected = open.back();
        if (tag.second != expected.second || std::memcmp (s + tag.first, s + expected.first, tag.second) != 0)
            return false;
        skipSpaces();
        if (! at ('>'))
            return false;
        ++i;
        open.pop_back();
        return true;
    }
};
} // namespace

namespace
{
juce::String notXmlText (const XmlChecker& checker)
{
    const auto [line, column] = checker.place();
    return cz ("Soubor je poškozený nebo to není XML (řádek ") + juce::String (line) + cz (", sloupec ") + juce::String (column)
           + ").";
}

// The checks in front of the framework's parser; `checker` has walked the text when they pass.
bool checkXml (const juce::String& text, const char* utf8, size_t size, XmlChecker& checker, juce::String& error)
{
    // The framework's text functions step over a malformed UTF-8 sequence by its first byte alone,
    // which can step over the "<" of a closing tag, or past the end of the text, and read overlong
    // forms as the ASCII characters they spell, "<" among them: looked at first, byte by byte, so
    // that the check below sees every character the parser reads.
    if (! isShortestFormUtf8 (utf8, size))
    {
        error = cz ("Soubor je poškozený: nejde o text v kódování UTF-8.");
        return false;
    }

    if (text.trim().isEmpty())
    {
        error = cz ("Soubor je prázdný.");
        return false;
    }

    switch (checker.check())
    {
        case XmlChecker::Outcome::tooDeep: error = cz ("Soubor je poškozený: data jsou vnořená příliš hluboko."); return false;
        case XmlChecker::Outcome::tooManyNames: error = cz ("Soubor je poškozený: obsahuje příliš mnoho různých názvů."); return false;
        case XmlChecker::Outcome::tooManyValues: error = cz ("Soubor je poškozený: obsahuje příliš mnoho hodnot."); return false;
        case XmlChecker::Outcome::broken: error = notXmlText (checker); return false;
        case XmlChecker::Outcome::ok: break;
    }
    return true;
}
} // namespace

bool xmlWithinLimits (const juce::String& text, const ReadLimits& limits, juce::String& error)
{
    const char* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    XmlChecker checker (utf8, size, limits);
    return checkXml (text, utf8, size, checker, error);
}

std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text, juce::String& error, const ReadLimits& limits)
{
    const char* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    XmlChecker checker (utf8, size, limits);
    if (! checkXml (text, utf8, size, checker, error))
        return {};

    auto xml = juce::parseXML (text);
    if (xml != nullptr && checker.sawSurrogates())
        restoreXmlBytes (*xml);

    if (xml == nullptr)
        error = notXmlText (checker);
    return xml;
}
} // namespace brenvo
