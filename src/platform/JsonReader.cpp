#include "platform/JsonReader.h"

#include <cstdint>

namespace brenvo
{
namespace
{
// The framework's grammar, step by step as its parser takes it (what it accepts, the types it
// gives numbers, where it reports an error), so that a file reads the same whichever of the two
// read it. Plain ASCII is taken byte by byte; any other character is decoded and classified by
// the framework's own functions.
class Parser
{
public:
    Parser (const juce::String& text, size_t numBytes, const ReadProgress& p)
        : start (text.toRawUTF8()), end (start + numBytes), at (start), nextPoll (start + jsonProgressBytes), progress (p)
    {
    }

    struct Failure
    {
        const char* message;
        const char* at;
    };
    struct Stopped
    {
    };

    juce::var parseObjectOrArray()
    {
        skipWhitespace();
        if (matchIf ('{'))
            return parseObject();
        if (matchIf ('['))
            return parseArray();
        if (! isEOF())
            throw Failure { "Expected '{' or '['", at };
        return {};
    }

    juce::String describe (const Failure& failure) const
    {
        int line = 1, column = 1;
        for (juce::CharPointer_UTF8 i (start); i.getAddress() < failure.at && ! i.isEmpty(); ++i)
        {
            ++column;
            if (*i == '\n')
            {
                column = 1;
                ++line;
            }
        }
        return juce::String (line) + ":" + juce::String (column) + ": error: " + failure.message;
    }

private:
    static bool isWhitespace (juce::juce_wchar c)
    {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            return true;
        if (c > ' ' && c < 0x80)
            return false;
        return juce::CharacterFunctions::isWhitespace (c);
    }

    // The next character, decoded; past the end it is 0 (and the position one beyond, as the
    // framework's is).
    juce::juce_wchar next()
    {
        const auto byte = (unsigned char) *at;
        if (byte < 0x80)
        {
            ++at;
            return byte;
        }
        juce::CharPointer_UTF8 p (at);
        const auto c = p.getAndAdvance();
        at = p.getAddress();
        return c;
    }

    // The character here, decoded: a multi-byte one may stand for any other (the framework's
    // check of UTF-8 lets overlong forms through), so none is compared by its first byte.
    juce::juce_wchar peek() const
    {
        const auto byte = (unsigned char) *at;
        return byte < 0x80 ? (juce::juce_wchar) byte : *juce::CharPointer_UTF8 (at);
    }

    bool isEOF() const { return peek() == 0; }

    bool matchIf (char c)
    {
        if (peek() != (juce::juce_wchar) c)
            return false;
        next();
        return true;
    }

    void skipWhitespace()
    {
        for (;;)
        {
            const auto byte = (unsigned char) *at;
            if (byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t')
            {
                ++at;
                continue;
            }
            if (byte > ' ' && byte < 0x80)
                return;
            juce::CharPointer_UTF8 p (at);
            if (byte == 0 || ! juce::CharacterFunctions::isWhitespace (*p))
                return;
            ++p;
            at = p.getAddress();
        }
    }

    bool matchString (const char* rest)
    {
        for (; *rest != 0; ++rest)
            if (! matchIf (*rest))
                return false;
        return true;
    }

    // Once every jsonProgressBytes of text, at the start of a value.
    void poll()
    {
        nextPoll = at + jsonProgressBytes;
        if (progress && ! progress ((double) (at - start) / (double) (end - start)))
            throw Stopped {};
    }

    // The low surrogate of a "\uDC00" ... "\uDFFF" escape that stands here, or 0.
    juce::juce_wchar lowSurrogateEscapeHere() const
    {
        if (end - at < 6 || at[0] != '\\' || at[1] != 'u')
            return 0;
        juce::juce_wchar c = 0;
        for (int i = 2; i < 6; ++i)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) at[i]);
            if (digit < 0)
                return 0;
            c = (c << 4) + (juce::juce_wchar) digit;
        }
        return c >= 0xdc00 && c <= 0xdfff ? c : 0;
    }

