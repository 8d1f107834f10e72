// Preset files under a private HOME: names, folders, favourites, labels, import and export, and
// what hostile names and files can do (nothing outside the presets folder, no hang, no crash).
#include "effects/presets/PresetFiles.h"

#include "effects/EffectJson.h"
#include "effects/EffectSlots.h"
#include "effects/EffectTypes.h"
#include "effects/presets/BuiltinChainPresets.h"
#include "platform/PlatformTestHelpers.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace brenvo;

namespace
{
// JUCE expects plain ASCII when a String is made straight from a char pointer, so Czech literals
// have to be decoded here.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Every test gets a HOME of its own, so the presets folder starts missing.
class PresetFiles : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared: this folder must come before the two
    // variables and the path that are derived from it.
    juce::File home = test::freshFolder ("presethome");
    test::ScopedEnvironment homeVar { "HOME", home.getFullPathName() };
    // Set along with HOME, because a value inherited from the developer's session could lead the
    // presets to a real profile.
    test::ScopedEnvironment configVar { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName() };
    // Only a path; nothing is created here, so a test can check whether the code under test made
    // the folder.
    juce::File presets = home.getChildFile (".config/Brenvo/presets");
    int nextId = 0;
    // Draws on the same counter as chainOf, so slots from either source never share an id within a
    // test.
    std::function<int()> newId = [this] { return ++nextId; };

    std::vector<Effect> chainOf (std::initializer_list<int> types)
    {
        std::vector<Effect> chain;
        for (int type : types)
            chain.push_back (makeEffect (type, ++nextId));
        return chain;
    }

    // Takes a path relative to HOME and makes the missing parent folders. The text goes out as
    // UTF-8 without a byte-order mark and with its line ends untouched, so a test controls what
    // the reader gets.
    juce::File write (const juce::String& relative, const juce::String& text)
    {
        const auto file = home.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // Files and folders below HOME but outside the presets folder.
    juce::StringArray outsidePresets() const
    {
        juce::StringArray paths;
        // Links are not followed, so the walk stays inside HOME even when a test has put symbolic
        // links there.
        for (const auto& f : home.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (! f.isAChildOf (presets) && f != presets)
                paths.add (f.getRelativePathFrom (home));
        // Directory order is not fixed; sorting lets two snapshots be compared directly.
        paths.sort (false);
        return paths;
    }

    static juce::StringArray keysOf (const std::vector<PresetEntry>& entries)
    {
        juce::StringArray keys;
        for (const auto& e : entries)
            keys.add (e.key());
        return keys;
    }

    // Builds the expected keys from the built-in list itself, in its order, so renaming a preset
    // does not break the listing tests.
    static juce::StringArray builtinKeys()
    {
        juce::StringArray keys;
        for (const auto& p : builtinChainPresets())
            keys.add (readyFolderName() + "/" + p.name);
        return keys;
    }

    static juce::var json (const juce::String& text) { return juce::JSON::parse (text); }
};

// The elements are pasted in as raw JSON, objects separated by commas, with no escaping. An empty
// string gives a valid package with an empty list.
juce::String packageText (const juce::String& elements)
{
    return "{\"format\": \"brenvo-presets\", \"presets\": [" + elements + "]}";
}

const char* oneEq = "[{\"type\": \"eq\", \"name\": \"EQ\", \"params\": [0.7]}]";
} // namespace

TEST_F (PresetFiles, AFreshProfileListsTheBuiltinPresetsOnly)
{
    const auto entries = loadAllPresets();
    EXPECT_EQ (keysOf (entries), builtinKeys());
    EXPECT_EQ (entries[0].effectLabels.joinIntoString (","), cz ("Šumová brána,De-esser,Kompresor,Ekvalizér,Reverb"));
    EXPECT_EQ (entries[0].description, builtinChainPresets()[0].description);
    // Both standard folders are reported although neither exists on disk yet.
    EXPECT_EQ (presetFolderNames(), juce::StringArray (ownFolderName(), importedFolderName()));
    EXPECT_FALSE (presets.exists()) << "listing creates nothing";
    EXPECT_TRUE (readFavourites().isEmpty());
}

// What the files hold, by the writing convention: the name as typed, CR LF, no BOM, and JSON that
// independent parsers read.
TEST_F (PresetFiles, SavedFilesKeepTheTypedNameAndParseElsewhere)
{
    BRENVO_REQUIRE_TOOL ("jq");
    BRENVO_REQUIRE_TOOL ("python3");

    auto chain = chainOf ({ eq, reverb });
    // 0.25 is exact in binary, so it can be compared as printed text after the trip through the
    // file and Python.
    chain[1].params->strength.store (0.25f);
    juce::String error;
    ASSERT_TRUE (savePresetFile (cz ("Vokál: 2?"), ownFolderName(), chain, error)) << error;
    // The colon and the question mark are dropped from the file name only; the name inside the
    // JSON stays as typed, which jq confirms below.
    const auto file = presets.getChildFile (cz ("Vokál 2.bvfx"));
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes.getData()), bytes.getSize());
    // 0xEF is the first byte of the UTF-8 byte-order mark (EF BB BF).
    EXPECT_NE ((juce::uint8) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CR LF pair removed, any line feed still there had no carriage return before it.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line end is CR LF";
    EXPECT_FALSE (text.contains ("\"link\""));

    const auto jq = test::runTool ({ "jq", "-r", ".format + \"|\" + .name + \"|\" + (.effects | length | tostring)", file.getFullPathName() });
    EXPECT_EQ (jq.exitCode, 0) << jq.output;
    EXPECT_EQ (jq.output.trim(), cz ("brenvo-effects|Vokál: 2?|2"));
    // Printing the list of keys also checks their order in the file, since Python's json keeps the
    // order it read.
    const auto py = test::runTool ({ "python3", "-c",
                                     "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); print(list(d), d['effects'][1]['type'], d['effects'][1]['strength'])",
                                     file.getFullPathName() });
    EXPECT_EQ (py.output.trim(), "['format', 'name', 'effects'] reverb 0.25") << py.output;

    const auto entries = loadAllPresets();
    ASSERT_EQ (entries.size(), 5u);
    // The four built-in presets come first in the listing, so index 4 is the first preset from
    // disk. Later tests count on this too when they drop the first four keys.
    EXPECT_EQ (entries[4].key(), cz ("Moje/Vokál 2")) << "the listing shows the file name";
    EXPECT_EQ (entries[4].effectLabels.joinIntoString (","), cz ("Ekvalizér,Reverb"));
}

