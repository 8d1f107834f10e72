// The user's mastering presets: the file (read back by jq), replacing by name, clamping what is
// read, menu ids past 90 presets, a broken file kept aside and a save that cannot be written.
#include "panels/MasterPanel.h"
#include "panels/MasteringPresets.h"
#include "MixTestKit.h"

#include "platform/JsonText.h"
#include "platform/UserFolders.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>


using namespace brenvo;
using namespace brenvo::test;
namespace mp = brenvo::mastering;

namespace
{
// Text that is not valid JSON comes back as a void var, as juce::JSON::parse gives no error of its
// own, so a typo in a case would look like a preset without fields.
juce::var parse (const char* json) { return juce::JSON::parse (juce::String::fromUTF8 (json)); }

// The panel saves to the one path that mp::presetsFile() names, so each rig deletes that file at
// both ends. A test then starts with no presets and leaves none for the next one.
struct PresetRig
{
    // Declared before the panel, which holds a pointer to it: members are destroyed in reverse
    // order, so the pointer stays valid for the panel's whole life.
    RecordingMixActions a;
    MasterPanel panel { &a, 0 };

    PresetRig()
    {
        mp::presetsFile().deleteFile();
        panel.setSize (190, 784);
    }
    ~PresetRig() { mp::presetsFile().deleteFile(); }

    // Reads through the same function as the program and drops the problem text. A caller sees
    // only the list, so an unreadable file looks the same as an empty one here.
    juce::Array<juce::var> read()
    {
        juce::String problem;
        return mp::readPresets (mp::presetsFile(), problem);
    }
};

// Passing true walks the submenus too. The pointers lead into the menu itself, so the menu has to
// outlive the returned list.
std::vector<const juce::PopupMenu::Item*> items (const juce::PopupMenu& menu)
{
    std::vector<const juce::PopupMenu::Item*> out;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        out.push_back (&it.getItem());
    return out;
}
} // namespace

TEST (MasteringPresets, ValuesAreClampedAndDefaultedAsRead)
{
    struct Case { const char* json; int base; float width, volume; bool hasEq; std::vector<float> eq; };
    // Numbers out of range go to the nearest limit, while a value of the wrong type gets its
    // default: "wide" gives width 1 and true gives volume 0.8. A base of 2.9 loses its fraction,
    // and 1e300 must still end at 3, so the limit has to apply before the number becomes an int.
    // In eq a 2 becomes 1, a -1 becomes 0 and "x" becomes 0.5; an eq that is not an array counts
    // as absent.
    const Case cases[] = {
        { "{}", 0, 1.0f, 0.8f, false, {} },
        { R"({"base": 7, "width": 3, "volume": 1.5})", 3, 2.0f, 1.0f, false, {} },
        { R"({"base": -2, "width": -1, "volume": -0.5})", 0, 0.0f, 0.0f, false, {} },
        { R"({"base": 1e300, "width": "wide", "volume": true})", 3, 1.0f, 0.8f, false, {} },
        { R"({"base": 2.9, "width": 0.5, "volume": 0.25, "eq": [0.7, 2, -1, "x"]})", 2, 0.5f, 0.25f, true, { 0.7f, 1.0f, 0.0f, 0.5f } },
        { R"({"eq": 5})", 0, 1.0f, 0.8f, false, {} },
    };
    for (const auto& c : cases)
    {
        const auto v = mp::valuesOf (parse (c.json));
        EXPECT_EQ (v.base, c.base) << c.json;
        EXPECT_EQ (v.width, c.width) << c.json;
        EXPECT_EQ (v.volume, c.volume) << c.json;
        EXPECT_EQ (v.hasEq, c.hasEq) << c.json;
        EXPECT_EQ (v.eq, c.eq) << c.json;
    }
}

