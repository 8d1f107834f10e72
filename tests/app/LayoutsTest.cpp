// Window layouts: the JSON form both ways, the layout files and the menu "Rozložení".
#include "CommandsTestKit.h"

#include "app/Layouts.h"
#include "app/ShellRules.h"
#include "app/TextPromptOverlay.h"
#include "panels/MasterLayoutKit.h"
#include "platform/UserFolders.h"

#include <sys/stat.h>

#include <string>

using namespace brenvo::test;

namespace
{
// JSON::parse reports no error through this overload: text it cannot read comes back as a void
// var, so a typing mistake in a case shows up as a refused layout and not as a parse failure.
juce::var parsed (const char* json) { return juce::JSON::parse (juce::String::fromUTF8 (json)); }

// Tests share the program's own layouts folder, and a leftover file would shift the menu items
// numbered from 720 on. Tests therefore clear it first as well as last, since a failed ASSERT
// leaves a test before its closing call. A plain file standing in the folder's place is removed
// too.
void clearLayouts()
{
    brenvo::layoutsFolder().deleteRecursively();
}
} // namespace

TEST (Layouts, StateRoundTripsThroughItsJsonForm)
{
    brenvo::LayoutState state;
    state.mainRatio = 0.625f;
    state.autoRatio = false;
    state.bottomCollapsed = true;
    state.transportFloating = true;
    state.transportFloatPos = { 321, 654 };
    state.bottomTab = 2;
    state.mixerMode = true;

    const auto value = brenvo::layoutStateToVar (state);
    // The key order is checked because a DynamicObject keeps its properties in the order they were
    // set, which is also the order they are written in.
    EXPECT_EQ (value.getDynamicObject()->getProperties().getName (0).toString(), "mainRatio");
    // The plugin windows are not part of the state's own form; whoever wants them stored adds them
    // under this key, as done further down.
    EXPECT_FALSE (value.hasProperty ("pluginWindows"));

    brenvo::LayoutState back;
    // Going through text and back, instead of handing the var over directly, makes the values
    // arrive with the types the JSON parser gives them, as they would from a file.
    ASSERT_TRUE (brenvo::applyLayoutValue (juce::JSON::parse (juce::JSON::toString (value)), back));
    EXPECT_FLOAT_EQ (back.mainRatio, state.mainRatio);
    EXPECT_FALSE (back.autoRatio);
    EXPECT_TRUE (back.bottomCollapsed);
    EXPECT_TRUE (back.transportFloating);
    EXPECT_EQ (back.transportFloatPos, state.transportFloatPos);
    EXPECT_EQ (back.bottomTab, 2);
    EXPECT_TRUE (back.mixerMode);

    // The second window lies at x -30, y 700: a position left of the screen's origin has to come
    // back as it is, not pulled to 0.
    const std::vector<brenvo::LayoutWindow> windows { { 0, 1, 40, 50 }, { 2, 0, -30, 700 } };
    // A copied var shares its DynamicObject, so the property set next appears in value too. Checks
    // on the bare state have to stay above this line.
    auto withWindows = value;
    withWindows.getDynamicObject()->setProperty ("pluginWindows", brenvo::layoutWindowsToVar (windows));
    const auto read = brenvo::layoutWindows (juce::JSON::parse (juce::JSON::toString (withWindows)));
    ASSERT_EQ (read.size(), 2u);
    EXPECT_EQ (read[1].track, 2);
    EXPECT_EQ (read[1].x, -30);
    EXPECT_EQ (read[1].y, 700);
}

