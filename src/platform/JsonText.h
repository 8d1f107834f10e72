#pragma once

#include "platform/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace brenvo
{
enum class LineEnd
{
    crlf,
    lf
};

// JSON text in JUCE's multi-line layout (two-space indent, "key": value, one member or element
// per line, "[]" for an empty array, an empty object's braces on two lines) with these repairs
// over juce::JSON::toString: non-ASCII text is written as UTF-8 instead of \u escapes, each byte
// that is no UTF-8 (utf8ScalarLength; a file name may hold any) as "\udc80" ... "\udcff", which
// the reader takes back as that byte, control
// characters get valid escapes (\n, \t, \r, \b, \f, else \u00XX; DEL as \u007f), doubles are
// the shortest text that reads back to the same value with at most 15 decimal places (very
// small or large values in exponent form), and values JSON cannot hold — NaN, infinities,
// undefined, methods, objects that are not DynamicObjects — are written as null. Binary data
// becomes its base-64 text as a string. No trailing line end.
juce::String toJsonText (const juce::var& value, LineEnd lineEnd = LineEnd::crlf);

// The same text made piece by piece and handed to a sink in blocks of about a megabyte, so that a
// large value never stands whole in memory: values where the next one goes (at the top, as an
// array's next item, or after key), or objects and arrays opened and ended around them. It also
// counts what the checked reader limits (jsonWithinLimits on the whole text counts the same).
class JsonTextStream
{
public:
    // Takes the next block; false when it could not, and the stream then hands it nothing more.
    using Sink = std::function<bool (const char* data, size_t size)>;

    explicit JsonTextStream (Sink sink, LineEnd lineEnd = LineEnd::crlf);

    void write (const juce::var& value);
    void write (double value);
    void write (int value);
    void write (bool value);
    void write (const juce::String& text);

    void beginObject();
    void beginArray();
    // The next member's name; its value follows.
    void key (const juce::Identifier& name);
    // Closes the innermost object or array.
    void end();

    // Hands what is still held to the sink; false when the sink ever failed.
    bool flush();
    bool failed() const noexcept { return sinkFailed; }

    juce::int64 bytes() const noexcept { return handedOver + (juce::int64) out.size(); }
    // Members and items, objects and arrays among them, as the reader counts them.
    juce::int64 values() const noexcept { return valueCount; }
    int names() const noexcept { return (int) keys.size(); }
    int deepest() const noexcept { return deepestLevel; }

private:
    struct Open
    {
        bool array;
        int count;
    };

    void beforeValue();
    void begin (bool array);
    void writeNested (const juce::var& value);
    void keep();
    void indent (size_t depth);

    Sink sink;
    const char* newLine;
    std::string out;
    std::vector<Open> open;
    std::unordered_set<const void*> keys; // names are pooled: one pointer per distinct name
    juce::int64 handedOver = 0, valueCount = 0;
    int deepestLevel = 0;
    bool sinkFailed = false;
};

// toJsonText written through writeTextFileAtomically.
bool writeJsonFile (const juce::File& file, const juce::var& value, juce::String& error, LineEnd lineEnd = LineEnd::crlf);
} // namespace brenvo
