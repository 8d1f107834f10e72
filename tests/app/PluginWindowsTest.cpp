// Plug-in and pitch-correction windows on a real display with a window manager: one per effect,
// cascaded, raised in the order they were opened, closed once their effect is gone.
#include "CommandsTestKit.h"

#include "app/Layouts.h"
#include "app/WindowPlacement.h"
#include "effects/EffectSlots.h"
#include "effects/TuneFx.h"
#include "effects/plugins/PluginEffect.h"
#include "effects/plugins/PluginRegistry.h"
#include "effects/plugins/PluginWindow.h"
#include "project/Autosave.h"
#include "support/Tools.h"
#include "tune/TuneEditor.h"
#include "tune/VoiceMapWindow.h"

using namespace brenvo::test;

TEST (WindowPlacement, CascadeAndKeepingInsideTheUserArea)
{
    const std::pair<int, juce::Point<int>> steps[] = { { 1, { 0, 0 } },     { 2, { 32, 28 } },   { 3, { 64, 56 } },
                                                       { 6, { 160, 140 } }, { 7, { 0, 0 } },     { 8, { 32, 28 } } };
    for (const auto& [n, offset] : steps)
        EXPECT_EQ (cascadeOffset (n), offset) << n;

    const juce::Rectangle<int> area { 0, 30, 1600, 840 };
    struct Case
    {
        const char* what;
        juce::Rectangle<int> window, expected;
    };
    const Case cases[] = {
        { "inside", { 100, 100, 400, 300 }, { 100, 100, 400, 300 } },
        { "off the right edge", { 1400, 100, 400, 300 }, { 1200, 100, 400, 300 } },
        { "above the top", { 100, 0, 400, 300 }, { 100, 30, 400, 300 } },
        { "off the bottom and left", { -50, 700, 400, 300 }, { 0, 570, 400, 300 } },
        { "larger than the area", { 300, 200, 2000, 1000 }, { 0, 30, 1600, 840 } },
        { "wider only", { 900, 100, 1700, 300 }, { 0, 100, 1600, 300 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (constrainedBounds (c.window, area), c.expected) << c.what;
}

namespace
{
juce::PluginDescription scannedPlugin (const juce::String& path)
{
    auto& registry = PluginRegistry::instance();
    juce::OwnedArray<juce::PluginDescription> found;
    registry.knownPlugins.scanAndAddFile (path, true, found, *registry.formatManager.getFormat (0));
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

// The X window ids of the client windows, bottom to top, as the window manager stacks them.
juce::StringArray stacking()
{
    const auto result = runTool ({ "xprop", "-root", "_NET_CLIENT_LIST_STACKING" }, 30000);
    auto list = result.output.fromFirstOccurrenceOf ("#", false, false);
    juce::StringArray ids;
    for (auto token : juce::StringArray::fromTokens (list, ",", ""))
        ids.add (juce::String (token.trim().getHexValue64()));
    ids.removeEmptyStrings();
    return ids;
}

juce::String windowId (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer == nullptr ? juce::String() : juce::String ((juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle());
}

// Where the window's content stands as the X server has it: what the user sees, not what the
// program last asked for. (-1, -1) when xwininfo cannot tell.
juce::Point<int> shownAt (juce::Component& window)
{
    const auto out = runTool ({ "xwininfo", "-id", windowId (window) }, 30000).output;
    const auto value = [&out] (const char* label) {
        return out.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    };
    const auto x = value ("Absolute upper-left X:"), y = value ("Absolute upper-left Y:");
    if (x.isEmpty() || y.isEmpty())
        return { -1, -1 };
    return { x.getIntValue(), y.getIntValue() };
}

// The window is framed and stands at p on the screen, and the program sees it there.
bool standsAt (brenvo::PluginWindow& window, juce::Point<int> p)
{
    return window.isFramedInPlace() && window.getScreenPosition() == p && shownAt (window) == p;
}

class PluginWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! haveTool ("xprop") || ! haveTool ("xwininfo"))
            GTEST_SKIP() << "needs a display with a window manager";
        if (! juce::File ("/usr/lib/vst3/ZamComp.vst3").isDirectory())
            GTEST_SKIP() << "zam-plugins is not installed";
        display = std::make_unique<DisplayLock>();
        brenvo::recovery::folder().deleteRecursively();
        brenvo::pluginEffectFactory() = brenvo::createPluginEffectProcessor;
        comp = scannedPlugin ("/usr/lib/vst3/ZamComp.vst3");
        eq = scannedPlugin ("/usr/lib/vst3/ZamEQ2.vst3");
        ASSERT_TRUE (comp.name.isNotEmpty() && eq.name.isNotEmpty());

        main = makeMainComponent();
        main->project.tracks.push_back (main->project.createTrack (2));
    }

    void TearDown() override
    {
        main.reset();
        display.reset();
        brenvo::pluginEffectFactory() = nullptr;
        PluginRegistry::instance().knownPlugins.clear();
        brenvo::recovery::folder().deleteRecursively();
    }

    int addPlugin (const juce::PluginDescription& d, int track = 0)
    {
        main->addPluginEffect (track, d);
        return main->project.tracks[(size_t) track].effects.back().id;
    }

    brenvo::PluginWindow* window (int effectId)
    {
        const auto it = main->pluginWindows.find (effectId);
        return it == main->pluginWindows.end() ? nullptr : it->second.get();
    }

    std::unique_ptr<DisplayLock> display;
    std::unique_ptr<MainComponent> main;
    juce::PluginDescription comp, eq;
};
} // namespace

TEST_F (PluginWindows, SevenWindowsCascadeInSixStepsAndEachEffectHasOne)
{
    std::vector<int> ids;
    for (int i = 0; i < 7; ++i)
        ids.push_back (addPlugin (comp));

    std::vector<juce::Point<int>> positions;
    for (const int id : ids)
    {
        main->fxOpenPluginEditor (0, id);
        ASSERT_NE (window (id), nullptr);
        positions.push_back (window (id)->getScreenPosition());
    }
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ (positions[i] - positions[0], cascadeOffset ((int) i + 1)) << "window " << i + 1;

    // Opening again raises the one window instead of making another.
    main->fxOpenPluginEditor (0, ids[2]);
    EXPECT_EQ (main->pluginWindows.size(), 7u);
    EXPECT_EQ (main->pluginWindowOrder[ids[2]], 3);
    EXPECT_EQ (window (ids[2])->getName(), cz ("ZamComp – Stopa 1"));
}

TEST_F (PluginWindows, AClickIntoTheMainWindowRaisesThemInTheOrderTheyOpened)
{
    const int a = addPlugin (comp), b = addPlugin (eq);
    main->fxOpenPluginEditor (0, a);
    main->fxOpenPluginEditor (0, b);
    main->fxOpenPluginEditor (0, a); // A comes to the front but keeps its place in the order
    const auto idA = windowId (*window (a)), idB = windowId (*window (b));
    ASSERT_TRUE (waitFor ([&] { const auto s = stacking(); return s.indexOf (idA) > s.indexOf (idB) && s.indexOf (idB) >= 0; }))
        << stacking().joinIntoString (" ");

    main->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                       juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, main.get(),
                                       main.get(), juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_TRUE (waitFor ([&] { const auto s = stacking(); return s.indexOf (idB) > s.indexOf (idA) && s.indexOf (idA) >= 0; }))
        << stacking().joinIntoString (" ");
}

TEST_F (PluginWindows, ARemovedEffectsWindowClosesOnTheNextTickAndUndoLeavesItClosed)
{
    const int a = addPlugin (comp), b = addPlugin (comp, 1);
    main->fxOpenPluginEditor (0, a);
    main->fxOpenPluginEditor (1, b);
    const std::weak_ptr<brenvo::EffectProcessor> processor = main->project.tracks[0].effects.back().processor;

    main->removeEffect (0, a);
    EXPECT_NE (window (a), nullptr);
    main->runTimerTick();
    EXPECT_EQ (window (a), nullptr);
    EXPECT_NE (window (b), nullptr);

    main->undo();
    main->runTimerTick();
    EXPECT_EQ (main->project.tracks[0].effects.back().id, a);
    EXPECT_EQ (window (a), nullptr);
    EXPECT_FALSE (processor.expired());

    // Its window can be opened again, and its close button closes it after the click returned.
    main->fxOpenPluginEditor (0, a);
    ASSERT_NE (window (a), nullptr);
    window (a)->closeButtonPressed();
    EXPECT_NE (window (a), nullptr);
    EXPECT_TRUE (waitFor ([&] { return window (a) == nullptr; }));
}

TEST_F (PluginWindows, PitchCorrectionOpensItsEditorAndOtherEffectsNone)
{
    main->addBuiltinEffect (1, brenvo::EffectType::tune);
    main->addBuiltinEffect (1, brenvo::EffectType::eq);
    const auto& chain = main->project.tracks[1].effects;
    const int tune = chain[0].id, eqId = chain[1].id;

    main->fxOpenPluginEditor (1, tune);
    ASSERT_NE (window (tune), nullptr);
    EXPECT_EQ (window (tune)->getName(), cz ("Zelvo Tune – Stopa 2"));
    auto* editor = dynamic_cast<TuneEditor*> (window (tune)->getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->params, chain[0].params);
    EXPECT_EQ (std::static_pointer_cast<brenvo::EffectProcessor> (editor->fx), chain[0].processor);

    // The editor's callbacks read the song as it is when they are called.
    main->project.tracks[0].kind = 1;
    chain[0].params->params[20].store (0.25f);
    ASSERT_EQ (editor->midiTracks().size(), 1u);
    EXPECT_EQ (editor->midiTracks()[0].second, "Stopa 1");
    EXPECT_EQ (editor->groupMembers()[1].joinIntoString ("|"), "Stopa 2");
    main->unsavedChanges = false;
    editor->onChanged();
    EXPECT_TRUE (main->unsavedChanges);

    // An equaliser, and a plug-in slot whose plug-in never loaded: the message, no window.
    main->fxOpenPluginEditor (1, eqId);
    EXPECT_EQ (window (eqId), nullptr);
    auto* message = dynamic_cast<MessageOverlay*> (main->getOverlay());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), cz ("Plugin není načtený"));
    EXPECT_EQ (message->getText(), cz ("Tenhle plugin se nepodařilo načíst, možná už není v počítači nainstalovaný."));
    EXPECT_EQ (main->pluginWindows.size(), 1u);
}

