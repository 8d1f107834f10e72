// The shortcut editor and the layout menu in the program's real window, driven by X events: a
// key rebound in the dialog drives the window at once, and the layouts switch its view.
#include "MenuWindowTestKit.h"

#include "app/ShortcutManager.h"
#include "app/ShortcutsOverlay.h"
#include "platform/UserFolders.h"

using namespace brenvo::test;

class ShortcutsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! haveTool ("xdotool"))
            GTEST_SKIP() << "needs a display and xdotool";
        display = std::make_unique<DisplayLock>();
        menuInterceptor() = nullptr; // the layout menu opens on the screen
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<BrenvoApplication::MainWindow> ("Brenvo");
        main = &dynamic_cast<ScaledHost&> (*window->getContentComponent()).content;
        main->quitApplication = [] {};
        pumpMessages (60);
        main->closeOverlay();
        window->toFront (true);
        ASSERT_TRUE (waitFor ([this] { return isFocused (*window) && main->hasKeyboardFocus (false); }))
            << "the test window to get the focus";
        ASSERT_TRUE (windowStandsStill (*window)) << "the window manager to leave the window in place";
    }

    void TearDown() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        catchMenus();
        // The process's one manager: the next test starts from the defaults.
        ShortcutManager::instance().resetAll();
        ShortcutManager::instance().save();
    }

    brenvo::ShortcutsOverlay* editor() const { return dynamic_cast<brenvo::ShortcutsOverlay*> (main->getOverlay()); }

    // Screen points of a list row's control (scrolled) and of a control of the dialog.
    juce::Point<int> onList (juce::Rectangle<int> r) const
    {
        return editor()->localPointToGlobal (r.getCentre().translated (0, -editor()->getModel().scroll));
    }
    juce::Point<int> onDialog (juce::Rectangle<int> r) const { return editor()->localPointToGlobal (r.getCentre()); }

    // The framework's chooser is up and its name field has the keys.
    static bool chooserTakesKeys()
    {
        return waitFor ([] {
            auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return box != nullptr && box->isShowing() && dynamic_cast<juce::TextEditor*> (focused) != nullptr
                && box->isParentOf (focused);
        });
    }

    brenvo::BrenvoLookAndFeel lookAndFeel;
    std::unique_ptr<DisplayLock> display;
    std::unique_ptr<BrenvoApplication::MainWindow> window;
    MainComponent* main = nullptr;
};

TEST_F (ShortcutsWindow, PlayReboundToF5PlaysWithF5AndNoLongerWithSpace)
{
    pressKey ("ctrl+k");
    ASSERT_TRUE (waitFor ([this] { return editor() != nullptr; }));
    screenshot ("zkratky-editor");

    const auto& rows = editor()->getModel().rows;
    ASSERT_GT (rows.size(), 1u);
    ASSERT_EQ (rows[1].name, "play");
    clickAt (onList (rows[1].changeButton));
    ASSERT_TRUE (waitFor ([this] { return editor()->getModel().isCapturing(); }));
    pressKey ("F5");
    ASSERT_TRUE (waitFor ([] { return ShortcutManager::instance().keysFor ("play").size() == 1; }));
    EXPECT_EQ (ShortcutManager::instance().keysFor ("play")[0].getTextDescription(), "F5");
    screenshot ("zkratky-f5");

    // A conflict settled in the dialog: Record's R taken over by Play.
    clickAt (onList (editor()->getModel().rows[1].addButton));
    pressKey ("r");
    ASSERT_TRUE (waitFor ([this] { return editor()->getModel().isConflictPending(); }));
    screenshot ("zkratky-konflikt");
    clickAt (onDialog (editor()->getModel().cancelConflictButton));
    EXPECT_FALSE (editor()->getModel().isConflictPending());

    clickAt (onDialog (editor()->getModel().doneButton));
    ASSERT_TRUE (waitFor ([this] { return main->getOverlay() == nullptr; }));
    ASSERT_TRUE (waitFor ([this] { return main->hasKeyboardFocus (true); }));

    // A song with something in it, since an empty one does not play.
    main->project.tracks[0].clips.push_back (silentClip (main->project, 0.0, 30.0));
    pressKey ("space");
    pumpMessages (200);
    EXPECT_FALSE (main->engine.playing.load());
    pressKey ("F5");
    EXPECT_TRUE (waitFor ([this] { return main->engine.playing.load(); }));
    pressKey ("F5");
    EXPECT_TRUE (waitFor ([this] { return ! main->engine.playing.load(); }));
}

