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

// The text with each U+DC80 ... U+DCFF that is not the second half of a pair (a byte that was no
// UTF-8, as the guarded reader decodes it for a song) marked as U+FFFD. False, with `marked`
// untouched, when there was none; `count` is raised by the marks.
bool markByteSurrogates (const juce::String& text, juce::String& marked, int& count);
} // namespace brenvo
