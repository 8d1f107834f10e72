#pragma once

#include "platform/AtomicFile.h"

#include <juce_core/juce_core.h>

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

// toJsonText written through writeTextFileAtomically.
bool writeJsonFile (const juce::File& file, const juce::var& value, juce::String& error, LineEnd lineEnd = LineEnd::crlf);
} // namespace brenvo