TEST (Layouts, AppliedValuesAreClampedOrFallBackToTheirDefaults)
{
    struct Case
    {
        const char* what;
        const char* json;
        float ratio;
        bool autoRatio;
        juce::Point<int> floatPos;
        int tab;
    };
    // A given ratio is held within 0.2 to 0.85 and switches the automatic mode off: 0.95 becomes
    // 0.85 and 0.1 becomes 0.2. A missing ratio leaves both alone, while a missing position or tab
    // goes back to its default, 500, 300 or 0. The coordinate 12.4 ends as 12.
    const Case cases[] = {
        { "ratio above the range", R"({"mainRatio": 0.95})", 0.85f, false, { 500, 300 }, 0 },
        { "ratio below the range", R"({"mainRatio": 0.1})", 0.2f, false, { 500, 300 }, 0 },
        { "no ratio keeps ratio and automatic mode", R"({"bottomTab": 3})", 0.33f, true, { 500, 300 }, 3 },
        { "no float position", R"({"transportFloating": true})", 0.33f, true, { 500, 300 }, 0 },
        { "float position", R"({"floatX": 12.4, "floatY": 30})", 0.33f, true, { 12, 30 }, 0 },
        { "text values by var rules", R"({"mainRatio": "0.5", "bottomTab": "2"})", 0.5f, false, { 500, 300 }, 2 },
    };
    for (const auto& c : cases)
    {
        brenvo::LayoutState state;
        // Starting values that differ from the defaults tell "kept" from "reset": 0.33 must
        // survive a missing ratio, whereas 1, 2 and tab 1 must not survive a missing position or
        // tab.
        state.mainRatio = 0.33f;
        state.transportFloatPos = { 1, 2 };
        state.bottomTab = 1;
        ASSERT_TRUE (brenvo::applyLayoutValue (parsed (c.json), state)) << c.what;
        EXPECT_FLOAT_EQ (state.mainRatio, c.ratio) << c.what;
        EXPECT_EQ (state.autoRatio, c.autoRatio) << c.what;
        EXPECT_EQ (state.transportFloatPos, c.floatPos) << c.what;
        EXPECT_EQ (state.bottomTab, c.tab) << c.what;
    }

    for (const char* notAnObject : { "[1, 2]", "0.5", "\"x\"", "" })
    {
        // A refused value must leave the state untouched, and the collapsed flag set here is the
        // witness for it.
        brenvo::LayoutState state;
        state.bottomCollapsed = true;
        EXPECT_FALSE (brenvo::applyLayoutValue (parsed (notAnObject), state)) << notAnObject;
        EXPECT_TRUE (state.bottomCollapsed) << notAnObject;
    }

    // Entries without positions land at 100, 100; a list that is no list gives no windows.
    const auto entries = brenvo::layoutWindows (parsed (R"({"pluginWindows": [{"track": 1}]})"));
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].effect, -1);
    EXPECT_EQ (entries[0].x, 100);
    EXPECT_TRUE (brenvo::layoutWindows (parsed (R"({"pluginWindows": 5})")).empty());
}

TEST (LayoutFiles, NamesBecomeFilesInsideTheFolderAndListIgnoringCase)
{
    // The inner folder gives "../ven" somewhere to escape to: unless the name is cleaned, its file
    // would land in the outer one. This test does not create the inner folder before the first
    // write, so writing has to.
    const auto folder = freshFolder ("layouts").getChildFile ("layouts");
    const auto layout = brenvo::makeLayoutVar (0.5f, 1, false);
    struct Case
    {
        const char* name;
        const char* fileName; // empty: nothing is written
    };
    const Case cases[] = {
        { "Mix/A?B", "MixAB.json" },
        { "~x", "~x.json" },
        { "..", "" },
        { "???", "" },
        { "../ven", "ven.json" },
        { "Střih", "Střih.json" },
    };
    for (const auto& c : cases)
    {
        juce::File written;
        const auto error = brenvo::writeLayoutFile (folder, juce::String::fromUTF8 (c.name), layout, written);
        if (*c.fileName == 0)
        {
            EXPECT_TRUE (error.isNotEmpty()) << c.name;
            continue;
        }
        EXPECT_TRUE (error.isEmpty()) << c.name << ": " << error;
        EXPECT_EQ (written.getParentDirectory(), folder) << c.name;
        EXPECT_EQ (written.getFileName(), juce::String::fromUTF8 (c.fileName)) << c.name;
        EXPECT_TRUE (written.existsAsFile()) << c.name;
    }
    // Six names less the two refused make four files. Directories are counted as well, so a stray
    // subfolder or a leftover temporary file would show here.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
    // JUCE takes a path that begins with "~" as absolute, so joining "~x.json" to the folder in
    // the plain way would leave the folder.
    EXPECT_FALSE (brenvo::platform::homeFolder().getChildFile ("x.json").exists());

    // Written with CR LF line ends, read back as the same layout.
    const auto text = folder.getChildFile ("MixAB.json").loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CR LF pair taken out, a line feed that remains would be a lone one, meaning mixed
    // line ends.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    juce::String error;
    EXPECT_EQ (juce::JSON::toString (brenvo::readLayoutFile (folder.getChildFile ("MixAB.json"), error)), juce::JSON::toString (layout));

    folder.deleteRecursively();
    folder.createDirectory();
    for (const char* name : { "b.json", "A.json", "c.JSON", "pozn.txt" })
        folder.getChildFile (name).replaceWithText ("{}");
    folder.getChildFile ("slozka.json").createDirectory();
    // Hidden files and what is no regular file (a pipe would stall the read) are not layouts.
    folder.getChildFile (".skryty.json").replaceWithText ("{}");
    ASSERT_EQ (::mkfifo (folder.getChildFile ("E.json").getFullPathName().toRawUTF8(), 0600), 0);
    // The call is made on the target and the argument is the link to create. A link to a regular
    // file counts as a layout, so "odkaz" is in the expected list.
    folder.getChildFile ("b.json").createSymbolicLink (folder.getChildFile ("odkaz.json"), true);
    EXPECT_EQ (brenvo::userLayoutNames (brenvo::listLayoutFiles (folder)), juce::StringArray ({ "A", "b", "c", "odkaz" }));
    EXPECT_TRUE (brenvo::listLayoutFiles (folder.getChildFile ("chybi")).empty());
}

