// The preset browser driven through a host of lambdas, under a private HOME: layout, filter,
// saving, deleting, import and export, loading after the browser is gone, and the mouse.
#include "GuiTestKit.h"

#include "app/PresetBrowserOverlay.h"
#include "effects/EffectSlots.h"
#include "PresetTestKit.h"
#include "support/TestEnvironment.h"
#include "support/PixelCompare.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace brenvo;
using brenvo::test::pumpMessages;

namespace
{
// JUCE reads a plain char pointer as ASCII, so Czech literals have to go through fromUTF8.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Builds an event to pass straight to the browser's mouse methods, with no real mouse involved.
// The press and the current position are the same, so it is no drag, and the click count is what
// tells a double click (2) from a single one (1).
juce::MouseEvent clickAt (juce::Component& c, juce::Point<int> p, int clicks)
{
    const auto pos = p.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, clicks, false);
}

// Stands in for the track behind the browser. The host's lambdas read trackChain and record in
// applied, pluginPresets and doneCalls what the browser asked for, so a test checks these fields
// instead of a main component.
class PresetBrowser : public ::testing::Test
{
protected:
    juce::File home = test::freshFolder ("browserhome");
    // Declared before the members and browsers that use presets, so the private home is in force
    // for the whole test.
    test::ScopedPresetHome scopedHome { home };
    juce::File presets = home.getChildFile (".config/Brenvo/presets");

    // Raised before use, so the first id handed out is 101. save() draws from the same counter,
    // which matters to a test that expects a certain id.
    int nextId = 100;
    std::vector<Effect> trackChain;
    std::vector<std::pair<std::vector<Effect>, bool>> applied;
    juce::Array<juce::File> pluginPresets;
    int doneCalls = 0;

    // The lambdas capture the fixture, not the browser, so a posted call can still use them after
    // the browser is destroyed. The fixture has to outlive that call.
    PresetBrowserOverlay::Host makeHost()
    {
        PresetBrowserOverlay::Host host;
        host.getChain = [this] { return trackChain; };
        host.newEffectId = [this] { return ++nextId; };
        host.applyChain = [this] (std::vector<Effect> chain, bool append) { applied.emplace_back (std::move (chain), append); };
        host.loadPluginPreset = [this] (const juce::File& f) { pluginPresets.add (f); return cz ("Načteno do pluginu „X“."); };
        host.done = [this] { ++doneCalls; };
        host.trackName = cz ("Zpěv");
        return host;
    }

    // The default size gives a list 512 px high, the number the scroll expectations are worked out
    // from.
    std::unique_ptr<PresetBrowserOverlay> open (int w = 1600, int h = 860)
    {
        auto browser = std::make_unique<PresetBrowserOverlay> (makeHost());
        browser->setSize (w, h);
        return browser;
    }

    // An assertion that fails in here ends only this helper; the test itself goes on. The folder
    // name "Moje" stands for the presets folder itself, so "A" in "Moje" is the file A.bvfx
    // directly under presets.
    void save (const juce::String& name, const juce::String& folder, std::initializer_list<int> types)
    {
        std::vector<Effect> chain;
        for (int type : types)
            chain.push_back (makeEffect (type, ++nextId));
        juce::String error;
        ASSERT_TRUE (savePresetFile (name, folder, chain, error)) << error;
    }

    // getVisible holds indices into getEntries, not entries. A key is the folder and the name, as
    // in "Moje/B".
    static juce::StringArray visibleKeys (const PresetBrowserOverlay& b)
    {
        juce::StringArray keys;
        for (int i : b.getVisible())
            keys.add (b.getEntries()[(size_t) i].key());
        return keys;
    }

    // Needs a visible selection: selectedEntry is null when the filter leaves nothing, and it is
    // dereferenced unchecked.
    static const PresetEntry& selectedOf (const PresetBrowserOverlay& b) { return *b.selectedEntry(); }

    // An import runs on a worker; its report comes through the message loop.
    static void finishJob (PresetBrowserOverlay& b)
    {
        // The browser drops its job when the job has ended, so a null job means the report is in.
        // With no job running this returns at once.
        ASSERT_TRUE (test::waitFor ([&b] { return b.getFileJob() == nullptr; }, 120000)) << "the preset job to end";
    }
};
} // namespace