TEST_F (ShortcutsWindow, LayoutMenuSwitchesTheView)
{
    const auto openLayouts = [this] {
        clickAt (main->menuTitleScreenArea (5).getCentre());
        return waitFor ([] {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            return modal != nullptr && modal->isShowing();
        });
    };

    ASSERT_TRUE (openLayouts());
    pumpMessages (300);
    pressKey ("Down");
    pressKey ("Down");
    pressKey ("Return");
    ASSERT_TRUE (waitFor ([this] { return main->mixerShown; }));
    screenshot ("rozlozeni-mixovani");

    ASSERT_TRUE (openLayouts());
    pumpMessages (300);
    pressKey ("Down");
    pressKey ("Return");
    ASSERT_TRUE (waitFor ([this] { return ! main->mixerShown; }));
    EXPECT_FLOAT_EQ (main->mainRatio, 0.49f);
}

// The framework's choosers as a user meets them: the path is typed at once (the name field has
// the keys when the chooser shows) and Return takes it. Before, typing went nowhere and Return
// saved under the offered name instead.
TEST_F (ShortcutsWindow, ExportAndImportTakeAPathTypedIntoTheChooser)
{
    const auto file = freshFolder ("zkratky-vymena").getChildFile ("moje zkratky.json");
    // The keys go to the field JUCE focused as the chooser showed, as the window's key events
    // would. Whether the display's window manager hands the X focus over in time (or takes it
    // away again on a loaded machine, which clears JUCE's focus) is not ours to test here.
    const auto typeIntoFocus = [] (const juce::String& text) {
        juce::Component::SafePointer<juce::TextEditor> field (
            dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()));
        ASSERT_NE (field.getComponent(), nullptr);
        for (auto c : text)
            field->keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
        pumpMessages (60);
        ASSERT_NE (field.getComponent(), nullptr);
        EXPECT_EQ (field->getText(), text);
        field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    };
    const auto playKeys = [] { return ShortcutManager::instance().keysFor ("play"); };

    pressKey ("ctrl+k");
    ASSERT_TRUE (waitFor ([this] { return editor() != nullptr; }));
    clickAt (onList (editor()->getModel().rows[1].changeButton));
    ASSERT_TRUE (waitFor ([this] { return editor()->getModel().isCapturing(); }));
    pressKey ("F5");
    ASSERT_TRUE (waitFor ([&] { return playKeys().size() == 1 && playKeys()[0].getTextDescription() == "F5"; }));

    clickAt (onDialog (editor()->getModel().exportButton));
    ASSERT_TRUE (chooserTakesKeys());
    screenshot ("zkratky-export-chooser");
    typeIntoFocus (file.getFullPathName());
    ASSERT_TRUE (waitFor ([&] { return file.existsAsFile(); }));
    ASSERT_TRUE (waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

    clickAt (onDialog (editor()->getModel().resetAllButton));
    ASSERT_TRUE (waitFor ([&] { return playKeys().size() == 1 && playKeys()[0].getTextDescription() != "F5"; }));

    clickAt (onDialog (editor()->getModel().importButton));
    ASSERT_TRUE (chooserTakesKeys());
    // Not the process's working directory, where the framework's chooser opens by itself.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* browser = focused != nullptr ? focused->findParentComponentOfClass<juce::FileBrowserComponent>() : nullptr;
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot().getFullPathName(), brenvo::platform::chooserStart ({}, false).getFullPathName());
    typeIntoFocus (file.getFullPathName());
    EXPECT_TRUE (waitFor ([&] { return playKeys().size() == 1 && playKeys()[0].getTextDescription() == "F5"; }));
    screenshot ("zkratky-importovano");
}

// What the window manager does on a busy display, replayed on the chooser's window: its focus
// event arrives after the field took the keys, then the X focus goes to the main window and the
// keys typed meanwhile arrive there. Before, the late event handed the keys to the dialog itself
// and the typed path went nowhere.
TEST_F (ShortcutsWindow, ChooserNameFieldKeepsTheKeysThroughTheWindowManagersFocusEvents)
{
    const auto file = freshFolder ("zkratky-fokus").getChildFile ("zkratky.json");
    pressKey ("ctrl+k");
    ASSERT_TRUE (waitFor ([this] { return editor() != nullptr; }));
    clickAt (onDialog (editor()->getModel().exportButton));
    ASSERT_TRUE (chooserTakesKeys());
    auto* chooser = juce::Component::getCurrentlyModalComponent();
    juce::Component::SafePointer<juce::Component> field (juce::Component::getCurrentlyFocusedComponent());

    chooser->getPeer()->handleFocusGain();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field.getComponent());

    chooser->getPeer()->handleFocusLoss();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    auto* mainPeer = window->getPeer();
    for (auto c : file.getFullPathName())
        mainPeer->handleKeyPress (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    mainPeer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor ([&] { return file.existsAsFile(); }));
    EXPECT_TRUE (waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}
