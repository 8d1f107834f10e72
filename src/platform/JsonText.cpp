/*
 * Turns a var, or values handed over one at a time, into indented JSON text that collects in one
 * buffer and leaves through a sink in blocks. Each write lets beforeValue place the separator,
 * appends the text, then lets keep pass on a full block; items nested in a var come back through
 * the same write. The stack of open containers decides commas, indents and closing brackets, so
 * begins and ends must pair up. Nothing flushes on destruction: the caller has to call flush last,
 * as toJsonText does.
 */
#include "platform/JsonText.h"

#include "platform/GuardedReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace brenvo
{
namespace
{
constexpr int indentStep = 2;
constexpr int maximumDepth = 1000; // a var that contains itself ends in null rather than a stack overflow

void appendChars (std::string& out, double value, std::chars_format format)
{
    // The error result of to_chars is not looked at, so the buffer has to fit the longest text:
    // 5e-324 in fixed form takes 326 characters.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format);
    out.append (buffer, result.ptr);
}

void appendChars (std::string& out, double value, std::chars_format format, int precision)
{
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision);
    out.append (buffer, result.ptr);
}

// Locale-independent; "2.0" keeps a whole double a double when read back, as JUCE writes it.
void appendDouble (std::string& out, double value)
{
    if (! std::isfinite (value))
    {
        out += "null";
        return;
    }
    // Catches -0.0 as well, which compares equal to 0.0 and so loses its sign.
    if (value == 0.0)
    {
        out += "0.0";
        return;
    }

    const double magnitude = std::abs (value);
    if (magnitude >= 1.0e15)
    {
        appendChars (out, value, std::chars_format::scientific);
        return;
    }
    if (value == std::floor (value))
    {
        appendChars (out, value, std::chars_format::fixed, 0);
        out += ".0";
        return;
    }

    std::string shortest;
    appendChars (shortest, value, std::chars_format::fixed);
    const auto point = shortest.find ('.');
    const size_t decimals = point == std::string::npos ? 0 : shortest.size() - point - 1;
    if (decimals <= 15)
    {
        out += shortest;
        return;
    }
    if (magnitude < 1.0e-5)
    {
        appendChars (out, value, std::chars_format::scientific);
        return;
    }

    // 0.1 + 0.2 is 0.30000000000000004, with 17 decimals; rounding gives 0.300000000000000,
    // trimmed to 0.3. The trim keeps one digit after the point, so 0.9999999999999999 ends as 1.0
    // and still reads as a double.
    std::string rounded;
    appendChars (rounded, value, std::chars_format::fixed, 15);
    while (rounded.back() == '0' && rounded[rounded.size() - 2] != '.')
        rounded.pop_back();
    out += rounded;
}

void appendString (std::string& out, const juce::String& text)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    const auto* end = text.toRawUTF8() + std::strlen (text.toRawUTF8());
    for (auto* p = text.toRawUTF8(); p < end; ++p)
    {
        const auto c = (unsigned char) *p;
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
                else if (c < 0x80)
                {
                    out += (char) c;
                }
                else if (const auto length = utf8ScalarLength (p, (size_t) (end - p)); length > 0)
                {
                    out.append (p, length);
                    p += length - 1;
                }
                else if (utf8CharacterLength (p, (size_t) (end - p)) == 3)
                {
                    // A lone surrogate the text holds as a character (the escape of a byte a
                    // path keeps, as the reader read it): written as the escape it was.
                    const auto code = 0xd000u | (((unsigned) (unsigned char) p[1] & 0x3fu) << 6) | ((unsigned) (unsigned char) p[2] & 0x3fu);
                    // The lead byte is taken as 0xED: bytes ED B2 80 give 0xd000 | 0xc80 | 0 =
                    // 0xdc80, and the loop writes its four hex digits from the top down.
                    out += "\\u";
                    for (int shift = 12; shift >= 0; shift -= 4)
                        out += hex[(code >> shift) & 15];
                    p += 2;
                }
                else
                {
                    // A byte that is no UTF-8 (a file name may hold any): the reader takes this
                    // lone low surrogate back as the byte itself.
                    out += "\\udc";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
        }
    }
    out += '"';
}

} // namespace

JsonTextStream::JsonTextStream (Sink s, LineEnd lineEnd) : sink (std::move (s)), newLine (lineEnd == LineEnd::crlf ? "\r\n" : "\n")
{
}

void JsonTextStream::indent (size_t depth) { out.append (depth * (size_t) indentStep, ' '); }

// Must run once before each value. In an array it also writes the comma, line end and indent; in
// an object key has done that already.
void JsonTextStream::beforeValue()
{
    ++valueCount;
    if (open.empty() || ! open.back().array)
        return; // at the top, or after its key
    auto& o = open.back();
    if (o.count++ > 0)
        out += ',';
    out += newLine;
    indent (open.size());
}

