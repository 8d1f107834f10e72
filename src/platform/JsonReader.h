#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace brenvo
{
// Arrays, objects and elements nested deeper than this are refused.
constexpr int maxNestingDepth = 256;

// Told the share done (0 … 1) now and then during long reading; answering false stops it.
using ReadProgress = std::function<bool (double done)>;

// Reads JSON as juce::JSON::parse does, to the last detail (the value with its types, and on
// failure the same description with its line and column), but tells its progress every
// jsonProgressBytes of text and stops when the callback answers false (`stopped` is then set and
// the result is a failure), and fails on nesting deeper than maxNestingDepth. Like the framework's
// parser it recurses once per nesting level and trusts integers to fit: give it only text that
// parseJsonChecked's checks passed. One difference, in escapes of surrogates: a high one followed
// by a low one is the one character the pair stands for (the framework reads two lone
// surrogates). A lone one stays that character: "\udc80" ... "\udcff" is how toJsonText escapes
// a byte that is no UTF-8, and a path's reader takes it back as the byte (BytePath).
constexpr int jsonProgressBytes = 1 << 16;
juce::Result parseJsonText (const juce::String& text, juce::var& result, const ReadProgress& progress, bool& stopped);
// The same when the text's size in bytes (juce::String::getNumBytesAsUTF8) is known already.
juce::Result parseJsonText (const juce::String& text, size_t numBytes, juce::var& result, const ReadProgress& progress,
                            bool& stopped);
} // namespace brenvo
