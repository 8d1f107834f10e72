#pragma once

#include <juce_core/juce_core.h>

namespace brenvo
{
// XML text as the framework writes it (juce::XmlElement::toString), except that a byte that is no
// UTF-8 (utf8ScalarLength) in an attribute or a text, as a file name may hold, is written as the
// character reference to the lone surrogate U+DC80 ... U+DCFF, which parseXmlChecked takes back as
// that byte. The framework would write what its decoder makes of such a byte: another character,
// or a number no reader takes. (A carriage return in a text, not an attribute, reads back as a line
// feed, as XML reads line ends.)
juce::String toXmlText (const juce::XmlElement& xml, const juce::XmlElement::TextFormat& format = {});

// In a tree the framework parsed: every lone U+DC80 ... U+DCFF (not the second half of a pair) in
// an attribute or a text back to the byte it stands for, and every pair of surrogates (references
// to both halves) as the one character it stands for (resolveSurrogates). Elements of more than
// maxBytesElementAttributes attributes are left as they are, on both sides: reaching an attribute
// by its index walks the list, and the program's own elements have a few.
void restoreXmlBytes (juce::XmlElement& root);
constexpr int maxBytesElementAttributes = 64;
} // namespace brenvo