TEST (MasteringPresets, MenuIdsNeverCollidePastNinetyPresets)
{
    for (int n : { 1, 90, 95, 250 })
    {
        // Seeded with the fixed ids, so that a preset id equal to one of them fails to insert. The
        // set starts anew for each n.
        std::set<int> ids { 1, 2, 3, 4, mp::saveItemId };
        for (int j = 0; j < n; ++j)
        {
            EXPECT_TRUE (ids.insert (mp::applyId (j)).second) << "apply " << j << " of " << n;
            // Both decoders are asked about each id: the right one must give j back and the other
            // -1, or a click on a preset could delete it.
            EXPECT_EQ (mp::applyIndex (mp::applyId (j), n), j);
            EXPECT_EQ (mp::deleteIndex (mp::applyId (j), n), -1);
        }
        for (int j = 0; j < n; ++j)
        {
            EXPECT_TRUE (ids.insert (mp::deleteId (j)).second) << "delete " << j << " of " << n;
            EXPECT_EQ (mp::deleteIndex (mp::deleteId (j), n), j);
            EXPECT_EQ (mp::applyIndex (mp::deleteId (j), n), -1);
        }
    }
    EXPECT_EQ (mp::applyIndex (mp::saveItemId, 95), -1) << "the save item is no preset";
    EXPECT_EQ (mp::applyIndex (12, 2), -1) << "an id past the list";
}

TEST (MasteringPresets, SaveWritesJsonReadableByJqAndReplacesByName)
{
    BRENVO_REQUIRE_TOOL ("jq");
    PresetRig r;
    // Base 1 comes with one EQ in its chain, hence the three eq numbers that jq counts below.
    r.a.project.setMasterPreset (1);
    r.a.project.stereoWidth.store (1.25f);
    r.a.project.masterVolume.store (0.5f);
    r.panel.saveUserPreset ("  Rap  ");
    r.panel.saveUserPreset ("rap");
    r.panel.saveUserPreset ("   ");
    // Changed between the two saves of "Rap", so the stored 0.75 shows that the later save won
    // over the 0.5 of the first.
    r.a.project.masterVolume.store (0.75f);
    r.panel.saveUserPreset ("Rap");

    const auto file = mp::presetsFile().getFullPathName();
    const auto names = runTool ({ "jq", "-c", "[.[].name]", file });
    EXPECT_EQ (names.output.trim(), "[\"rap\",\"Rap\"]") << "replaced and moved to the end; case matters; blanks store nothing";
    const auto rap = runTool ({ "jq", "-c", ".[1] | [.base, .width, .volume, (.eq | length)]", file });
    EXPECT_EQ (rap.output.trim(), "[1,1.25,0.75,3]");
    EXPECT_TRUE (mp::presetsFile().loadFileAsString().contains ("\r\n")) << "CR LF line ends";

    // Two EQs in the master chain: six numbers saved; applying sets both to the first three.
    auto second = makeEffect (EffectType::eq, ++r.a.project.nextId);
    second.params->params[0].store (0.1f);
    r.a.project.masterChain.push_back (second);
    // The first EQ gets 0.9 and the second 0.1, so the values read after applying tell which
    // triple was used.
    r.a.project.masterChain[0].params->params[0].store (0.9f);
    const auto two = mp::capture ("dva", r.a.project);
    ASSERT_EQ (two["eq"].size(), 6);
    // Moves away from base 1, so that finding it again below is the work of apply.
    r.a.project.setMasterPreset (0);
    mp::apply (r.a.project, mp::valuesOf (two));
    ASSERT_EQ (r.a.project.masterPreset, 1);
    for (const auto& fx : r.a.project.masterChain)
    {
        if (fx.type == EffectType::eq)
        {
            EXPECT_FLOAT_EQ (fx.params->params[0].load(), 0.9f);
        }
    }
}

