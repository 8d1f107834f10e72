// The one guarded reader: which files it opens, how much it reads, the checks in front of the
// framework's JSON and XML parsers, and how a broken settings file is kept aside.

#include "platform/GuardedReader.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace brenvo;

namespace
{
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

juce::String repeated (const char* piece, int times) { return juce::String::repeatedString (piece, times); }

// Elements nested `depth` deep: <a><a>…</a></a>.
juce::String nestedXml (int depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); }

juce::String nestedJson (int depth) { return repeated ("[", depth) + repeated ("]", depth); }

// A file of the given size that takes no disk space.
juce::File sparseFile (const juce::File& file, juce::int64 size)
{
    file.create();
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
    return file;
}

juce::File makePipe (const juce::File& file)
{
    EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    return file;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> open { { &root, 1 } };
    while (! open.empty())
    {
        const auto [e, depth] = open.back();
        open.pop_back();
        deepest = std::max (deepest, depth);
        for (auto* child : e->getChildIterator())
            open.push_back ({ child, depth + 1 });
    }
    return deepest;
}
} // namespace

TEST (GuardedReader, OnlyRegularFilesUpToTheCapAreRead)
{
    const auto folder = test::freshFolder ("lezeni");
    const auto text = folder.getChildFile ("a.txt");
    ASSERT_TRUE (text.replaceWithText ("12345"));
    ASSERT_TRUE (text.createSymbolicLink (folder.getChildFile ("odkaz.txt"), true));
    const auto utf16 = folder.getChildFile ("utf16.txt");
    const unsigned char utf16Bytes[] = { 0xff, 0xfe, 'Z', 0, 0x1b, 0x01 }; // BOM, "Zě"
    ASSERT_TRUE (utf16.replaceWithData (utf16Bytes, sizeof (utf16Bytes)));

    struct Case
    {
        const char* what;
        juce::File file;
        juce::int64 cap;
        ReadProblem problem;
        const char* content;
    };
    const Case cases[] = {
        { "regular file", text, 100, ReadProblem::none, "12345" },
        { "exactly the cap", text, 5, ReadProblem::none, "12345" },
        { "one byte over the cap", text, 4, ReadProblem::tooLarge, "" },
        { "link to a file", folder.getChildFile ("odkaz.txt"), 100, ReadProblem::none, "12345" },
        { "UTF-16 with its mark", utf16, 100, ReadProblem::none, "Zě" },
        { "missing", folder.getChildFile ("chybi.txt"), 100, ReadProblem::missing, "" },
        { "below a file", text.getChildFile ("x"), 100, ReadProblem::missing, "" },
        { "folder", folder, 100, ReadProblem::folder, "" },
        { "pipe", makePipe (folder.getChildFile ("roura.json")), 100, ReadProblem::notAFile, "" },
        { "device", juce::File ("/dev/zero"), 100, ReadProblem::notAFile, "" },
        { "huge sparse file", sparseFile (folder.getChildFile ("velky.xml"), juce::int64 (8) << 30), maxSettingsFileBytes,
          ReadProblem::tooLarge, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String read = "old";
        EXPECT_EQ (readFileText (c.file, c.cap, read), c.problem);
        EXPECT_EQ (read, u8 (c.content));
    }

    // A file the user may not read, and one in a folder the user may not enter.
    const auto closed = test::freshFolder ("zavreno");
    const auto secret = closed.getChildFile ("tajne.json");
    ASSERT_TRUE (secret.replaceWithText ("{}"));
    ASSERT_TRUE (text.copyFileTo (folder.getChildFile ("b.txt")));
    ASSERT_EQ (::chmod (folder.getChildFile ("b.txt").getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (::chmod (closed.getFullPathName().toRawUTF8(), 0), 0);
    test::letOthersThrough (folder);
    ASSERT_EQ (::chmod (text.getFullPathName().toRawUTF8(), 0644), 0);
    {
        const test::AsOtherUser other;
        juce::String read;
        EXPECT_EQ (readFileText (text, 100, read), ReadProblem::none);
        EXPECT_EQ (readFileText (folder.getChildFile ("b.txt"), 100, read), ReadProblem::noPermission);
        EXPECT_EQ (readFileText (secret, 100, read), ReadProblem::noPermission);
    }
    ::chmod (closed.getFullPathName().toRawUTF8(), 0700);

    // Every problem has its own sentence, naming the file.
    juce::StringArray sentences;
    for (auto problem : { ReadProblem::missing, ReadProblem::noPermission, ReadProblem::folder, ReadProblem::notAFile,
                          ReadProblem::tooLarge, ReadProblem::unreadable })
    {
        EXPECT_TRUE (readProblemText (problem, text).endsWith (text.getFullPathName()));
        sentences.addIfNotAlreadyThere (readProblemText (problem, text));
    }
    EXPECT_EQ (sentences.size(), 6);
}

// Large files are read in pieces that tell their progress, and their text comes out the same
// with and without, each invalid byte marked wherever a character or a fault falls against the
// pieces.
TEST (GuardedReader, LargeTextTellsItsProgressAndMarksEachInvalidByte)
{
    const auto folder = test::freshFolder ("velky-text");
    constexpr size_t piece = size_t (4) << 20;
    const auto ascii = [] (size_t size) { return std::string (size, 'a'); };
    const auto put = [] (std::string s, size_t at, const std::string& what) { return s.replace (at, what.size(), what); };

    struct Case
    {
        const char* what;
        std::string bytes;
        int invalid;
    };
    const std::vector<Case> cases {
        { "two-byte character across the first piece's end", put (ascii (9 << 20), piece - 1, "\xc4\x9b"), 0 },
        { "three- and four-byte characters across pieces",
          put (put (ascii (9 << 20), piece - 2, "\xe2\x82\xac"), 2 * piece - 1, "\xf0\x9f\x8e\xb5"), 0 },
        { "a stray byte in the second piece", put (ascii (9 << 20), piece + 100, "\xe9"), 1 },
        { "a sequence cut short at the very end", ascii (5 << 20) + "\xc4", 1 },
        { "a zero byte before a stray one", put (put (ascii (9 << 20), piece + 5, std::string (1, '\0')), 2 * piece + 7, "\xff"), 0 },
        { "a UTF-8 mark", "\xef\xbb\xbf" + ascii (5 << 20), 0 },
        { "a UTF-16 mark", std::string ("\xff\xfe" "Z\0\x1b\x01", 6), 0 },
        { "one byte", "x", 0 },
        { "one stray byte", "\xff", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("text.bin");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        std::vector<double> seen;
        juce::String whole, pieces;
        int invalid = -1;
        ASSERT_EQ (readFileText (file, juce::int64 (64) << 20, whole), ReadProblem::none);
        ASSERT_EQ (readFileText (file, juce::int64 (64) << 20, pieces, [&seen] (double done) {
            seen.push_back (done);
            return true;
        }, &invalid), ReadProblem::none);
        EXPECT_EQ (pieces.getNumBytesAsUTF8(), whole.getNumBytesAsUTF8());
        EXPECT_TRUE (pieces == whole);
        EXPECT_EQ (invalid, c.invalid);
        // Valid UTF-8 throughout, each invalid byte one character.
        if (c.invalid > 0)
            EXPECT_EQ ((size_t) pieces.length(), c.bytes.size());
        const char* raw = pieces.toRawUTF8();
        EXPECT_EQ (firstInvalidUtf8 (raw, std::strlen (raw)), std::strlen (raw));
        EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
        if (c.bytes.size() > piece)
        {
            EXPECT_GE (seen.size(), c.bytes.size() / piece);
            EXPECT_DOUBLE_EQ (seen.back(), 1.0);
        }
    }

    // Stopped: nothing read.
    const auto file = folder.getChildFile ("text.bin");
    ASSERT_TRUE (file.replaceWithText (juce::String (ascii (9 << 20))));
    juce::String text = "old";
    EXPECT_EQ (readFileText (file, juce::int64 (64) << 20, text, [] (double) { return false; }), ReadProblem::stopped);
    EXPECT_TRUE (text.isEmpty());
}

// Text is read as UTF-8: each byte that is no character of it is marked U+FFFD and counted, the
// characters around it stay as they are, and nothing is read again in another encoding.
TEST (GuardedReader, EachInvalidByteIsMarkedAndTheRestReadsAsUtf8)
{
    const auto folder = test::freshFolder ("znaky");
    const auto file = folder.getChildFile ("text.txt");
    const std::string mark = "\xef\xbf\xbd";
    struct Case
    {
        const char* what;
        std::string bytes, text;
        int invalid;
    };
    const std::vector<Case> cases {
        { "one 0xFF in a name", "Zp\xc4\x9bv \xe2\x80\x93 refr\xc3\xa9n\xff", "Zp\xc4\x9bv \xe2\x80\x93 refr\xc3\xa9n" + mark, 1 },
        { "above U+10FFFF", "a\xf4\x90\x80\x80" "b", "a" + mark + mark + mark + mark + "b", 4 },
        { "beyond every lead byte", "\xf8\x88\x80\x80\x80", mark + mark + mark + mark + mark, 5 },
        { "a surrogate", "x\xed\xa0\x80y", "x" + mark + mark + mark + "y", 3 },
        { "an overlong slash", "\xc0\xaf", mark + mark, 2 },
        { "a cut sequence", "\xe2\x82" "x", mark + mark + "x", 2 },
        { "valid four bytes and a mark of its own", "\xf0\x9f\x8e\xb5" + mark, "\xf0\x9f\x8e\xb5" + mark, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        juce::String text;
        int invalid = -1;
        ASSERT_EQ (readFileText (file, 1000, text, {}, &invalid), ReadProblem::none);
        EXPECT_EQ (std::string (text.toRawUTF8()), c.text);
        EXPECT_EQ (invalid, c.invalid);
    }

    // A settings file with an invalid byte is used, its original kept aside, and the user told once.
    takeMarkedSettings();
    const auto json = folder.getChildFile ("zkratky.json");
    const std::string bytes = "{\"jm\xc3\xa9no\": \"Sada \xff\"}";
    ASSERT_TRUE (json.replaceWithData (bytes.data(), bytes.size()));
    EXPECT_EQ (readSettingsJson (json)[juce::Identifier (u8 ("jméno"))].toString(), u8 ("Sada \xef\xbf\xbd"));
    const auto told = takeMarkedSettings();
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].startsWith (json.getFullPathName() + ": 1 ")) << told[0];
    EXPECT_EQ (folder.getChildFile ("zkratky-poskozene.json").getSize(), (juce::int64) bytes.size());
    readSettingsJson (json);
    EXPECT_TRUE (takeMarkedSettings().isEmpty());
}

TEST (GuardedReader, JsonIsCheckedBeforeTheFrameworkParsesIt)
{
    struct Case
    {
        const char* what;
        juce::String text;
        const char* errorStart; // nullptr: parses
    };
    const Case cases[] = {
        { "256 levels", nestedJson (256), nullptr },
        { "257 levels", nestedJson (257), "Soubor je poškozený: data jsou vnořená příliš hluboko." },
        { "200,000 levels", nestedJson (200000), "Soubor je poškozený: data jsou vnořená příliš hluboko." },
        { "deep in an object", "{\"a\": " + nestedJson (100000), "Soubor je poškozený: data jsou vnořená" },
        { "brackets in text do not count", "[\"" + repeated ("[", 1000) + "\"]", nullptr },
        { "lone minus at the end", "[1, -", "Soubor je poškozený: obsahuje neplatné číslo." },
        { "minus before text", "{\"a\": -x}", "Soubor je poškozený: obsahuje neplatné číslo." },
        { "blank", " \r\n\t", "Soubor je prázdný." },
        { "a number alone", "5", "Soubor je poškozený nebo to není JSON" },
        { "syntax error", "{\n  \"a\": tru\n}", "Soubor je poškozený nebo to není JSON (řádek 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::var value;
        juce::String error;
        const bool ok = parseJsonChecked (c.text, value, error);
        EXPECT_EQ (ok, c.errorStart == nullptr) << error;
        if (c.errorStart != nullptr)
        {
            EXPECT_TRUE (error.startsWith (u8 (c.errorStart))) << error;
        }
    }

    // Integers too long for the framework come back as the doubles they stand for.
    juce::var value;
    juce::String error;
    ASSERT_TRUE (parseJsonChecked ("[123456789012345678901234567890, -99999999999999999999, 1e99999]", value, error));
    EXPECT_DOUBLE_EQ ((double) value[0], 1.2345678901234568e29);
    EXPECT_DOUBLE_EQ ((double) value[1], -1.0e20);

    // Beyond a double's range: its largest, so that what is read can be written back as read.
    ASSERT_TRUE (parseJsonChecked ("[1e99999, -1e400, " + repeated ("9", 400) + ", 1.797693134862316e308, 1e-999]", value, error));
    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ ((double) value[0], largest);
    EXPECT_EQ ((double) value[1], -largest);
    EXPECT_EQ ((double) value[2], largest);
    EXPECT_EQ ((double) value[3], largest);
    EXPECT_EQ ((double) value[4], 0.0);
}

// Every distinct name enters the framework's pool of names, each at a cost growing with the pool:
// the names (and values) of a file are counted on its text, before any reaches the framework.
TEST (GuardedReader, FilesWithTooManyNamesOrValuesAreRefused)
{
    // {"k0": 0, "k1": 0, …} in objects of `perObject` members.
    const auto keys = [] (int count, int perObject)
    {
        juce::MemoryOutputStream text;
        text << "[{";
        for (int i = 0; i < count; ++i)
            text << (i == 0 ? "" : i % perObject == 0 ? "}, {" : ", ") << "\"k" << i << "\": 0";
        return text.toString() + "}]";
    };
    // <a k0="" k1="" …/> in elements of `perElement` attributes.
    const auto attributes = [] (int count, int perElement)
    {
        juce::MemoryOutputStream text;
        text << "<r><a";
        for (int i = 0; i < count; ++i)
            text << (i == 0 || i % perElement != 0 ? "" : "/><a") << " k" << i << "=\"\"";
        return text.toString() + "/></r>";
    };
    const auto names = u8 ("Soubor je poškozený: obsahuje příliš mnoho různých názvů.");
    const auto values = u8 ("Soubor je poškozený: obsahuje příliš mnoho hodnot.");
    const auto limit = settingsReadLimits.names;

    const ReadLimits few { limit, 1000 };
    struct Case
    {
        const char* what;
        juce::String text;
        juce::String error; // empty: parses
        ReadLimits limits = settingsReadLimits;
    };
    const Case jsonCases[] = {
        { "names up to the limit", keys (limit, limit), {} },
        { "one name more", keys (limit + 1, limit + 1), names },
        { "200,000 names in small objects", keys (200000, 10), names },
        { "one name many times", "[" + repeated ("{\"k\": 1, \"k\": 2}, ", 100000) + "{}]", {} },
        { "strings that are no names", "[" + repeated ("\"k\", ", 100) + keys (limit, 1).substring (1), {} },
        { "values up to the limit", "[" + repeated ("0,", 998) + "0]", {}, few },
        { "one value more", "[" + repeated ("0,", 999) + "0]", values, few },
        { "members count as values", "{" + repeated ("\"k\": null, ", 999) + "\"k\": true}", values, few },
        { "1,100,000 values", "[" + repeated ("[], ", 1100000) + "0]", values },
    };
    for (const auto& c : jsonCases)
    {
        SCOPED_TRACE (c.what);
        juce::var value;
        juce::String error;
        EXPECT_EQ (parseJsonChecked (c.text, value, error, c.limits), c.error.isEmpty());
        EXPECT_EQ (error, c.error);
    }

    const Case xmlCases[] = {
        { "names up to the limit", attributes (limit, 100), {} },
        { "one name more", attributes (limit + 1, 100), names },
        { "200,000 names on one element", attributes (200000, 200000), names },
        { "element names do not count", "<r>" + repeated ("<b x=\"1\"/>", 10000) + "</r>", {} },
        { "elements and attributes up to the limit", "<r>" + repeated ("<b x=\"1\"/>", 499) + "<b/></r>", {}, few },
        { "one more", "<r>" + repeated ("<b x=\"1\"/>", 500) + "</r>", values, few },
        { "2,000,000 elements", "<r>" + repeated ("<b/>", 2000000) + "</r>", values },
    };
    for (const auto& c : xmlCases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        EXPECT_EQ (parseXmlChecked (c.text, error, c.limits) != nullptr, c.error.isEmpty());
        EXPECT_EQ (error, c.error);
    }

    // The writer's check without parsing.
    juce::String error;
    EXPECT_TRUE (jsonWithinLimits (keys (10, 10), { 10, 100 }, error));
    EXPECT_FALSE (jsonWithinLimits (keys (11, 11), { 10, 100 }, error));
    EXPECT_EQ (error, names);
    EXPECT_FALSE (jsonWithinLimits (keys (60, 1), { 100, 100 }, error)); // 60 objects, 60 members, the array
    EXPECT_EQ (error, values);

    // A settings file of too many names is kept aside like any broken one.
    const auto folder = test::freshFolder ("mnoho-nazvu");
    const auto json = folder.getChildFile ("profil.json");
    const auto xml = folder.getChildFile ("zvuk.xml");
    ASSERT_TRUE (json.replaceWithText (keys (200000, 200000).substring (1).dropLastCharacters (1)));
    ASSERT_TRUE (xml.replaceWithText (attributes (200000, 200000).replace ("<r><a", "<DEVICESETUP").replace ("/></r>", "/>")));
    EXPECT_TRUE (readSettingsJson (json).isVoid());
    EXPECT_EQ (readSettingsXml (xml, "DEVICESETUP"), nullptr);
    EXPECT_EQ (folder.getChildFile ("profil-poskozene.json").getSize(), json.getSize());
    EXPECT_EQ (folder.getChildFile ("zvuk-poskozene.xml").getSize(), xml.getSize());
}

TEST (GuardedReader, XmlIsCheckedBeforeTheFrameworkParsesIt)
{
    // What the framework writes reads back the same: header, attributes with every escape, text,
    // CDATA-free content, nested lists.
    juce::XmlElement written ("KNOWNPLUGINS");
    for (int i = 0; i < 3; ++i)
    {
        auto* plugin = written.createNewChildElement ("PLUGIN");
        plugin->setAttribute ("name", u8 ("Zvláštní <\"&'> ") + juce::String (i) + "\r\n\ttab");
        plugin->setAttribute ("uid", juce::String::toHexString (0x7f00 + i));
        plugin->createNewChildElement ("STATE")->addTextElement (u8 ("text & <víc>"));
    }
    juce::String error;
    const auto back = parseXmlChecked (written.toString(), error);
    ASSERT_NE (back, nullptr) << error;
    EXPECT_TRUE (back->isEquivalentTo (&written, false));

    struct Case
    {
        const char* what;
        juce::String text;
        const char* errorStart; // nullptr: parses
    };
    const char* tooDeep = "Soubor je poškozený: data jsou vnořená příliš hluboko.";
    const char* notXml = "Soubor je poškozený nebo to není XML";
    const Case cases[] = {
        { "256 levels", nestedXml (256), nullptr },
        { "257 levels", nestedXml (257), tooDeep },
        { "200,000 levels", "<?xml version=\"1.0\"?>\n<DEVICESETUP>" + nestedXml (200000) + "</DEVICESETUP>", tooDeep },
        { "200,000 open tags", repeated ("<a>", 200000), tooDeep },
        { "self-closed siblings do not count", "<a>" + repeated ("<b x='1'/>", 2000) + "</a>", nullptr },
        { "tags in comments, CDATA and attributes do not count",
          "<!-- <x> --><?pi <y>?><a t='" + repeated ("<b>", 300) + "'><!--" + repeated ("<c>", 300) + "--><![CDATA["
              + repeated ("<d>", 300) + "]]>&lt;&#60;&#x3C;</a>",
          nullptr },
        { "an instruction inside the root, then text", "<a><?pi x?>text</a>", notXml },
        { "entities of a document type", "<!DOCTYPE a [<!ENTITY e \"<b><b><b>\">]><a>&e;</a>", notXml },
        { "unknown entity standing for tags", "<a>&" + repeated ("<b>", 1000) + ";</a>", notXml },
        { "character zero", "<a>&#0;</a>", notXml },
        { "character beyond Unicode", "<a>&#x110000;</a>", notXml },
        { "end tag of another element", "<a><b></a></b>", notXml },
        { "unclosed", "<a><b></b>", notXml },
        { "unterminated comment", "<a><!-- </a>", notXml },
        { "attribute without quotes", "<a x=1/>", notXml },
        { "text only", "ahoj", notXml },
        { "blank", "  \n", "Soubor je prázdný." },
        { "what follows the root is never read", "<a/>" + repeated ("<b>", 1000), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto xml = parseXmlChecked (c.text, error);
        EXPECT_EQ (xml != nullptr, c.errorStart == nullptr) << error;
        if (c.errorStart != nullptr)
        {
            EXPECT_TRUE (error.startsWith (u8 (c.errorStart))) << error;
        }
        else if (xml != nullptr)
        {
            EXPECT_LE (depthOf (*xml), maxNestingDepth);
        }
    }

    // A malformed UTF-8 sequence would have the framework's parser step over the "<" after it. (Text
    // read from a file never holds one: each such byte is marked.)
    const char broken[] = "<a><b>\xf0</b><b>\xf0</b></a>";
    EXPECT_EQ (parseXmlChecked (juce::String::fromUTF8 (broken, (int) sizeof (broken) - 1), error), nullptr);
    EXPECT_TRUE (error.contains ("UTF-8")) << error;
    int invalid = 0;
    EXPECT_NE (parseXmlChecked (decodeFileText (juce::MemoryBlock (broken, sizeof (broken) - 1), invalid), error), nullptr);
    EXPECT_EQ (invalid, 2);

    EXPECT_EQ (parseXmlChecked ("<a>\n<b>\n<c x=y/>", error), nullptr);
    EXPECT_TRUE (error.contains (u8 ("řádek 3, sloupec 6"))) << error;
}

TEST (GuardedReader, BrokenSettingsGiveDefaultsAndAreKeptAsideOnce)
{
    const auto folder = test::freshFolder ("nastaveni");
    const auto json = folder.getChildFile ("zvuk-predvolby.json");
    const auto xml = folder.getChildFile ("zvuk.xml");
    const auto deepJson = nestedJson (200000);
    takeKeptAsideSettings(); // what tests before kept aside

    // Missing: defaults, nothing written.
    EXPECT_TRUE (readSettingsJson (json).isVoid());
    EXPECT_EQ (readSettingsXml (xml, "DEVICESETUP"), nullptr);
    EXPECT_TRUE (namesIn (folder).isEmpty());

    // Broken: defaults, and a copy beside it; the broken file itself stays as it was.
    ASSERT_TRUE (json.replaceWithText (deepJson));
    EXPECT_TRUE (readSettingsJson (json).isVoid());
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "zvuk-predvolby-poskozene.json", "zvuk-predvolby.json" }));
    EXPECT_TRUE (folder.getChildFile ("zvuk-predvolby-poskozene.json").loadFileAsString() == deepJson);
    EXPECT_TRUE (json.loadFileAsString() == deepJson);
    // The user is told which file, why, and where its copy is.
    auto told = takeKeptAsideSettings();
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].startsWith (json.getFullPathName() + u8 (": Soubor je poškozený: data jsou vnořená"))) << told[0];
    EXPECT_TRUE (told[0].endsWith (u8 ("„-poskozene“ v názvu."))) << told[0];

    // Read again at the next start: still one copy, told no more. Broken differently: a second one.
    EXPECT_TRUE (readSettingsJson (json).isVoid());
    EXPECT_EQ (namesIn (folder).size(), 2);
    EXPECT_TRUE (takeKeptAsideSettings().isEmpty());
    ASSERT_TRUE (json.replaceWithText ("{\"presets\": ["));
    EXPECT_TRUE (readSettingsJson (json).isVoid());
    EXPECT_EQ (folder.getChildFile ("zvuk-predvolby-poskozene(2).json").loadFileAsString(), "{\"presets\": [");
    EXPECT_EQ (takeKeptAsideSettings().size(), 1);

    ASSERT_TRUE (xml.replaceWithText (nestedXml (200000)));
    EXPECT_EQ (readSettingsXml (xml, "DEVICESETUP"), nullptr);
    EXPECT_EQ (folder.getChildFile ("zvuk-poskozene.xml").getSize(), xml.getSize());

    // Sound files read as before.
    ASSERT_TRUE (json.replaceWithText ("{\"last\": \"A\"}"));
    EXPECT_EQ (readSettingsJson (json)["last"], "A");
    ASSERT_TRUE (xml.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"ALSA\"/>\r\n"));
    ASSERT_NE (readSettingsXml (xml, "DEVICESETUP"), nullptr);
    EXPECT_EQ (namesIn (folder).size(), 5);

    // Readable, but not what belongs under the name: kept aside as well.
    ASSERT_TRUE (json.replaceWithText ("[\"presets\"]"));
    EXPECT_TRUE (readSettingsJson (json).isVoid());
    EXPECT_EQ (readSettingsXml (xml, "KNOWNPLUGINS"), nullptr);
    EXPECT_TRUE (folder.getChildFile ("zvuk-predvolby-poskozene(3).json").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("zvuk-poskozene(2).xml").existsAsFile());
}

