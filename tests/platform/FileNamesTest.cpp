// Names typed by users as file names: legal, kept inside their folder, short enough in bytes.
#include "platform/FileNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace brenvo;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

// Separators vanish instead of splitting the name, leading dots and blanks go, control characters
// are dropped, and 300 letters are cut to 128. So "../../../../etc/passwd" becomes "etcpasswd",
// one plain name in the folder.
TEST (FileNames, LegalNamesAndWhereTheyLand)
{
    const auto folder = test::freshFolder ("names");
    struct Case
    {
        juce::String name;
        juce::String legal; // empty: no usable name, no file
    };
    const Case cases[] = {
        { cz ("Vokál: 2"), cz ("Vokál 2") },
        { "what? <yes> | \"no\"", "what yes  no" },
        { "../x", "x" },
        { "../../../../etc/passwd", "etcpasswd" },
        { "/etc/x", "etcx" },
        { "a\\b", "ab" },
        { "..", "" },
        { ".", "" },
        { "...", "" },
        { "./", "" },
        { "", "" },
        { "   ", "" },
        { "///", "" },
        { "~", "~" },
        { cz ("~ basy"), cz ("~ basy") },
        { "~root", "~root" },
        { "~/x", "~x" },
        { "a\nb\tc\x7f", "abc" },
        { " Sada 5 ", "Sada 5" },
        { ".hidden", "hidden" },
        { ". . .x", "x" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 128) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::legalFileName (c.name), c.legal) << c.name;
        const auto file = platform::childFileNamed (folder, c.name, ".bvfx");
        // No usable name must mean no file, not a hidden one called just ".bvfx".
        if (c.legal.isEmpty())
            EXPECT_EQ (file, juce::File()) << c.name;
        else
        {
            // juce::File::getChildFile takes a name starting with "~" as an absolute path, so
            // joining "~root" that way would leave the folder. This check catches it.
            EXPECT_EQ (file.getParentDirectory(), folder) << c.name;
            EXPECT_EQ (file.getFileName(), c.legal + ".bvfx") << c.name;
            EXPECT_TRUE (platform::liesInside (file, folder)) << c.name;
        }
    }
}

TEST (FileNames, LongCzechNamesAreCutOnCharacterBoundaries)
{
    // The letters take 2, 1, 3 and 4 bytes in UTF-8, so a cut by bytes is tried against each
    // character length.
    for (const char* letter : { "ž", "a", "€", "𝄞" })
        for (int count : { 60, 99, 100, 101, 127, 128, 129, 300 })
        {
            const auto name = juce::String::repeatedString (cz (letter), count);
            const auto legal = platform::legalFileName (name);
            const auto bytes = (int) std::strlen (legal.toRawUTF8());
            EXPECT_LE (bytes, platform::maxFileNameBytes) << letter << count;
            EXPECT_TRUE (name.startsWith (legal)) << "cut inside a character: " << letter << count;
            EXPECT_TRUE (legal.containsOnly (cz (letter))) << letter << count;
            const int letterBytes = (int) std::strlen (letter);
            // The cut may waste less than one letter below the tightest of three bounds: the
            // input, 128 characters and the byte limit. For 300 of "€", at 3 bytes each, the first
            // two are 900 and 384 bytes.
            EXPECT_GT (bytes, std::min ({ count * letterBytes, 128 * letterBytes, platform::maxFileNameBytes }) - letterBytes)
                << "cut shorter than needed: " << letter << count;
        }
}

TEST (FileNames, InsideIsAPathPrefixOnWholeNames)
{
    const juce::File folder ("/home/u/.config/Brenvo/presets");
    EXPECT_TRUE (platform::liesInside (folder.getChildFile ("a.bvfx"), folder));
    EXPECT_TRUE (platform::liesInside (folder.getChildFile ("Moje/a.bvfx"), folder));
    EXPECT_FALSE (platform::liesInside (folder, folder));
    // "presets-old" starts with the same letters as "presets", so comparing bare strings would
    // wrongly take it as inside.
    EXPECT_FALSE (platform::liesInside (juce::File ("/home/u/.config/Brenvo/presets-old/a.bvfx"), folder));
    EXPECT_FALSE (platform::liesInside (juce::File ("/home/u/.config/Brenvo/a.bvfx"), folder));
    // An empty folder path is a prefix of every path, yet nothing may count as inside it.
    EXPECT_FALSE (platform::liesInside (juce::File ("/etc/passwd"), juce::File()));
}

