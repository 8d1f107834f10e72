// The JSON parser that tells its progress: it must read every text exactly as the framework's
// parser does (values, their types, the errors and where they are), and stop when asked.

#include "platform/GuardedReader.h"
#include "platform/JsonReader.h"
#include "support/FrameworkJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace brenvo;

namespace
{
// Raw bytes as a string, without the framework's conversion (so that odd UTF-8 stays odd).
juce::String bytes (const std::string& s)
{
    return juce::String (juce::CharPointer_UTF8 (s.c_str()), juce::CharPointer_UTF8 (s.c_str() + s.size()));
}

// Same types and values all the way down, properties in the same order.
bool same (const juce::var& a, const juce::var& b, juce::String& where)
{
    const auto kind = [] (const juce::var& v) {
        return v.isVoid() ? 0 : v.isBool() ? 1 : v.isInt() ? 2 : v.isInt64() ? 3 : v.isDouble() ? 4 : v.isString() ? 5
             : v.isArray() ? 6 : v.isObject() ? 7 : 8;
    };
    if (kind (a) != kind (b))
    {
        where = "type of " + juce::JSON::toString (a, true) + " / " + juce::JSON::toString (b, true);
        return false;
    }
    if (const auto* x = a.getArray())
    {
        const auto* y = b.getArray();
        if (x->size() != y->size())
        {
            where = "array size";
            return false;
        }
        for (int i = 0; i < x->size(); ++i)
            if (! same (x->getReference (i), y->getReference (i), where))
                return false;
        return true;
    }
    if (auto* x = a.getDynamicObject())
    {
        const auto& p = x->getProperties();
        const auto& q = b.getDynamicObject()->getProperties();
        if (p.size() != q.size())
        {
            where = "property count";
            return false;
        }
        for (int i = 0; i < p.size(); ++i)
            if (p.getName (i) != q.getName (i) || ! same (p.getValueAt (i), q.getValueAt (i), where))
            {
                where = "property " + p.getName (i).toString() + ": " + where;
                return false;
            }
        return true;
    }
    if (a.isDouble())
    {
        const double x = a, y = b;
        if (std::memcmp (&x, &y, sizeof (x)) != 0)
        {
            where = "double " + juce::String (x, 17) + " / " + juce::String (y, 17);
            return false;
        }
        return true;
    }
    // Text byte for byte: the framework's comparison ends at a byte it decodes as 0.
    if (! a.equalsWithSameType (b) || (a.isString() && std::strcmp (a.toString().toRawUTF8(), b.toString().toRawUTF8()) != 0))
    {
        where = "value " + a.toString() + " / " + b.toString();
        return false;
    }
    return true;
}

// The framework's parse and ours of one text: the same outcome, the same description, the same value.
void expectSameParse (const juce::String& text)
{
    SCOPED_TRACE (text.substring (0, 200).toStdString());
    juce::var theirs = "unchanged", ours = "unchanged";
    const auto expected = juce::JSON::parse (text, theirs);
    bool stopped = true;
    const auto got = parseJsonText (text, ours, [] (double) { return true; }, stopped);
    EXPECT_FALSE (stopped);
    EXPECT_EQ (got.getErrorMessage(), expected.getErrorMessage());
    juce::String where;
    EXPECT_TRUE (same (ours, test::frameworkValueAsRead (theirs), where)) << where;
}

// Checked text, as the project reader passes it: the same outcome with and without progress.
void expectSameCheckedParse (const juce::String& text)
{
    SCOPED_TRACE (text.substring (0, 200).toStdString());
    constexpr ReadLimits limits { 64, 1 << 16 };
    juce::var theirs = "unchanged", ours = "unchanged";
    juce::String theirError, ourError;
    const bool theirOk = parseJsonChecked (text, theirs, theirError, limits);
    const bool ourOk = parseJsonChecked (text, ours, ourError, limits, [] (double) { return true; });
    EXPECT_EQ (ourOk, theirOk);
    EXPECT_EQ (ourError, theirError);
    juce::String where;
    EXPECT_TRUE (same (ours, theirs, where)) << where;
}

// Random texts near JSON: pieces that make valid values, and pieces that break them.
juce::String randomText (std::mt19937& random)
{
    static const std::vector<std::string> pieces {
        "{", "}", "[", "]", ",", ":", " ", "\n", "\t", "\r\n", "\"a\"", "\"key\"", "\"\"", "'s'", "\"\\n\\t\\\"\\\\/\"",
        "\"\\u00e9\\u0041\"", "\"\\uD83D\\uDE00\"", "\"\\u12\"", "\"\\q\"", "\"Zp\xc4\x9bv\"", "\"\xf0\x9f\x8e\xb5\"",
        "0", "7", "-3", "- 4", "12.5", "1e3", "2E-2", "-0.0", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "99999999999", "0012", "1.2.3", "5x", "true", "false", "null", "tru", "nul", "\xc2\xa0", "\xe2\x80\x83", "\v",
        "\f", "\xc0\xac", "/", "#",
    };
    std::uniform_int_distribution<size_t> pick (0, pieces.size() - 1);
    std::uniform_int_distribution<int> length (1, 40);
    std::string s;
    for (int i = length (random); --i >= 0;)
        s += pieces[pick (random)];
    return bytes (s);
}

// A valid document with one character deleted, doubled or replaced.
juce::String mutated (const std::string& valid, std::mt19937& random)
{
    auto s = valid;
    std::uniform_int_distribution<size_t> where (0, s.size() - 1);
    const auto at = where (random);
    switch (random() % 3)
    {
        case 0: s.erase (at, 1); break;
        case 1: s.insert (at, 1, s[at]); break;
        default: s[at] = "{}[],:\"' -.e0"[random() % 13]; break;
    }
    return bytes (s);
}

// A song-like text: nested objects around long arrays of note rows.
juce::String noteRows (int count)
{
    juce::MemoryOutputStream rows;
    for (int i = 0; i < count; ++i)
        rows << (i > 0 ? ",\n" : "") << "  [" << i * 0.06 << ", 0.05, " << (36 + i % 48) << ", " << (1 + i % 127) << "]";
    return "{\"format\": \"brenvo-project\", \"tracks\": [{\"clips\": [{\"midi\": true, \"notes\": [\n"
           + rows.toString() + "]}]}]}";
}
} // namespace