TEST (GuardedReader, WhatCannotBeCopiedIsMovedOrLeftAlone)
{
    const auto folder = test::freshFolder ("odlozit");

    // Too large to copy: moved aside, so the next start finds no file and reads nothing.
    const auto huge = sparseFile (folder.getChildFile ("pluginy.xml"), maxSettingsFileBytes + 1);
    EXPECT_EQ (readSettingsXml (huge, "KNOWNPLUGINS"), nullptr);
    EXPECT_FALSE (huge.exists());
    EXPECT_EQ (folder.getChildFile ("pluginy-poskozene.xml").getSize(), maxSettingsFileBytes + 1);

    // A pipe is never opened, an empty file holds nothing to keep.
    const auto pipe = makePipe (folder.getChildFile ("zkratky.json"));
    EXPECT_TRUE (readSettingsJson (pipe).isVoid());
    const auto empty = folder.getChildFile ("hlas-profil.json");
    ASSERT_TRUE (empty.create().wasOk());
    EXPECT_TRUE (readSettingsJson (empty).isVoid());
    EXPECT_EQ (readSettingsText (pipe), "");
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "hlas-profil.json", "pluginy-poskozene.xml", "zkratky.json" }));

    // A copy that cannot be made is reported, and the file stays where it was.
    const auto locked = test::freshFolder ("zamceno");
    const auto broken = locked.getChildFile ("zvuk.xml");
    ASSERT_TRUE (broken.replaceWithText ("<a>"));
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0500), 0);
    juce::String error;
    const bool kept = keepFileAside (broken, error);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0700);
    if (::geteuid() != 0) // root writes anyway
    {
        EXPECT_FALSE (kept);
        EXPECT_TRUE (error.isNotEmpty());
    }
    EXPECT_EQ (broken.loadFileAsString(), "<a>");
}