void JsonTextStream::begin (bool array)
{
    out += array ? '[' : '{';
    if (! array)
        out += newLine; // an empty object's braces stand on two lines, an empty array is "[]"
    open.push_back ({ array, 0 });
    deepestLevel = std::max (deepestLevel, (int) open.size());
}

void JsonTextStream::beginObject()
{
    beforeValue();
    begin (false);
}

void JsonTextStream::beginArray()
{
    beforeValue();
    begin (true);
}

// Must be followed by exactly one value, since beforeValue adds no separator inside an object. The
// first member needs no line end because begin has written it.
void JsonTextStream::key (const juce::Identifier& name)
{
    jassert (! open.empty() && ! open.back().array);
    auto& o = open.back();
    if (o.count++ > 0)
    {
        out += ',';
        out += newLine;
    }
    indent (open.size());
    appendString (out, name.toString());
    out += ": ";
    keys.insert (name.getCharPointer().getAddress());
}

void JsonTextStream::end()
{
    jassert (! open.empty());
    // Copied, since pop_back would leave a reference dangling. Popping first makes size() the
    // parent's depth, so the closing bracket lines up with the line that opened it.
    const auto o = open.back();
    open.pop_back();
    if (o.count > 0)
    {
        out += newLine;
        indent (open.size());
    }
    else if (! o.array)
    {
        indent (open.size());
    }
    out += o.array ? ']' : '}';
    keep();
}

void JsonTextStream::write (const juce::var& value)
{
    beforeValue();
    writeNested (value);
    keep();
}

// Relies on write having called beforeValue, which is why it opens containers with begin:
// beginArray or beginObject would count and separate the value a second time.
void JsonTextStream::writeNested (const juce::var& v)
{
    // Levels opened by the caller count too. With 1000 open, one more container may still open;
    // inside it, at 1001, each value becomes null, even a plain number.
    if (open.size() > (size_t) maximumDepth)
    {
        out += "null";
    }
    else if (v.isString())
    {
        appendString (out, v.toString());
    }
    else if (v.isBool())
    {
        out += (bool) v ? "true" : "false";
    }
    else if (v.isInt())
    {
        out += std::to_string ((int) v);
    }
    else if (v.isInt64())
    {
        out += std::to_string ((juce::int64) v);
    }
    else if (v.isDouble())
    {
        appendDouble (out, (double) v);
    }
    else if (auto* array = v.getArray())
    {
        begin (true);
        for (const auto& item : *array)
            write (item);
        end();
    }
    else if (auto* object = v.getDynamicObject())
    {
        begin (false);
        const auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            key (properties.getName (i));
            write (properties.getValueAt (i));
        }
        end();
    }
    else if (v.isBinaryData())
    {
        appendString (out, v.getBinaryData()->toBase64Encoding());
    }
    else
    {
        out += "null"; // void, undefined, methods and other objects
    }
}

void JsonTextStream::write (double value)
{
    beforeValue();
    appendDouble (out, value);
    keep();
}

void JsonTextStream::write (int value)
{
    beforeValue();
    out += std::to_string (value);
    keep();
}

// A string literal would choose this overload, as pointer to bool ranks above a conversion to
// juce::String or var, so text has to be passed as a juce::String.
void JsonTextStream::write (bool value)
{
    beforeValue();
    out += value ? "true" : "false";
    keep();
}

void JsonTextStream::write (const juce::String& text)
{
    beforeValue();
    appendString (out, text);
    keep();
}

// Runs after whole values and closing brackets, so it never ends a block inside a string or
// number. One long string can therefore make a block larger than 1 MiB.
void JsonTextStream::keep()
{
    constexpr size_t block = 1 << 20;
    if (out.size() >= block)
        flush();
}

// After a failure the text is still dropped and added to handedOver, so the buffer does not pile
// up and bytes() keeps counting the full length. An empty buffer is not handed over.
bool JsonTextStream::flush()
{
    if (! out.empty() && ! sinkFailed && ! sink (out.data(), out.size()))
        sinkFailed = true;
    handedOver += (juce::int64) out.size();
    out.clear();
    return ! sinkFailed;
}

juce::String toJsonText (const juce::var& value, LineEnd lineEnd)
{
    std::string text;
    JsonTextStream stream ([&text] (const char* data, size_t size) {
        text.append (data, size);
        return true;
    }, lineEnd);
    stream.write (value);
    // Needed for the tail: whatever has gathered since the last full block is still in the stream.
    stream.flush();
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool writeJsonFile (const juce::File& file, const juce::var& value, juce::String& error, LineEnd lineEnd)
{
    return writeTextFileAtomically (file, toJsonText (value, lineEnd), error);
}
} // namespace brenvo
