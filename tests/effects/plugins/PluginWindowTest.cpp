#include "PluginHostFixture.h"

#include "effects/plugins/PluginWindow.h"
#include "support/DisplayLock.h"

namespace brenvo::test
{
// Opens the plug-in's own editor (a system plug-in) or the generic one (the test plug-in has
// none) in a desktop window; closing runs the owner's action only after the click returned, and
// the window keeps the effect alive until it is gone.
TEST_F (PluginHostTest, PluginWindowShowsTheEditorAndKeepsTheEffectAliveUntilClosed)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY";
    const DisplayLock display; // its windows take the focus from other tests' windows

    installTestPlugins ({ "BrenvoTestGain" });
    scanPlugins();

    struct Case
    {
        const char* plugin;
        bool ownEditor;
    };
    for (const Case c : { Case { "ZamComp", true }, Case { "Brenvo Test Gain", false } })
    {
        SCOPED_TRACE (c.plugin);
        if (knownType (c.plugin) == nullptr)
        {
            EXPECT_FALSE (c.ownEditor && zamPluginsInstalled());
            continue;
        }

        auto fx = makeKnownPluginEffect (c.plugin);
        ASSERT_NE (fx, nullptr);
        const std::weak_ptr<PluginEffect> watch = fx;

        std::unique_ptr<PluginWindow> window;
        int closes = 0;
        window = openPluginWindow (juce::String::fromUTF8 ("Stopa 1 – ") + c.plugin, fx, [&] {
            ++closes;
            window.reset();
        });
        ASSERT_NE (window, nullptr);
        window->showPlaced();
        fx.reset();
        ASSERT_TRUE (pumpPluginMessagesUntil ([&] {
            auto* shown = window->getContentComponent();
            return window->isVisible() && shown != nullptr && shown->getWidth() > 0 && shown->getHeight() > 0;
        })) << "the editor to show";

        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_TRUE (window->isVisible());
        auto* content = window->getContentComponent();
        ASSERT_NE (content, nullptr);
        EXPECT_GT (content->getWidth(), 0);
        EXPECT_GT (content->getHeight(), 0);
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (content) == nullptr, c.ownEditor);
        EXPECT_FALSE (watch.expired());

        // One editor per plug-in at a time.
        EXPECT_EQ (openPluginWindow ("again", watch.lock(), {}), nullptr);

        window->closeButtonPressed();
        EXPECT_EQ (closes, 0);
        EXPECT_NE (window, nullptr);
        EXPECT_TRUE (pumpPluginMessagesUntil ([&] { return closes == 1; })) << "the posted close";
        EXPECT_EQ (window, nullptr);
        EXPECT_TRUE (watch.expired());
    }
}
} // namespace brenvo::test