TEST (MasteringPresets, MenuAppliesAndDeletesByTheShownList)
{
    PresetRig r;
    for (int i = 0; i < 95; ++i)
        r.panel.saveUserPreset ("P" + juce::String (i));
    // A snapshot of the list as the menu shows it. The menu ids are positions in this list, so it
    // is handed back with each choice even after the file has changed.
    auto shown = r.read();
    ASSERT_EQ (shown.size(), 95);

    const auto menu = r.panel.masteringMenu (shown);
    const auto menuItems = items (menu);
    std::set<int> ids;
    for (auto* item : menuItems)
    {
        // Id 0 marks entries that cannot be chosen, such as separators, and may repeat.
        if (item->itemID != 0)
        {
            EXPECT_TRUE (ids.insert (item->itemID).second) << "duplicate menu id " << item->itemID;
        }
    }
    // Four fixed choices, 95 to apply, the save item and 95 to delete: 195 different ids.
    EXPECT_EQ (ids.size(), 4u + 95u + 1u + 95u);

    // The 91st preset is applied, not the save prompt opened.
    r.a.project.masterVolume.store (0.1f);
    r.panel.onMasteringMenu (mp::applyId (90), shown);
    EXPECT_EQ (r.a.project.masterVolume.load(), 0.8f);
    EXPECT_EQ (r.a.undos, 1);
    // The save item records an "ask" call, as the end of this test shows, so an empty list means
    // that no prompt was opened.
    EXPECT_TRUE (r.a.calls.empty());

    // The file changed since the menu opened: the delete takes only the entry that bears the shown name.
    auto now = r.read();
    // Without P0 the file holds P1 to P94, so position 3 is P4 while the shown list still has P3
    // there.
    now.remove (0);
    juce::String error;
    ASSERT_TRUE (mp::writePresets (mp::presetsFile(), now, error));
    r.panel.onMasteringMenu (mp::deleteId (3), shown);
    EXPECT_EQ (r.read().size(), 94) << "entry 3 is now P4, not the P3 the menu showed";
    // With a fresh list the position and the name agree again: P4 goes, and P5 moves up to
    // position 3.
    r.panel.onMasteringMenu (mp::deleteId (3), r.read());
    EXPECT_EQ (r.read().size(), 93);
    EXPECT_EQ (mp::nameOf (r.read()[3]), "P5");

    // The fixed ids start at 1 and the master presets at 0, so id 2 chooses preset 1, whose item
    // is the second in the menu.
    r.panel.onMasteringMenu (2, shown);
    EXPECT_EQ (r.a.project.masterPreset, 1);
    EXPECT_TRUE (items (r.panel.masteringMenu ({}))[1]->isTicked);

    r.panel.onMasteringMenu (mp::saveItemId, shown);
    EXPECT_EQ (r.a.calls.back(), juce::String::fromUTF8 ("ask Moje předvolba").toStdString());
}

TEST (MasteringPresets, BrokenFileIsKeptAsideBeforeTheNextSave)
{
    PresetRig r;
    const auto file = mp::presetsFile();
    // Three ways to be broken: valid JSON that is no array, an array cut short, and bytes that are
    // not UTF-8.
    for (const char* broken : { "{\"name\": \"x\"}", "[{\"name\": ", "\xff\xfe garbage" })
    {
        file.getParentDirectory().createDirectory();
        const juce::MemoryBlock bytes (broken, std::strlen (broken));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        juce::String problem;
        EXPECT_TRUE (mp::readPresets (file, problem).isEmpty());
        EXPECT_TRUE (problem.isNotEmpty()) << broken;
        const auto aside = file.getSiblingFile ("mastering-predvolby-poskozene.json");
        EXPECT_TRUE (aside.existsAsFile()) << broken;
        juce::MemoryBlock kept;
        aside.loadFileAsData (kept);
        EXPECT_EQ (kept, bytes) << "kept byte for byte";
        // Removed in each round, so that the next round finds only the copy it made itself.
        aside.deleteFile();
    }

    r.panel.saveUserPreset ("Nová");
    EXPECT_EQ (r.read().size(), 1);
    EXPECT_TRUE (r.a.messages.empty());
}

TEST (MasteringPresets, FailedSaveIsReported)
{
    PresetRig r;
    // A folder where the file belongs: no rename can replace it, whoever runs the test.
    ASSERT_TRUE (mp::presetsFile().createDirectory());
    r.panel.saveUserPreset ("Moje");
    // The folder is looked at and then removed before the first ASSERT that follows, because a
    // failing ASSERT leaves the test at once and would leave the folder behind for later tests.
    const bool stillFolder = mp::presetsFile().isDirectory();
    mp::presetsFile().deleteRecursively();
    ASSERT_EQ (r.a.messages.size(), 1u);
    EXPECT_EQ (r.a.messages[0].first, juce::String::fromUTF8 ("Předvolbu se nepodařilo uložit"));
    EXPECT_TRUE (r.a.messages[0].second.isNotEmpty());
    EXPECT_TRUE (stillFolder);
}