TEST_F (PresetBrowser, CardAndColumnsFollowTheWindow)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> card;
        int searchWidth, listHeight;
    };
    // The large card is centred: (1600 - 1180) / 2 = 210 and (860 - 700) / 2 = 80. In the small
    // window it shrinks to leave 20 px on each side. The middle column gets what the 340 px
    // details and 256 px for the sidebar and gaps leave over: 584 and 364 px.
    const Case cases[] = {
        { 1600, 860, { 210, 80, 1180, 700 }, 1180 - 340 - 256, 700 - 188 },
        { 1000, 600, { 20, 20, 960, 560 }, 960 - 340 - 256, 560 - 188 },
    };
    for (const auto& c : cases)
    {
        const auto l = PresetBrowserLayout::forSize (c.w, c.h);
        EXPECT_EQ (l.card, c.card) << c.w;
        EXPECT_EQ (l.sidebar.getWidth(), 220);
        EXPECT_EQ (l.details.getWidth(), 340);
        EXPECT_EQ (l.details.getRight(), c.card.getRight());
        EXPECT_EQ (l.search.getWidth(), c.searchWidth) << c.w;
        EXPECT_EQ (l.list.getWidth(), c.searchWidth) << c.w;
        EXPECT_EQ (l.list.getHeight(), c.listHeight) << c.w;
        EXPECT_EQ (l.close, ModalOverlay::closeBounds (l.card));
        EXPECT_EQ (l.buttonAt (l.load.getCentre()), "load");
        EXPECT_EQ (l.buttonAt (l.remove.getCentre()), "delete");
        // A point on no button gives an empty name, so a click in the list is not taken for a
        // button.
        EXPECT_EQ (l.buttonAt (l.list.getCentre()), "");
    }
}

