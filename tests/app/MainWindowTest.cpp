// The program's own document window on the display, as the user meets it after start-up.
#include "GuiTestKit.h"

#include "app/BrenvoApplication.h"
#include "app/ScaledHost.h"

#include <gtest/gtest.h>

using brenvo::test::pumpMessages;

namespace
{
// Shows the window and waits for the window manager to give it the focus; false when it never does.
bool showFocused (juce::Component& window)
{
    window.toFront (true);
    brenvo::test::waitFor ([&window] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
    pumpMessages (100);
    return window.getPeer() != nullptr && window.getPeer()->isFocused();
}
} // namespace

// Without a click into the window first, the keys must already work: the shortcuts live in the
// main component, not in the window that holds it.
TEST (MainWindow, KeysReachTheMainComponentAsSoonAsTheWindowHasFocus)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";
    brenvo::test::DisplayLock display;

    BrenvoApplication::MainWindow window ("Brenvo");
    auto* host = dynamic_cast<ScaledHost*> (window.getContentComponent());
    ASSERT_NE (host, nullptr);
    auto& main = host->content;
    main.quitApplication = [] {};
    pumpMessages (60);
    main.closeOverlay(); // a device error message may be up

    if (! showFocused (window))
        GTEST_SKIP() << "the window manager gave the test window no focus";

    EXPECT_TRUE (main.hasKeyboardFocus (false));
    EXPECT_TRUE (window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_DOUBLE_EQ (main.engine.position.load(), 2.0) << "one bar forward at 120 in 4/4";
}