// Saving replaces a preset of the same name; importing never does, it numbers by JUCE's rules.
TEST_F (PresetFiles, SaveReplacesAndImportNumbers)
{
    juce::String error;
    ASSERT_TRUE (savePresetFile ("Basy", importedFolderName(), chainOf ({ eq }), error));
    ASSERT_TRUE (savePresetFile ("Basy", importedFolderName(), chainOf ({ eq, limiter }), error));
    const auto imported = presets.getChildFile (importedFolderName());
    EXPECT_EQ (imported.findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_EQ (loadAllPresets().back().effectLabels.size(), 2) << "the second save replaced the first";

    ASSERT_TRUE (savePresetFile ("Mix 7", ownFolderName(), chainOf ({ eq }), error));
    // The content is the preset saved as "Mix 7", but the file is called Basy. The import goes by
    // the file name, so this one collides with the existing Basy and not with Mix 7.
    const auto outside = write ("incoming/Basy.bvfx", presets.getChildFile ("Mix 7.bvfx").loadFileAsString());
    const auto numbered = write ("incoming/Mix 7.bvfx", presets.getChildFile ("Mix 7.bvfx").loadFileAsString());
    // Basy is taken, so it becomes Basy2. Mix 7 is free at first and keeps its name; the second
    // time it becomes "Mix 7_2", with an underscore because the name already ends in a digit and
    // "Mix 72" would read as another number.
    EXPECT_EQ (readPresetFile (outside, error), 1);
    EXPECT_EQ (readPresetFile (numbered, error), 1);
    EXPECT_EQ (readPresetFile (numbered, error), 1);
    EXPECT_TRUE (imported.getChildFile ("Basy2.bvfx").existsAsFile());
    EXPECT_TRUE (imported.getChildFile ("Mix 7.bvfx").existsAsFile());
    EXPECT_TRUE (imported.getChildFile ("Mix 7_2.bvfx").existsAsFile());
    EXPECT_EQ (imported.getChildFile ("Basy2.bvfx").loadFileAsString(), outside.loadFileAsString()) << "copied unchanged";

    // A package names the stored preset after its numbered file.
    const auto package = write ("incoming/p.bvpresets", packageText (cz ("{\"name\": \"Basy\", \"folder\": \"Importované\", \"effects\": ") + oneEq + "}"));
    EXPECT_EQ (readPresetFile (package, error), 1);
    // Basy and Basy2 are taken by now, which leaves Basy3. Unlike a copied .bvfx file, a preset
    // unpacked from a package has its inner name changed to match.
    EXPECT_EQ (json (imported.getChildFile ("Basy3.bvfx").loadFileAsString())["name"].toString(), "Basy3") << "named after its numbered file";
    // Basy, Basy2, Basy3, Mix 7 and Mix 7_2.
    EXPECT_EQ (imported.findChildFiles (juce::File::findFiles, false).size(), 5);
}

TEST_F (PresetFiles, PackagesFillTheirFoldersAndReportWhatTheyHeld)
{
    struct Case
    {
        const char* name;
        juce::String elements;
        int count;
        juce::StringArray keys; // new entries after the built-in ones
        juce::String error;
    };
    const juce::String eqs (oneEq);
    // In the first case A names an ordinary folder and gets it. B asks for the built-in presets'
    // folder, C gives an empty one and D none, so all three land among the imported ones. The last
    // element has no name and receives the default one. The expected keys follow the listing: own
    // presets, imported ones, then other folders.
    const Case cases[] = {
        { "folders", "{\"name\": \"A\", \"folder\": \"Kytary\", \"effects\": " + eqs + "},"
                     + cz ("{\"name\": \"B\", \"folder\": \"Hotové\", \"effects\": ") + eqs + "},"
                     "{\"name\": \"C\", \"folder\": \"\", \"effects\": " + eqs + "},"
                     "{\"name\": \"D\", \"effects\": " + eqs + "},"
                     "{\"folder\": \"Moje\", \"effects\": " + eqs + "}",
          5, { cz ("Moje/Předvolba"), cz ("Importované/B"), cz ("Importované/C"), cz ("Importované/D"), "Kytary/A" }, {} },
        { "empty list", "", 0, {}, cz ("Balík neobsahuje žádné předvolby.") },
        { "no effects anywhere", "{\"name\": \"E\", \"folder\": \"Prazdna\"}, {\"name\": \"F\", \"effects\": {}}", 0, {},
          cz ("Balík neobsahuje žádné předvolby.") },
    };
    for (const auto& c : cases)
    {
        // Each case starts without a presets folder, so numbering and keys do not depend on the
        // case before. What the last case writes is still there for the checks after the loop.
        presets.deleteRecursively();
        juce::String error;
        const auto file = write ("p.bvpresets", packageText (c.elements));
        EXPECT_EQ (readPresetFile (file, error), c.count) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
        auto keys = keysOf (loadAllPresets());
        keys.removeRange (0, 4);
        EXPECT_EQ (keys, c.keys) << c.name;
    }
    EXPECT_TRUE (presets.getChildFile ("Prazdna").isDirectory()) << "an element without effects still makes its folder";
    EXPECT_TRUE (presetFolderNames().contains ("Prazdna"));
}

TEST_F (PresetFiles, ImportTellsFormatsApartByExtensionInAnyCase)
{
    const auto effects = juce::String ("{\"format\": \"brenvo-effects\", \"name\": \"x\", \"effects\": ") + oneEq + "}";
    struct Case
    {
        const char* file;
        juce::String text;
        int count;
        juce::String error;
    };
    // The extension picks the format and the content must then match it: a package inside a .bvfx
    // file is refused as no effect preset, and valid effects inside a .json file are not
    // recognised at all. Only the case of the extension is ignored.
    const Case cases[] = {
        { "Velka.BVFX", effects, 1, {} },
        { "balik.bvfx", packageText (juce::String ("{\"name\": \"Q\", \"effects\": ") + oneEq + "}"), 0, cz ("Soubor není předvolba efektů Brenvo.") },
        { "nic.bvfx", "{}", 0, cz ("Soubor není předvolba efektů Brenvo.") },
        { "preset.json", effects, 0, cz ("Tenhle soubor Brenvo nepozná. Umí balíky .bvpresets, předvolby .bvfx a předvolby pluginů .vstpreset.") },
        { "obrazek.png", "PNG....", 0, cz ("Tenhle soubor Brenvo nepozná. Umí balíky .bvpresets, předvolby .bvfx a předvolby pluginů .vstpreset.") },
        { "balik.BVPRESETS", packageText (juce::String ("{\"name\": \"Q\", \"effects\": ") + oneEq + "}"), 1, {} },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (readPresetFile (write (juce::String ("in/") + c.file, c.text), error), c.count) << c.file;
        EXPECT_EQ (error, c.error) << c.file;
    }
    // The stored copy has the extension in lower case although the source was "Velka.BVFX".
    EXPECT_TRUE (presets.getChildFile (cz ("Importované/Velka.bvfx")).existsAsFile());

    // Listing matches the extension in any case as well.
    write (".config/Brenvo/presets/Hlasite.Bvfx", effects);
    // A file lying directly in the presets folder is listed under "Moje"; that name has no
    // directory of its own.
    EXPECT_TRUE (keysOf (loadAllPresets()).contains ("Moje/Hlasite"));
}

// Toggling adds a missing key at the end and removes one that is present, so the order of the list
// is the order of adding.
TEST_F (PresetFiles, FavouritesToggleByExactKey)
{
    toggleFavourite (cz ("Moje/Basy"));
    toggleFavourite (cz ("Hotové/Streamovací mikrofon"));
    EXPECT_EQ (readFavourites(), juce::StringArray (cz ("Moje/Basy"), cz ("Hotové/Streamovací mikrofon")));
    // Keys are joined by CR LF, with no line end after the last one.
    EXPECT_EQ (presets.getChildFile ("oblibene.txt").loadFileAsString(), cz ("Moje/Basy\r\nHotové/Streamovací mikrofon"));
    toggleFavourite (cz ("Moje/Basy"));
    EXPECT_EQ (readFavourites(), juce::StringArray (cz ("Hotové/Streamovací mikrofon")));

    // Any line end, blank lines dropped, keys not trimmed, compared with case.
    write (".config/Brenvo/presets/oblibene.txt", "Moje/A\r\n\r\nMoje/B\n  \nMoje/A\r Moje/C \nmoje/a");
    // CR LF, a lone LF and a lone CR each end a line. The empty line and the one holding only two
    // spaces vanish, while " Moje/C " keeps its spaces and "moje/a" stays apart from "Moje/A".
    EXPECT_EQ (readFavourites(), juce::StringArray ("Moje/A", "Moje/B", "Moje/A", " Moje/C ", "moje/a"));
    toggleFavourite ("Moje/A");
    EXPECT_EQ (readFavourites(), juce::StringArray ("Moje/B", " Moje/C ", "moje/a")) << "both copies go";
}

TEST_F (PresetFiles, LabelsNameTypesPluginsAndStrangers)
{
    PresetEntry entry;
    // A plug-in without a name falls back to "Plugin", and an unknown type shows its own text. The
    // empty object and the number 7 still get an empty label, so labels and array elements stay in
    // step, six of each.
    entry.readEffects (json ("[{\"type\": \"reverb\"}, {\"type\": \"plugin\", \"name\": \"\"}, {\"type\": \"plugin\", \"name\": \"Renaissance\"},"
                             " {\"type\": \"wobble\"}, {}, 7]"));
    EXPECT_EQ (entry.effectLabels, juce::StringArray ("Reverb", "Plugin", "Renaissance", "wobble", "", ""));
    EXPECT_TRUE (entry.hasPlugin);

    PresetEntry plain;
    // A single effect object where an array belongs counts as no effects, so it does not set the
    // plug-in flag either.
    plain.readEffects (json ("{\"type\": \"plugin\"}"));
    EXPECT_TRUE (plain.effectLabels.isEmpty()) << "no array, no labels";
    EXPECT_FALSE (plain.hasPlugin);
}

// A file's shared "link" comes back as one shared block without a link number; built-in entries
// build fresh slots from their steps.
TEST_F (PresetFiles, BuiltChainsShareLinkedBlocksAndTakeNewIds)
{
    // Two slots share link 3 and only the first gives a strength; link 0 means not linked. The 0.4
    // must therefore show up through the second slot as well, because both point to one block.
    write (".config/Brenvo/presets/Spojene.bvfx",
           "{\"format\": \"brenvo-effects\", \"name\": \"S\", \"effects\": ["
           "{\"type\": \"eq\", \"link\": 3, \"strength\": 0.4}, {\"type\": \"eq\", \"link\": 3}, {\"type\": \"delay\", \"link\": 0}]}");
    const auto entries = loadAllPresets();
    ASSERT_EQ (entries.size(), 5u);
    const auto chain = buildPresetChain (entries[4], newId);
    ASSERT_EQ (chain.size(), 3u);
    EXPECT_EQ (chain[0].params, chain[1].params);
    EXPECT_NE (chain[0].params, chain[2].params);
    for (const auto& slot : chain)
        EXPECT_EQ (slot.link, 0);
    EXPECT_FLOAT_EQ (chain[1].params->strength.load(), 0.4f);

    // Index 3 is the last built-in preset, which has four steps. Building it twice must not share
    // ids or parameter blocks.
    const auto first = buildPresetChain (entries[3], newId), second = buildPresetChain (entries[3], newId);
    ASSERT_EQ (first.size(), 4u);
    EXPECT_NE (first[0].id, second[0].id);
    EXPECT_NE (first[0].params, second[0].params);

    // The entry still carries its labels and path, but building reads the file again, so a preset
    // deleted after the listing gives an empty chain.
    PresetEntry gone = entries[4];
    gone.file.deleteFile();
    EXPECT_TRUE (buildPresetChain (gone, newId).empty());
    PresetEntry beyond;
    // Four built-in presets have indices 0 to 3, so 4 is the first one out of range.
    beyond.builtinIndex = 4;
    EXPECT_TRUE (buildPresetChain (beyond, newId).empty());
}

// A saved copy never carries the song's links or the pitch correction's track group; the track
// keeps both.
TEST_F (PresetFiles, SavedCopiesDropLinksAndTheTuneGroup)
{
    auto chain = chainOf ({ tune, compressor });
    chain[0].link = 2;
    // Parameter 20 holds the group that must be cleared in the file; parameter 0 is an ordinary
    // setting and shows that the rest is kept.
    chain[0].params->params[20].store (0.5f);
    chain[0].params->params[0].store (0.1f);
    juce::String error;
    ASSERT_TRUE (savePresetFile ("Ladeni", "Moje", chain, error));
    const auto saved = json (presets.getChildFile ("Ladeni.bvfx").loadFileAsString());
    EXPECT_FLOAT_EQ ((float) saved["effects"][0]["params"][20], 0.0f);
    EXPECT_FLOAT_EQ ((float) saved["effects"][0]["params"][0], 0.1f);
    EXPECT_FALSE (saved["effects"][0].hasProperty ("link"));
    // Saving must leave the caller's chain as it was, since its slots and parameter blocks are
    // those of the track.
    EXPECT_EQ (chain[0].link, 2);
    EXPECT_FLOAT_EQ (chain[0].params->params[20].load(), 0.5f);

    EXPECT_FALSE (savePresetFile ("Prazdne", "Moje", {}, error));
    EXPECT_EQ (error, cz ("Není co uložit."));
}

TEST_F (PresetFiles, ExportedPackageRebuildsThePresetsUnderAFreshHome)
{
    juce::String error;
    ASSERT_TRUE (createPresetFolder ("Kytary"));
    ASSERT_TRUE (savePresetFile ("Crunch", "Kytary", chainOf ({ saturation, eq }), error));
    ASSERT_TRUE (savePresetFile (cz ("Vokál 2"), "Moje", chainOf ({ compressor }), error));
    // Holds the four built-in entries and then the two saved ones; the built-in ones are not
    // packed, which is why the import below counts 2.
    const auto before = loadAllPresets();
    const auto package = test::freshFolder ("export").getChildFile ("Brenvo-predvolby.bvpresets");
    ASSERT_TRUE (writePresetPackage (before, package, error)) << error;
    // The first four entries are all built-in, so there is nothing to pack, and no file may
    // appear.
    EXPECT_FALSE (writePresetPackage ({ before.begin(), before.begin() + 4 }, package.getSiblingFile ("only-builtins.bvpresets"), error));
    EXPECT_FALSE (package.getSiblingFile ("only-builtins.bvpresets").exists());
    const auto stopped = package.getSiblingFile ("stopped.bvpresets");
    // The callback gets the share done and returns false to cancel. Here it stops once the share
    // reaches 0.3, and the target must not exist afterwards, not even in part.
    EXPECT_FALSE (writePresetPackage (before, stopped, error, [] (double done) { return done < 0.3; }));
    EXPECT_EQ (error, cz ("Export zrušen, nic se nezapsalo."));
    EXPECT_FALSE (stopped.exists());

    const auto otherHome = test::freshFolder ("otherhome");
    // Covers the fixture's variables from here on. The presets folder is looked up from the
    // environment on every call, so the functions now work in the new HOME, while the fixture's
    // presets member still points to the old one.
    test::ScopedEnvironment h ("HOME", otherHome.getFullPathName());
    test::ScopedEnvironment c ("XDG_CONFIG_HOME", otherHome.getChildFile (".config").getFullPathName());
    juce::StringArray folders;
    EXPECT_EQ (readPresetFile (package, error, nullptr, &folders), 2) << error;
    EXPECT_EQ (folders, juce::StringArray ("Moje", "Kytary")) << "the folders the presets went to";
    const auto after = loadAllPresets();
    EXPECT_EQ (keysOf (after), keysOf (before));
    // Starts behind the four built-in entries, which are the same under any HOME and would prove
    // nothing about the package.
    for (size_t i = 4; i < after.size(); ++i)
        EXPECT_EQ (after[i].effectLabels, before[i].effectLabels);
}

// A package the import would refuse is never written: a few large plug-in presets that together
// pass the package's limit are refused at export with the reason, and the file chosen keeps what it
// held. Without the last of them the package fits, and imports whole.
TEST_F (PresetFiles, ExportRefusesAPackageTheImportWouldRefuse)
{
    // Plug-in presets of 15 MB each, as a sampler's state makes them.
    const auto state = juce::String::repeatedString ("QUFB", (15 << 20) / 4);
    std::vector<PresetEntry> large;
    // Nine states of 15 MB make 135 MB, over the package limit of 128 MB; eight make 120 MB and
    // fit. Each file alone stays below the 16 MB allowed for a single preset, so only the sum can
    // be the reason for the refusal.
    for (int i = 1; i <= 9; ++i)
    {
        PresetEntry entry;
        entry.name = "Sampler " + juce::String (i);
        entry.folder = ownFolderName();
        entry.file = write (".config/Brenvo/presets/" + entry.name + ".bvfx",
                            "{\"format\": \"brenvo-effects\", \"name\": \"Sampler\", \"effects\": [{\"type\": \"plugin\", "
                            "\"name\": \"Sampler\", \"state\": \"" + state + "\"}]}");
        large.push_back (entry);
    }

    const auto folder = test::freshFolder ("export");
    const auto package = folder.getChildFile ("Brenvo-predvolby.bvpresets");
    package.replaceWithText ("older package");
    // The target already exists, so a refused export must neither empty nor replace it.
    juce::String error;
    EXPECT_FALSE (writePresetPackage (large, package, error));
    EXPECT_EQ (error, cz ("Balík by byl příliš velký, import by ho nepřijal (nejvýš 128 MB). Nic se nezapsalo. "
                          "Vyhledáním nebo složkou vyber méně předvoleb a exportuj je po částech."));
    EXPECT_EQ (package.loadFileAsString(), "older package");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";

    large.pop_back();
    ASSERT_TRUE (writePresetPackage (large, package, error)) << error;
    // The eight states alone come to 120 MB, so anything larger shows that they were written in
    // full and that the older package was replaced.
    EXPECT_GT (package.getSize(), juce::int64 (120) << 20);
    const auto otherHome = test::freshFolder ("otherhome");
    test::ScopedEnvironment h ("HOME", otherHome.getFullPathName());
    test::ScopedEnvironment c ("XDG_CONFIG_HOME", otherHome.getChildFile (".config").getFullPathName());
    EXPECT_EQ (readPresetFile (package, error), 8) << error;
}

// Names from the user or a package, and folders named ".", ".." or "~", stay inside the presets
// folder; a name that gives no file name is refused with a message.
TEST_F (PresetFiles, HostileNamesWriteNothingOutsideThePresetsFolder)
{
    juce::String error;
    // This first save creates .config/Brenvo. Those parent folders lie outside the presets folder
    // and would otherwise show up as new in the comparison below.
    ASSERT_TRUE (savePresetFile ("start", "Moje", chainOf ({ eq }), error));
    const juce::String eqs (oneEq);
    const auto package = write ("in/zly.bvpresets", packageText (
        "{\"name\": \"..\", \"folder\": \"..\", \"effects\": " + eqs + "},"
        "{\"name\": \"../../../.profile\", \"folder\": \"../../..\", \"effects\": " + eqs + "},"
        "{\"name\": \"~\", \"folder\": \"~\", \"effects\": " + eqs + "},"
        "{\"name\": \".\", \"folder\": \".\", \"effects\": " + eqs + "},"
        "{\"name\": \"x\", \"folder\": \"/home\", \"effects\": " + eqs + "}"));
    // Taken only after the first save and after the package was written, so any later difference
    // comes from the names being tried.
    const auto before = outsidePresets();

    // The results are ignored on purpose: some of these names become usable once cleaned, as "~
    // basy" does, and others are refused. What counts here is where files end up.
    for (const auto& name : juce::StringArray ("..", ".", "~", cz ("~ basy"), "../../.bashrc", "~/x", "/etc/passwd"))
        savePresetFile (name, "Moje", chainOf ({ eq }), error);
    for (const auto& folder : juce::StringArray ("..", ".", "~", "../..", "~root", "/tmp"))
    {
        savePresetFile ("v", folder, chainOf ({ eq }), error);
        createPresetFolder (folder);
    }
    EXPECT_FALSE (createPresetFolder (".."));
    EXPECT_FALSE (createPresetFolder (" . "));
    EXPECT_FALSE (savePresetFile ("..", "Moje", chainOf ({ eq }), error));
    EXPECT_TRUE (error.startsWith (cz ("Název „..“"))) << error;

    // All five presets are imported, under names and folders made harmless, rather than dropped.
    EXPECT_EQ (readPresetFile (package, error), 5);
    EXPECT_EQ (outsidePresets(), before);

    const auto keys = keysOf (loadAllPresets());
    EXPECT_TRUE (keys.contains (cz ("Moje/~ basy")));
    // The tilde is an ordinary folder name here, below the presets folder, and is not expanded to
    // HOME.
    EXPECT_TRUE (keys.contains ("~/~"));
    // A preset called ".." in a folder called ".." keeps neither: it takes the default name and
    // goes to the imported ones. In the same way "../../../.profile" shrinks to "profile".
    EXPECT_TRUE (keys.contains (cz ("Importované/Předvolba")));
    EXPECT_TRUE (keys.contains (cz ("Importované/profile"))) << keys.joinIntoString ("\n");
}

// Files the guarded reader refuses are left out of the listing (which goes on), and on import
// give the reader's usual text; a named pipe does not block.
TEST_F (PresetFiles, HostileFilesAreRefusedAndListingGoesOn)
{
    juce::String error;
    // The two good names sort before and after all the "M" files, so a listing that gave up at a
    // bad file would lose the second one.
    ASSERT_TRUE (savePresetFile ("A dobra", "Moje", chainOf ({ eq }), error));
    ASSERT_TRUE (savePresetFile ("Z dobra", "Moje", chainOf ({ eq }), error));

    // A parser that calls itself for each bracket would go 100,000 levels deep here and could run
    // out of stack.
    const auto deep = "{\"format\": \"brenvo-effects\", \"effects\": " + juce::String::repeatedString ("[", 100000) + "]}";
    // The text ends right after the minus sign, where a number parser expects a digit.
    const auto minus = juce::String ("{\"format\": \"brenvo-effects\", \"effects\": [-");
    const auto bigOne = presets.getChildFile ("M velka.bvfx");
    write (".config/Brenvo/presets/M hluboka.bvfx", deep);
    // Brackets in an overlong UTF-8 form (C1 9B), which the parser would read as "[".
    std::string disguised = "{\"format\": \"brenvo-effects\", \"effects\": ";
    for (int i = 0; i < 300000; ++i)
        disguised += "\xc1\x9b";
    // Written as raw bytes, because the sequence is not valid UTF-8 and might not survive a
    // juce::String.
    ASSERT_TRUE (presets.getChildFile ("M prevlek.bvfx").replaceWithData (disguised.data(), disguised.size()));
    write (".config/Brenvo/presets/M minus.bvfx", minus);
    write (".config/Brenvo/presets/M minus2.bvfx", "-");
    { juce::FileOutputStream out (bigOne); out.writeText ("{\"format\": \"brenvo-effects\", \"effects\": [", false, false, nullptr); }
    // Grows the file to one byte past the limit by filling it with zeros, without building 16 MB
    // of text first.
    std::filesystem::resize_file (bigOne.getFullPathName().toStdString(), (std::uintmax_t) maxPresetFileBytes + 1);
    const auto pipe = presets.getChildFile ("M roura.bvfx");
    // Nobody writes to this pipe, so a plain open for reading would wait forever.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto keys = keysOf (loadAllPresets());
    keys.removeRange (0, 4);
    EXPECT_EQ (keys, juce::StringArray ("Moje/A dobra", "Moje/Z dobra"));

    const auto unknown = cz ("Tenhle soubor Brenvo nepozná. Umí balíky .bvpresets, předvolby .bvfx a předvolby pluginů .vstpreset.");
    for (const auto& name : { "M hluboka", "M prevlek", "M minus", "M minus2", "M velka", "M roura" })
    {
        for (const auto& ext : { ".bvfx", ".bvpresets" })
        {
            auto source = presets.getChildFile (juce::String (name) + ".bvfx");
            // To offer the same content under the package extension, a link is made instead of a
            // copy; copying the pipe would block.
            if (juce::String (ext) != ".bvfx")
            {
                const auto copy = home.getChildFile (juce::String ("in/") + name + ext);
                copy.getParentDirectory().createDirectory();
                // create_symlink fails when something already has that name.
                std::filesystem::remove (copy.getFullPathName().toStdString());
                std::filesystem::create_symlink (source.getFullPathName().toStdString(), copy.getFullPathName().toStdString());
                source = copy;
            }
            // Cleared each time, so a message left from the previous file cannot pass for this
            // one's.
            error.clear();
            EXPECT_EQ (readPresetFile (source, error), 0) << name << ext;
            // Only the single preset is too big for its format: one byte over 16 MB is still far
            // below the 128 MB allowed for a package, so under .bvpresets the same file fails on
            // its content and gets the general text.
            const auto expected = juce::String (ext) != ".bvfx"   ? unknown
                                : juce::String (name) == "M velka" ? cz ("Soubor předvolby je příliš velký: smí mít nejvýš 16 MB.")
                                                                   : cz ("Soubor není předvolba efektů Brenvo.");
            EXPECT_EQ (error, expected) << name << ext;
        }
    }
    EXPECT_FALSE (presets.getChildFile (importedFolderName()).exists());

    // A package over its own cap says so too.
    const auto hugePackage = home.getChildFile ("in/velky.bvpresets");
    { juce::FileOutputStream out (hugePackage); out.writeText ("{\"format\": \"brenvo-presets\", \"presets\": [", false, false, nullptr); }
    std::filesystem::resize_file (hugePackage.getFullPathName().toStdString(), (std::uintmax_t) maxPresetPackageBytes + 1);
    EXPECT_EQ (readPresetFile (hugePackage, error), 0);
    EXPECT_EQ (error, cz ("Balík předvoleb je příliš velký: smí mít nejvýš 128 MB."));
}

// A preset holds at most as many effects as a chain takes: a file of 100,000 effects is refused
// with the count, before anything is written or built; one at the limit imports, lists and
// builds; one over it placed by hand is neither listed nor built; a package keeps its other
// presets and says how many it left out. A package import reports its progress and stops when told.
TEST_F (PresetFiles, PresetsOverTheChainsLimitAreRefused)
{
    // Writes the smallest valid effects, with a type and nothing else, so the count can be large
    // while the file stays small.
    const auto effectsOf = [] (int count)
    {
        juce::StringArray items;
        for (int i = 0; i < count; ++i)
            items.add ("{\"type\": \"eq\"}");
        return "[" + items.joinIntoString (",") + "]";
    };
    const auto presetOf = [&effectsOf] (int count)
    { return "{\"format\": \"brenvo-effects\", \"name\": \"x\", \"effects\": " + effectsOf (count) + "}"; };

    juce::String error;
    const auto huge = write ("in/Obr.bvfx", presetOf (100000));
    // Each effect takes 14 characters and a comma, about 1.5 MB in all. That is well under the 16
    // MB limit, so the refusal has to come from the count and not from the size.
    ASSERT_GT (huge.getSize(), 1500000);
    EXPECT_EQ (readPresetFile (huge, error), 0);
    EXPECT_EQ (error, cz ("Předvolba má 100000 efektů, řetězec jich pojme nejvýš 64."));
    EXPECT_FALSE (presets.getChildFile (importedFolderName()).exists());

    error.clear();
    EXPECT_EQ (readPresetFile (write ("in/Plna.bvfx", presetOf (maxChainEffects)), error), 1) << error;
    // Put straight into the presets folder with 65 effects, past the check that the import makes.
    write (".config/Brenvo/presets/Prilis.bvfx", presetOf (maxChainEffects + 1));
    const auto entries = loadAllPresets();
    EXPECT_TRUE (keysOf (entries).contains (cz ("Importované/Plna")));
    EXPECT_FALSE (keysOf (entries).contains ("Moje/Prilis"));
    for (const auto& entry : entries)
    {
        if (entry.name == "Plna")
        {
            EXPECT_EQ (buildPresetChain (entry, newId).size(), (size_t) maxChainEffects);
        }
    }
    // An entry made by hand skips the listing, which would have left this file out, so the builder
    // has to check the count itself.
    PresetEntry byHand;
    byHand.name = "Prilis";
    byHand.folder = ownFolderName();
    byHand.file = presets.getChildFile ("Prilis.bvfx");
    EXPECT_TRUE (buildPresetChain (byHand, newId).empty());

    const auto package = write ("in/p.bvpresets", packageText ("{\"name\": \"Velka\", \"effects\": " + effectsOf (65)
                                                               + "}, {\"name\": \"Mala\", \"effects\": " + oneEq + "}"));
    error.clear();
    EXPECT_EQ (readPresetFile (package, error), 1);
    // A message can come with a successful import: the count is 1 and the text tells what was left
    // out. Callers cannot take a filled error to mean that nothing was imported.
    EXPECT_EQ (error, cz ("Předvolba má 65 efektů, řetězec jich pojme nejvýš 64. Vynecháno předvoleb: 1."));
    EXPECT_FALSE (presets.getChildFile (cz ("Importované/Velka.bvfx")).exists());

    juce::StringArray many;
    for (int i = 0; i < 10; ++i)
        many.add ("{\"name\": \"P" + juce::String (i) + "\", \"effects\": " + oneEq + "}");
    const auto ten = write ("in/ten.bvpresets", packageText (many.joinIntoString (",")));
    std::vector<double> heard;
    // The callback runs once per preset with a share that never falls and stays below 1.0, so the
    // end of the import shows in the return value and not in the progress.
    EXPECT_EQ (readPresetFile (ten, error, [&heard] (double done) { heard.push_back (done); return true; }), 10);
    ASSERT_EQ (heard.size(), 10u);
    EXPECT_TRUE (std::is_sorted (heard.begin(), heard.end()));
    EXPECT_LT (heard.back(), 1.0);
    // Shares such as 0, 0.1 and 0.2 let the import go on and 0.3 stops it, which leaves three
    // presets. Unlike a cancelled export, a cancelled import keeps what is already written.
    EXPECT_EQ (readPresetFile (ten, error, [] (double done) { return done < 0.25; }), 3) << "stops when told, keeping what it wrote";
}

// The browser's own rows ("Hotové", "Moje", "Vše", "Oblíbené") never become folders on disk, in
// any case or spacing, neither made by hand nor by a package ("Moje" is the presets folder itself).
TEST_F (PresetFiles, TheBrowsersOwnNamesAreNoFolders)
{
    for (const auto& name : { cz ("Hotové"), cz ("Moje"), cz (" hotové "), cz ("MOJE"), cz ("Vše"), cz ("Oblíbené") })
    {
        EXPECT_TRUE (isBrowserFolderName (name)) << name;
        EXPECT_FALSE (createPresetFolder (name)) << name;
    }
    // The whole name has to match; one that merely begins with a reserved word is an ordinary
    // folder.
    EXPECT_FALSE (isBrowserFolderName (cz ("Hotové kytary")));
    EXPECT_TRUE (createPresetFolder (cz ("Hotové kytary")));

    const juce::String eqs (oneEq);
    juce::String error;
    const auto package = write ("in/p.bvpresets", packageText (cz ("{\"name\": \"A\", \"folder\": \"hotové\", \"effects\": ") + eqs + "},"
                                                               + cz ("{\"name\": \"B\", \"folder\": \"Oblíbené\", \"effects\": ") + eqs + "},"
                                                               + cz ("{\"name\": \"C\", \"folder\": \"Vše\", \"effects\": ") + eqs + "},"
                                                               + "{\"name\": \"D\", \"folder\": \"moje\", \"effects\": " + eqs + "}"));
    EXPECT_EQ (readPresetFile (package, error), 4) << error;
    // None of the four folder names from the package was created; only the folder made by hand
    // joins the two standard ones.
    EXPECT_EQ (presetFolderNames(), juce::StringArray (cz ("Moje"), cz ("Importované"), cz ("Hotové kytary")));
    auto keys = keysOf (loadAllPresets());
    keys.removeRange (0, 4);
    // "moje" leads to the user's own presets in spite of its case, while the other three reserved
    // names fall back to the imported folder, so no preset is lost.
    EXPECT_EQ (keys, juce::StringArray ("Moje/D", cz ("Importované/A"), cz ("Importované/B"), cz ("Importované/C")));
}