TEST_F (PresetBrowser, WheelStopsAtTheFirstRowAndAtTheLastRowsBottom)
{
    const auto l = PresetBrowserLayout::forSize (1600, 860); // list 512 px high
    struct Case
    {
        float scroll, delta;
        int rows;
        float expected;
    };
    // A delta of 1 moves the list 140 px, and a negative delta moves it down. So 100 with 0.5
    // gives 100 - 70 = 30. The limit is rows * 62 - 512, never below zero: 1348 for 30 rows, 46
    // for 9, and 0 for 4, whose 248 px fit.
    const Case cases[] = {
        { 0, 1.0f, 30, 0 },                       // up at the top
        { 0, -1.0f, 30, 140 },                    // one step down
        { 1700, -1.0f, 30, 30 * 62 - 512 },       // past the end
        { 100, 0.5f, 30, 30 },
        { 0, -3.0f, 4, 0 },                       // fewer rows than fit
        { 0, -1.0f, 9, 9 * 62 - 512 },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (l.scrolled (c.scroll, c.delta, c.rows), c.expected) << c.scroll << " " << c.delta << " " << c.rows;

    for (int i = 0; i < 30; ++i)
        save ("P" + juce::String (i), "Moje", { EffectType::eq });
    auto browser = open();
    juce::MouseWheelDetails wheel {};
    // 14000 px of movement, far past the end, so the scroll has to stop at its limit. The pointer
    // at (5, 5) is outside the card, and the wheel still moves the list.
    wheel.deltaY = -100.0f;
    browser->mouseWheelMove (test::mouseAt (*browser, { 5, 5 }), wheel);
    // The 30 saved presets follow the 4 built-in ones: 34 * 62 - 512 = 1596.
    EXPECT_FLOAT_EQ (browser->getScroll(), 34 * 62 - 512.0f);
    // The list's last pixel row: (1596 + 511) / 62 is just under 34, which gives index 33, the
    // last preset.
    EXPECT_EQ (browser->getLayout().rowAt (browser->getLayout().list.getPosition() + juce::Point<int> (5, 511), browser->getScroll(), 34), 33);
}

TEST_F (PresetBrowser, FilterByFolderFavouritesCategoryAndSearch)
{
    save ("Basy", "Moje", { EffectType::eq });
    save ("Crunch", "Kytary", { EffectType::saturation, EffectType::eq });
    auto browser = open();
    // Four built-in presets and the two saved above.
    ASSERT_EQ (browser->getEntries().size(), 6u);
    EXPECT_EQ (browser->getSelected(), 0) << "the first built-in preset";
    // "Moje" and "Importované" are listed even when nothing has been imported; the user's own
    // folders come after them.
    EXPECT_EQ (browser->getFolders(), juce::StringArray ("Moje", cz ("Importované"), "Kytary"));

    struct Case
    {
        juce::String folder;
        int category;
        juce::String query;
        int expectedCount;
    };
    // Category 0 lets everything through. The five whole chains are the four built-in ones and
    // Crunch with its two effects; Basy, with one effect, is the only entry of category 2. Folder,
    // category and query all have to match.
    const Case cases[] = {
        { "", 0, "", 6 },
        { cz ("Hotové"), 0, "", 4 },
        { "Kytary", 0, "", 1 },
        { "", 1, "", 5 },                      // whole chains
        { "", 2, "", 1 },                      // one effect
        { "", 3, "", 0 },                      // plug-ins
        { "", 0, "  kytary ", 1 },             // the folder name, any case, trimmed
        { "", 0, "limiter", 2 },               // the labels
        { "", 0, "LIMITER", 2 },
        { "", 0, cz ("brána"), 3 },
        { "", 0, "crun", 1 },
        { "*fav", 0, "", 0 },
    };
    for (const auto& c : cases)
    {
        // The query is set first because the count is read without pumping messages: the folder
        // and chip calls that follow have to filter with the text the editor holds by then.
        browser->getSearchEditor().setText (c.query, true);
        browser->setFolderFilter (c.folder);
        browser->mouseUp (test::mouseAt (*browser, browser->getLayout().chips[(size_t) c.category].getCentre()));
        ASSERT_EQ (browser->getCategory(), c.category);
        EXPECT_EQ ((int) browser->getVisible().size(), c.expectedCount) << c.folder << " " << c.category << " " << c.query;
        // With nothing visible there must be no selected entry, or loading and deleting would act
        // on a preset the user cannot see.
        if (c.expectedCount == 0)
            EXPECT_EQ (browser->selectedEntry(), nullptr);
        else
            EXPECT_EQ (browser->getSelected() >= 0, true);
    }

    // The selection stays on its preset while it stays visible; typing resets the scroll.
    browser->getSearchEditor().setText ("", true);
    browser->setFolderFilter ("");
    browser->mouseUp (test::mouseAt (*browser, browser->getLayout().chips[0].getCentre()));
    // Row 5 is Crunch: the four built-in presets take rows 0 to 3 and Basy row 4.
    browser->mouseUp (clickAt (*browser, browser->getLayout().list.getPosition() + juce::Point<int> (40, 5 * 62 + 20), 1));
    EXPECT_EQ (selectedOf (*browser).key(), "Kytary/Crunch");
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    browser->mouseWheelMove (test::mouseAt (*browser, { 5, 5 }), wheel);
    // The filter changes the row numbers, so the selection has to follow the preset and not its
    // row.
    browser->getSearchEditor().setText ("c", true);
    pumpMessages();
    EXPECT_EQ (selectedOf (*browser).key(), "Kytary/Crunch");
    EXPECT_FLOAT_EQ (browser->getScroll(), 0.0f);

    // A favourite shows in "Oblíbené" and is remembered on disk.
    browser->getSearchEditor().setText ("", true);
    browser->toggleSelectedFavourite();
    // "*fav" is the filter value for the favourites, not a folder on disk. Favourites are stored
    // by key, so the folder is part of what is remembered.
    browser->setFolderFilter ("*fav");
    EXPECT_EQ (visibleKeys (*browser), juce::StringArray ("Kytary/Crunch"));
    EXPECT_EQ (readFavourites(), juce::StringArray ("Kytary/Crunch"));
}

TEST_F (PresetBrowser, SavesGoToTheChosenUserFolderElseToMoje)
{
    trackChain = { makeEffect (EffectType::compressor, 1), makeEffect (EffectType::reverb, 2) };
    // A name of the effect's own, used below when this effect alone is saved.
    trackChain[1].name = "Hala";
    ASSERT_TRUE (createPresetFolder ("Kytary"));
    auto browser = open();

    struct Case
    {
        juce::String folder;
        juce::String file; // relative to the presets folder
    };
    // Only "Kytary" is a folder the user can save into. No filter, the favourites and the built-in
    // presets all fall back to the presets folder itself.
    const Case cases[] = {
        { "", cz ("Můj řetězec.bvfx") },
        { "*fav", cz ("Můj řetězec.bvfx") },
        { cz ("Hotové"), cz ("Můj řetězec.bvfx") },
        { "Kytary", cz ("Kytary/Můj řetězec.bvfx") },
    };
    for (const auto& c : cases)
    {
        // The first three cases expect the same file, so a file left by the case before would hide
        // a save that wrote nothing.
        presets.getChildFile (c.file).deleteFile();
        browser->setFolderFilter (c.folder);
        // A name of blanks counts as no name, and the default one is used.
        browser->getNameEditor().setText ("   ", false);
        browser->saveChain();
        EXPECT_TRUE (presets.getChildFile (c.file).existsAsFile()) << c.folder;
        EXPECT_EQ (browser->getStatus(), cz ("Uloženo: Můj řetězec")) << c.folder;
    }

    // One effect with the name left as it was takes the effect's own name.
    browser->setFolderFilter ("");
    browser->getNameEditor().setText (cz ("Můj řetězec"), false);
    // Choices count from 1, so 2 is the reverb at index 1. The name field still holds the default,
    // so the effect's own name "Hala" is used for the file.
    browser->saveEffectChoice (trackChain, 2);
    EXPECT_TRUE (presets.getChildFile ("Hala.bvfx").existsAsFile());
    // A typed name wins over the effect's own. The colon is dropped from the file name but stays
    // in the status.
    browser->getNameEditor().setText (cz ("Vokál: 2"), false);
    browser->saveEffectChoice (trackChain, 1);
    EXPECT_TRUE (presets.getChildFile (cz ("Vokál 2.bvfx")).existsAsFile());
    EXPECT_EQ (browser->getStatus(), cz ("Uloženo: Vokál: 2"));
    // Neither 0, which a dismissed JUCE menu returns, nor 3 names an effect in a chain of two.
    browser->saveEffectChoice (trackChain, 0);
    browser->saveEffectChoice (trackChain, 3);

    // The browser asks the host for the chain on each save, so emptying it here shows without
    // opening the browser again.
    trackChain.clear();
    browser->saveChain();
    EXPECT_EQ (browser->getStatus(), cz ("Vybraná stopa nemá žádné efekty, nemám co uložit."));
}

TEST_F (PresetBrowser, DeleteRemovesFilesOnlyAndReportsFailure)
{
    save ("A", "Moje", { EffectType::eq });
    save ("B", "Moje", { EffectType::eq });
    auto browser = open();
    ASSERT_EQ (browser->getEntries().size(), 6u);

    // A built-in preset has no file to delete; the call changes neither the list nor the status.
    browser->deleteSelected(); // a built-in preset
    EXPECT_EQ (browser->getEntries().size(), 6u);
    EXPECT_TRUE (browser->getStatus().isEmpty());

    browser->setFolderFilter ("Moje");
    ASSERT_EQ (selectedOf (*browser).name, "A");
    browser->deleteSelected();
    EXPECT_FALSE (presets.getChildFile ("A.bvfx").exists());
    EXPECT_EQ (browser->getStatus(), cz ("Předvolba smazána."));
    EXPECT_EQ (visibleKeys (*browser), juce::StringArray ("Moje/B"));

    // Something that cannot be deleted (here a folder with content took the file's place).
    const auto b = presets.getChildFile ("B.bvfx");
    b.deleteFile();
    // create() makes missing parent folders, so B.bvfx becomes a folder holding a file. The real
    // file has to be deleted first to free the name, and deleteFile does not remove a folder that
    // has content.
    b.getChildFile ("x").create();
    browser->deleteSelected();
    EXPECT_EQ (browser->getStatus(), cz ("Předvolbu se nepodařilo smazat."));
    EXPECT_EQ (visibleKeys (*browser), juce::StringArray ("Moje/B")) << "the entry stays";
}

TEST_F (PresetBrowser, ImportCountsPackagePresetsAndHandsVstPresetsToTheHost)
{
    const auto eq = juce::String ("[{\"type\": \"eq\"}]");
    const auto in = test::freshFolder ("import");
    const auto one = in.getChildFile ("a.bvpresets"), two = in.getChildFile ("b.bvpresets");
    one.replaceWithText ("{\"format\": \"brenvo-presets\", \"presets\": [{\"name\": \"A\", \"effects\": " + eq + "}]}");
    two.replaceWithText ("{\"format\": \"brenvo-presets\", \"presets\": [{\"name\": \"B\", \"effects\": " + eq + "}, {\"name\": \"C\", \"effects\": " + eq + "}]}");
    const auto vst = in.getChildFile ("Renaissance/Zpev.vstpreset");
    // An empty file is enough, because this host only records the path.
    vst.create();

    auto browser = open();
    // The plug-in preset stands between two packages, so the browser has to sort the files by
    // kind. The packages give 1 + 2 = 3 presets, and with packages in the import the status is
    // their count, not the host's answer.
    browser->importFiles ({ one, vst, two });
    finishJob (*browser);
    EXPECT_EQ (browser->getStatus(), cz ("Importováno předvoleb: 3 (složka Importované)."));
    EXPECT_EQ (pluginPresets, juce::Array<juce::File> ({ vst }));
    // Four built-in presets and the three imported ones.
    EXPECT_EQ (browser->getEntries().size(), 7u);

    // A plug-in preset alone goes to the host directly: its answer is the status as soon as the
    // call returns, with no job to wait for.
    browser->importFiles ({ vst });
    EXPECT_EQ (browser->getStatus(), cz ("Načteno do pluginu „X“."));
    const auto bad = in.getChildFile ("c.txt");
    bad.replaceWithText ("nic");
    browser->importFiles ({ bad });
    finishJob (*browser);
    EXPECT_TRUE (browser->getStatus().startsWith (cz ("Tenhle soubor Brenvo nepozná.")));

    // Presets that went to a package's own folders are reported there.
    const auto own = in.getChildFile ("d.bvpresets");
    own.replaceWithText ("{\"format\": \"brenvo-presets\", \"presets\": [{\"name\": \"D\", \"folder\": \"Kytary\", \"effects\": " + eq + "}]}");
    browser->importFiles ({ own });
    finishJob (*browser);
    EXPECT_EQ (browser->getStatus(), cz ("Importováno předvoleb: 1 (složka Kytary)."));
    // One preset goes to its own folder and one to the default, so the status counts both and
    // names the folders in the order of the files.
    browser->importFiles ({ own, one });
    finishJob (*browser);
    EXPECT_EQ (browser->getStatus(), cz ("Importováno předvoleb: 2 (složky Kytary, Importované)."));

    // A new browser, because the first one's status already holds the last report.
    auto quiet = open();
    quiet->importFiles ({}); // a cancelled chooser
    EXPECT_TRUE (quiet->getStatus().isEmpty());
}

// A package of many presets (each written safely to disk) is imported on a worker behind the
// progress card, over the browser: the call returns before anything is written; Escape stops the
// import, not the browser; the presets written so far stay and the list shows them.
TEST_F (PresetBrowser, ImportRunsOnAWorkerWithProgressAndCancel)
{
    juce::StringArray elements;
    // The cancel below has to arrive while the worker is still writing. With only a few presets
    // the import could be over by then.
    for (int i = 0; i < 400; ++i)
        elements.add ("{\"name\": \"P" + juce::String (i) + "\", \"effects\": [{\"type\": \"eq\"}]}");
    const auto package = test::freshFolder ("import").getChildFile ("mnoho.bvpresets");
    package.replaceWithText ("{\"format\": \"brenvo-presets\", \"presets\": [" + elements.joinIntoString (",") + "]}");
    const auto imported = presets.getChildFile (importedFolderName());

    auto browser = open();
    const auto before = browser->getEntries().size();
    browser->importFiles ({ package });
    ASSERT_NE (browser->getFileJob(), nullptr);
    EXPECT_EQ (browser->getFileJob()->getParentComponent(), browser.get());
    EXPECT_EQ (browser->getFileJob()->getBounds(), browser->getLocalBounds()) << "the card covers the browser";
    // No messages are pumped between the call and these checks, so they cannot race with the
    // worker: its result reaches the browser only through the message loop.
    EXPECT_TRUE (browser->getStatus().isEmpty());
    EXPECT_EQ (browser->getEntries().size(), before);
    finishJob (*browser);
    EXPECT_EQ (browser->getStatus(), cz ("Importováno předvoleb: 400 (složka Importované)."));
    EXPECT_EQ (browser->getEntries().size(), before + 400);
    EXPECT_EQ (imported.getNumberOfChildFiles (juce::File::findFiles), 400);

    // Importing the same package again adds files beside the first 400 instead of overwriting
    // them, so whatever exceeds 400 comes from this run.
    browser->importFiles ({ package });
    ASSERT_NE (browser->getFileJob(), nullptr);
    // While a job is running, dismissing goes to the job; the browser itself must not report that
    // it is done.
    browser->dismiss(); // Escape
    finishJob (*browser);
    EXPECT_EQ (doneCalls, 0) << "the browser stays open";
    EXPECT_TRUE (browser->getStatus().startsWith (cz ("Import zrušen."))) << browser->getStatus();
    // How many files were written before the cancel depends on timing and may be none. So the test
    // only bounds the number and then requires the list to agree with the disk.
    const int kept = imported.getNumberOfChildFiles (juce::File::findFiles) - 400;
    EXPECT_LT (kept, 400);
    EXPECT_EQ (browser->getEntries().size(), before + 400 + (size_t) kept);
}

TEST_F (PresetBrowser, ExportWritesTheVisibleFilesElseAllFiles)
{
    save ("Basy", "Moje", { EffectType::eq });
    save ("Crunch", "Kytary", { EffectType::saturation });
    auto browser = open();
    const auto target = test::freshFolder ("export").getChildFile ("balik.json");
    // Gives an empty list when the file is missing or is not a package, so a failed export shows
    // as a mismatch in the names.
    auto namesIn = [] (const juce::File& f)
    {
        juce::StringArray names;
        const auto package = juce::JSON::parse (f.loadFileAsString());
        if (auto* list = package["presets"].getArray())
            for (const auto& p : *list)
                names.add (p["name"].toString());
        return names;
    };

    browser->getSearchEditor().setText ("crunch", true);
    pumpMessages(); // the editor reports typing asynchronously
    browser->exportTo (browser->presetsToExport(), target);
    ASSERT_NE (browser->getFileJob(), nullptr) << "written on a worker, behind the progress card";
    finishJob (*browser);
    // The chosen name ended in .json; the export replaces the extension with its own.
    EXPECT_EQ (namesIn (target.withFileExtension (".bvpresets")), juce::StringArray ("Crunch"));
    EXPECT_EQ (browser->getStatus(), cz ("Exportováno předvoleb: 1"));

    // Built-in presets have no files, so nothing visible can be exported and the choice falls back
    // to all the user's presets, Basy and Crunch.
    browser->getSearchEditor().setText (cz ("hlas"), true); // only built-in presets visible
    pumpMessages();
    browser->exportTo (browser->presetsToExport(), target);
    finishJob (*browser);
    EXPECT_EQ (namesIn (target.withFileExtension (".bvpresets")), juce::StringArray ("Basy", "Crunch"));

    // No folder can be created under /proc, so the write fails whichever user runs the test.
    browser->exportTo (browser->presetsToExport(), juce::File ("/proc/nelze/zapsat.bvpresets"));
    finishJob (*browser);
    EXPECT_TRUE (browser->getStatus().startsWith (cz ("Balík se nepodařilo zapsat. "))) << browser->getStatus();
    // The fixed part of the message is 28 characters long, so more than 30 means that a reason
    // follows it.
    EXPECT_GT (browser->getStatus().length(), 30) << "with the reason";

    // The folder goes before the new browser is opened, so that one lists only built-in presets
    // and has nothing to export.
    presets.deleteRecursively();
    auto empty = open();
    empty->doExport();
    EXPECT_EQ (empty->getStatus(), cz ("Zatím nemáš žádné vlastní předvolby, které by šly exportovat."));
}

// The chain and the close travel in one posted call that owns its copies.
TEST_F (PresetBrowser, APostedLoadRunsAfterTheBrowserIsGone)
{
    auto browser = open();
    browser->loadSelected (true);
    // Destroyed between the posting and the running of the call: a call that still reached into
    // the browser would use freed memory here.
    browser.reset();
    EXPECT_TRUE (applied.empty()) << "nothing before the message loop runs";
    pumpMessages();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_EQ (applied[0].first.size(), 5u);
    EXPECT_TRUE (applied[0].second);
    // Effects get fresh ids from the host when loaded. Nothing was saved before in this test, so
    // the counter goes from 100 to 101.
    EXPECT_EQ (applied[0].first[0].id, 101);
    EXPECT_EQ (doneCalls, 1);

    // A preset whose file went away loads nothing and says so.
    save ("Pryc", "Moje", { EffectType::eq });
    browser = open();
    browser->setFolderFilter ("Moje");
    // Deleted after the browser has read the folder, so the entry is still listed and selected
    // while its file is gone.
    presets.getChildFile ("Pryc.bvfx").deleteFile();
    browser->loadSelected (false);
    pumpMessages();
    // Still the one chain from the first load; a failed load must not hand the host an empty
    // chain, which would wipe the track's effects.
    EXPECT_EQ (applied.size(), 1u);
    EXPECT_EQ (browser->getStatus(), cz ("Předvolbu se nepodařilo načíst."));
}

TEST_F (PresetBrowser, SingleClickSelectsDoubleClickLoadsOutsideDoesNothing)
{
    auto browser = open();
    const auto list = browser->getLayout().list;
    const auto row2 = list.getPosition() + juce::Point<int> (50, 2 * 62 + 30);

    browser->mouseUp (clickAt (*browser, row2, 1));
    EXPECT_EQ (browser->getSelected(), 2);
    pumpMessages();
    EXPECT_TRUE (applied.empty());

    // The double click selects row 1 as well as loading it, which is why index 1 is expected as
    // the selection further down.
    browser->mouseUp (clickAt (*browser, list.getPosition() + juce::Point<int> (50, 1 * 62 + 30), 2));
    pumpMessages();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_FALSE (applied[0].second) << "a double click replaces the chain";
    EXPECT_EQ (applied[0].first.size(), 6u) << "the rap chain";
    EXPECT_EQ (doneCalls, 1);

    // Neither click may close the browser or change the selection: the first is outside the card,
    // and the second is 620 px down, past the four rows, which end at 248.
    browser->mouseUp (clickAt (*browser, { 5, 5 }, 1));
    browser->mouseUp (clickAt (*browser, list.getPosition() + juce::Point<int> (50, 10 * 62), 1)); // below the rows
    pumpMessages();
    EXPECT_EQ (browser->getSelected(), 1);
    EXPECT_EQ (doneCalls, 1);

    // This host only counts, so the browser lives on after the load and its close button can still
    // be tried: the second call to done.
    browser->mouseUp (clickAt (*browser, browser->getLayout().close.getCentre(), 1));
    pumpMessages();
    EXPECT_EQ (doneCalls, 2);
}

TEST_F (PresetBrowser, NewFolderFieldKeepsItsTextOnEscapeAndShowsTheNewFolder)
{
    auto browser = open();
    browser->mouseUp (clickAt (*browser, browser->getLayout().newFolder.getCentre(), 1));
    ASSERT_TRUE (browser->isFolderEditing());
    // The colon shows the difference between the text in the field, kept as typed, and the
    // folder's name on disk, "Bic ky".
    browser->getFolderEditor().setText ("Bic: ky", false);
    browser->cancelFolderEditing();
    EXPECT_FALSE (browser->isFolderEditing());
    browser->startFolderEditing();
    EXPECT_EQ (browser->getFolderEditor().getText(), "Bic: ky");
    browser->createFolderFromEditor();
    EXPECT_TRUE (presets.getChildFile ("Bic ky").isDirectory());
    // The new folder becomes the filter at once, so the next save would go into it.
    EXPECT_EQ (browser->getFolderFilter(), "Bic ky");
    EXPECT_TRUE (browser->getFolders().contains ("Bic ky"));

    browser->startFolderEditing();
    // The name ".." would point outside the presets folder. No folder is made from it, and the
    // filter stays as it was.
    browser->getFolderEditor().setText ("..", false);
    browser->createFolderFromEditor();
    EXPECT_EQ (browser->getFolderFilter(), "Bic ky") << "a name that gives no folder just closes the field";
}

// Painted at both sizes: the folder rows become click targets where they are drawn.
TEST_F (PresetBrowser, PaintedFolderRowsAreClickTargets)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE (createPresetFolder ("Slozka " + juce::String (i)));
    for (auto size : { juce::Point<int> (1600, 860), juce::Point<int> (1000, 600) })
    {
        auto browser = open (size.x, size.y);
        // Painting is what fills the folder targets, so the snapshot has to be taken before they
        // are read.
        const auto image = test::snapshot (*browser);
        ASSERT_EQ (image.getWidth(), size.x);
        const auto& targets = browser->getFolderTargets();
        // Fourteen are "Moje", "Importované" and the twelve folders made above; the other three
        // are the rows that are not user folders.
        ASSERT_EQ (targets.size(), 2u + 1u + 14u);
        EXPECT_GT (targets.back().first.getBottom(), browser->getLayout().newFolder.getY()) << "many folders run past the button";
        browser->mouseUp (clickAt (*browser, targets[5].first.getCentre(), 1));
        EXPECT_EQ (browser->getFolderFilter(), targets[5].second);
        // Rows and the new-folder button can overlap when there are many folders; the click on a
        // row has to choose that folder and not open the name field.
        EXPECT_FALSE (browser->isFolderEditing());
        // The selected row is drawn in the accent.
        const auto row = browser->getLayout().list.getPosition() + juce::Point<int> (5, 28);
        // Back to all presets, because the folders made here are empty and would leave no first
        // row to draw.
        browser->setFolderFilter ("");
        const auto again = test::snapshot (*browser);
        // The point lies in the first row, 28 px down. Its colour has to differ from the plain one
        // by more than a tolerance of 3.
        EXPECT_FALSE (test::near (again.getPixelAt (row.x, row.y), juce::Colour (0xff1a1a20), 3));
    }
}

