#include "platform/JsonText.h"

#include "platform/GuardedReader.h"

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

struct Writer
{
    std::string out;
    const char* newLine;

    void indent (int level) { out.append ((size_t) level, ' '); }

    void write (const juce::var& v, int level)
    {
        if (level / indentStep > maximumDepth)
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
            writeArray (*array, level);
        }
        else if (auto* object = v.getDynamicObject())
        {
            writeObject (object->getProperties(), level);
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

    void writeArray (const juce::Array<juce::var>& array, int level)
    {
        out += '[';
        if (array.isEmpty())
        {
            out += ']';
            return;
        }
        out += newLine;
        for (int i = 0; i < array.size(); ++i)
        {
            indent (level + indentStep);
            write (array.getReference (i), level + indentStep);
            if (i < array.size() - 1)
                out += ',';
            out += newLine;
        }
        indent (level);
        out += ']';
    }

    void writeObject (const juce::NamedValueSet& properties, int level)
    {
        out += '{';
        out += newLine;
        for (int i = 0; i < properties.size(); ++i)
        {
            indent (level + indentStep);
            appendString (out, properties.getName (i).toString());
            out += ": ";
            write (properties.getValueAt (i), level + indentStep);
            if (i < properties.size() - 1)
                out += ',';
            out += newLine;
        }
        indent (level);
        out += '}';
    }
};
} // namespace

juce::String toJsonText (const juce::var& value, LineEnd lineEnd)
{
    Writer writer { {}, lineEnd == LineEnd::crlf ? "\r\n" : "\n" };
    writer.write (value, 0);
    return juce::String::fromUTF8 (writer.out.data(), (int) writer.out.size());
}

bool writeJsonFile (const juce::File& file, const juce::var& value, juce::String& error, LineEnd lineEnd)
{
    return writeTextFileAtomically (file, toJsonText (value, lineEnd), error);
}
} // namespace brenvo
