#include "platform/GuardedReader.h"
#include "platform/JsonCheck.h"
#include "platform/JsonValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

struct Replacement
{
    size_t begin, end;
    std::string text;
};

// Checks text before the JSON parser sees it, which recurses once per nesting level, reads past
// the end of the text after a lone minus sign and overflows on integers of more than 18 digits.
// Deep nesting, lone minus signs and more names or values than the limits allow are refused; long
// integers are rewritten as the floating-point numbers they stand for, numbers out of range as the
// largest double. Keys are counted as written: escapes can only make two of them one, never one
// two. With checkCharacters, characters not in their shortest UTF-8 form are refused too: the
// parser decodes them, and would read brackets where these checks saw none.
bool checkJsonText (std::string_view utf8, const ReadLimits& limits, std::vector<Replacement>& replacements,
                    juce::String& error, bool checkCharacters, const ReadProgress& progress = {})
{
    const auto n = utf8.size();
    const char* s = utf8.data();
    int depth = 0;
    char quote = 0;
    size_t stringStart = 0;
    juce::int64 values = 0;
    std::unordered_set<std::string_view> names;

    auto isSpace = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };
    auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    size_t nextPoll = (size_t) jsonProgressBytes;
    for (size_t i = 0; i < n; ++i)
    {
        if (i >= nextPoll && progress)
        {
            nextPoll = i + (size_t) jsonProgressBytes;
            if (! progress ((double) i / (double) n))
                return false;
        }

        const char c = s[i];

        if ((unsigned char) c >= 0x80)
        {
            const auto length = utf8CharacterLength (s + i, n - i);
            if (length == 0 && checkCharacters)
            {
                error = cz ("Soubor je poškozený: nejde o text v kódování UTF-8.");
                return false;
            }
            i += std::max<size_t> (length, 1) - 1;
            continue;
        }

        if (quote != 0)
        {
            if (c == '\\')
            {
                // An escaped character beyond ASCII is stepped over whole, by the check above.
                if (i + 1 < n && (unsigned char) s[i + 1] < 0x80)
                    ++i;
            }
            else if (c == quote)
            {
                quote = 0;
                size_t next = i + 1;
                while (next < n && isSpace (s[next]))
                    ++next;
                if (c == '"' && next < n && s[next] == ':')
                {
                    if (names.emplace (s + stringStart, i - stringStart).second && (int) names.size() > limits.names)
                    {
                        error = cz ("Soubor je poškozený: obsahuje příliš mnoho různých názvů.");
                        return false;
                    }
                    --values; // a member counts once, by its value
                    i = next;
                }
            }
            continue;
        }

        // What starts a value: a bracket, a string (until its end shows it is a key), a number
        // or a literal.
        if (c == '"' || c == '\'' || c == '[' || c == '{' || isDigit (c) || c == 't' || c == 'f' || c == 'n')
        {
            if (++values > limits.values)
            {
                error = cz ("Soubor je poškozený: obsahuje příliš mnoho hodnot.");
                return false;
            }
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
            stringStart = i + 1;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
            {
                error = cz ("Soubor je poškozený: data jsou vnořená příliš hluboko.");
                return false;
            }
        }
        else if (c == ']' || c == '}')
        {
            depth = std::max (0, depth - 1);
        }
        else if (c == '-')
        {
            size_t j = i + 1;
            while (j < n && isSpace (s[j]))
                ++j;
            if (j >= n || ! isDigit (s[j]))
            {
                error = cz ("Soubor je poškozený: obsahuje neplatné číslo.");
                return false;
            }
        }
        else if (isDigit (c))
        {
            // A number token: its leading digits, then the rest of it.
            size_t digitsEnd = i;
            while (digitsEnd < n && isDigit (s[digitsEnd]))
                ++digitsEnd;
            size_t end = digitsEnd;
            while (end < n && (isDigit (s[end]) || s[end] == '.' || s[end] == 'e' || s[end] == 'E' || s[end] == '+'
                               || s[end] == '-'))
                ++end;

            size_t significant = i;
            while (significant + 1 < digitsEnd && s[significant] == '0')
                ++significant;

            // The exponent's digits, without leading zeros.
            size_t exponentDigits = 0;
            bool hasExponent = false;
            for (size_t k = digitsEnd; k < end; ++k)
            {
                if (s[k] != 'e' && s[k] != 'E')
                    continue;
                hasExponent = true;
                size_t d = k + 1;
                while (d < end && (s[d] == '+' || s[d] == '-' || s[d] == '0'))
                    ++d;
                while (d < end && isDigit (s[d]))
                {
                    ++exponentDigits;
                    ++d;
                }
                break;
            }

            const bool tooLong = digitsEnd - significant > 18 || exponentDigits > 4;
            if (tooLong || hasExponent)
            {
                const double value = json::leadingNumber (s + i, s + end);
                if (tooLong || ! std::isfinite (value))
                {
                    char text[40];
                    std::snprintf (text, sizeof (text), "%.17e",
                                   std::isfinite (value) ? value : std::numeric_limits<double>::max());
                    replacements.push_back ({ i, end, text });
                }
            }

            i = end - 1;
        }
    }

    return true;
}