    juce::String parseString (char quote)
    {
        // Plain ASCII without escapes, as nearly every name and key is: the bytes themselves.
        for (auto* p = at;; ++p)
        {
            const auto byte = (unsigned char) *p;
            if (byte == (unsigned char) quote)
            {
                juce::String s { juce::CharPointer_UTF8 (at), juce::CharPointer_UTF8 (p) };
                at = p + 1;
                return s;
            }
            if (byte == '\\' || byte == 0 || byte >= 0x80)
                break;
        }

        juce::MemoryOutputStream buffer (256);
        for (;;)
        {
            auto c = next();
            if (c == (juce::juce_wchar) quote)
                break;

            if (c == '\\')
            {
                const auto* escape = at;
                c = next();
                switch (c)
                {
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'u':
                    {
                        c = 0;
                        for (int i = 0; i < 4; ++i)
                        {
                            const int digit = juce::CharacterFunctions::getHexDigitValue (next());
                            if (digit < 0)
                                throw Failure { "Syntax error in unicode escape sequence", escape };
                            c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                        }
                        // A pair is one character, as every other JSON writer means it.
                        if (c >= 0xd800 && c <= 0xdbff)
                            if (const auto low = lowSurrogateEscapeHere(); low != 0)
                            {
                                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                                at += 6;
                                break;
                            }
                        // A lone one stays the character it names: a lone U+DC80 ... U+DCFF is how
                        // the program's writer escapes a byte that is no UTF-8, which only a path
                        // takes back (BytePath); no text holds the byte itself.
                        break;
                    }
                    default: break; // the character itself: quotes, slashes and anything else
                }
            }

            if (c == 0)
                throw Failure { "Unexpected EOF in string constant", at };
            buffer.appendUTF8Char (c);
        }
        const auto* bytes = static_cast<const char*> (buffer.getData());
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + buffer.getDataSize()));
    }

    juce::var parseAny()
    {
        if (at >= nextPoll)
            poll();

        skipWhitespace();
        const auto* original = at;
        switch (next())
        {
            case '{': return parseObject();
            case '[': return parseArray();
            case '"': return parseString ('"');
            case '\'': return parseString ('\'');
            case '-':
                skipWhitespace();
                return parseNumber (true);
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                at = original;
                return parseNumber (false);
            case 't':
                if (matchString ("rue"))
                    return juce::var (true);
                break;
            case 'f':
                if (matchString ("alse"))
                    return juce::var (false);
                break;
            case 'n':
                if (matchString ("ull"))
                    return {};
                break;
            default: break;
        }
        throw Failure { "Syntax error", original };
    }

    juce::var parseNumber (bool negative)
    {
        const auto* original = at;
        // Wrapping as the framework's signed arithmetic does on this machine, without its
        // undefined behaviour (the checks before keep integers short enough not to wrap).
        auto value = (std::uint64_t) (std::int64_t) (next() - '0');

        for (;;)
        {
            const auto* last = at;
            const auto c = next();
            const int digit = (int) c - '0';
            if (digit >= 0 && digit < 10)
            {
                value = value * 10u + (std::uint64_t) digit;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                juce::CharPointer_UTF8 p (original);
                const double d = juce::CharacterFunctions::readDoubleValue (p);
                at = p.getAddress();
                return juce::var (negative ? -d : d);
            }

            if (isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                at = last;
                break;
            }
            throw Failure { "Syntax error in number", last };
        }

        const auto magnitude = (std::int64_t) value;
        const auto corrected = (std::int64_t) (negative ? 0u - value : value);
        return (magnitude >> 31) != 0 ? juce::var ((juce::int64) corrected) : juce::var ((int) corrected);
    }

    // Each array or object descends a level, on the characters as read here.
    struct Level
    {
        explicit Level (Parser& p) : parser (p)
        {
            if (++parser.depth > maxNestingDepth)
            {
                --parser.depth;
                throw Failure { "Nested too deeply", parser.at };
            }
        }
        ~Level() { --parser.depth; }
        Level (const Level&) = delete;
        Level& operator= (const Level&) = delete;
        Parser& parser;
    };

    juce::var parseObject()
    {
        const Level level (*this);
        auto* object = new juce::DynamicObject();
        juce::var result (object);
        auto& properties = object->getProperties();
        const auto* declared = at;

        for (;;)
        {
            skipWhitespace();
            const auto* here = at;
            const auto c = next();
            if (c == '}')
                break;
            if (c == 0)
                throw Failure { "Unexpected EOF in object declaration", declared };
            if (c != '"')
                throw Failure { "Expected a property name in double-quotes", here };

            here = at;
            const auto name = parseString ('"');
            if (name.isEmpty())
                throw Failure { "Invalid property name", here };
            const juce::Identifier key (name);

            skipWhitespace();
            here = at;
            if (next() != ':')
                throw Failure { "Expected ':'", here };

            properties.set (key, parseAny());

            skipWhitespace();
            if (matchIf (','))
                continue;
            if (matchIf ('}'))
                break;
            throw Failure { "Expected ',' or '}'", at };
        }
        return result;
    }

    juce::var parseArray()
    {
        const Level level (*this);
        juce::var result (juce::Array<juce::var>{});
        auto* items = result.getArray();
        const auto* declared = at;

        for (;;)
        {
            skipWhitespace();
            if (matchIf (']'))
                break;
            if (isEOF())
                throw Failure { "Unexpected EOF in array declaration", declared };

            items->add (parseAny());

            skipWhitespace();
            if (matchIf (','))
                continue;
            if (matchIf (']'))
                break;
            throw Failure { "Expected ',' or ']'", at };
        }
        return result;
    }

    const char* const start;
    const char* const end;
    const char* at;
    const char* nextPoll;
    const ReadProgress& progress;
    int depth = 0;
};
} // namespace

juce::Result parseJsonText (const juce::String& text, size_t numBytes, juce::var& result, const ReadProgress& progress,
                            bool& stopped)
{
    stopped = false;
    Parser parser (text, numBytes, progress);
    try
    {
        result = parser.parseObjectOrArray();
    }
    catch (const Parser::Failure& failure)
    {
        return juce::Result::fail (parser.describe (failure));
    }
    catch (const Parser::Stopped&)
    {
        stopped = true;
        return juce::Result::fail ("stopped");
    }
    return juce::Result::ok();
}

juce::Result parseJsonText (const juce::String& text, juce::var& result, const ReadProgress& progress, bool& stopped)
{
    return parseJsonText (text, text.getNumBytesAsUTF8(), result, progress, stopped);
}
} // namespace brenvo