TEST_F (PresetBrowser, CardImagePaintsWhatDrawingAnewPaints)
{
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE (createPresetFolder ("Slozka " + juce::String (i)));
    // Twenty rows take 1240 px against a list of 512, so the scroll step really moves the list.
    for (int i = 0; i < 20; ++i)
        save ("Preset " + juce::String (i), "Slozka 3", { EffectType::eq, EffectType::compressor });

    // Each step changes what the live content shows; both browsers take the same steps, and each
    // picture is compared whole, through a dirty region across the card's corner and edge, and
    // through scaled contexts.
    const auto rowPoint = [] (PresetBrowserOverlay& b, int row)
    { return b.getLayout().list.getPosition() + juce::Point<int> (40, row * PresetBrowserLayout::rowPitch + 30); };
    // The steps build on each other, so their order matters: the list scrolls because "Slozka 3"
    // was chosen before, and the last step returns to the first size after the card was drawn at a
    // smaller one.
    const std::pair<const char*, std::function<void (PresetBrowserOverlay&)>> steps[] = {
        { "opened", [] (PresetBrowserOverlay&) {} },
        { "row hovered", [&] (PresetBrowserOverlay& b) { b.mouseMove (test::mouseAt (b, rowPoint (b, 2))); } },
        { "button hovered", [] (PresetBrowserOverlay& b) { b.mouseMove (test::mouseAt (b, b.getLayout().load.getCentre())); } },
        { "row selected", [&] (PresetBrowserOverlay& b) { b.mouseUp (clickAt (b, rowPoint (b, 1), 1)); } },
        { "status", [] (PresetBrowserOverlay& b) { b.setStatus (cz ("Předvolba smazána.")); } },
        { "folder chosen", [] (PresetBrowserOverlay& b) { b.setFolderFilter ("Slozka 3"); } },
        { "list scrolled", [] (PresetBrowserOverlay& b)
          {
              juce::MouseWheelDetails wheel {};
              wheel.deltaY = -1.0f;
              b.mouseWheelMove (test::mouseAt (b, b.getLayout().list.getCentre()), wheel);
          } },
        { "search typed", [] (PresetBrowserOverlay& b) { b.getSearchEditor().setText (cz ("Preset 1"), true); } },
        { "empty folder", [] (PresetBrowserOverlay& b) { b.getSearchEditor().clear(); b.setFolderFilter ("Slozka 0"); } },
        { "folder field", [] (PresetBrowserOverlay& b) { b.startFolderEditing(); } },
        { "resized smaller", [] (PresetBrowserOverlay& b) { b.setSize (1000, 600); } },
        { "resized back", [] (PresetBrowserOverlay& b) { b.setSize (1600, 860); } },
    };
    auto direct = open(), copied = open();
    // With caching off this browser draws its card anew on each paint and serves as the reference;
    // the other one may copy its stored card image.
    direct->getCardLayer().setCaching (false);
    // Noise under the browser makes a small error in blending or position show, where a plain
    // colour could hide it. The size is the largest window at the largest scale: 1600 * 1.5 by 860
    // * 1.5.
    const auto beneath = test::noiseImage (2400, 1290);
    for (const auto& [name, step] : steps)
    {
        step (*direct);
        step (*copied);
        // Taken after the step, because the resizing steps change the bounds.
        const auto under = beneath.getClippedImage (direct->getLocalBounds());
        EXPECT_EQ (test::differingPixels (test::paintOver (*copied, under), test::paintOver (*direct, under)), 0) << name;
        // An opaque window's picture has no alpha channel.
        const auto underRgb = under.convertedToFormat (juce::Image::RGB);
        EXPECT_EQ (test::differingPixels (test::paintOver (*copied, underRgb), test::paintOver (*direct, underRgb)), 0)
            << name << ", RGB window";
        const auto corner = copied->getLayout().card.getBottomLeft() + juce::Point<int> (-30, -60);
        // Starts 30 px left of the card's bottom-left corner and 60 px above it, so it reaches 30
        // px past the card on both sides. At 1600 x 860 the corner is (210, 780) and the region
        // runs from (180, 720) to (480, 810).
        const juce::Rectangle<int> dirty (corner.x, corner.y, 300, 90);
        EXPECT_EQ (test::differingPixels (test::paintOver (*copied, under, dirty), test::paintOver (*direct, under, dirty)), 0)
            << name << ", dirty region";

        // Scaled windows: a display with another scale, the program's first window on a
        // 1600 x 900 screen (0.975), and that window repainting from a point other than its corner.
        const struct { float scale; juce::Point<float> origin; } windows[] = { { 1.5f, {} }, { 0.975f, {} }, { 0.975f, { -7.0f, -5.0f } } };
        for (const auto& window : windows)
        {
            const auto scaled = [&] (PresetBrowserOverlay& b)
            {
                // Rounded up so that a partly covered last row is compared too: 860 * 0.975 =
                // 838.5 gives 839. A clipped JUCE image shares its pixels with the source, so
                // without createCopy the painting would spoil the noise for the next browser.
                auto image = beneath.getClippedImage ({ (int) std::ceil ((float) b.getWidth() * window.scale),
                                                        (int) std::ceil ((float) b.getHeight() * window.scale) }).createCopy();
                juce::Graphics g (image);
                // Scaled first and then moved, so the origin counts in pixels of the picture, not
                // of the browser.
                g.addTransform (juce::AffineTransform::scale (window.scale).translated (window.origin));
                b.paintEntireComponent (g, false);
                return image;
            };
            EXPECT_EQ (test::differingPixels (scaled (*copied), scaled (*direct)), 0)
                << name << ", scaled by " << juce::String (window.scale) << " from " << window.origin.toString();
        }
    }
}