//==============================================================================
TEST (LayoutMenu, BuiltInLayoutsSwitchTheViewAndMarkTheSong)
{
    clearLayouts();
    auto main = makeMainComponent();
    EXPECT_TRUE (main->autoRatio);
    const float autoRatio = main->mainRatio;
    // Command 701 is later expected to set 0.49; if the automatic ratio had that value already,
    // that check would prove nothing.
    EXPECT_NE (autoRatio, 0.49f);

    main->runMenuCommand (702);
    EXPECT_TRUE (main->mixerShown);
    EXPECT_TRUE (main->unsavedChanges);
    EXPECT_FALSE (main->autoRatio);

    main->runMenuCommand (701);
    EXPECT_FALSE (main->mixerShown);
    EXPECT_FLOAT_EQ (main->mainRatio, 0.49f);

    main->runMenuCommand (703);
    EXPECT_EQ (main->bottomTab, 1);
    EXPECT_FLOAT_EQ (main->mainRatio, 0.42f);

    // The big timeline gives the main area most of the height.
    main->runMenuCommand (704);
    EXPECT_FLOAT_EQ (main->mainRatio, 0.8f);
    EXPECT_EQ (main->bottomTab, 0);
    EXPECT_GT (main->timelineRect.getHeight(), 2.0f * main->bottomRect.getHeight());

    // Undocking and docking the transport bar; a built-in layout docks it at the default place.
    main->runMenuCommand (791);
    EXPECT_TRUE (main->transportFloating);
    // The menu is built anew here because the item's text follows the state: command 791 both
    // undocks and docks, and now offers docking.
    EXPECT_EQ (main->menuBarMenu (5).find (791)->text, cz ("Připnout hlavní panel nahoru"));
    // The ratio is still 0.8 from command 704, so the 0.49 below shows that 792 resets the split
    // as well as the transport bar.
    main->runMenuCommand (792);
    EXPECT_FALSE (main->transportFloating);
    EXPECT_EQ (main->transportFloatPos, juce::Point<int> (500, 300));
    EXPECT_FLOAT_EQ (main->mainRatio, 0.49f);
}

