// The menu bar's drop-downs, the add-track and input menus, and what their items do.
#include "CommandsTestKit.h"

#include "app/AboutOverlay.h"
#include "app/BlockedPluginsOverlay.h"
#include "app/ShortcutManager.h"
#include "effects/plugins/PluginRegistry.h"

using namespace brenvo::test;

namespace
{
// Only rows that can be chosen are listed: separators and headers carry no id here, so positions
// in this list differ from positions in texts() or items.
std::vector<int> idsOf (const MenuModel& m) { return m.ids(); }

// An id that is not in the menu reads as disabled too, so a false result alone does not prove that
// the row exists; the ordered id lists in the first test do that.
bool enabled (const MenuModel& m, int id)
{
    auto* item = m.find (id);
    return item != nullptr && item->enabled;
}
} // namespace

TEST (MenuBar, DropDownsListTheirItemsInOrder)
{
    // The default state has one track, no saved layouts and no blocked plugins, so the rows that
    // depend on them (720 and up, 505) are absent from the lists below.
    const MenuBarState plain;
    const std::vector<std::vector<int>> expected = {
        { 101, 116, 117, 118, 119, 120, 102, 103, 104, 105, 107, 106 },
        { 201, 202, 203, 204, 205, 206, 208, 207 },
        { 301, 302, 304, 303, 305, 306, 307, 308 },
        { 401, 403, 402, 410 },
        { 506, 501, 502, 503, 504 },
        { 701, 702, 703, 704, 790, 791, 792 },
        { 602, 601 },
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (idsOf (buildMenuBarMenu (i, plain)), expected[(size_t) i]) << "menu " << i;
    EXPECT_EQ (idsOf (buildMenuBarMenu (9, plain)), expected[6]); // past the end: help

    EXPECT_EQ (menuBarTitles().joinIntoString ("|"), cz ("Soubor|Úpravy|Zobrazení|Stopy|Efekty|Rozložení|Nápověda"));

    // Separators where the lists have them; fixed shortcut texts.
    const auto file = buildMenuBarMenu (0, plain).texts();
    // texts() counts separators as rows, unlike ids(), so index 7 is the dash itself and index 11
    // is a position with separators included.
    EXPECT_EQ (file[7], cz ("—"));
    EXPECT_EQ (file[11], cz ("Importovat zvukový soubor…"));
    const auto edit = buildMenuBarMenu (1, plain);
    EXPECT_EQ (edit.find (207)->shortcut, "Del");
    EXPECT_EQ (edit.find (208)->shortcut, "");
    EXPECT_EQ (buildMenuBarMenu (0, plain).find (104)->shortcut, "Ctrl+Shift+S");
    EXPECT_EQ (buildMenuBarMenu (2, plain).find (308)->shortcut, "Shift+M");
}

TEST (MenuBar, ItemsShowTheKeysBoundNow)
{
    ShortcutManager keys (freshFolder ("menu-keys"));
    MenuBarState s;
    // The callback reads the manager each time a menu is built, so a later setKeys shows up
    // without touching the state. It holds a reference, which is why the manager is declared
    // before the state and outlives it.
    s.keysOf = [&keys] (const juce::String& id)
    {
        juce::StringArray texts;
        for (const auto& key : keys.keysFor (id))
            texts.add (ShortcutManager::keyText (key));
        return texts;
    };
    // Builds the menu afresh on each call and returns the shortcut by value, since the model it
    // comes from is a temporary. The id must exist in that menu, because the result of find is
    // dereferenced unchecked.
    const auto shown = [&s] (int menu, int id) { return buildMenuBarMenu (menu, s).find (id)->shortcut; };

    // The defaults read as the menus always did.
    EXPECT_EQ (shown (2, 308), "Shift+M");
    EXPECT_EQ (shown (1, 202), "Ctrl+Y");
    EXPECT_EQ (shown (2, 301), "+");
    // This item carries its key inside the text, in brackets, so it is checked through text and
    // not through shortcut.
    EXPECT_EQ (buildMenuBarMenu (4, s).find (506)->text, cz ("Záznam automatizace: zapnout (A)"));

    keys.setKeys ("addMarker", { juce::KeyPress::createFromDescription ("N") });
    keys.setKeys ("redo", { juce::KeyPress::createFromDescription ("ctrl + shift + Z") });
    // An empty list unbinds the command: the menu must then show no key at all instead of going
    // back to the default.
    keys.setKeys ("save", {});
    keys.setKeys ("autoRecord", { juce::KeyPress::createFromDescription ("alt + A") });
    EXPECT_EQ (shown (2, 308), "N");
    EXPECT_EQ (shown (1, 202), "Ctrl+Shift+Z");
    EXPECT_EQ (shown (0, 103), "");
    EXPECT_EQ (buildMenuBarMenu (4, s).find (506)->text, cz ("Záznam automatizace: zapnout (Alt+A)"));
    // With no key left the brackets have to go as well, not stay behind empty.
    keys.setKeys ("autoRecord", {});
    EXPECT_EQ (buildMenuBarMenu (4, s).find (506)->text, cz ("Záznam automatizace: zapnout"));
}

TEST (MenuBar, EnableRulesAndSwitchTexts)
{
    MenuBarState s;
    auto edit = buildMenuBarMenu (1, s);
    for (int id : { 201, 202, 203, 204, 205, 206, 207, 208 })
        EXPECT_FALSE (enabled (edit, id)) << id;
    EXPECT_FALSE (enabled (buildMenuBarMenu (3, s), 402)); // one track

    s.canUndo = s.canRedo = s.hasTargetClip = s.clipboardHasClip = true;
    s.trackCount = 2;
    // A built menu is a snapshot of the state, so it has to be built again after the flags change.
    edit = buildMenuBarMenu (1, s);
    for (int id : { 201, 202, 203, 204, 205, 206, 207, 208 })
        EXPECT_TRUE (enabled (edit, id)) << id;
    EXPECT_TRUE (enabled (buildMenuBarMenu (3, s), 402));

    // The text names what a click would do, not the current state: a metronome that is off reads
    // "zapnout" (turn on), and one that is on reads "vypnout" (turn off).
    EXPECT_EQ (buildMenuBarMenu (2, s).find (306)->text, cz ("Metronom: zapnout"));
    EXPECT_EQ (buildMenuBarMenu (2, s).find (307)->text, cz ("Smyčka: zapnout"));
    EXPECT_EQ (buildMenuBarMenu (4, s).find (506)->text, cz ("Záznam automatizace: zapnout (A)"));
    EXPECT_EQ (buildMenuBarMenu (5, s).find (791)->text, cz ("Odepnout hlavní panel"));
    s.metronomeOn = s.loopOn = s.autoRecordOn = s.transportFloating = true;
    EXPECT_EQ (buildMenuBarMenu (2, s).find (306)->text, cz ("Metronom: vypnout"));
    EXPECT_EQ (buildMenuBarMenu (2, s).find (307)->text, cz ("Smyčka: vypnout"));
    EXPECT_EQ (buildMenuBarMenu (4, s).find (506)->text, cz ("Záznam automatizace: vypnout (A)"));
    EXPECT_EQ (buildMenuBarMenu (5, s).find (791)->text, cz ("Připnout hlavní panel nahoru"));

    s.anyPluginBlocked = true;
    EXPECT_EQ (idsOf (buildMenuBarMenu (4, s)).back(), 505);
    // Saved layouts take ids from 720 up in list order, between the fixed rows 704 and 790, so the
    // second name, at index 1, is 721.
    s.layoutNames = { "Moje", cz ("Druhé") };
    EXPECT_EQ (idsOf (buildMenuBarMenu (5, s)), (std::vector<int> { 701, 702, 703, 704, 720, 721, 790, 791, 792 }));
    EXPECT_EQ (buildMenuBarMenu (5, s).find (721)->text, cz ("Druhé"));
}

TEST (MenuBar, PopupCarriesTextsShortcutsAndStates)
{
    MenuBarState s;
    s.canUndo = true;
    const auto popup = buildMenuBarMenu (1, s).toPopupMenu();
    std::vector<int> ids;
    int separators = 0;
    // next() has to run before getItem() is valid, and the iterator stops at separators too, which
    // have no id worth collecting.
    for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
    {
        auto& item = it.getItem();
        if (item.isSeparator)
        {
            ++separators;
            continue;
        }
        ids.push_back (item.itemID);
        if (item.itemID == 201)
        {
            EXPECT_EQ (item.text, cz ("Zpět"));
            EXPECT_EQ (item.shortcutKeyDescription, "Ctrl+Z");
            EXPECT_TRUE (item.isEnabled);
        }
        if (item.itemID == 202)
        {
            EXPECT_FALSE (item.isEnabled);
        }
        EXPECT_FALSE (item.isTicked);
    }
    EXPECT_EQ (ids, (std::vector<int> { 201, 202, 203, 204, 205, 206, 208, 207 }));
    EXPECT_EQ (separators, 1);

    // A chosen item runs its action, else the fallback; disabled items and 0 run nothing.
    MenuModel m;
    int ran = 0, fallback = 0;
    m.add (1, "a").add (2, "b", {}, false).add (3, "c");
    // Only item 3 gets an action of its own; find gives access to the item inside the model, so it
    // can be set after the rows are added.
    m.find (3)->action = [&ran] { ++ran; };
    // Summing ids instead of counting calls shows which one came through: item 1 alone gives 1,
    // while letting the disabled item 2 through would give 3, and sending item 3 here as well
    // would give 4.
    const auto onChosen = [&fallback] (int id) { fallback += id; };
    m.run (1, onChosen);
    m.run (2, onChosen);
    m.run (3, onChosen);
    m.run (0, onChosen);
    EXPECT_EQ (fallback, 1);
    EXPECT_EQ (ran, 1);
}

TEST (TrackMenus, AddTrackMenuOffersTheAudioTrackAndTheFiveInstruments)
{
    const auto m = buildAddTrackMenu();
    EXPECT_EQ (m.ids(), (std::vector<int> { 1, 10, 11, 12, 13, 14 }));
    // The header takes a place in items although ids() leaves it out.
    EXPECT_EQ (m.items[2].kind, MenuItem::header);
    EXPECT_EQ (m.items[2].text, cz ("MIDI stopa s nástrojem"));
    EXPECT_EQ (m.find (10)->text, cz ("Syntezátor  –  Jasný ostrý zvuk do melodií"));
    EXPECT_EQ (m.find (14)->text, cz ("Bicí  –  Kopák, virbl, hi-hat a další"));
}

TEST (TrackMenus, InputMenuPairsChannelsForStereo)
{
    const juce::StringArray four { "a", "b", "c", "d" };
    // Mono rows are 100 plus the channel index and stereo rows 200 plus the first channel of the
    // pair. Four channels pair as 0+1 and 2+3, giving 200 and 202; first channel 2 with stereo on
    // ticks 202, shown to the user as inputs 3+4.
    auto m = buildInputMenu (four, 2, true);
    EXPECT_EQ (m.ids(), (std::vector<int> { 1, 100, 101, 102, 103, 200, 202 }));
    EXPECT_EQ (m.find (101)->text, "Vstup 2 (b)");
    EXPECT_EQ (m.find (202)->text, "Vstup 3+4 (stereo)");
    EXPECT_TRUE (m.find (202)->ticked);
    EXPECT_FALSE (m.find (102)->ticked); // the mono row is not ticked while stereo is on
    EXPECT_FALSE (m.find (1)->ticked);

    // The third channel has no partner, so it gets a mono row (102) but no stereo row 202.
    m = buildInputMenu ({ "a", "b", "c" }, 0, false);
    EXPECT_EQ (m.ids(), (std::vector<int> { 1, 100, 101, 102, 200 }));
    EXPECT_TRUE (m.find (100)->ticked);

    // A selected channel of -1 means no input, which ticks row 1; a single channel offers no
    // stereo pair.
    m = buildInputMenu ({ "a" }, -1, false);
    EXPECT_EQ (m.ids(), (std::vector<int> { 1, 100 }));
    EXPECT_TRUE (m.find (1)->ticked);

    // With no channels at all, a disabled row 2 explains why there is nothing to pick.
    m = buildInputMenu ({}, -1, false);
    EXPECT_EQ (m.ids(), (std::vector<int> { 1, 2 }));
    EXPECT_FALSE (m.find (2)->enabled);
    EXPECT_EQ (m.find (2)->text, cz ("Zvukovka nemá žádný vstup. Vyber ji v nastavení zvuku."));
}

//==============================================================================
// The items acting on a main component

TEST (MenuItems, EditMenuActsOnTheClipUnderThePositionWhenItOpened)
{
    auto main = makeMainComponent();
    auto& p = main->project;
    // The clips span 0 to 4 s and 6 to 8 s, so position 7 s hits the second and 1 s the first.
    p.tracks[0].clips.push_back (silentClip (p, 0.0, 4.0));
    p.tracks[0].clips.push_back (silentClip (p, 6.0, 2.0));

    main->engine.setPosition (7.0);
    EXPECT_TRUE (main->menuBarMenu (1).find (207)->enabled);
    EXPECT_FALSE (main->menuBarMenu (1).find (205)->enabled); // nothing copied yet
    EXPECT_FALSE (main->menuBarMenu (3).find (402)->enabled);
    // No menu is really opened here, so the time that the commands act on is set by hand.
    main->menuTime = 7.0;
    main->engine.setPosition (1.0); // the playhead moved on while the menu was open
    main->runMenuCommand (207);
    ASSERT_EQ (p.tracks[0].clips.size(), 1u);
    // The clip at 0 s survives, which proves that the delete used 7 s from menuTime; using the
    // playhead at 1 s would have left the clip at 6 s.
    EXPECT_EQ (p.tracks[0].clips[0].start, 0.0);

    main->menuTime = 2.0;
    main->runMenuCommand (203); // split at 2 s
    ASSERT_EQ (p.tracks[0].clips.size(), 2u);
    // This fills the clipboard, which enables paste (205), and adds no undo step: the undo below
    // takes back the split, from two clips to one.
    main->runMenuCommand (204);
    EXPECT_TRUE (main->menuBarMenu (1).find (205)->enabled);
    EXPECT_TRUE (main->menuBarMenu (1).find (201)->enabled);
    main->runMenuCommand (201);
    EXPECT_EQ (p.tracks[0].clips.size(), 1u);
    EXPECT_TRUE (main->menuBarMenu (1).find (202)->enabled);
}

TEST (MenuItems, ViewAndTrackItems)
{
    auto main = makeMainComponent();
    main->runMenuCommand (306);
    EXPECT_TRUE (main->engine.metronomeOn.load());
    EXPECT_EQ (main->menuBarMenu (2).find (306)->text, cz ("Metronom: vypnout"));
    main->runMenuCommand (307);
    EXPECT_EQ (main->menuBarMenu (2).find (307)->text, cz ("Smyčka: vypnout"));
    main->runMenuCommand (304);
    EXPECT_TRUE (main->mixerShown);
    main->runMenuCommand (304);
    EXPECT_FALSE (main->mixerShown);

    // Running the command by id does not depend on the menu row being enabled, so the command
    // itself must refuse and tell the user.
    main->runMenuCommand (402); // the one track cannot go
    EXPECT_NE (messageOf (*main), nullptr);
    EXPECT_EQ (main->project.tracks.size(), 1u);
    main->closeOverlay();

    main->runMenuCommand (403);
    EXPECT_NE (main->renameEditor, nullptr);
}

TEST (MenuItems, AboutAndBlockedPlugins)
{
    auto main = makeMainComponent();
    main->runMenuCommand (601);
    auto* about = dynamic_cast<AboutOverlay*> (main->getOverlay());
    ASSERT_NE (about, nullptr);
    about->choose (0);
    // The overlay is gone only once messages have run, so the pointer is not used after this.
    pumpMessages (30);
    EXPECT_EQ (main->getOverlay(), nullptr);

    // The registry is a single shared instance, so these entries would outlast the test; the last
    // choose (0) empties the list again.
    auto& registry = PluginRegistry::instance();
    registry.blockedIds = { "id-1", "id-2" };
    registry.blockedNames = { "Crashy", "Boom" };
    EXPECT_EQ (main->menuBarMenu (4).ids().back(), 505);

    // Keeping them blocked changes nothing.
    main->runMenuCommand (505);
    auto* dialog = dynamic_cast<BlockedPluginsOverlay*> (main->getOverlay());
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (dialog->getButtonRects().size(), 2u);
    dialog->choose (1);
    pumpMessages (30);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_EQ (registry.getBlockedNames().size(), 2);

    main->runMenuCommand (505);
    // Button 0 unblocks both plugins at once, and with the list empty the next menu built no
    // longer ends in 505.
    dynamic_cast<BlockedPluginsOverlay*> (main->getOverlay())->choose (0);
    pumpMessages (30);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_TRUE (registry.getBlockedNames().isEmpty());
    EXPECT_NE (main->menuBarMenu (4).ids().back(), 505);
}