// The pitch-correction window belongs to the main window, so the window manager keeps it above
// whatever part of the main window is clicked; its title, and the voice map's, reach the window
// manager with their dash.
TEST_F (PluginWindows, PitchCorrectionStaysAboveTheMainWindowAndKeepsItsTitle)
{
    main->addBuiltinEffect (0, brenvo::EffectType::tune);
    const int tune = main->project.tracks[0].effects.back().id;
    main->setSize (800, 500);
    main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    main->setVisible (true);
    main->fxOpenPluginEditor (0, tune);
    ASSERT_NE (window (tune), nullptr);
    const auto id = windowId (*window (tune));

    const auto owner = runTool ({ "xprop", "-id", id, "WM_TRANSIENT_FOR" }, 30000).output;
    EXPECT_TRUE (owner.contains ("window id # 0x" + juce::String::toHexString ((juce::int64) (juce::pointer_sized_uint) main->getPeer()->getNativeHandle())))
        << owner;
    EXPECT_EQ (xpropBytesOf (id, "_NET_WM_NAME"), xpropBytes (cz ("Zelvo Tune – Stopa 1")));

    VoiceMapWindow voiceMap ({});
    EXPECT_EQ (xpropBytesOf (windowId (voiceMap), "_NET_WM_NAME"), xpropBytes (cz ("Zelvo Tune – Mapa hlasu")));
}

