// The effect menus as data: what they offer, in which order, which items are enabled, and what
// each item id runs.
#include "app/EffectMenus.h"
#include "effects/EffectSlots.h"

#include <gtest/gtest.h>

namespace
{
// Czech text has to pass through here on both sides of a comparison, because juce::String's plain
// const char* constructor expects ASCII and would not read the UTF-8 bytes of the accented
// letters.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Records every call as text, e.g. "copy 2<-1 #5 linked".
struct Recorder
{
    juce::StringArray calls;
    // Holds the block itself rather than text, so a test can check that the toggle acts on the
    // very block the effect uses.
    std::shared_ptr<brenvo::EffectParams> toggled;
    juce::PluginDescription lastPlugin;

    // The callbacks capture this, so the recorder must outlive every menu built from them; each
    // test therefore declares it before its menus.
    EffectMenuActions actions()
    {
        EffectMenuActions ops;
        ops.addBuiltin = [this] (int uid, int type) { calls.add ("builtin " + juce::String (uid) + " " + juce::String (type)); };
        ops.addPlugin = [this] (int uid, const juce::PluginDescription& d) {
            lastPlugin = d;
            calls.add ("plugin " + juce::String (uid) + " " + d.name);
        };
        ops.scanPlugins = [this] { calls.add ("scan"); };
        ops.copyEffects = [this] (int target, int source, int id, bool linked) {
            calls.add ("copy " + juce::String (target) + "<-" + juce::String (source) + " #" + juce::String (id) + (linked ? " linked" : ""));
        };
        ops.toggle = [this] (std::shared_ptr<brenvo::EffectParams> p) {
            toggled = p;
            calls.add ("toggle");
        };
        ops.openEditor = [this] (int uid, int id) { calls.add ("open " + juce::String (uid) + " #" + juce::String (id)); };
        ops.duplicate = [this] (int uid, int id) { calls.add ("duplicate " + juce::String (uid) + " #" + juce::String (id)); };
        ops.unlink = [this] (int uid, int id) { calls.add ("unlink " + juce::String (uid) + " #" + juce::String (id)); };
        ops.remove = [this] (int uid, int id) { calls.add ("remove " + juce::String (uid) + " #" + juce::String (id)); };
        ops.move = [this] (int uid, int id, int step) { calls.add ("move " + juce::String (uid) + " #" + juce::String (id) + " " + juce::String (step)); };
        return ops;
    }

    // Runs an item's action directly by id, without going through the shown menu, so ids that are
    // hidden or disabled can be tried too. Clearing first leaves only this id's calls in the
    // result, and an id that runs nothing gives an empty string.
    juce::String run (const ActionMenu& menu, int id)
    {
        calls.clear();
        menu.actions->run (id);
        return calls.joinIntoString ("|");
    }
};

juce::Array<juce::PluginDescription> plugins (std::initializer_list<std::pair<const char*, const char*>> namesAndMakers)
{
    juce::Array<juce::PluginDescription> list;
    for (const auto& [name, maker] : namesAndMakers)
    {
        juce::PluginDescription d;
        d.name = name;
        d.manufacturerName = maker;
        list.add (d);
    }
    return list;
}

// Numbers are padded to two digits so that text order equals list order up to 99 entries.
juce::Array<juce::PluginDescription> numberedPlugins (int n)
{
    juce::Array<juce::PluginDescription> list;
    for (int i = 0; i < n; ++i)
    {
        juce::PluginDescription d;
        d.name = "Plugin " + juce::String (i + 1).paddedLeft ('0', 2);
        // Case-sensitive code-point order puts the lower-case maker last; an empty one is "Ostatní".
        const char* makers[] = { "Zam", "airwindows", "", "Calf" };
        // The makers repeat every four entries: "Zam" gets plug-ins 01, 05, 09 and 13, and 03, 07
        // and so on have no maker.
        d.manufacturerName = makers[i % 4];
        list.add (d);
    }
    return list;
}

// Effect ids follow from the uid: track 2 with two effects holds 21 and 22. Ids stay distinct
// between tracks as long as none has more than ten effects. The uid is one more than the track's
// index in these tests, which tells apart the index a menu is built with and the uid its actions
// receive.
brenvo::Track track (int uid, const char* name, std::initializer_list<int> types)
{
    brenvo::Track t;
    t.uid = uid;
    t.name = cz (name);
    int id = uid * 10;
    for (int type : types)
        t.effects.push_back (brenvo::makeEffect (type, ++id));
    return t;
}
} // namespace

