#include "app/ShortcutKeyNames.h"
#include "app/ShortcutManager.h"
#include "platform/UserFolders.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::StringArray texts (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item);
    return result;
}

KeyPress key (const char* description) { return KeyPress::createFromDescription (description); }

// A key as JUCE's Linux peer delivers it: modifiers and the typed character included.
KeyPress press (int code, int mods = 0, juce::juce_wchar text = 0) { return KeyPress (code, ModifierKeys (mods), text); }

constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int alt = ModifierKeys::altModifier;

juce::StringArray descriptions (const juce::Array<KeyPress>& keys)
{
    juce::StringArray texts;
    for (const auto& k : keys)
        texts.add (k.getTextDescription());
    return texts;
}

// Keys held more than once (by two commands or twice by one), as "key: id, id" texts.
juce::StringArray sharedKeys (const ShortcutManager& m)
{
    juce::StringArray shared;
    for (const auto& [id, keys] : m.getBindings())
        for (const auto& k : keys)
        {
            juce::StringArray holders;
            for (const auto& [other, otherKeys] : m.getBindings())
                for (const auto& held : otherKeys)
                    if (held == k)
                        holders.add (other);
            if (holders.size() > 1)
                shared.addIfNotAlreadyThere (k.getTextDescription() + ": " + holders.joinIntoString (", "));
        }
    return shared;
}

// Every file below `folder`, as paths relative to it.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

struct ShortcutFiles : ::testing::Test
{
    juce::File folder = brenvo::test::freshFolder ("zkratky");
    juce::File sets = folder.getChildFile ("zkratky-sady");

    void writeBindings (const juce::String& text) { folder.getChildFile ("zkratky.json").replaceWithText (text); }
    void writeSet (const juce::String& name, const juce::String& text)
    {
        sets.createDirectory();
        sets.getChildFile (name + ".json").replaceWithText (text);
    }
};
} // namespace

//==============================================================================
TEST (ShortcutTable, FortyThreeCommandsInSixGroupsWithUniqueIdsAndKeys)
{
    ShortcutManager m (brenvo::test::freshFolder ("tabulka"));

    ASSERT_EQ (m.commands.size(), 43u);
    EXPECT_EQ (m.groups, texts ({ cz ("Přehrávání a nahrávání"), cz ("Střih a úpravy"), cz ("Nástroje a pohled"),
                                              cz ("Stopy a efekty"), juce::String ("Projekt"), cz ("Rozložení") }));

    // Groups come in one block each, in the order of `groups`, with the table's sizes.
    std::vector<int> perGroup (6, 0);
    int lastGroup = 0;
    std::set<juce::String> ids;
    for (const auto& c : m.commands)
    {
        const int g = m.groups.indexOf (c.group);
        ASSERT_GE (g, lastGroup) << c.id;
        lastGroup = g;
        ++perGroup[(size_t) g];
        EXPECT_TRUE (ids.insert (c.id).second) << "duplicate id " << c.id;
        EXPECT_TRUE (c.id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) << c.id;
        EXPECT_TRUE (c.label.isNotEmpty() && c.label.toUTF8().sizeInBytes() > 1) << c.id;
        EXPECT_EQ (m.findCommand (c.id), &c);
    }
    EXPECT_EQ (perGroup, (std::vector<int> { 11, 11, 7, 6, 6, 2 }));
    EXPECT_EQ (m.findCommand ("Play"), nullptr);

    // Czech labels survive as UTF-8, the ellipsis included.
    EXPECT_EQ (m.findCommand ("saveAs")->label, cz ("Uložit jako…"));
    EXPECT_EQ (m.findCommand ("trackArm")->label, cz ("Připravit vybranou stopu k nahrávání"));
    EXPECT_EQ (m.findCommand ("play")->label, cz ("Přehrát / pauza"));

    // Every default key parses, reads back to its own text, and belongs to one command only.
    int keyCount = 0;
    for (const auto& c : m.commands)
    {
        EXPECT_EQ (descriptions (m.keysFor (c.id)), c.defaultKeys) << c.id;
        for (const auto& k : m.keysFor (c.id))
        {
            ++keyCount;
            EXPECT_NE (k.getKeyCode(), 0) << c.id;
            EXPECT_EQ (m.ownerOfKey (k, c.id), "") << c.id << " shares " << k.getTextDescription();
            EXPECT_EQ (m.commandForKey (k), c.id) << k.getTextDescription();
        }
    }
    EXPECT_EQ (keyCount, 46);
    EXPECT_EQ (m.getBindings().size(), 43u);
}

TEST (ShortcutTable, FreshStartHasDefaultsOneSetAndWritesNothing)
{
    const auto folder = brenvo::test::freshFolder ("prazdno");
    ShortcutManager m (folder);
    EXPECT_EQ (m.getActiveSet(), "Sada 1");
    EXPECT_EQ (m.listSets(), juce::StringArray ("Sada 1"));
    m.commandForKey (key ("spacebar"));
    m.shortcutText ("redo");
    m.resetAll();
    EXPECT_TRUE (filesBelow (folder).isEmpty());

    // The process's manager lives in the application-data folder.
    EXPECT_EQ (ShortcutManager::instance().shortcutsFile(), brenvo::platform::appDataFolder().getChildFile ("zkratky.json"));
    EXPECT_EQ (&ShortcutManager::instance(), &ShortcutManager::instance());
}

