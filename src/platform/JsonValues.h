#pragma once

#include <juce_core/juce_core.h>

#include <climits>

// Values read from parsed JSON, converted as the framework converts them but safe for any input:
// no integer overflow, no out-of-range cast, no NaN. A missing key (void) gives the fallback.
namespace brenvo::json
{
// The leading number of a text (blanks, sign, digits, fraction, exponent), as the framework reads
// it but without its integer overflow on long exponents: values out of range become ±inf or 0,
// text without a number 0.
double leadingNumber (const char* text, const char* end);
double leadingNumber (const juce::String& text);

// Text converts by its leading number, arrays and objects give 0, NaN gives the fallback.
double toNumber (const juce::var& v, double fallback);
// Clamped in double, before any cast.
double toNumber (const juce::var& v, double fallback, double low, double high);
float toFloat (const juce::var& v, float fallback, float low, float high);
// Fractions truncate, as the framework's int conversion does.
int toInt (const juce::var& v, int fallback, int low = INT_MIN, int high = INT_MAX);
// Numbers are true when not 0; text when "true", "yes" or a non-zero number.
bool toBool (const juce::var& v, bool fallback);
// Scalars as their text; arrays and objects give empty text.
juce::String toText (const juce::var& v, const juce::String& fallback = {});
} // namespace brenvo::json