TEST_F (PluginWindows, ASongReopensItsWindowsWhereTheyWereAfterClosingOthers)
{
    const int a = addPlugin (comp), b = addPlugin (eq), other = addPlugin (comp);
    main->fxOpenPluginEditor (0, a);
    main->fxOpenPluginEditor (0, b);
    ASSERT_TRUE (waitFor ([&] { return window (a)->isFramedInPlace() && window (b)->isFramedInPlace(); }));
    window (a)->setTopLeftPosition (220, 160); // where the user dragged them
    window (b)->setTopLeftPosition (700, 260);
    ASSERT_TRUE (waitFor ([&] { return standsAt (*window (a), { 220, 160 }) && standsAt (*window (b), { 700, 260 }); }));

    const auto file = freshFolder ("okna").getChildFile ("Okna").getChildFile ("Okna.brenvo");
    ASSERT_TRUE (main->writeProjectFile (file).isEmpty());
    const auto layout = main->layoutToVar (true);
    ASSERT_EQ (brenvo::layoutWindows (layout).size(), 2u);

    // Applied to the running song: the other window closes, the two open where they were.
    window (a)->setTopLeftPosition (40, 40);
    main->pluginWindows.erase (b);
    main->fxOpenPluginEditor (0, other);
    main->applyLayout (layout, true);
    EXPECT_EQ (window (other), nullptr);
    ASSERT_NE (window (a), nullptr);
    ASSERT_NE (window (b), nullptr);
    // The window manager frames a reopened window whenever it gets to it: on the screen the window
    // stands where it was, not a title bar lower.
    EXPECT_TRUE (waitFor ([&] { return standsAt (*window (a), { 220, 160 }) && standsAt (*window (b), { 700, 260 }); }))
        << shownAt (*window (a)).toString() << " " << shownAt (*window (b)).toString() << " framed in place "
        << window (a)->isFramedInPlace() << window (b)->isFramedInPlace();

    // Opened from the file: the plug-ins start over a few ticks and each window follows its own.
    main->fxOpenPluginEditor (0, other);
    ASSERT_TRUE (brenvo::test::openSong (*main, file));
    pumpMessages (10); // the posted layout arrives before the plug-ins have started
    ASSERT_TRUE (waitFor ([&] { main->runTimerTick(); return main->pluginWindows.size() == 2 && main->waitingLayoutWindows.empty(); }))
        << main->pluginWindows.size();
    const auto& chain = main->project.tracks[0].effects;
    ASSERT_EQ (chain.size(), 3u);
    ASSERT_NE (window (chain[0].id), nullptr);
    ASSERT_NE (window (chain[1].id), nullptr);
    EXPECT_TRUE (waitFor ([&] { return standsAt (*window (chain[0].id), { 220, 160 }) && standsAt (*window (chain[1].id), { 700, 260 }); }))
        << shownAt (*window (chain[0].id)).toString() << " " << shownAt (*window (chain[1].id)).toString();
    EXPECT_EQ (main->getOverlay(), nullptr); // no "not loaded" message while they started
}
