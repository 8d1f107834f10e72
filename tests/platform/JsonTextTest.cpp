/*
 * Pins down the JSON text that toJsonText, JsonTextStream and writeJsonFile produce: layout, line
 * ends, escapes, number forms and block sizes. Trees built with object and array are written out,
 * and the text is compared with literals or JUCE's own writer, or read back by JUCE's parser, jq
 * or Python. Trees that were read back go through sameValue, which also checks member order and
 * value types. Several tests share sampleProject and name its members or array positions, so a
 * change there shifts their expectations.
 */
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brenvo;

namespace
{
// Members keep the order of the list, because a DynamicObject appends new names. A name given
// twice would keep one entry with the later value.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // The var made from this raw pointer holds a reference count, so the object is deleted with
    // the last var that refers to it.
    auto* o = new juce::DynamicObject();
    // Names go through fromUTF8 because juce::String's plain char constructor takes only ASCII,
    // and one sample name is "jméno".
    for (auto& [name, value] : members)
        o->setProperty (juce::Identifier (juce::String::fromUTF8 (name)), value);
    return juce::var (o);
}

juce::var array (std::initializer_list<juce::var> items)
{
    // Going through juce::Array makes an empty list an array of size 0, not a void value, so array
    // ({}) is written as [] and not as null.
    return juce::var (juce::Array<juce::var> (items));
}

