#pragma once

#include <juce_core/juce_core.h>

// Surrogates as the framework's decoders leave them in text: each as the three bytes of its code
// (a pair as two such, a lone one as one). The program's writers write a byte that is no UTF-8 as
// the lone surrogate U+DC00 + byte, so these read such text as the writers meant it.
namespace brenvo
{
// The text with each high surrogate followed by a low one as the one character of the pair, and
// each other U+DC80 ... U+DCFF as the byte it stands for; other lone surrogates stay. False, with
// `resolved` untouched, when there was none of either.
bool resolveSurrogates (const juce::String& text, juce::String& resolved);

// The text with each high surrogate followed by a low one as the one character of the pair; lone
// ones stay. False, with `joined` untouched, when there was no pair.
bool joinSurrogatePairs (const juce::String& text, juce::String& joined);

// The text with each surrogate that is not half of a pair (above all U+DC80 ... U+DCFF, a byte
// that was no UTF-8 as a song's reader holds it) marked as U+FFFD. False, with `marked` untouched,
// when there was none; `count` is raised by the marks.
bool markLoneSurrogates (const juce::String& text, juce::String& marked, int& count);
} // namespace brenvo