// Links are resolved on both sides, except the name's own last step: a link inside is itself inside.
TEST (FileNames, InsideIsDecidedOnRealPaths)
{
    const auto root = test::freshFolder ("inside-links");
    const auto folder = root.getChildFile ("Brenvo"), outside = root.getChildFile ("home");
    folder.createDirectory();
    outside.getChildFile ("Projekty").createDirectory();
    outside.getChildFile (".profile").create();
    // The link is made at the argument and leads to the object it is called on: "domov", inside
    // Brenvo, leads out to "home".
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("domov"), true));
    ASSERT_TRUE (folder.createSymbolicLink (root.getChildFile ("odkaz-na-Brenvo"), true));

    const auto throughLink = folder.getChildFile ("domov/.profile");
    EXPECT_FALSE (platform::liesInside (throughLink, folder));
    // "novy" does not exist yet, so the answer has to come from the part that does:
    // "domov/Projekty" really lies in "home".
    EXPECT_FALSE (platform::liesInside (folder.getChildFile ("domov/Projekty/novy/a.brenvo"), folder));
    EXPECT_TRUE (platform::liesInside (throughLink, outside));
    EXPECT_TRUE (platform::liesInside (folder.getChildFile ("domov"), folder)); // the link itself
    EXPECT_EQ (platform::realLocation (throughLink), outside.getChildFile (".profile"));

    // A folder named through a link is the folder it leads to.
    EXPECT_TRUE (platform::liesInside (folder.getChildFile ("Brenvo"), root.getChildFile ("odkaz-na-Brenvo")));
    EXPECT_TRUE (platform::liesInside (root.getChildFile ("odkaz-na-Brenvo/novy/a"), folder));
    EXPECT_EQ (platform::realFolder (root.getChildFile ("odkaz-na-Brenvo/novy")), folder.getChildFile ("novy"));
}

// Numbered as juce::File::getNonexistentChildFile numbers, joined as text.
TEST (FileNames, FreeNamesAreNumberedByTheFrameworksRules)
{
    const auto folder = test::freshFolder ("free");
    // Creates each file it is given, so the next call for the same name must find another one; the
    // calls below depend on their order. A name that gives no file returns "" and creates nothing.
    auto take = [&] (const juce::String& name, bool brackets)
    {
        const auto file = platform::freeChildFileNamed (folder, name, ".bvfx", brackets);
        if (file != juce::File())
            file.create();
        return file.getFileName();
    };
    EXPECT_EQ (take ("Basy", false), "Basy.bvfx");
    EXPECT_EQ (take ("Basy", false), "Basy2.bvfx");
    EXPECT_EQ (take ("Basy", false), "Basy3.bvfx");
    EXPECT_EQ (take ("Mix 7", false), "Mix 7.bvfx");
    // After a digit the number is set off by "_": a bare 2 would turn "Mix 7" into "Mix 72".
    EXPECT_EQ (take ("Mix 7", false), "Mix 7_2.bvfx");
    EXPECT_EQ (take ("Take", true), "Take.bvfx");
    EXPECT_EQ (take ("Take", true), "Take(2).bvfx");
    EXPECT_EQ (take ("Hlas(4)", false), "Hlas(4).bvfx");
    // A bracketed number already in the name is counted on, from 4 to 5, even when brackets are
    // not asked for.
    EXPECT_EQ (take ("Hlas(4)", false), "Hlas(5).bvfx");
    EXPECT_EQ (take ("~", false), "~.bvfx");
    EXPECT_EQ (take ("~", false), "~2.bvfx");
    EXPECT_EQ (take ("..", false), "");

    // A name at the byte limit still gets its number, not a cut that finds the same name again.
    const auto longName = juce::String::repeatedString (cz ("ž"), 100);
    const auto first = take (longName, false), second = take (longName, false);
    EXPECT_NE (first, second);
    EXPECT_TRUE (second.endsWith ("2.bvfx")) << second;
    // The byte limit covers the name without its extension; ".bvfx" takes 5 of the 10 extra bytes
    // and the rest is for the number.
    EXPECT_LE ((int) std::strlen (second.toRawUTF8()), platform::maxFileNameBytes + 10);

    // Eleven files from the short names and two from the long one; ".." made none. The search is
    // recursive and counts folders, so a name split into a subfolder would change the total.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 13);
    EXPECT_EQ (folder.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.bvfx").size(), 0);
}