TEST (EffectMenus, AddMenuListsTheBuiltInsThenThePlugInsOrTheScan)
{
    Recorder r;
    const auto none = effectmenus::addMenu (7, {}, r.actions());
    const auto texts = none.menu.texts();
    // One header, ten built-in effects, a separator and the scan item.
    ASSERT_EQ (texts.size(), 13);
    EXPECT_EQ (texts[0], "Efekty Brenvo");
    EXPECT_EQ (texts[1], cz ("Ekvalizér  –  Barva zvuku: basy, středy, výšky"));
    EXPECT_EQ (texts[10], cz ("Zelvo Tune  –  Ladění hlasu v reálném čase"));
    EXPECT_EQ (texts[11], cz ("—"));
    EXPECT_EQ (texts[12], cz ("Pluginy VST3: zatím žádné, vyhledat…"));
    // The header and the separator take no id, so the numbers run on across them and the scan
    // follows the tenth effect as 11.
    EXPECT_EQ (none.menu.ids(), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (r.run (none, 1), "builtin 7 0");
    // The action passes the effect type, which counts from 0, so item 10 adds type 9.
    EXPECT_EQ (r.run (none, 10), "builtin 7 9");
    EXPECT_EQ (r.run (none, 11), "scan");
    // Zero is what a dismissed menu reports, and 12 is one past the last item; neither may call
    // anything.
    EXPECT_EQ (r.run (none, 0), "");
    EXPECT_EQ (r.run (none, 12), "");

    // Up to 14: "Pluginy VST3" is the flat list; ids alternate flat (shown) and by maker (kept).
    const auto fourteen = effectmenus::addMenu (7, numberedPlugins (14), r.actions());
    const auto* flat = fourteen.menu.subMenu ("Pluginy VST3");
    ASSERT_NE (flat, nullptr);
    ASSERT_EQ (flat->ids().size(), 14u);
    EXPECT_EQ (flat->ids().front(), 11);
    // Each plug-in takes two ids after the ten built-ins: the one at index k gets 11 + 2k in the
    // flat list and 12 + 2k by maker. With 14 plug-ins the last flat id is 11 + 26 = 37, its twin
    // is 38 and the scan gets 39.
    EXPECT_EQ (flat->ids().back(), 37);
    EXPECT_EQ (flat->texts()[0], "Plugin 01");
    EXPECT_EQ (fourteen.menu.items.back().text, cz ("Vyhledat pluginy VST3 znovu…"));
    EXPECT_EQ (fourteen.menu.items.back().id, 39);
    EXPECT_EQ (r.run (fourteen, 11), "plugin 7 Plugin 01");
    EXPECT_EQ (r.run (fourteen, 12), "plugin 7 Plugin 01");
    EXPECT_EQ (r.run (fourteen, 39), "scan");

    // From 15: one submenu per maker, in code-point order.
    const auto fifteen = effectmenus::addMenu (7, numberedPlugins (15), r.actions());
    const auto* makers = fifteen.menu.subMenu ("Pluginy VST3");
    ASSERT_NE (makers, nullptr);
    // Plug-ins without a maker are sorted under their substitute label, between "Calf" and "Zam",
    // not first as an empty name would be.
    EXPECT_EQ (makers->texts().joinIntoString ("|"), cz ("Calf|Ostatní|Zam|airwindows"));
    // Only submenus stand at this level, and ids() does not descend into them.
    EXPECT_TRUE (makers->ids().empty());
    const auto* zam = makers->subMenu ("Zam");
    ASSERT_NE (zam, nullptr);
    EXPECT_EQ (zam->texts().joinIntoString ("|"), "Plugin 01|Plugin 05|Plugin 09|Plugin 13");
    // The ids follow the place in the whole plug-in list, not in the submenu: "Plugin 05" has
    // index 4, so 12 + 8 = 20.
    EXPECT_EQ (zam->ids(), (std::vector<int> { 12, 20, 28, 36 }));
    EXPECT_EQ (fifteen.menu.items.back().id, 41);
    EXPECT_EQ (r.run (fifteen, 20), "plugin 7 Plugin 05");
    EXPECT_EQ (r.run (fifteen, 13), "plugin 7 Plugin 02"); // a flat id that is not shown still runs
    // Ten built-ins, two ids for each of the 15 plug-ins and the scan make 41, so the flat ids
    // that are not shown count as well.
    EXPECT_EQ (fifteen.actions->size(), 41);
}

TEST (EffectMenus, CopyMenuOffersEveryOtherTracksEffects)
{
    Recorder r;
    const std::vector<brenvo::Track> one { track (1, "Zpěv", { 0 }) };
    const auto alone = effectmenus::copyMenu (one, 0, r.actions());
    ASSERT_EQ (alone.menu.items.size(), 1u);
    EXPECT_EQ (alone.menu.items[0].text, "V projektu je jen jedna stopa");
    EXPECT_FALSE (alone.menu.items[0].enabled);
    EXPECT_EQ (alone.menu.items[0].id, 0);

    // Only the target has effects: a note in each other track's submenu and the header last.
    const std::vector<brenvo::Track> onlyTarget { track (1, "Bicí", {}), track (2, "Zpěv", { 0, 1 }), track (3, "Basa", {}) };
    // The second argument is the target's index; the target itself is left out of the list.
    const auto empty = effectmenus::copyMenu (onlyTarget, 1, r.actions());
    EXPECT_EQ (empty.menu.texts().joinIntoString ("|"), cz ("Bicí|Basa|Zatím žádná jiná stopa nemá efekty"));
    EXPECT_EQ (empty.menu.items.back().kind, MenuItem::header);
    const auto* drums = empty.menu.subMenu (cz ("Bicí"));
    ASSERT_NE (drums, nullptr);
    ASSERT_EQ (drums->items.size(), 1u);
    EXPECT_EQ (drums->items[0].text, cz ("Tahle stopa nemá žádné efekty"));
    EXPECT_FALSE (drums->items[0].enabled);
    EXPECT_EQ (empty.actions->size(), 0);

    // A source with effects: all, then each effect, copied or linked onto the target's uid.
    const auto full = effectmenus::copyMenu (onlyTarget, 0, r.actions());
    EXPECT_EQ (full.menu.texts().joinIntoString ("|"), cz ("Zpěv|Basa"));
    const auto* vocal = full.menu.subMenu (cz ("Zpěv"));
    ASSERT_NE (vocal, nullptr);
    EXPECT_EQ (vocal->texts().joinIntoString ("|"),
               cz ("Všechny efekty – zkopírovat|Všechny efekty – propojit (společné nastavení)|—|"
                   "Ekvalizér – zkopírovat|Ekvalizér – propojit|Kompresor – zkopírovat|Kompresor – propojit"));
    const auto vocalIds = vocal->ids();
    // The id -1 stands for all effects of the source. Each pair copies first and links second.
    const char* expected[] = { "copy 1<-2 #-1", "copy 1<-2 #-1 linked", "copy 1<-2 #21", "copy 1<-2 #21 linked",
                               "copy 1<-2 #22", "copy 1<-2 #22 linked" };
    ASSERT_EQ (vocalIds.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (r.run (full, vocalIds[i]), expected[i]);
}

TEST (EffectMenus, EffectMenuShowsAndEnablesItemsByThePlaceAndKindOfTheEffect)
{
    Recorder r;
    // The ids become 11, 12 and 13 on the first track and 21 on the second.
    std::vector<brenvo::Track> tracks { track (1, "Zpěv", { 0, 9, 10 }), track (2, "Basa", { 3 }) };
    // A link group other than 0 is what brings up the unlink item, here for effect 12 alone.
    tracks[0].effects[1].link = 2;
    // A block that is off turns the first item of effect 13 into "Zapnout".
    tracks[0].effects[2].params->on = false;

    struct Case
    {
        int track, effectId;
        const char* texts;
        bool earlier, later;
    };
    // The flags follow the place in the chain: 11 is first and cannot go earlier, 13 is last and
    // cannot go later, 12 can do both, and 21 is alone and can do neither.
    const Case cases[] = {
        { 0, 11, "Vypnout|—|Duplikovat|Dát na jinou stopu|—|Posunout dopředu (zpracuje se dřív)|Posunout dozadu (zpracuje se později)|—|Odebrat efekt", false, true },
        { 0, 12, "Vypnout|Otevřít Zelvo Tune|—|Duplikovat|Dát na jinou stopu|Zrušit propojení (nastavení bude jen tady)|—|"
                 "Posunout dopředu (zpracuje se dřív)|Posunout dozadu (zpracuje se později)|—|Odebrat efekt", true, true },
        { 0, 13, "Zapnout|Otevřít okno pluginu|—|Duplikovat|Dát na jinou stopu|—|Posunout dopředu (zpracuje se dřív)|"
                 "Posunout dozadu (zpracuje se později)|—|Odebrat efekt", true, false },
        { 1, 21, "Vypnout|—|Duplikovat|Dát na jinou stopu|—|Posunout dopředu (zpracuje se dřív)|Posunout dozadu (zpracuje se později)|—|Odebrat efekt", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.effectId);
        const auto menu = effectmenus::effectMenu (tracks, c.track, c.effectId, r.actions());
        EXPECT_EQ (menu.menu.texts().joinIntoString ("|"), cz (c.texts));
        // Counted from the end, because the open and unlink items above come and go while the last
        // four entries stay the same: earlier, later, separator, remove.
        const auto* earlier = &menu.menu.items[menu.menu.items.size() - 4];
        const auto* later = &menu.menu.items[menu.menu.items.size() - 3];
        EXPECT_EQ (earlier->enabled, c.earlier);
        EXPECT_EQ (later->enabled, c.later);
        // The action runs even where the item is disabled, as for 13 and 21; the flag only governs
        // what the menu offers.
        EXPECT_EQ (r.run (menu, later->id), "move " + juce::String (c.track + 1) + " #" + juce::String (c.effectId) + " 1");
        EXPECT_EQ (r.run (menu, menu.menu.items.back().id), "remove " + juce::String (c.track + 1) + " #" + juce::String (c.effectId));
    }

    // The toggle holds the block it saw; the other-track submenu copies and links there.
    const auto menu = effectmenus::effectMenu (tracks, 0, 12, r.actions());
    EXPECT_EQ (r.run (menu, menu.menu.items[0].id), "toggle");
    // Compares the pointers, so another block with equal values would not pass.
    EXPECT_EQ (r.toggled, tracks[0].effects[1].params);
    EXPECT_EQ (r.run (menu, menu.menu.items[1].id), "open 1 #12");
    const auto* bass = menu.menu.subMenu (cz ("Dát na jinou stopu"))->subMenu ("Basa");
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (bass->texts().joinIntoString ("|"), cz ("Zkopírovat|Propojit (společné nastavení)"));
    EXPECT_EQ (r.run (menu, bass->ids()[0]), "copy 2<-1 #12");
    EXPECT_EQ (r.run (menu, bass->ids()[1]), "copy 2<-1 #12 linked");
    // Separators and the submenu have no id at this level, so the ids are toggle, open, duplicate
    // and then unlink at index 3.
    EXPECT_EQ (r.run (menu, menu.menu.ids()[3]), "unlink 1 #12");

    // No other track: no submenu. Gone track or effect: no menu at all.
    const std::vector<brenvo::Track> one { track (1, "Zpěv", { 0 }) };
    EXPECT_EQ (effectmenus::effectMenu (one, 0, 11, r.actions()).menu.subMenu (cz ("Dát na jinou stopu")), nullptr);
    EXPECT_TRUE (effectmenus::effectMenu (tracks, 0, 99, r.actions()).menu.items.empty());
    // Index 2 is one past the last track. Effect 11 does exist on the first one, so here and below
    // it is the track index alone that empties the menu.
    EXPECT_TRUE (effectmenus::effectMenu (tracks, 2, 11, r.actions()).menu.items.empty());
    EXPECT_TRUE (effectmenus::effectMenu (tracks, -1, 11, r.actions()).menu.items.empty());
}