// Every built-in layout on a 1024 x 600 and a 1600 x 900 screen: both master panels, the one shown
// and the hidden one, hold a layout with nothing drawn over another after each section toggle.
TEST (LayoutMenu, BothMasterPanelsHoldTheirLayoutInEveryBuiltInLayout)
{
    clearLayouts();
    // Which sections are open is kept both in a file and in static memory. Both have to go before
    // the window is made, so that the toggling starts with both sections open.
    MasterPanel::sectionStateFile().deleteFile();
    MasterPanel::forgetSectionState();
    auto main = makeMainComponent();
    for (const auto screen : { juce::Point<int> (1024, 600), juce::Point<int> (1600, 900) })
    {
        // The component gets the size the program would plan for such a screen, not the size of
        // the screen itself.
        const auto plan = brenvo::shell::initialWindowPlan ({ 0, 0, screen.x, screen.y });
        const auto size = brenvo::shell::hostLayoutSize (plan.width, plan.height);
        main->setSize (size.x, size.y);
        for (int n = 0; n <= brenvo::numLayoutPresets; ++n)
        {
            main->applyLayoutPreset (n);
            // Chosen again after each preset, because a preset can switch between the mixer and
            // the timeline and so change which panel is on view.
            auto& shown = main->mixerShown ? main->mixerView.getMaster() : main->masterPanel;
            std::printf ("[ figure ] %dx%d %s: master panel %d px high\n", screen.x, screen.y,
                         brenvo::layoutPresetName (n).toRawUTF8(), shown.getHeight());
            // Closing the mastering section, the loudness section, opening both again.
            for (int section : { 0, 1, 0, 1 })
            {
                // The four rounds leave mastering and loudness closed/open, closed/closed,
                // open/closed and open/open, so each combination is laid out once. The header is
                // read afresh each time since a toggle can move it.
                const auto header = section == 0 ? shown.getLayout().masteringHeader : shown.getLayout().loudnessHeader;
                // Only the shown panel is clicked. The hidden one must follow by itself, because
                // the open state belongs to the class and not to one panel.
                shown.mouseDown (mouseAt (shown, header.getCentre().roundToInt()));
                for (auto* panel : { &main->masterPanel, &main->mixerView.getMaster() })
                {
                    SCOPED_TRACE (brenvo::layoutPresetName (n) + (panel == &shown ? " shown" : " hidden"));
                    const auto& L = panel->getLayout();
                    const auto faults = masterLayoutFaults (L, (float) panel->getWidth(), (float) panel->getHeight());
                    // The streamed message is evaluated only when the expectation fails, so
                    // front() is never called on an empty list.
                    EXPECT_TRUE (faults.empty()) << faults.front();
                    EXPECT_EQ (L.masteringButton.isEmpty(), ! MasterPanel::sectionOpen (0));
                    EXPECT_EQ (L.shortTermRow.isEmpty(), ! MasterPanel::sectionOpen (1));
                }
            }
        }
    }
    // Cleared again so that windows made by later tests do not inherit this test's section state.
    MasterPanel::sectionStateFile().deleteFile();
    MasterPanel::forgetSectionState();
}

TEST (LayoutMenu, UserLayoutsAreSavedListedAndAppliedByTheFileTheyWereListedFor)
{
    clearLayouts();
    auto main = makeMainComponent();
    // Each layout is saved while a different preset is in force, so "Midi" holds tab 1 and "Mix"
    // the mixer. Going back to 701 afterwards makes applying either of them visible.
    main->runMenuCommand (703);
    main->saveLayoutFile ("Midi");
    main->runMenuCommand (702);
    main->saveLayoutFile ("Mix");
    main->runMenuCommand (701);
    ASSERT_EQ (main->getOverlay(), nullptr);

    // Building the menu also fixes which file each number stands for, 720 for "Midi" and 721 for
    // "Mix"; the commands below rely on that list.
    const auto menu = main->menuBarMenu (5);
    EXPECT_EQ (menu.find (720)->text, "Midi");
    EXPECT_EQ (menu.find (721)->text, "Mix");

    // A file added before the item is chosen does not shift the items.
    brenvo::layoutsFolder().getChildFile ("Aaa.json").replaceWithText (R"({"mainRatio": 0.3})");
    main->unsavedChanges = false;
    main->runLayoutCommand (721);
    EXPECT_TRUE (main->mixerShown);
    EXPECT_TRUE (main->unsavedChanges);

    // A file gone by the time its item is chosen applies nothing.
    main->runMenuCommand (701);
    // Built again, the menu now numbers "Aaa" 720, "Midi" 721 and "Mix" 722. After "Midi" is
    // deleted, 721 does nothing and 722 still means "Mix".
    main->menuBarMenu (5);
    brenvo::layoutsFolder().getChildFile ("Midi.json").deleteFile();
    main->unsavedChanges = false;
    main->runLayoutCommand (721);
    EXPECT_EQ (main->bottomTab, 0);
    EXPECT_FALSE (main->unsavedChanges);
    main->runLayoutCommand (722);
    EXPECT_TRUE (main->mixerShown);
    clearLayouts();
}

TEST (LayoutMenu, SeventyLayoutsAreListedAndTheCommandsKeepTheirIds)
{
    clearLayouts();
    const auto folder = brenvo::layoutsFolder();
    folder.createDirectory();
    // Numbers 720 to 789 leave room for 70 layouts, so the last one listed is "L069" and the 71st
    // file gets no item, as 790 is the save command. Padding to three digits makes the name order
    // match the number order.
    for (int i = 0; i < 71; ++i)
        folder.getChildFile ("L" + juce::String (i).paddedLeft ('0', 3) + ".json").replaceWithText (R"({"mixerMode": true})");

    auto main = makeMainComponent();
    const auto menu = main->menuBarMenu (5);
    EXPECT_NE (menu.find (789), nullptr);
    EXPECT_EQ (menu.find (789)->text, "L069");
    EXPECT_EQ (menu.find (790)->text, cz ("Uložit rozložení jako…"));
    EXPECT_EQ (menu.find (792)->text, cz ("Obnovit výchozí rozložení"));

    main->runLayoutCommand (789);
    EXPECT_TRUE (main->mixerShown);
    clearLayouts();
}