// The framework decodes overlong UTF-8 forms (C1 9B as "[", C0 BC as "<"): a text of them holds no
// bracket byte, yet its parsers descend once for each. Every parser refuses such text; a file's
// bytes are marked as they are read, so no bracket comes of them: JSON of nothing else is refused,
// XML reads as one element whose text holds the marks. Either way a settings file is kept aside.
TEST (GuardedReader, BracketsInDisguiseNestNoDeeperThanPlainOnes)
{
    const auto folder = test::freshFolder ("prevleky");
    constexpr int levels = 300000; // far past what the stack holds

    struct Case
    {
        const char* what;
        bool json;
        std::string level; // one level of nesting, repeated
        std::string before = {}, after = {};
    };
    const Case cases[] = {
        { "[ in two bytes", true, "\xc1\x9b" },
        { "[ in three bytes", true, "\xe0\x81\x9b" },
        { "[ in four bytes", true, "\xf0\x80\x81\x9b" },
        { "{ in two bytes", true, "\xc1\xbb\"a\":" },
        { "plain [", true, "[" },
        { "< in two bytes", false, "\xc0\xbc" "a>", "<KNOWNPLUGINS>", "</KNOWNPLUGINS>" },
        { "< in three bytes", false, "\xe0\x80\xbc" "a>", "<KNOWNPLUGINS>", "</KNOWNPLUGINS>" },
        { "< in four bytes", false, "\xf0\x80\x80\xbc" "a>", "<KNOWNPLUGINS>", "</KNOWNPLUGINS>" },
        { "plain <", false, "<a>", "<KNOWNPLUGINS>", "</KNOWNPLUGINS>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string bytes = c.before;
        for (int i = 0; i < levels; ++i)
            bytes += c.level;
        bytes += c.after; // well-formed to a check that reads bytes
        const auto text = juce::String::createStringFromData (bytes.data(), (int) bytes.size());
        const auto file = folder.getChildFile (c.json ? "zkratky.json" : "pluginy.xml");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        juce::String error;
        if (c.json)
        {
            juce::var value;
            EXPECT_FALSE (parseJsonChecked (text, value, error));
            EXPECT_TRUE (error.startsWith (u8 ("Soubor je poškozený"))) << error;
            EXPECT_FALSE (parseJsonChecked (text, value, error, settingsReadLimits, [] (double) { return true; }));
            EXPECT_TRUE (error.startsWith (u8 ("Soubor je poškozený"))) << error;
            EXPECT_FALSE (readJsonFile (file, value, error));
            EXPECT_TRUE (error.startsWith (u8 ("Soubor je poškozený"))) << error;
            EXPECT_TRUE (readSettingsJson (file).isVoid());
            EXPECT_EQ (folder.getChildFile ("zkratky-poskozene.json").getSize(), file.getSize());
        }
        else
        {
            EXPECT_EQ (parseXmlChecked (text, error), nullptr);
            EXPECT_TRUE (error.startsWith (u8 ("Soubor je poškozený"))) << error;
            const bool plain = c.level[0] == '<';
            const auto read = readXmlFile (file, error);
            if (plain)
            {
                EXPECT_EQ (read, nullptr);
                EXPECT_TRUE (error.startsWith (u8 ("Soubor je poškozený"))) << error;
            }
            else
            {
                ASSERT_NE (read, nullptr) << error;
                EXPECT_EQ (depthOf (*read), 2); // the list and its one text
            }
            EXPECT_EQ (readSettingsXml (file, "KNOWNPLUGINS") == nullptr, plain);
            EXPECT_EQ (folder.getChildFile ("pluginy-poskozene.xml").getSize(), file.getSize());
        }
        folder.getChildFile (c.json ? "zkratky-poskozene.json" : "pluginy-poskozene.xml").deleteFile();
    }

    // Characters beyond ASCII in their proper forms read as before, in both.
    const char* czech = "žluťoučký kůň \xf0\x9f\x8e\xb5 \xed\xa0\x80";
    juce::var value;
    juce::String error;
    ASSERT_TRUE (parseJsonChecked (u8 ((std::string ("[\"") + czech + "\"]").c_str()), value, error)) << error;
    EXPECT_EQ (value[0].toString(), u8 (czech));
    const auto xml = parseXmlChecked (u8 ((std::string ("<a x=\"") + czech + "\">" + czech + "</a>").c_str()), error);
    ASSERT_NE (xml, nullptr) << error;
    EXPECT_EQ (xml->getStringAttribute ("x"), u8 (czech));
    EXPECT_EQ (xml->getAllSubText(), u8 (czech));
}