// Deep comparison; juce::var compares objects by identity.
::testing::AssertionResult sameValue (const juce::var& a, const juce::var& b, const juce::String& where = "$")
{
    // The path grows by ".name" or "[i]" with each level, so a failure deep in the tree reads like
    // "$.tracks[0].id: value differs: 1 / 2".
    auto fail = [&] (const juce::String& what) { return ::testing::AssertionFailure() << where << ": " << what; };
    if (auto* oa = a.getDynamicObject())
    {
        auto* ob = b.getDynamicObject();
        if (ob == nullptr)
            return fail ("object expected");
        auto& pa = oa->getProperties();
        auto& pb = ob->getProperties();
        if (pa.size() != pb.size())
            return fail ("member count differs");
        // Members are compared by position, so equal members in another order fail. The size check
        // above keeps the index valid in both sets.
        for (int i = 0; i < pa.size(); ++i)
        {
            if (pa.getName (i) != pb.getName (i))
                return fail ("member order differs at " + pa.getName (i).toString());
            auto r = sameValue (pa.getValueAt (i), pb.getValueAt (i), where + "." + pa.getName (i).toString());
            if (! r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (auto* aa = a.getArray())
    {
        auto* ab = b.getArray();
        if (ab == nullptr || aa->size() != ab->size())
            return fail ("array differs");
        for (int i = 0; i < aa->size(); ++i)
        {
            auto r = sameValue ((*aa)[i], (*ab)[i], where + "[" + juce::String (i) + "]");
            if (! r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    // Int and int64 are not told apart: 3 matches 3 whichever type holds it, while 3 against 3.0
    // fails on isDouble.
    if (a.isString() != b.isString() || a.isBool() != b.isBool() || a.isVoid() != b.isVoid() || a.isDouble() != b.isDouble())
        return fail ("type differs: " + a.toString() + " / " + b.toString());
    // Doubles are compared as numbers and without tolerance, since two different doubles may print
    // the same digits. A NaN would not even match itself.
    if (a.isDouble() ? (double) a != (double) b : a.toString() != b.toString())
        return fail ("value differs: " + a.toString() + " / " + b.toString());
    return ::testing::AssertionSuccess();
}

const char* czech = "Nahrávka – žluťoučký kůň úpěl ďábelské ódy; Vokály „sólo“ 🎤";

// The length 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992, so a detour
// through double shows up. In params, index 5 (1e-7) and index 6 (2e-20) are read by position
// further down.
juce::var sampleProject()
{
    // In the text member the spaces after \x1b and \x7f end the hex escapes. Without them the d of
    // "del" and the e of "end" would be read as further hex digits.
    return object ({
        { "format", "brenvo-project" },
        { "version", 3 },
        { "name", juce::String::fromUTF8 (czech) },
        { "tempo", 128.5 },
        { "length", (juce::int64) 9007199254740993LL },
        { "muted", false },
        { "loop", true },
        { "nothing", juce::var() },
        { "params", array ({ 0.5, 0.6667, 0.0, 1.0, -0.125, 1.0e-7, 2.0e-20 }) },
        { "tracks", array ({ object ({ { "id", 1 }, { "jméno", juce::String::fromUTF8 ("Kytara") }, { "clips", array ({}) } }),
                             object ({}) }) },
        { "text", juce::String ("tab\tnew\nline\r\"quote\" back\\slash bell\a esc\x1b del\x7f end") },
    });
}
} // namespace

TEST (JsonText, MatchesJuceLayoutForPlainValues)
{
    // For ASCII text, integers and short doubles JUCE's own writer is the reference layout.
    const auto value = object ({
        { "format", "brenvo-effects" },
        { "version", 1 },
        { "gain", 0.5 },
        { "whole", 2.0 },
        { "on", true },
        { "none", juce::var() },
        { "empty", array ({}) },
        { "emptyObject", object ({}) },
        { "effects", array ({ object ({ { "type", "eq" }, { "params", array ({ 0.25, 1, -3 }) } }), array ({ array ({}), 7 }) }) },
    });
    // The false is JUCE's allOnOneLine, so its writer spreads the value over indented lines as
    // well.
    EXPECT_EQ (toJsonText (value), juce::JSON::toString (value, false));

    // An empty array stays on one line as [], but an empty object still takes two lines, its
    // closing brace at the indent of its name. No line end follows the last brace.
    const char* expected = "{\r\n"
                           "  \"a\": [\r\n"
                           "    1,\r\n"
                           "    {\r\n"
                           "      \"b\": []\r\n"
                           "    }\r\n"
                           "  ],\r\n"
                           "  \"c\": {\r\n"
                           "  }\r\n"
                           "}";
    EXPECT_EQ (toJsonText (object ({ { "a", array ({ 1, object ({ { "b", array ({}) } }) }) }, { "c", object ({}) } })), expected);
}

TEST (JsonText, LineEndsAreCrLfOrLfThroughout)
{
    const auto crlf = toJsonText (sampleProject());
    const auto lf = toJsonText (sampleProject(), LineEnd::lf);
    const std::string a = crlf.toStdString(), b = lf.toStdString();

    int lines = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] == '\n')
        {
            ++lines;
            ASSERT_TRUE (i > 0 && a[i - 1] == '\r') << "bare LF at byte " << i;
        }
        else if (a[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < a.size() && a[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
    // Without this floor the loop would also pass on text that has no line breaks at all.
    EXPECT_GT (lines, 20);
    EXPECT_EQ (b.find ('\r'), std::string::npos);
    // Line breaks inside strings are escaped, so the replacement touches only the layout, and the
    // two forms may differ in nothing else.
    EXPECT_EQ (crlf.replace ("\r\n", "\n"), lf);
}

TEST (JsonText, TextIsReadableUtf8WithValidEscapes)
{
    const auto text = toJsonText (sampleProject()).toStdString();
    EXPECT_NE (text.find (czech), std::string::npos) << "Czech must be written as is";
    EXPECT_NE (text.find (u8"\"jméno\": \"Kytara\""), std::string::npos);
    EXPECT_EQ (text.find ("\\ud"), std::string::npos);
    // With position 0, rfind can match only at the very start, so this checks that no byte order
    // mark leads the text.
    EXPECT_EQ (text.rfind ("\xEF\xBB\xBF", 0), std::string::npos);
    EXPECT_NE (text.find (R"("tab\tnew\nline\r\"quote\" back\\slash bell\u0007 esc\u001b del\u007f end")"), std::string::npos);
    EXPECT_EQ (text.find ("\\a"), std::string::npos);
    // The bytes are read as unsigned, because where char is signed the UTF-8 bytes from 0x80 up
    // would be negative and count as below 0x20.
    for (unsigned char c : text)
        EXPECT_FALSE (c < 0x20 && c != '\r' && c != '\n') << "raw control character " << (int) c;
}

TEST (JsonText, NumbersAreExactAndNeverNanOrInf)
{
    struct Case
    {
        juce::var value;
        const char* text;
    };
    // A whole double in plain form keeps its ".0", so 3.0 reads back as a double and not as an
    // integer. Minus zero loses its sign, and values that JSON cannot express become null.
    const Case cases[] = {
        { 0, "0" },
        { -42, "-42" },
        { (juce::int64) -9007199254740993LL, "-9007199254740993" },
        { 0.0, "0.0" },
        { -0.0, "0.0" },
        { 3.0, "3.0" },
        { -120.0, "-120.0" },
        { 0.1, "0.1" },
        { 0.6667, "0.6667" },
        { 128.5, "128.5" },
        { 123456.789, "123456.789" },
        { 0.1 + 0.2, "0.3" },                    // 0.30000000000000004 has 17 decimals
        { 1.0 / 3.0, "0.333333333333333" },      // at most 15 decimal places
        { 3.141592653589793, "3.141592653589793" },
        { 1.0e-7, "0.0000001" },
        { 2.5e-20, "2.5e-20" },                  // too small for 15 decimals: exponent form
        { 1.0e15, "1e+15" },
        { -6.02214076e23, "-6.02214076e+23" },
        { 44100.0, "44100.0" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
        { juce::var::undefined(), "null" },
        { juce::var(), "null" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (toJsonText (c.value), c.text);
    }

    // Rounding to 15 decimals costs at most half a unit of the 15th; from 10 upwards 15 decimals
    // hold all 17 significant digits, so those values read back bit for bit.
    juce::Random random (3);
    for (int i = 0; i < 2000; ++i)
    {
        // The end of nextInt's range is exclusive, so the exponent runs from -4 to 6 and x stays
        // within 500000 either way. The fixed seed gives the same 2000 values on each run.
        const double x = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -4, 7 }));
        // JUCE's JSON::parse accepts only an object or an array at the top level, so the number is
        // wrapped in an array of one.
        const auto text = toJsonText (array ({ x }));
        const double back = (double) juce::JSON::parse (text)[0];
        // The fixed 5.0e-16 is half a unit of the 15th decimal and dominates for small x. The
        // relative part leaves room for the rounding of the double itself.
        EXPECT_NEAR (back, x, std::abs (x) * 1.0e-15 + 5.0e-16) << text;
        if (std::abs (x) >= 10.0)
        {
            EXPECT_EQ (back, x) << text;
        }
    }
}

TEST (JsonText, RoundTripsThroughJuceParser)
{
    const auto original = sampleProject();
    for (auto lineEnd : { LineEnd::crlf, LineEnd::lf })
    {
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (toJsonText (original, lineEnd), parsed).wasOk());
        // null comes back as void, the 1e-7 and 2e-20 exactly, the int64 as int64.
        EXPECT_TRUE (sameValue (parsed, original));
        // This needs a check of its own, as sameValue accepts an int and an int64 alike.
        EXPECT_TRUE (parsed["length"].isInt64());
        EXPECT_EQ ((juce::int64) parsed["length"], 9007199254740993LL);
    }
}

// Written piece by piece, a value comes out as toJsonText makes it, handed over in blocks of about
// a megabyte, and counted as the checked reader counts it.
TEST (JsonText, AStreamWritesWhatToJsonTextWritesInBlocks)
{
    juce::Array<juce::var> rows;
    // A row takes at least 60 bytes in the indented layout, so 60000 rows make 3.6 million bytes
    // or more, enough for three full blocks and a rest.
    for (int i = 0; i < 60000; ++i)
        rows.add (array ({ i * 0.06, 0.05, 36 + i % 48, 1 + i % 127 }));
    const auto value = object ({ { "project", sampleProject() }, { "rows", rows }, { "empty", object ({}) }, { "none", array ({}) } });

    std::string text;
    std::vector<size_t> blocks;
    // The sink appends to text and blocks by reference, so both are declared before the stream.
    // Returning true tells the stream to go on.
    JsonTextStream out ([&] (const char* data, size_t size) {
        text.append (data, size);
        blocks.push_back (size);
        return true;
    });
    // The same value, partly by its parts and partly whole.
    out.beginObject();
    out.key ("project");
    out.write (sampleProject());
    out.key ("rows");
    out.beginArray();
    for (int i = 0; i < 60000; ++i)
    {
        out.beginArray();
        out.write (i * 0.06);
        out.write (0.05);
        out.write (36 + i % 48);
        out.write (1 + i % 127);
        out.end();
    }
    // The call names no kind: end closes the innermost open array or object, here rows, so each
    // begin needs exactly one end.
    out.end();
    out.key ("empty");
    out.beginObject();
    out.end();
    out.key ("none");
    out.beginArray();
    out.end();
    out.end();
    // Hands over what has not yet filled a block. Without it the end of the text would be missing
    // from the comparison below.
    ASSERT_TRUE (out.flush());

    const auto whole = toJsonText (value);
    EXPECT_EQ (juce::String::fromUTF8 (text.data(), (int) text.size()), whole);
    EXPECT_EQ (out.bytes(), (juce::int64) text.size());
    ASSERT_GT (blocks.size(), 2u);
    // The last block is left out, since flush passes on whatever remains. The others may run past
    // 1048576 bytes, but by less than 4096.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        EXPECT_TRUE (blocks[i] >= (1u << 20) && blocks[i] < (1u << 20) + 4096) << "block " << i << ": " << blocks[i];

    // Exactly at its counts the reader takes the text, one less refuses it.
    juce::String error;
    EXPECT_TRUE (jsonWithinLimits (whole, { out.names(), out.values() }, error)) << error;
    // Each limit is lowered alone, so an error in one count cannot hide behind the other.
    EXPECT_FALSE (jsonWithinLimits (whole, { out.names() - 1, out.values() }, error));
    EXPECT_FALSE (jsonWithinLimits (whole, { out.names(), out.values() - 1 }, error));
    EXPECT_EQ (out.deepest(), 5); // the sample's clips, in a track, in its tracks, in it, in the top object

    // A sink that fails is given nothing more, and the stream says so.
    int calls = 0;
    // The first call already returns false, and any later call would raise the count above 1.
    JsonTextStream failing ([&calls] (const char*, size_t) { return ++calls > 1000; });
    // The value spans several blocks, so the sink fails in the middle of this one write, and
    // failed is set before flush is called.
    failing.write (value);
    EXPECT_TRUE (failing.failed());
    EXPECT_FALSE (failing.flush());
    EXPECT_EQ (calls, 1);
}

TEST (JsonText, FilesParseWithIndependentTools)
{
    BRENVO_REQUIRE_TOOL ("jq");
    BRENVO_REQUIRE_TOOL ("python3");
    auto folder = test::freshFolder ("json");
    auto file = folder.getChildFile (juce::String::fromUTF8 ("projekt žluťoučký.brenvo"));

    juce::String error;
    ASSERT_TRUE (writeJsonFile (file, sampleProject(), error)) << error;
    EXPECT_TRUE (error.isEmpty());

    // jq keeps numbers as doubles, so the int64 is left to Python.
    auto jq = test::runTool ({ "jq", "-r", juce::String::fromUTF8 (".name, .text, .tracks[0].\"jméno\", .params[5], .params[6]"), file.getFullPathName() });
    ASSERT_EQ (jq.exitCode, 0) << jq.output;
    // With -r jq prints strings unescaped, one result per line, so the tab and line ends appear as
    // real characters. It prints the two small numbers in its own form: the file holds 0.0000001
    // where jq shows 1e-07.
    EXPECT_EQ (jq.output, juce::String::fromUTF8 (czech) + "\n"
                              + "tab\tnew\nline\r\"quote\" back\\slash bell\a esc\x1b del\x7f end\n"
                              + "Kytara\n1e-07\n2e-20\n");

    // Python reads it strictly and writes it back in its own form, which JUCE then parses.
    auto python = test::runTool ({ "python3", "-c",
                                   "import json,sys\n"
                                   "raw=open(sys.argv[1],'rb').read()\n"
                                   "assert not raw.startswith(b'\\xef\\xbb\\xbf')\n"
                                   "d=json.loads(raw.decode('utf-8'),parse_constant=lambda c: sys.exit('bad constant '+c))\n"
                                   "assert d['length']==9007199254740993 and d['params'][5]==1e-7 and d['nothing'] is None\n"
                                   "sys.stdout.buffer.write(json.dumps(d,ensure_ascii=False).encode('utf-8'))",
                                   file.getFullPathName() });
    // A failed assert or a NaN or Infinity in the file ends the script with a nonzero code, so
    // this line covers the checks inside the script too.
    ASSERT_EQ (python.exitCode, 0) << python.output;
    // Python's dicts keep insertion order, so the member order that sameValue demands survives the
    // detour.
    EXPECT_TRUE (sameValue (juce::JSON::parse (python.output), sampleProject()));
}
