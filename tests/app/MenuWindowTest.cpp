// The menu bar in a real window on the display, driven by X events as a user would.
#include "CommandsTestKit.h"

#include "app/AboutOverlay.h"
#include "support/Tools.h"

using namespace brenvo::test;

namespace
{
bool xdo (const juce::StringArray& args)
{
    juce::StringArray argv { "xdotool" };
    argv.addArray (args);
    return runTool (argv, 10000).exitCode == 0;
}

void clickAt (juce::Point<int> screen)
{
    xdo ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
    pumpMessages (50);
    xdo ({ "click", "1" });
    pumpMessages (300);
}

void pressKeys (const juce::StringArray& keys)
{
    for (auto& k : keys)
    {
        xdo ({ "key", k });
        pumpMessages (80);
    }
    pumpMessages (200);
}

// Saves the whole screen when BRENVO_SCREENSHOTS names a folder, to look at what opened.
void screenshot (const juce::String& name)
{
    const auto* folder = std::getenv ("BRENVO_SCREENSHOTS");
    if (folder != nullptr && haveTool ("import"))
        runTool ({ "import", "-window", "root", juce::File (folder).getChildFile (name + ".png").getFullPathName() });
}

int desktopWindows() { return juce::Desktop::getInstance().getNumComponents(); }

class Window : public juce::DocumentWindow
{
public:
    explicit Window (MainComponent& main) : juce::DocumentWindow ("Brenvo", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&main, false);
        main.setBounds (0, 0, 1400, 780);
        setContentComponentSize (1400, 780);
        setTopLeftPosition (20, 40);
        setVisible (true);
        toFront (true);
    }
};
} // namespace

TEST (MenuWindow, MenusOpenUnderTheirTitlesAndTheirItemsWork)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! haveTool ("xdotool"))
        GTEST_SKIP() << "needs a display and xdotool";

    auto main = makeMainComponent();
    Window window (*main);
    pumpMessages (500);
    ASSERT_TRUE (main->isShowing());
    const int before = desktopWindows();

    // "Stopy" by a click on its title, then "Přidat stopu" and the audio track from the next menu.
    clickAt (main->menuTitleScreenArea (3).getCentre());
    EXPECT_EQ (desktopWindows(), before + 1);
    EXPECT_EQ (main->lastShownMenu.ids(), (std::vector<int> { 401, 403, 402, 410 }));
    screenshot ("menu-stopy");
    pressKeys ({ "Down", "Return" });
    EXPECT_EQ (main->lastShownMenu.ids(), (std::vector<int> { 1, 10, 11, 12, 13, 14 }));
    screenshot ("menu-pridat-stopu");
    pressKeys ({ "Down", "Return" });
    EXPECT_EQ (desktopWindows(), before);
    ASSERT_EQ (main->project.tracks.size(), 2u);
    EXPECT_EQ (main->project.tracks[1].kind, 0);

    // "Úpravy" with a clip under the playhead: every clip item enabled but paste.
    auto& p = main->project;
    p.tracks[1].clips.push_back (silentClip (p, 0.0, 6.0));
    main->engine.setPosition (2.0);
    clickAt (main->menuTitleScreenArea (1).getCentre());
    ASSERT_EQ (desktopWindows(), before + 1);
    screenshot ("menu-upravy");
    for (int id : { 201, 203, 204, 206, 207, 208 })
        EXPECT_TRUE (main->lastShownMenu.find (id)->enabled) << id;
    for (int id : { 202, 205 })
        EXPECT_FALSE (main->lastShownMenu.find (id)->enabled) << id;
    pressKeys ({ "Escape" });
    EXPECT_EQ (desktopWindows(), before);
    EXPECT_EQ (p.tracks[1].clips.size(), 1u); // dismissed: nothing ran

    // "Zobrazení" → "Přiblížit".
    const double zoom = main->timeline.view.pixelsPerSecond;
    clickAt (main->menuTitleScreenArea (2).getCentre());
    screenshot ("menu-zobrazeni");
    pressKeys ({ "Down", "Return" });
    EXPECT_NEAR (main->timeline.view.pixelsPerSecond, zoom * 1.5, 1e-9);

    // "Nápověda" → "O programu Brenvo", closed with Escape.
    clickAt (main->menuTitleScreenArea (6).getCentre());
    screenshot ("menu-napoveda");
    pressKeys ({ "Down", "Down", "Return" });
    ASSERT_NE (dynamic_cast<AboutOverlay*> (main->getOverlay()), nullptr);
    screenshot ("o-programu");
    pressKeys ({ "Escape" });
    EXPECT_EQ (main->getOverlay(), nullptr);

    // Keys reach the main component: Space plays, Space pauses; "2" picks the cut tool.
    p.tracks[1].clips.push_back (silentClip (p, 10.0, 6.0));
    pressKeys ({ "space" });
    EXPECT_TRUE (main->engine.playing.load());
    pressKeys ({ "space" });
    EXPECT_FALSE (main->engine.playing.load());
    pressKeys ({ "2" });
    EXPECT_EQ (main->timeline.view.tool, brenvo::toolCut);
    pressKeys ({ "Escape" });
    EXPECT_EQ (main->timeline.view.tool, brenvo::toolSelect);

    // A click on the mute circle of the second track's header.
    main->timeline.view.selectedTrack = 0;
    float top = main->timelineRect.getY() + 62.0f - main->timeline.view.scrollY + p.tracks[0].height;
    const auto header = brenvo::TrackHeaderRects::forRow (main->headerListRect.getX(), main->headerListRect.getWidth(), top,
                                                          p.tracks[1].height);
    clickAt (main->localPointToGlobal (header.circle[2].getCentre().roundToInt()));
    EXPECT_TRUE (p.tracks[1].mute);
    clickAt (main->localPointToGlobal (header.circle[0].getCentre().roundToInt()));
    EXPECT_TRUE (p.tracks[1].armed);
    EXPECT_EQ (main->timeline.view.selectedTrack, 1);

    window.clearContentComponent();
}
