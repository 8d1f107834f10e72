/*
 * Converts vars read from JSON to plain numbers, flags and text. Strings reach toNumber through
 * leadingNumber, and toFloat, toInt and toBool build on toNumber; the bounded forms clamp first
 * and cast last.
 */
#include "platform/JsonValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace brenvo::json
{
double leadingNumber (const char* s, const char* end)
{
    while (s < end && (*s == ' ' || (*s >= 9 && *s <= 13)))
        ++s;
    // from_chars accepts no leading '+', so the sign is taken off first.
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+'))
        negative = *s++ == '-';

    double value = 0.0;
    const auto [stop, problem] = std::from_chars (s, end, value, std::chars_format::general);
    if (problem == std::errc::result_out_of_range)
    {
        // Only the number's own text up to stop is searched, and its sign was read above: "1e-999"
        // gives 0, "-1e999" negative infinity.
        const bool tiny = std::search_n (s, stop, 1, '-') != stop; // a negative exponent
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (problem != std::errc())
    {
        value = 0.0;
    }
    return negative ? -value : value;
}

double leadingNumber (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return leadingNumber (utf8, utf8 + std::strlen (utf8));
}

double toNumber (const juce::var& v, double fallback)
{
    double d = 0.0;
    if (v.isVoid() || v.isUndefined())
        return fallback;
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        d = (double) v;
    else if (v.isString())
        d = leadingNumber (v.toString());
    // from_chars reads the text "nan" as a NaN, so strings need this test as well as doubles.
    return std::isnan (d) ? fallback : d;
}

double toNumber (const juce::var& v, double fallback, double low, double high)
{
    // The fallback is clamped too, and the infinity from "1e999" ends at high.
    return juce::jlimit (low, high, toNumber (v, fallback));
}

float toFloat (const juce::var& v, float fallback, float low, float high)
{
    return (float) toNumber (v, fallback, low, high);
}

int toInt (const juce::var& v, int fallback, int low, int high)
{
    if (v.isInt())
        return juce::jlimit (low, high, (int) v);
    // Truncated before clamping: "2.9" gives 2, and the int64 5000000000 ends at INT_MAX with the
    // default limits. A double holds each 32-bit int exactly, so the cast back fits.
    const double d = std::trunc (toNumber (v, (double) fallback));
    return (int) juce::jlimit ((double) low, (double) high, d);
}

bool toBool (const juce::var& v, bool fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble())
        return (bool) v;
    if (v.isString())
    {
        const auto t = v.toString().trim();
        // Text is truncated first, so "0.5" is false although the double 0.5 is true.
        return t.equalsIgnoreCase ("true") || t.equalsIgnoreCase ("yes") || std::trunc (toNumber (v, 0.0)) != 0.0;
    }
    return false;
}

juce::String toText (const juce::var& v, const juce::String& fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    if (v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return v.toString();
    return {};
}
} // namespace brenvo::json