TEST (LayoutMenu, ASaveThatFailsIsShownWithItsPath)
{
    clearLayouts();
    const auto folder = brenvo::layoutsFolder();
    folder.getParentDirectory().createDirectory();
    // A plain file under the folder's name keeps the folder from being created, which makes the
    // save fail without touching permissions.
    folder.replaceWithText ("soubor místo složky");

    auto main = makeMainComponent();
    main->saveLayoutFile ("Moje");
    auto* message = messageOf (*main);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), cz ("Rozložení se nepodařilo uložit"));
    EXPECT_TRUE (message->getText().contains (folder.getFullPathName()));
    folder.deleteFile();
}

// A layout file of brackets nested past the stack, plainly or in an overlong UTF-8 form (C1 9B,
// read by the parser as "["): the program runs on, says why, and the song stays as it was.
TEST (LayoutMenu, ADamagedLayoutIsRefusedWithItsReason)
{
    // The two bytes carry the payloads 1 and 0x1B, and 1 * 64 + 27 is 0x5B, the bracket. A nesting
    // check that looks only for the byte "[" would count no depth in this form.
    for (const std::string level : { "[", "\xc1\x9b" })
    {
        clearLayouts();
        std::string deep;
        for (int i = 0; i < 300000; ++i)
            deep += level;
        const auto file = brenvo::layoutsFolder().getChildFile ("Zly.json");
        file.getParentDirectory().createDirectory();
        // Written as raw bytes, so that the malformed sequence reaches the file unchanged.
        ASSERT_TRUE (file.replaceWithData (deep.data(), deep.size()));

        auto main = makeMainComponent();
        // The damaged file is listed like any other; it is refused only once it is chosen.
        ASSERT_EQ (main->menuBarMenu (5).find (720)->text, "Zly");
        main->unsavedChanges = false;
        main->runLayoutCommand (720);
        auto* message = messageOf (*main);
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (message->getTitle(), cz ("Rozložení se nepodařilo načíst"));
        EXPECT_TRUE (message->getText().startsWith (cz ("Soubor je poškozený"))) << message->getText();
        EXPECT_EQ (message->getDetail(), file.getFullPathName());
        EXPECT_FALSE (main->unsavedChanges);
    }
    clearLayouts();
}

TEST (LayoutMenu, AskingForANameSavesUnderTheTypedName)
{
    clearLayouts();
    auto main = makeMainComponent();
    main->runMenuCommand (790);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() != nullptr; }));
    auto* prompt = dynamic_cast<TextPromptOverlay*> (main->getOverlay());
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getEditor().getText(), cz ("Moje rozložení"));
    prompt->getEditor().setText ("Vokal", false);
    // The answer is handled through the message loop, so the test waits for the prompt to close
    // before it looks for the file.
    prompt->finish (true);
    ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }));
    EXPECT_TRUE (brenvo::layoutsFolder().getChildFile ("Vokal.json").existsAsFile());
    clearLayouts();
}

TEST (LayoutMenu, ProjectsCarryTheLayoutAndReopenWithIt)
{
    auto main = makeMainComponent();
    main->runMenuCommand (703);
    main->runMenuCommand (791);
    const auto file = freshFolder ("song").getChildFile ("Pisen").getChildFile ("Pisen.brenvo");
    ASSERT_TRUE (main->writeProjectFile (file).isEmpty());
    // The first window is gone before the second is made, so the layout seen below can only come
    // from the project file.
    main.reset();

    auto other = makeMainComponent();
    ASSERT_TRUE (brenvo::test::openSong (*other, file));
    EXPECT_TRUE (waitFor ([&] { return other->bottomTab == 1; }));
    EXPECT_FLOAT_EQ (other->mainRatio, 0.42f);
    EXPECT_TRUE (other->transportFloating);
    // Choosing a layout from the menu marks the song as changed, but taking over the one stored in
    // a project while opening it must not.
    EXPECT_FALSE (other->unsavedChanges);
}
