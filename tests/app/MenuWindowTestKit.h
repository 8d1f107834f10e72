#pragma once

// A real program window on the display, driven by X events as a user would: the window tests share it.
#include "CommandsTestKit.h"

#include "app/BrenvoApplication.h"
#include "app/LookAndFeel.h"
#include "app/ScaledHost.h"
#include "support/Tools.h"

#include <algorithm>

namespace brenvo::test
{
inline bool xdo (const juce::StringArray& args)
{
    juce::StringArray argv { "xdotool" };
    argv.addArray (args);
    return runTool (argv, 30000).exitCode == 0;
}

// xdotool's --sync waits for a motion event, which never comes when the pointer is there already.
inline void movePointerTo (juce::Point<int> screen)
{
    if (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() != screen)
        xdo ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
}

// The X server hands a button's events to the window later on a busy machine: a test goes on once
// the framework has seen the press and the release.
inline void waitForButton (bool down)
{
    waitFor ([down] { return juce::Desktop::getInstance().getMainMouseSource().isDragging() == down; });
}

inline void clickAt (juce::Point<int> screen, int button = 1)
{
    movePointerTo (screen);
    pumpMessages (30);
    const auto presses = juce::Desktop::getInstance().getMouseButtonClickCounter();
    xdo ({ "click", juce::String (button) });
    waitFor ([presses] {
        return juce::Desktop::getInstance().getMouseButtonClickCounter() != presses
            && ! juce::Desktop::getInstance().getMainMouseSource().isDragging();
    });
    pumpMessages (60);
}

inline void pressKey (const juce::String& key)
{
    xdo ({ "key", key });
    pumpMessages (60);
}

inline void typeText (const juce::String& text)
{
    xdo ({ "type", "--delay", "30", text });
    pumpMessages (60);
}

// Saves the whole screen when BRENVO_SCREENSHOTS names a folder, to look at what opened.
inline void screenshot (const juce::String& name)
{
    const auto* folder = std::getenv ("BRENVO_SCREENSHOTS");
    if (folder == nullptr || ! haveTool ("import"))
        return;
    pumpMessages (200); // what just opened paints first
    runTool ({ "import", "-window", "root", juce::File (folder).getChildFile (name + ".png").getFullPathName() });
}

// The popup menu open now (JUCE names its menu component "menu"), or null.
inline juce::Component* openMenu()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->getName() == "menu" && modal->isShowing() ? modal : nullptr;
}

inline bool menuOpens() { return waitFor ([] { return openMenu() != nullptr; }); }
inline bool menuCloses() { return waitFor ([] { return openMenu() == nullptr; }); }

// A menu that opens and closes again by itself does so within a few hundred milliseconds.
inline bool menuStaysOpen()
{
    if (! menuOpens())
        return false;
    pumpMessages (800);
    return openMenu() != nullptr;
}

// Clicks row `index` of the open menu, separators counted. JUCE takes a release within 250 ms of
// the menu opening for the end of the click that opened it, so a hand is never that quick.
inline bool clickMenuRow (int index)
{
    auto* menu = openMenu();
    if (menu == nullptr || index >= menu->getNumChildComponents())
        return false;
    std::vector<juce::Component*> rows (menu->getChildren().begin(), menu->getChildren().end());
    std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    const auto at = rows[(size_t) index]->getScreenBounds().getCentre();
    pumpMessages (300);
    clickAt (at);
    return true;
}

inline bool isFocused (juce::Component& window) { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }

// The window manager may still move a new window: clicks are aimed once it has stood still a while.
inline bool windowStandsStill (juce::Component& window)
{
    auto lastPosition = window.getScreenPosition();
    auto stillSince = juce::Time::getMillisecondCounter();
    return waitFor ([&] {
        const auto now = juce::Time::getMillisecondCounter();
        if (window.getScreenPosition() != lastPosition)
        {
            lastPosition = window.getScreenPosition();
            stillSince = now;
        }
        return now - stillSince > 300;
    });
}

// The program's own window and look-and-feel, focused, with the display to itself.
class MenuWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! haveTool ("xdotool"))
            GTEST_SKIP() << "needs a display and xdotool";
        display = std::make_unique<DisplayLock>();
        menuInterceptor() = nullptr; // these menus open on the screen
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<BrenvoApplication::MainWindow> ("Brenvo");
        main = &dynamic_cast<ScaledHost&> (*window->getContentComponent()).content;
        main->quitApplication = [] {};
        pumpMessages (60);
        main->closeOverlay(); // a device error message may be up
        window->toFront (true);
        ASSERT_TRUE (waitFor ([this] { return isFocused (*window) && main->hasKeyboardFocus (false); }))
            << "the test window never got the focus";

        ASSERT_TRUE (windowStandsStill (*window)) << "the window manager to leave the window in place";
    }

    void TearDown() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        catchMenus();
    }

    juce::Point<int> onMain (juce::Rectangle<float> r) const { return main->localPointToGlobal (r.getCentre().roundToInt()); }

    brenvo::BrenvoLookAndFeel lookAndFeel;
    std::unique_ptr<DisplayLock> display;
    std::unique_ptr<BrenvoApplication::MainWindow> window;
    MainComponent* main = nullptr;
};
} // namespace brenvo::test