// "3:14: error: Syntax error" gives line 3, column 14.
juce::String parseErrorPlace (const juce::String& description)
{
    const auto line = description.upToFirstOccurrenceOf (":", false, false);
    const auto column = description.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (":", false, false);
    if (! line.containsOnly ("0123456789") || line.isEmpty() || ! column.containsOnly ("0123456789") || column.isEmpty())
        return {};
    return cz (" (řádek ") + line + cz (", sloupec ") + column + ")";
}
} // namespace

bool jsonWithinLimits (const juce::String& text, const ReadLimits& limits, juce::String& error)
{
    std::vector<Replacement> replacements;
    // Text the program is about to write: its characters are checked when it is read again.
    return checkJsonText ({ text.toRawUTF8(), std::strlen (text.toRawUTF8()) }, limits, replacements, error, false);
}

namespace
{
// How the bar is shared between the checks and the parse, by what each costs on a large song.
constexpr double checkShare = 0.4;

// The empty-text and character checks, with the rewrites applied: the text the parser is given.
bool checkForParser (const juce::String& text, juce::String& checked, size_t& checkedBytes, juce::String& error,
                     const ReadLimits& limits, const ReadProgress* progress)
{
    error.clear();

    if (! text.containsNonWhitespaceChars())
    {
        error = cz ("Soubor je prázdný.");
        return false;
    }

    // Every byte up to the end, as the parser reads them (the framework's count of bytes decodes
    // the characters, and falls short where they are not in their shortest form).
    const auto numBytes = std::strlen (text.toRawUTF8());
    const std::string_view utf8 (text.toRawUTF8(), numBytes);

    std::vector<Replacement> replacements;
    ReadProgress checking;
    if (progress != nullptr && *progress)
        checking = [progress] (double done) { return (*progress) (done * checkShare); };
    if (! checkJsonText (utf8, limits, replacements, error, true, checking))
        return false;

    checked = text;
    checkedBytes = numBytes;
    if (! replacements.empty())
    {
        std::string rebuilt;
        rebuilt.reserve (utf8.size() + replacements.size() * 8);
        size_t at = 0;
        for (const auto& r : replacements)
        {
            rebuilt.append (utf8.substr (at, r.begin - at));
            rebuilt += r.text;
            at = r.end;
        }
        rebuilt.append (utf8.substr (at));
        checked = juce::String::fromUTF8 (rebuilt.data(), (int) rebuilt.size());
        checkedBytes = std::strlen (checked.toRawUTF8());
    }
    return true;
}

bool parseChecked (const juce::String& text, juce::var& result, juce::String& error, const ReadLimits& limits,
                   const ReadProgress* progress)
{
    juce::String checked;
    size_t parsedBytes = 0;
    if (! checkForParser (text, checked, parsedBytes, error, limits, progress))
        return false;

    // The parser of the program's own, which also bounds the depth it descends to.
    juce::var parsed;
    bool stopped = false;
    const auto outcome = parseJsonText (checked, parsedBytes, parsed, [progress] (double done) {
        return progress == nullptr || ! *progress || (*progress) (checkShare + done * (1.0 - checkShare));
    }, stopped);
    if (stopped)
        return false;
    if (outcome.failed())
    {
        error = cz ("Soubor je poškozený nebo to není JSON") + parseErrorPlace (outcome.getErrorMessage()) + ".";
        return false;
    }

    // Text the parser saw as blank (blanks that trim() keeps) gives no value.
    if (! parsed.isObject() && ! parsed.isArray())
    {
        error = cz ("Soubor je prázdný.");
        return false;
    }

    result = parsed;
    return true;
}
} // namespace

bool checkJsonForParser (const juce::String& text, juce::String& checked, juce::String& error, const ReadLimits& limits)
{
    size_t checkedBytes = 0;
    return checkForParser (text, checked, checkedBytes, error, limits, nullptr);
}

bool parseJsonChecked (const juce::String& text, juce::var& result, juce::String& error, const ReadLimits& limits)
{
    return parseChecked (text, result, error, limits, nullptr);
}

bool parseJsonChecked (const juce::String& text, juce::var& result, juce::String& error, const ReadLimits& limits,
                       const ReadProgress& progress)
{
    return parseChecked (text, result, error, limits, &progress);
}
} // namespace brenvo