TEST (JsonReader, ReadsEveryTextAsTheFrameworkDoes)
{
    const std::vector<std::string> cases {
        // Values and their types.
        "[0, -0, 7, -7, 2147483647, 2147483648, -2147483648, -2147483649, 123456789012345678]",
        "[1.5, -2.25, 1e3, 1E-3, 2e+2, 0.1, -  5, -\n6.5, 1e400, 00012]",
        "{\"a\": true, \"b\": false, \"c\": null, \"d\": \"text\", \"e\": [], \"f\": {}}",
        "{'single': 1}",
        "['single', \"double\"]",
        // Strings: every escape, unknown ones, UTF-8 and code units.
        R"(["\n\t\r\b\f\a\/\\\"\'", "\q\z", "\u0041\u00e9\u010d", "\uD83D\uDE00", "\uffff"])",
        "[\"Zp\xc4\x9bv \xf0\x9f\x8e\xb5 \xe2\x82\xac\"]",
        // Duplicate keys keep the first place and the last value; trailing commas are taken.
        "{\"a\": 1, \"b\": 2, \"a\": 3}",
        "{\"a\": {\"x\": 1}, \"a\": {\"y\": 2}}",
        "[1, 2, ]",
        "{\"a\": 1, }",
        // Whitespace of every kind, and what follows the value.
        "\v\f [ 1 ,\v2\f]",
        "\xc2\xa0[1, 2]",
        "[1,\xe2\x80\x83 2]",
        "[1] trailing words",
        "   ",
        "",
        // An overlong comma is a comma to the framework's decoder.
        "[1\xc0\xac 2]",
        // Errors, each with its place.
        "[1, 2",
        "[1 2]",
        "[,1]",
        "[1,,2]",
        "{\"a\" 1}",
        "{\"a\": 1 \"b\": 2}",
        "{a: 1}",
        "{\"\": 1}",
        "{\"a\": 1",
        "[\"open",
        "[\"bad \\u12G4\"]",
        "[\"nul \\u0000 inside\"]",
        "[\"ends with \\",
        "[tru]",
        "[nul]",
        "[falsey]",
        "[5x]",
        "[1.2.3]",
        "[-x]",
        "[\n\n  {\"a\": [1, 2,\n   3 4]}]",
        "[\"\xc4\x9b\xc4\x9b\", \xc4\x9b]",
        "17",
        "\"text\"",
        "@",
    };
    for (const auto& c : cases)
        expectSameParse (bytes (c));
}