TEST (ShortcutKeys, PressesFindTheirCommands)
{
    ShortcutManager m (brenvo::test::freshFolder ("klavesy"));
    struct Case
    {
        KeyPress pressed;
        const char* command;
    };
    const Case cases[] = {
        { press ('M', shift, 'M'), "addMarker" },
        { press ('M', 0, 'm'), "muteClip" },
        { press ('m'), "muteClip" },
        { press ('Z', ctrl | shift, 0x1a), "redo" },
        { press ('y', ctrl, 0x19), "redo" },  // Linux gives ctrl+letter a control character
        { press ('z', ctrl, 0x1a), "undo" },
        { press ('s', ctrl, 0x13), "save" },
        { press ('S', ctrl | shift, 0x13), "saveAs" },
        { press (KeyPress::backspaceKey, 0, 8), "delete" },
        { press (KeyPress::deleteKey, 0, 0x7f), "delete" },
        { press ('R', 0, 'R'), "record" },
        { press ('r', 0, 'r'), "record" },
        { press ('r', alt, 'r'), "trackArm" },
        { press (' ', 0, ' '), "play" },
        { press (KeyPress::returnKey, 0, '\r'), "stop" },
        { press (KeyPress::F2Key), "trackRename" },
        { press (KeyPress::leftKey), "barBack" },
        { press (KeyPress::endKey), "toEnd" },
        { press ('1', 0, '1'), "toolSelect" },
        { press ('-', 0, '-'), "zoomOut" },
        { press ('=', 0, '='), "zoomIn" },
        { press ('+', 0, '+'), "zoomIn" },        // also the Linux numpad "+"
        { press ('+', shift, '+'), "zoomIn" },    // "+" that the layout types with shift
        { press ('=', shift, '+'), "zoomIn" },
        { press ('+', ctrl | shift, '+'), "" },   // not with ctrl or alt
        { press ('+', alt, '+'), "" },
        { press ('-', shift, '_'), "" },
        { press ('M', shift | ModifierKeys::leftButtonModifier, 'M'), "addMarker" }, // a held mouse button is no modifier
        { press (KeyPress::F5Key), "" },
        { press (KeyPress::escapeKey, 0, 27), "" },
        { press ('q', 0, 'q'), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (m.commandForKey (c.pressed), c.command) << c.pressed.getTextDescription();
}

TEST (ShortcutKeys, DisplayTexts)
{
    struct Case
    {
        KeyPress k;
        const char* text;
    };
    const Case cases[] = {
        { key ("ctrl + shift + Z"), "Ctrl+Shift+Z" },
        { key ("alt + M"), "Alt+M" },
        { key ("shift + M"), "Shift+M" },
        { key ("F2"), "F2" },
        { press ('z', 0, 'z'), "Z" },
        { key ("spacebar"), "Mezerník" },
        { key ("cursor left"), "←" },
        { key ("cursor down"), "↓" },
        { key ("ctrl + alt + shift + delete"), "Ctrl+Alt+Shift+Del" },
        { key ("alt + shift + return"), "Alt+Shift+Enter" },
        { key ("escape"), "Esc" },
        { key ("+"), "+" },
        { key ("ctrl + +"), "Ctrl++" },
        { key ("ctrl + -"), "Ctrl+-" },
        { key ("page up"), "page up" },
        { key ("numpad 5"), "numpad 5" },
        { press (0xe9, 0, 0xe9), "#e9" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ShortcutManager::keyText (c.k), cz (c.text)) << c.k.getTextDescription();

    ShortcutManager m (brenvo::test::freshFolder ("texty"));
    EXPECT_EQ (m.shortcutText ("redo"), "Ctrl+Shift+Z");
    EXPECT_EQ (m.shortcutText ("delete"), "Del");
    EXPECT_EQ (m.shortcutText ("nothing"), "");
    m.setKeys ("redo", {});
    EXPECT_EQ (m.shortcutText ("redo"), "");
}

// The files hold JUCE's description texts; on Linux every key that can be bound must read back
// as the same key, and texts written by the Windows build must read the same way.
TEST (ShortcutKeys, DescriptionsRoundTripOnLinux)
{
    juce::Array<KeyPress> keys;
    const int codes[] = { KeyPress::spaceKey, KeyPress::returnKey, KeyPress::escapeKey, KeyPress::backspaceKey, KeyPress::deleteKey,
                          KeyPress::insertKey, KeyPress::tabKey, KeyPress::leftKey, KeyPress::rightKey, KeyPress::upKey, KeyPress::downKey,
                          KeyPress::homeKey, KeyPress::endKey, KeyPress::pageUpKey, KeyPress::pageDownKey,
                          KeyPress::numberPadAdd, KeyPress::numberPadSubtract, KeyPress::numberPadMultiply,
                          KeyPress::numberPadDivide, KeyPress::numberPadDecimalPoint, KeyPress::numberPadEquals,
                          KeyPress::numberPadSeparator, '+', '-', '=', ',', '.', '/', '#', ';', '[', 0xa7, 0xe9, 0x10d, 0x159 };
    for (int code : codes)
        keys.add (KeyPress (code));
    for (int i = 0; i < 10; ++i)
        keys.add (KeyPress (KeyPress::numberPad0 + i));
    for (int i = 0; i < 16; ++i)
        keys.add (KeyPress (KeyPress::F1Key + i));
    for (int i = 0; i < 8; ++i)
        keys.add (KeyPress (KeyPress::F17Key + i));
    for (int i = 0; i < 11; ++i)
        keys.add (KeyPress (KeyPress::F25Key + i));
    for (int c = 'A'; c <= 'Z'; ++c)
        keys.add (KeyPress (c));
    for (int c = '0'; c <= '9'; ++c)
        keys.add (KeyPress (c));

    // With Shift, "č" and "ř" arrive as their capitals: such a key is never held, and its name is
    // refused (KeyNamesAreReadStrictly).
    for (const auto& base : juce::Array<KeyPress> (keys))
        for (int mods : { shift, ctrl, alt, ctrl | shift, ctrl | alt, ctrl | shift | alt })
            if ((mods & shift) == 0 || base.getKeyCode() < 256)
                keys.add (KeyPress (base.getKeyCode(), ModifierKeys (mods), 0));

    for (const auto& k : keys)
    {
        const auto text = k.getTextDescription();
        const auto back = KeyPress::createFromDescription (text);
        EXPECT_EQ (back.getKeyCode(), k.getKeyCode()) << text;
        EXPECT_EQ (back.getModifiers().getRawFlags(), k.getModifiers().getRawFlags()) << text;
        EXPECT_EQ (back.getTextDescription(), text);

        // What the program writes, its strict reader reads, and so do the texts the editor shows.
        for (const auto& written : { text, ShortcutManager::keyText (k) })
        {
            KeyPress read;
            juce::String reason;
            EXPECT_TRUE (brenvo::parseKeyName (written, read, reason)) << written << ": " << reason;
            EXPECT_EQ (read.getTextDescription(), text) << written;
        }
    }

    // Texts as other builds write them.
    struct Case
    {
        const char* text;
        KeyPress k;
    };
    const Case foreign[] = {
        { "ctrl + S", press ('S', ctrl) },
        { "CTRL + s", press ('S', ctrl) },
        { "shift + alt + M", press ('M', shift | alt) },
        { "ctrl + shift + Z", press ('Z', ctrl | shift) },
        { "command + S", press ('S', ctrl) }, // a Mac file: command is ctrl here
        { "F12", press (KeyPress::F12Key) },
        { "numpad 7", press (KeyPress::numberPad7) },
        { "#e9", press (0xe9) },
    };
    for (const auto& c : foreign)
    {
        const auto k = KeyPress::createFromDescription (c.text);
        EXPECT_EQ (k.getKeyCode(), c.k.getKeyCode()) << c.text;
        EXPECT_EQ (k.getModifiers().getRawFlags(), c.k.getModifiers().getRawFlags()) << c.text;
    }
}

// A name that is no key is refused with its reason, never read as the key of its last letter.
TEST (ShortcutKeys, KeyNamesAreReadStrictly)
{
    const struct
    {
        const char* name;
        const char* key; // the description read, or nothing
        const char* reason;
    } cases[] = {
        { "ctrl + S", "ctrl + S", "" },
        { "  CTRL   +s ", "ctrl + S", "" },
        { "Ctrl+Alt+Shift+Z", "ctrl + shift + alt + Z", "" },
        { "control + shift + F5", "ctrl + shift + F5", "" },
        { "Space", "spacebar", "" },
        { "Mezerník", "spacebar", "" },
        { "shift + Enter", "shift + return", "" },
        { "Esc", "escape", "" },
        { "alt + ←", "alt + cursor left", "" },
        { "cursor  left", "cursor left", "" },
        { "f12", "F12", "" },
        { "numpad +", "numpad +", "" },
        { "ctrl + numpad 7", "ctrl + numpad 7", "" },
        { "+", "+", "" },
        { "Ctrl++", "ctrl + +", "" },
        { "shift + -", "shift + -", "" },
        { "\xc3\xa9", "#e9", "" },
        { "#11b", "#11b", "" },
        { "ctrl + \xc4\x9b", "ctrl + #11b", "" },
        { "shift + \xc3\xa9", "shift + #e9", "" }, // keys below 256 compare blind to case
        { "shift + #11a", "shift + #11a", "" },     // a capital that Shift may type
        { "Ctrl+Shift+\xc4\x9b", nullptr, "s klávesou Shift se „ě“ nenapíše" },
        { "shift + #11b", nullptr, "s klávesou Shift se „ě“ nenapíše" },
        { "Blorp", nullptr, "není název klávesy" },
        { "ctrl + Blorp", nullptr, "„Blorp“ není název klávesy" },
        { "hyper + Q", nullptr, "„hyper“ není přídavná klávesa" },
        { "super+ctrl+S", nullptr, "„super“ není přídavná klávesa" },
        { "ctrl +", nullptr, "chybí klávesa" },
        { "shift", nullptr, "chybí klávesa" },
        { "", nullptr, "prázdný název" },
        { "space bar", nullptr, "není název klávesy" },
        { "F36", nullptr, "není název klávesy" },
        { "F0", nullptr, "není název klávesy" },
        { "numpad x", nullptr, "není název klávesy" },
        { "#41", nullptr, "není název klávesy" }, // "A" is written as A
        { "#0", nullptr, "není název klávesy" },
        { "\t", nullptr, "prázdný název" },
    };
    for (const auto& c : cases)
    {
        const auto name = cz (c.name);
        KeyPress read ('X');
        juce::String reason;
        const bool accepted = brenvo::parseKeyName (name, read, reason);
        if (c.key != nullptr)
        {
            EXPECT_TRUE (accepted) << name << ": " << reason;
            EXPECT_EQ (read.getTextDescription(), c.key) << name;
        }
        else
        {
            EXPECT_FALSE (accepted) << name << " read as " << read.getTextDescription();
            EXPECT_EQ (read, KeyPress ('X')) << name;
            EXPECT_TRUE (reason.startsWith (cz (c.reason))) << name << ": " << reason;
        }
    }
}

// Names a bindings file holds that are no key, no list or no command are left out and listed,
// on import and at the start alike; the keys of other commands stay where they were.
TEST_F (ShortcutFiles, NamesThatAreNoKeysOrCommandsAreLeftOutAndListed)
{
    const auto bad = "{ \"save\": [\"Blorp\"], \"undo\": [\"ctrl + Blorp\", \"F3\"], \"redo\": [\"hyper + Q\"],"
                     " \"play\": \"spacebar\", \"stop\": [5], \"Fit\": [\"F4\"] }";
    const juce::StringArray expected {
        cz ("„Blorp“ u akce „Uložit“: není název klávesy"),
        cz ("„ctrl + Blorp“ u akce „Zpět“: „Blorp“ není název klávesy"),
        cz ("„hyper + Q“ u akce „Znovu“: „hyper“ není přídavná klávesa (jen Ctrl, Shift, Alt)"),
        cz ("akce „Přehrát / pauza“: hodnota není seznam kláves"),
        cz ("„5“ u akce „Zastavit a vrátit na začátek“: není text"),
        cz ("„Fit“: takovou akci program nezná"),
    };
    auto check = [] (const ShortcutManager& m)
    {
        EXPECT_TRUE (m.keysFor ("save").isEmpty());
        EXPECT_EQ (descriptions (m.keysFor ("undo")), juce::StringArray ("F3"));
        EXPECT_TRUE (m.keysFor ("redo").isEmpty());
        EXPECT_EQ (m.commandForKey (press ('e', 0, 'e')), "trackFx");
        EXPECT_EQ (m.commandForKey (press ('p', ctrl, 0x10)), "");
        EXPECT_EQ (m.commandForKey (press ('q', 0, 'q')), "");
        EXPECT_EQ (m.commandForKey (press ('s', 0, 's')), "split");
        EXPECT_EQ (descriptions (m.keysFor ("fit")), juce::StringArray ("F"));
    };

    // Import: every name left out is told, in the file's order of commands, unknown ids last.
    const auto incoming = brenvo::test::freshFolder ("import").getChildFile ("in.json");
    incoming.replaceWithText (bad);
    {
        ShortcutManager m (folder);
        std::vector<ShortcutManager::LeftOut> leftOut;
        ASSERT_EQ (m.importFrom (incoming, nullptr, &leftOut), ShortcutManager::Import::done);
        check (m);
        auto lines = m.leftOutLines (leftOut);
        lines.sort (false);
        auto sorted = expected;
        sorted.sort (false);
        EXPECT_EQ (lines, sorted);
        EXPECT_EQ (incoming.loadFileAsString(), bad);
    }

    // Start: the same names are listed; the file stays as it was until the user is told, then
    // it is written without them and the original is kept beside it.
    folder.getChildFile ("zkratky.json").deleteFile();
    writeBindings (bad);
    {
        ShortcutManager m (folder);
        check (m);
        auto lines = m.loadReport().lines;
        EXPECT_EQ (lines.size(), expected.size());
        for (const auto& line : expected)
            EXPECT_TRUE (lines.contains (line)) << line;
        EXPECT_EQ (folder.getChildFile ("zkratky.json").loadFileAsString(), bad);

        EXPECT_EQ (m.takeLoadReport().lines.size(), expected.size());
        EXPECT_TRUE (m.takeLoadReport().lines.isEmpty()) << "told once";
        EXPECT_EQ (folder.getChildFile ("zkratky-poskozene.json").loadFileAsString(), bad);
    }
    ShortcutManager again (folder);
    EXPECT_TRUE (again.loadReport().lines.isEmpty());
    check (again);
}

// What a bindings file does to the bindings is told the same at the start as at an import: a key
// the file gives to one command taken from another (the other left without a key), one key named
// for two commands, and a key that can never be pressed. Once told, the start writes the file as
// read, its original kept beside it, and the next start has nothing to say.
TEST_F (ShortcutFiles, TheStartTellsWhatAnImportTells)
{
    const struct
    {
        const char* what;
        const char* file;
        const char* lines; // joined with "\n"
        const char* keyless;
        const char* saveKeys;
    } cases[] = {
        { "space for save", "{\"save\":[\"Space\"]}", "Mezerník z „Přehrát / pauza“ na „Uložit“", "„Přehrát / pauza“", "spacebar" },
        { "one key for two", "{\"save\":[\"ctrl + S\"], \"play\":[\"ctrl + S\", \"F5\"]}",
          "Ctrl+S z „Uložit“ na „Přehrát / pauza“", "„Uložit“", "" },
        { "never pressed", "{\"save\":[\"Ctrl+Shift+ě\", \"F9\"]}",
          "„Ctrl+Shift+ě“ u akce „Uložit“: s klávesou Shift se „ě“ nenapíše, zkratka by nikdy nefungovala", "", "F9" },
        { "never pressed, as written", "{\"save\":[\"ctrl + shift + #11b\"]}",
          "„ctrl + shift + #11b“ u akce „Uložit“: s klávesou Shift se „ě“ nenapíše, zkratka by nikdy nefungovala", "", "" },
        { "taken whole", "{\"save\":[\"ctrl + ě\"], \"play\":[\"shift + é\"]}", "", "", "ctrl + #11b" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = cz (c.file);

        // The import's words.
        const auto imported = brenvo::test::freshFolder ("import").getChildFile ("zkratky z venku.json");
        ASSERT_TRUE (imported.replaceWithText (text));
        ShortcutManager importer (brenvo::test::freshFolder ("importer"));
        std::vector<ShortcutManager::KeyMove> moves;
        std::vector<ShortcutManager::LeftOut> leftOut;
        ASSERT_EQ (importer.importFrom (imported, &moves, &leftOut), ShortcutManager::Import::done);
        auto importLines = importer.leftOutLines (leftOut);
        importLines.addArray (importer.moveLines (moves));
        EXPECT_EQ (importLines.joinIntoString ("\n"), cz (c.lines));
        EXPECT_EQ (importer.keylessAfter (moves).joinIntoString (", "), cz (c.keyless));

        // The start's: the same lines, the keyless named in the text.
        const auto caseFolder = brenvo::test::freshFolder ("start");
        ASSERT_TRUE (caseFolder.getChildFile ("zkratky.json").replaceWithText (text));
        ShortcutManager m (caseFolder);
        EXPECT_EQ (descriptions (m.keysFor ("save")).joinIntoString ("|"), c.saveKeys);
        EXPECT_EQ (m.getBindings(), importer.getBindings());
        const auto report = m.takeLoadReport();
        EXPECT_EQ (report.lines.joinIntoString ("\n"), cz (c.lines));
        if (report.lines.isEmpty())
        {
            EXPECT_TRUE (report.text.isEmpty()) << report.text;
            EXPECT_FALSE (caseFolder.getChildFile ("zkratky-poskozene.json").exists());
            continue;
        }
        EXPECT_EQ (report.text.contains (cz ("Bez zkratky: ") + cz (c.keyless) + "."), juce::String (c.keyless).isNotEmpty()) << report.text;
        EXPECT_TRUE (report.text.endsWith (cz ("Původní soubor zůstal vedle s „-poskozene“ v názvu."))) << report.text;
        EXPECT_EQ (caseFolder.getChildFile ("zkratky-poskozene.json").loadFileAsString(), text);

        ShortcutManager next (caseFolder);
        EXPECT_TRUE (next.loadReport().lines.isEmpty()) << next.loadReport().lines.joinIntoString ("\n");
        EXPECT_EQ (next.getBindings(), m.getBindings());
    }
}

// The start's report ends with what became of the original file, as the save left it: kept
// beside it, or, when it could not be kept aside (the disk full), not written over.
TEST_F (ShortcutFiles, TheStartsReportSaysWhatBecameOfTheOriginal)
{
    const auto text = cz ("{\"save\":[\"Blorp\"], \"undo\":[\"F3\"]}");
    const struct
    {
        const char* what;
        bool diskFull;
        const char* ending;
        bool asideMade, originalStays;
    } cases[] = {
        { "kept aside", false, "Původní soubor zůstal vedle s „-poskozene“ v názvu.", true, false },
        { "disk full", true, "Původní soubor se nepodařilo odložit stranou, a tak jsem ho nepřepsal: zůstal, jak byl.", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto caseFolder = brenvo::test::freshFolder ("puvodni");
        const auto file = caseFolder.getChildFile ("zkratky.json");
        ASSERT_TRUE (file.replaceWithText (text));
        ShortcutManager m (caseFolder);
        ShortcutManager::LoadReport report;
        {
            std::optional<brenvo::test::ScopedFileSizeLimit> full;
            if (c.diskFull)
                full.emplace (8);
            report = m.takeLoadReport();
        }
        EXPECT_TRUE (report.text.endsWith (cz (c.ending))) << report.text;
        EXPECT_FALSE (report.text.contains (cz (c.diskFull ? "zůstal vedle" : "nepodařilo"))) << report.text;
        EXPECT_EQ (caseFolder.getChildFile ("zkratky-poskozene.json").exists(), c.asideMade);
        EXPECT_EQ (file.loadFileAsString() == text, c.originalStays);
        EXPECT_EQ (report.lines.joinIntoString ("\n").contains (cz ("Soubor zkratek se nepodařilo uložit: ")), c.diskFull)
            << report.lines.joinIntoString ("\n");
    }
}

//==============================================================================
TEST_F (ShortcutFiles, ChangesAreSavedInIdOrderWithCrLfAndReload)
{
    {
        ShortcutManager m (folder);
        m.setKeys ("play", { key ("F5") });
        m.addKey ("redo", key ("ctrl + alt + Z"));
        m.addKey ("redo", press ('z', ctrl | alt, 0x1a)); // equal to the key just added: nothing
        m.setKeys ("metronome", {});
        EXPECT_EQ (m.lastSaveError(), "");
    }

    const auto text = folder.getChildFile ("zkratky.json").loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_EQ (sets.getChildFile ("Sada 1.json").loadFileAsString(), text); // the active set follows

    const auto json = juce::JSON::parse (text);
    auto* object = json.getDynamicObject();
    ASSERT_NE (object, nullptr);
    juce::StringArray order;
    for (const auto& p : object->getProperties())
        order.add (p.name.toString());
    ASSERT_EQ (order.size(), 43);
    for (int i = 1; i < order.size(); ++i)
        EXPECT_LT (std::strcmp (order[i - 1].toRawUTF8(), order[i].toRawUTF8()), 0) << order[i - 1] << " " << order[i];
    EXPECT_EQ (order[0], "addMarker");
    EXPECT_LT (order.indexOf ("toEnd"), order.indexOf ("toStart"));
    EXPECT_LT (order.indexOf ("toStart"), order.indexOf ("toolCut"));
    EXPECT_EQ (order[42], "zoomOut");
    EXPECT_EQ (json["redo"], juce::var (juce::Array<juce::var> { "ctrl + shift + Z", "ctrl + Y", "ctrl + alt + Z" }));
    EXPECT_TRUE (json["metronome"].isArray() && json["metronome"].size() == 0);

    ShortcutManager again (folder);
    EXPECT_EQ (descriptions (again.keysFor ("play")), juce::StringArray ("F5"));
    EXPECT_EQ (again.keysFor ("metronome").size(), 0);
    EXPECT_EQ (again.commandForKey (press ('z', ctrl | alt, 0x1a)), "redo");
    EXPECT_EQ (again.commandForKey (press (' ', 0, ' ')), "");
    EXPECT_EQ (descriptions (again.keysFor ("stop")), juce::StringArray ("return"));
}

TEST_F (ShortcutFiles, BadOrForeignBindingsFallBackToDefaults)
{
    struct Case
    {
        const char* name;
        const char* content;
        const char* playKeys; // descriptions joined with "|"
        const char* stopKeys;
        bool keptAside;
    };
    const Case cases[] = {
        { "broken", "{ \"play\": [\"F5\" ", "spacebar", "return", true },
        { "array", "[ \"F5\" ]", "spacebar", "return", true },
        { "blank text", " \r\n", "spacebar", "return", true },
        { "other program", "{ \"volume\": 3, \"theme\": \"dark\" }", "spacebar", "return", true },
        { "empty object", "{}", "spacebar", "return", false },
        { "empty array", "{ \"play\": [] }", "", "return", false },
        { "not an array", "{ \"play\": \"spacebar\" }", "", "return", true }, // names left out are kept beside
        { "unusable texts", "{ \"play\": [\"\", \"F5\", null], \"Stop\": [\"F6\"] }", "F5", "return", true }, // names left out are kept beside
        { "extra ids", "{ \"stop\": [\"F6\"], \"zoomEverything\": [\"F7\"] }", "spacebar", "F6", true }, // names left out are kept beside
        { "windows", "\xEF\xBB\xBF{\r\n  \"play\": [\r\n    \"ctrl + S\"\r\n  ]\r\n}", "ctrl + S", "return", true }, // Ctrl+S moved from Save: kept beside
    };

    for (const auto& c : cases)
    {
        const auto caseFolder = brenvo::test::freshFolder ("spatne");
        const auto file = caseFolder.getChildFile ("zkratky.json");
        const juce::MemoryBlock bytes (c.content, std::strlen (c.content));
        file.replaceWithData (bytes.getData(), bytes.getSize());

        ShortcutManager m (caseFolder);
        EXPECT_EQ (descriptions (m.keysFor ("play")).joinIntoString ("|"), c.playKeys) << c.name;
        EXPECT_EQ (descriptions (m.keysFor ("stop")).joinIntoString ("|"), c.stopKeys) << c.name;
        EXPECT_EQ (descriptions (m.keysFor ("zoomIn")).joinIntoString ("|"), "+|=") << c.name;
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, bytes) << c.name << ": loading writes nothing";

        // The first change saves; a file that was no bindings file is kept beside the new one.
        m.setKeys ("fit", { key ("F9") });
        const auto aside = caseFolder.getChildFile ("zkratky-poskozene.json");
        EXPECT_EQ (aside.existsAsFile(), c.keptAside) << c.name;
        if (c.keptAside)
        {
            juce::MemoryBlock kept;
            aside.loadFileAsData (kept);
            EXPECT_EQ (kept, bytes) << c.name;
        }
        EXPECT_EQ (ShortcutManager (caseFolder).keysFor ("fit").getFirst(), key ("F9")) << c.name;
    }

    // Nested past any sense: the defaults, and the file kept aside at once and only once.
    {
        const auto caseFolder = brenvo::test::freshFolder ("hluboko");
        const auto deep = "{ \"play\": " + juce::String::repeatedString ("[", 200000);
        ASSERT_TRUE (caseFolder.getChildFile ("zkratky.json").replaceWithText (deep));
        ShortcutManager m (caseFolder);
        EXPECT_EQ (m.commandForKey (key ("spacebar")), "play");
        EXPECT_TRUE (caseFolder.getChildFile ("zkratky-poskozene.json").loadFileAsString() == deep);
        m.setKeys ("fit", { key ("F9") });
        EXPECT_FALSE (caseFolder.getChildFile ("zkratky-poskozene(2).json").exists());
        EXPECT_EQ (ShortcutManager (caseFolder).keysFor ("fit").getFirst(), key ("F9"));
    }

    // A folder where the file belongs: defaults, and saving fails without harm.
    writeBindings ("");
    folder.getChildFile ("zkratky.json").deleteFile();
    folder.getChildFile ("zkratky.json").createDirectory();
    ShortcutManager m (folder);
    EXPECT_EQ (m.commandForKey (key ("spacebar")), "play");
    m.setKeys ("play", { key ("F5") });
    EXPECT_NE (m.lastSaveError(), "");
    EXPECT_TRUE (folder.getChildFile ("zkratky.json").isDirectory());
    EXPECT_TRUE (sets.getChildFile ("Sada 1.json").existsAsFile()); // the set file still follows
}

TEST_F (ShortcutFiles, ConflictsAndResets)
{
    ShortcutManager m (folder);
    EXPECT_EQ (m.ownerOfKey (key ("R"), "play"), "record");
    EXPECT_EQ (m.ownerOfKey (press ('r', 0, 'r'), "play"), "record");
    EXPECT_EQ (m.ownerOfKey (key ("R"), "record"), "");
    EXPECT_EQ (m.ownerOfKey (key ("shift + R"), "play"), "");

    // Taking R over for play leaves record without keys.
    m.removeKeyFromOthers (key ("R"), "play");
    m.addKey ("play", key ("R"));
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ({ "spacebar", "R" }));
    EXPECT_TRUE (m.keysFor ("record").isEmpty());
    EXPECT_EQ (m.commandForKey (press ('r', 0, 'r')), "play");

    // Resetting a command takes its defaults back from whoever had them.
    m.setKeys ("zoomOut", { key ("return"), key ("-") });
    m.setKeys ("stop", { key ("F6") });
    m.resetCommand ("stop");
    EXPECT_EQ (descriptions (m.keysFor ("stop")), juce::StringArray ("return"));
    EXPECT_EQ (descriptions (m.keysFor ("zoomOut")), juce::StringArray ("-"));
    EXPECT_EQ (ShortcutManager (folder).keysFor ("zoomOut").size(), 1); // saved

    const auto before = folder.getChildFile ("zkratky.json").loadFileAsString();
    m.resetCommand ("noSuchCommand");
    EXPECT_EQ (m.getBindings().size(), 43u);

    // resetAll leaves saving to its caller.
    m.resetAll();
    EXPECT_EQ (descriptions (m.keysFor ("record")), juce::StringArray ("R"));
    EXPECT_EQ (folder.getChildFile ("zkratky.json").loadFileAsString(), before);
    m.save();
    EXPECT_EQ (ShortcutManager (folder).commandForKey (press ('r', 0, 'r')), "record");
}

TEST_F (ShortcutFiles, ExportAndImport)
{
    ShortcutManager m (folder);
    m.setKeys ("stop", { key ("F6") });

    const auto exported = brenvo::test::freshFolder ("export").getChildFile ("zkratky-brenvo.json");
    EXPECT_TRUE (m.exportTo (exported));
    EXPECT_EQ (exported.loadFileAsString(), folder.getChildFile ("zkratky.json").loadFileAsString());
    EXPECT_FALSE (m.exportTo (folder.getChildFile ("chybi").getChildFile ("x.json")));
    EXPECT_FALSE (folder.getChildFile ("chybi").exists());

    // Import lays the file over the defaults (stop is back to return) and saves.
    const auto incoming = brenvo::test::freshFolder ("import").getChildFile ("in.json");
    incoming.replaceWithText ("{ \"play\": [\"F9\"] }");
    EXPECT_EQ (m.importFrom (incoming), ShortcutManager::Import::done);
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F9"));
    EXPECT_EQ (descriptions (m.keysFor ("stop")), juce::StringArray ("return"));
    EXPECT_EQ (descriptions (ShortcutManager (folder).keysFor ("play")), juce::StringArray ("F9"));

    // A file that holds no bindings changes nothing, in memory or on disk: no JSON object, a
    // saved window layout, another program's settings, and an object that names no command.
    const auto savedText = folder.getChildFile ("zkratky.json").loadFileAsString();
    const struct
    {
        const char* text;
        ShortcutManager::Import result;
    } refused[] = {
        { "not json", ShortcutManager::Import::notBindings },
        { "[\"F1\"]", ShortcutManager::Import::notBindings },
        { "", ShortcutManager::Import::notBindings },
        { "{ \"ratio\": 0.6, \"tab\": 1, \"mixer\": false, \"pluginWindows\": [] }", ShortcutManager::Import::notBindings },
        { "{ \"volume\": 0.8, \"theme\": \"dark\" }", ShortcutManager::Import::notBindings },
        { "{}", ShortcutManager::Import::noBindings },
        { " {\r\n }\r\n", ShortcutManager::Import::noBindings },
    };
    for (const auto& c : refused)
    {
        incoming.replaceWithText (c.text);
        EXPECT_EQ (m.importFrom (incoming), c.result) << c.text;
        EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F9")) << c.text;
        EXPECT_EQ (folder.getChildFile ("zkratky.json").loadFileAsString(), savedText) << c.text;
    }
    EXPECT_EQ (m.importFrom (incoming.getSiblingFile ("chybi.json")), ShortcutManager::Import::notBindings);
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F9"));

    // An exported file imports to the same bindings.
    m.setKeys ("undo", { key ("ctrl + alt + U"), key ("F3") });
    m.exportTo (exported);
    m.resetAll();
    EXPECT_EQ (m.importFrom (exported), ShortcutManager::Import::done);
    EXPECT_EQ (descriptions (m.keysFor ("undo")), juce::StringArray ({ "ctrl + alt + U", "F3" }));
}

// A key an imported file gives to a command is taken from whoever held it, and each move is
// reported; the file's own repeats stay with the first command in id order.
TEST_F (ShortcutFiles, AnImportLeavesEveryKeyWithOneCommandAndReportsWhatMoved)
{
    struct Case
    {
        const char* file;
        const char* key;       // a key the file binds
        const char* owner;     // the command it runs afterwards
        const char* moves;     // "key from>to", joined with "|"
    };
    const Case cases[] = {
        { "{ \"play\": [\"ctrl + S\"] }", "ctrl + S", "play", "ctrl + S save>play" },
        { "{ \"play\": [\"F5\"], \"stop\": [\"F5\"] }", "F5", "play", "F5 stop>play" },
        { "{ \"zoomIn\": [\"R\"], \"record\": [\"R\"] }", "R", "record", "R zoomIn>record" },
        { "{ \"undo\": [\"ctrl + Y\", \"ctrl + Z\"] }", "ctrl + Y", "undo", "ctrl + Y redo>undo" },
        { "{ \"play\": [\"F5\", \"F5\"] }", "F5", "play", "" },
        { "{ \"save\": [\"ctrl + S\"] }", "ctrl + S", "save", "" },
    };
    const auto incoming = brenvo::test::freshFolder ("import").getChildFile ("in.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ShortcutManager m (folder);
        incoming.replaceWithText (c.file);
        std::vector<ShortcutManager::KeyMove> moves;
        ASSERT_EQ (m.importFrom (incoming, &moves), ShortcutManager::Import::done);

        juce::StringArray moved;
        for (const auto& move : moves)
            moved.add (move.key.getTextDescription() + " " + move.from + ">" + move.to);
        EXPECT_EQ (moved.joinIntoString ("|"), c.moves);
        EXPECT_EQ (m.commandForKey (key (c.key)), c.owner);
        EXPECT_EQ (m.ownerOfKey (key (c.key), c.owner), "");
        EXPECT_EQ (sharedKeys (m), juce::StringArray());
        EXPECT_EQ (sharedKeys (ShortcutManager (folder)), juce::StringArray()) << "as saved";
    }

    // Ctrl+S taken by play: save is left without a key, and its row says so.
    ShortcutManager m (folder);
    incoming.replaceWithText ("{ \"play\": [\"ctrl + S\"] }");
    m.importFrom (incoming);
    EXPECT_EQ (m.commandForKey (press ('s', ctrl, 0x13)), "play");
    EXPECT_TRUE (m.keysFor ("save").isEmpty());
    EXPECT_EQ (m.shortcutText ("save"), "");
}

// Files written by hand or by older versions may give a key to two commands: the one the key
// ran before (the first in id order) keeps it, a command the file names wins over a default,
// and nothing is written until a change.
TEST_F (ShortcutFiles, LoadingAndSwitchingSetsLeaveEveryKeyWithOneCommand)
{
    struct Case
    {
        const char* file;
        KeyPress pressed;
        const char* owner;
        const char* loser;
    };
    const Case cases[] = {
        { "{ \"shortcuts\": [\"ctrl + K\"], \"play\": [\"ctrl + K\"] }", press ('k', ctrl, 0x0b), "play", "shortcuts" },
        { "{ \"play\": [\"ctrl + S\"], \"save\": [\"ctrl + S\"] }", press ('s', ctrl, 0x13), "play", "save" },
        { "{ \"zoomIn\": [\"ctrl + S\"] }", press ('s', ctrl, 0x13), "zoomIn", "save" },
        { "{ \"stop\": [\"spacebar\", \"return\"] }", press (' ', 0, ' '), "stop", "play" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto caseFolder = brenvo::test::freshFolder ("dvakrat");
        const auto file = caseFolder.getChildFile ("zkratky.json");
        file.replaceWithText (c.file);
        ShortcutManager m (caseFolder);
        EXPECT_EQ (m.commandForKey (c.pressed), c.owner);
        EXPECT_EQ (m.ownerOfKey (c.pressed, c.owner), "");
        EXPECT_TRUE (m.keysFor (c.loser).isEmpty());
        EXPECT_EQ (sharedKeys (m), juce::StringArray());
        EXPECT_EQ (file.loadFileAsString(), c.file) << "loading writes nothing";

        // The same text as a set file.
        writeSet ("Rucni", c.file);
        ShortcutManager fresh (folder);
        fresh.switchToSet ("Rucni");
        ASSERT_EQ (fresh.getActiveSet(), "Rucni");
        EXPECT_EQ (fresh.commandForKey (c.pressed), c.owner);
        EXPECT_EQ (sharedKeys (fresh), juce::StringArray());
        folder.deleteRecursively();
    }
}

//==============================================================================
TEST_F (ShortcutFiles, NewSwitchAndDeleteSets)
{
    ShortcutManager m (folder);
    m.setKeys ("play", { key ("F5") });
    m.newSet();
    EXPECT_EQ (m.getActiveSet(), "Sada 2");
    EXPECT_EQ (sets.getChildFile ("aktivni.txt").loadFileAsString(), "Sada 2");
    EXPECT_EQ (m.listSets(), juce::StringArray ({ "Sada 1", "Sada 2" }));
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F5")); // a copy of the current bindings

    m.setKeys ("play", { key ("F6") });
    m.switchToSet ("Sada 1");
    EXPECT_EQ (m.getActiveSet(), "Sada 1");
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F5"));
    EXPECT_EQ (sets.getChildFile ("aktivni.txt").loadFileAsString(), "Sada 1");

    // A restart reads "zkratky.json" (the active set's bindings) and the active name.
    {
        ShortcutManager again (folder);
        EXPECT_EQ (again.getActiveSet(), "Sada 1");
        EXPECT_EQ (descriptions (again.keysFor ("play")), juce::StringArray ("F5"));
    }

    m.switchToSet ("Sada 2");
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F6"));
    m.switchToSet ("Sada 9");   // no file: nothing
    m.switchToSet ("Sada 2");   // already active: nothing
    EXPECT_EQ (m.getActiveSet(), "Sada 2");

    // Deleting the active set activates the first one left and loads its file.
    EXPECT_TRUE (m.deleteActiveSet());
    EXPECT_EQ (m.getActiveSet(), "Sada 1");
    EXPECT_FALSE (sets.getChildFile ("Sada 2.json").exists());
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F5"));
    EXPECT_EQ (sets.getChildFile ("aktivni.txt").loadFileAsString(), "Sada 1");
    EXPECT_FALSE (m.deleteActiveSet()); // the only set
    EXPECT_TRUE (sets.getChildFile ("Sada 1.json").existsAsFile());
}

TEST_F (ShortcutFiles, ADamagedSetIsKeptAsideAndTheBindingsStay)
{
    for (const char* text : { "not json", "[1, 2]", "{ \"ratio\": 0.6 }" })
    {
        SCOPED_TRACE (text);
        folder.deleteRecursively();
        ShortcutManager m (folder);
        m.setKeys ("play", { key ("F5") });
        writeSet ("Rucni", text);

        m.switchToSet ("Rucni");
        EXPECT_EQ (m.getActiveSet(), "Sada 1");
        EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F5"));
        EXPECT_TRUE (m.setNotice().contains ("Rucni")) << m.setNotice();
        EXPECT_EQ (sets.getChildFile ("Rucni.json").loadFileAsString(), text);
        EXPECT_EQ (sets.getChildFile ("Rucni-poskozene.json").loadFileAsString(), text);
        EXPECT_EQ (m.listSets(), juce::StringArray ({ "Rucni", "Sada 1" }));
        EXPECT_EQ (descriptions (ShortcutManager (folder).keysFor ("play")), juce::StringArray ("F5"));

        // Deleting the active set lands on the damaged one: the bindings at hand stay, and its
        // content survives in the copy kept aside.
        EXPECT_TRUE (m.deleteActiveSet());
        EXPECT_EQ (m.getActiveSet(), "Rucni");
        EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("F5"));
        EXPECT_FALSE (m.setNotice().isEmpty());
        EXPECT_EQ (sets.getChildFile ("Rucni-poskozene.json").loadFileAsString(), text);
    }
}

TEST_F (ShortcutFiles, SetNamesCountFromTheNumberOfSetsAndSortIgnoringCase)
{
    writeSet ("Sada 1", "{}");
    writeSet ("Sada 3", "{}");
    {
        ShortcutManager m (folder);
        m.newSet();
        EXPECT_EQ (m.getActiveSet(), "Sada 4");
    }

    const auto other = brenvo::test::freshFolder ("razeni");
    other.getChildFile ("zkratky-sady").createDirectory();
    for (const char* name : { "beta", "Alfa", "gama", "Delta", "..tecky" })
        other.getChildFile ("zkratky-sady").getChildFile (juce::String (name) + ".json").replaceWithText ("{}");
    other.getChildFile ("zkratky-sady").getChildFile ("poznamka.txt").replaceWithText ("x");
    other.getChildFile ("zkratky-sady").getChildFile ("slozka.json").createDirectory();
    other.getChildFile ("zkratky-sady").getChildFile ("a,b.json").replaceWithText ("{}"); // no set can have this name
    other.getChildFile ("zkratky-sady").getChildFile (".json").replaceWithText ("{}");
    ShortcutManager m (other);
    EXPECT_EQ (m.listSets().joinIntoString ("|"), "Alfa|beta|Delta|gama|Sada 1"); // a hidden file is no set

    // A set is switched to by its listed name and its file overlays the defaults.
    other.getChildFile ("zkratky-sady").getChildFile ("beta.json").replaceWithText ("{ \"stop\": [\"F4\"] }");
    m.setKeys ("play", { key ("F5") });
    m.switchToSet ("beta");
    EXPECT_EQ (descriptions (m.keysFor ("stop")), juce::StringArray ("F4"));
    EXPECT_EQ (descriptions (m.keysFor ("play")), juce::StringArray ("spacebar"));
}

TEST_F (ShortcutFiles, RenameActiveSet)
{
    ShortcutManager m (folder);
    m.setKeys ("play", { key ("F5") });
    EXPECT_EQ (m.renameActiveSet (cz ("Moje sada: živě")), "");
    EXPECT_EQ (m.getActiveSet(), cz ("Moje sada živě"));
    EXPECT_TRUE (sets.getChildFile (cz ("Moje sada živě.json")).existsAsFile());
    EXPECT_FALSE (sets.getChildFile ("Sada 1.json").exists());
    EXPECT_EQ (sets.getChildFile ("aktivni.txt").loadFileAsString(), cz ("Moje sada živě"));
    EXPECT_EQ (m.listSets(), juce::StringArray (cz ("Moje sada živě")));

    m.newSet();
    EXPECT_EQ (m.getActiveSet(), "Sada 2");
    EXPECT_NE (m.renameActiveSet (cz ("Moje sada živě")), "");   // taken
    EXPECT_NE (m.renameActiveSet ("///"), "");                   // nothing left of it
    EXPECT_NE (m.renameActiveSet (".."), "");
    EXPECT_EQ (m.getActiveSet(), "Sada 2");
    EXPECT_EQ (m.renameActiveSet ("Sada 2"), "");
    EXPECT_TRUE (sets.getChildFile ("Sada 2.json").existsAsFile());

    ShortcutManager again (folder);
    EXPECT_EQ (again.getActiveSet(), "Sada 2");
    EXPECT_EQ (again.listSets(), texts ({ cz ("Moje sada živě"), "Sada 2" }));
}

// Set names come from users and from "aktivni.txt"; none may put a file outside the sets folder.
TEST_F (ShortcutFiles, HostileSetNamesStayInsideTheSetsFolder)
{
    ShortcutManager m (folder);
    struct Case
    {
        juce::String name;
        juce::String legal; // empty: no usable name
    };
    const Case cases[] = {
        { "../x", "x" },
        { "../../../../etc/passwd", "etcpasswd" },
        { "/etc/x", "etcx" },
        { "a\\b", "ab" },
        { "..\\..\\x", "x" },
        { "..", "" },
        { ".", "" },
        { "...", "" },
        { "", "" },
        { "   ", "" },
        { "///", "" },
        { "~", "~" },
        { "~root", "~root" },
        { "~/x", "~x" },
        { "a\nb\tc\x7f", "abc" },
        { " Sada 5 ", "Sada 5" },
        { "what? <yes> | \"no\"", "what yes  no" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 128) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ShortcutManager::legalSetName (c.name), c.legal) << c.name;
        const auto file = m.setFile (c.name);
        if (c.legal.isEmpty())
            EXPECT_EQ (file, juce::File()) << c.name;
        else
        {
            EXPECT_EQ (file.getParentDirectory(), sets) << c.name;
            EXPECT_EQ (file.getFileName(), c.legal + ".json") << c.name;
        }
    }

    // Long Czech names are cut to fit a file name in bytes as well.
    const auto longName = ShortcutManager::legalSetName (juce::String::repeatedString (cz ("ž"), 300));
    EXPECT_LE (longName.length(), 128);
    EXPECT_LE (std::strlen (longName.toRawUTF8()), 200u);
    EXPECT_GT (longName.length(), 90);

    // Renames with such names write only inside the folder.
    const auto outside = filesBelow (folder.getParentDirectory());
    for (const auto& c : cases)
        m.renameActiveSet (c.name);
    const auto longFile = m.setFile (juce::String::repeatedString (cz ("ž"), 300));
    EXPECT_EQ (m.renameActiveSet (juce::String::repeatedString (cz ("ž"), 300)), "");
    EXPECT_TRUE (longFile.existsAsFile());
    for (const auto& f : filesBelow (folder.getParentDirectory()))
        EXPECT_TRUE (outside.contains (f) || f.startsWith (folder.getFileName() + "/")) << f;
    for (const auto& f : filesBelow (folder))
        EXPECT_TRUE (f == "zkratky.json" || f.startsWith ("zkratky-sady/")) << f;
    EXPECT_FALSE (brenvo::platform::homeFolder().getChildFile ("root.json").exists());
}

TEST_F (ShortcutFiles, ActiveNameFromFileIsTrimmedAndMadeLegal)
{
    struct Case
    {
        const char* content;
        const char* active;
    };
    const Case cases[] = {
        { "Moje\r\n", "Moje" },
        { "  \r\n", "Sada 1" },
        { "", "Sada 1" },
        { "../../x", "x" },
        { "~root", "~root" },
        { "..", "Sada 1" },
    };
    for (const auto& c : cases)
    {
        const auto caseFolder = brenvo::test::freshFolder ("aktivni");
        caseFolder.getChildFile ("zkratky-sady").createDirectory();
        caseFolder.getChildFile ("zkratky-sady").getChildFile ("aktivni.txt").replaceWithText (c.content);
        ShortcutManager m (caseFolder);
        EXPECT_EQ (m.getActiveSet(), c.active) << c.content;
        EXPECT_TRUE (m.listSets().contains (c.active));

        m.setKeys ("play", { key ("F5") });
        // Not getChildFile, which reads "~root.json" as a path in a home folder.
        const juce::File written (caseFolder.getFullPathName() + "/zkratky-sady/" + c.active + ".json");
        EXPECT_TRUE (written.existsAsFile()) << c.content;
    }
}

// A command uses a few keys: a file listing thousands for one (by hand, or grown by a tool) is
// read only that far, at the start, in an import and in a set, and the user learns what was left
// out. Keys the list does reach are still settled with the other commands'.
TEST_F (ShortcutFiles, AKeyListLongerThanACommandUsesIsCutAndTheCutIsTold)
{
    static const char* mods[] = { "", "ctrl + ", "alt + ", "shift + ", "ctrl + alt + " };
    juce::StringArray keys;
    keys.add ("\"ctrl + S\""); // save's default: play takes it
    keys.add ("\"ctrl + S\"");
    for (int i = 0; keys.size() < 5000; ++i)
        keys.add ("\"" + juce::String (mods[(i / 26) % 5]) + juce::String::charToString ((juce::juce_wchar) ('A' + i % 26)) + "\"");
    const auto text = "{ \"play\": [" + keys.joinIntoString (", ") + "] }";
    const int max = ShortcutManager::maxKeysPerCommand;

    const auto expectCut = [&] (const ShortcutManager& m, const juce::String& notice) {
        EXPECT_EQ (m.keysFor ("play").size(), max);
        EXPECT_EQ (m.keysFor ("play")[0], key ("ctrl + S"));
        EXPECT_EQ (m.keysFor ("play")[1], key ("A")); // the repeat counts once
        EXPECT_TRUE (m.keysFor ("save").isEmpty());
        EXPECT_EQ (sharedKeys (m), juce::StringArray());
        EXPECT_TRUE (notice.contains (cz ("„Přehrát / pauza“ (vynecháno ") + juce::String (5000 - max - 1) + ")")) << notice;
        EXPECT_TRUE (notice.contains (cz ("nejvýš ") + juce::String (max))) << notice;
    };

    writeBindings (text);
    {
        ShortcutManager m (folder);
        expectCut (m, m.takeStartNotice());
        EXPECT_EQ (m.takeStartNotice(), "") << "told once";
    }

    folder.getChildFile ("zkratky.json").deleteFile();
    const auto incoming = brenvo::test::freshFolder ("import").getChildFile ("in.json");
    incoming.replaceWithText (text);
    ShortcutManager m (folder);
    EXPECT_EQ (m.takeStartNotice(), "");
    ASSERT_EQ (m.importFrom (incoming), ShortcutManager::Import::done);
    expectCut (m, m.lastReadNotice());

    // Saved as read: the next start has nothing more to cut.
    ShortcutManager next (folder);
    EXPECT_EQ (next.keysFor ("play"), m.keysFor ("play"));
    EXPECT_EQ (next.takeStartNotice(), "");
}