TEST (JsonReader, RandomTextsReadAsTheFrameworkReadsThem)
{
    std::mt19937 random (20240611);
    for (int i = 0; i < 3000; ++i)
        expectSameCheckedParse (randomText (random));

    const std::string valid = R"({"format": "brenvo-project", "version": 3, "tempoMap": [[0, 120.5, 4, 4]],
        "tracks": [{"uid": 7, "name": "Zp\u011bv", "kind": "midi", "clips": [{"midi": true, "start": 1e-3,
        "notes": [[0, 0.25, 60, 100], [0.5, -1, 200, 0]]}], "effects": [{"type": "eq", "p": [0.1, 2]}]}]})";
    for (int i = 0; i < 3000; ++i)
        expectSameCheckedParse (mutated (valid, random));
}

TEST (JsonReader, TellsItsProgressAndStopsWhenAsked)
{
    const auto text = noteRows (40000); // about 1.2 MB
    const auto expectedReports = (int) (text.getNumBytesAsUTF8() / (size_t) jsonProgressBytes);

    std::vector<double> seen;
    juce::var value;
    bool stopped = true;
    ASSERT_TRUE (parseJsonText (text, value, [&seen] (double done) {
        seen.push_back (done);
        return true;
    }, stopped).wasOk());
    EXPECT_FALSE (stopped);
    EXPECT_NEAR ((int) seen.size(), expectedReports, 2);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_GT (seen[i], 0.0);
        EXPECT_LT (seen[i], 1.0);
        if (i > 0)
        {
            EXPECT_GT (seen[i], seen[i - 1]);
        }
    }
    juce::String where;
    EXPECT_TRUE (same (value, juce::JSON::parse (text), where)) << where;

    // Stopped at the third report: no more reports, and the value stays as it was.
    int reports = 0;
    juce::var untouched = "before";
    const auto result = parseJsonText (text, untouched, [&reports] (double) { return ++reports < 3; }, stopped);
    EXPECT_TRUE (stopped);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (reports, 3);
    EXPECT_EQ (untouched.toString(), "before");

    // Through the checks in front: their share comes first, then the parse's, and a stop in either
    // gives no error to show.
    seen.clear();
    juce::String error;
    ASSERT_TRUE (parseJsonChecked (text, value, error, { 64, 1 << 20 }, [&seen] (double done) {
        seen.push_back (done);
        return true;
    })) << error;
    EXPECT_NEAR ((int) seen.size(), 2 * expectedReports, 4);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_GT (seen.front(), 0.0);
    EXPECT_LT (seen.back(), 1.0);
    for (int stopAt : { 1, expectedReports + 2 })
    {
        reports = 0;
        untouched = "before";
        EXPECT_FALSE (parseJsonChecked (text, untouched, error, { 64, 1 << 20 }, [&] (double) { return ++reports < stopAt; }));
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ (reports, stopAt);
        EXPECT_EQ (untouched.toString(), "before");
    }
}

// Where it parts from the framework's parser: it descends no deeper than the limit, counted on the
// characters as it decodes them, overlong forms of brackets among them.
TEST (JsonReader, DescendsNoDeeperThanTheLimit)
{
    const auto nested = [] (const std::string& level, int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += level;
        return bytes (s);
    };
    juce::var value;
    bool stopped = false;
    ASSERT_TRUE (parseJsonText (nested ("[", maxNestingDepth) + nested ("]", maxNestingDepth), value, {}, stopped).wasOk());

    for (const auto* level : { "[", "{\"a\":", "\xc1\x9b", "\xe0\x81\xbb\"a\":" })
    {
        SCOPED_TRACE (level);
        const auto result = parseJsonText (nested (level, 300000), value, {}, stopped);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().endsWith ("Nested too deeply")) << result.getErrorMessage();
    }
}
