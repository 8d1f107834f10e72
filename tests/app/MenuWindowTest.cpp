// The menus, dialogs and keys of a real window on the display, driven by X events as a user would.
#include "MenuWindowTestKit.h"

#include "app/AboutOverlay.h"

using namespace brenvo::test;

namespace
{
// A right-click menu at the mouse, as the context menus of the arrangement open theirs.
struct RightClickArea : public juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            return;
        juce::PopupMenu menu;
        menu.addItem (1, cz ("Kopírovat"));
        menu.addItem (2, "Smazat");
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition());
    }
};

// Another desktop window, standing in for the file chooser.
class OtherWindow : public juce::DocumentWindow
{
public:
    OtherWindow() : juce::DocumentWindow (cz ("Jiné okno"), juce::Colours::darkgrey, 0)
    {
        setUsingNativeTitleBar (true);
        setContentComponentSize (400, 300);
        setTopLeftPosition (900, 300);
        setVisible (true);
    }
};
} // namespace

TEST_F (MenuWindow, MenusOpenUnderTheirTitlesAndTheirItemsWork)
{
    // "Stopy" by a click on its title, then "Přidat stopu" and the audio track from the next menu.
    const auto title = main->menuTitleScreenArea (3);
    clickAt (title.getCentre());
    ASSERT_TRUE (menuOpens());
    const auto area = openMenu()->getScreenBounds();
    EXPECT_NEAR (area.getX(), title.getX(), 8);
    EXPECT_GE (area.getY(), title.getBottom() - 2);
    EXPECT_LT (area.getY(), title.getBottom() + 12);
    EXPECT_EQ (main->lastShownMenu.ids(), (std::vector<int> { 401, 403, 402, 410 }));
    screenshot ("menu-stopy");
    pressKey ("Down");
    pressKey ("Return");
    ASSERT_TRUE (waitFor ([this] { return main->lastShownMenu.ids() == std::vector<int> { 1, 10, 11, 12, 13, 14 }; }));
    ASSERT_TRUE (menuOpens());
    screenshot ("menu-pridat-stopu");
    pressKey ("Down");
    pressKey ("Return");
    ASSERT_TRUE (waitFor ([this] { return main->project.tracks.size() == 2u; }));
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_EQ (main->project.tracks[1].kind, 0);

    // "Úpravy" with a clip under the playhead: every clip item enabled but paste.
    auto& p = main->project;
    p.tracks[1].clips.push_back (silentClip (p, 0.0, 6.0));
    main->engine.setPosition (2.0);
    clickAt (main->menuTitleScreenArea (1).getCentre());
    ASSERT_TRUE (menuOpens());
    screenshot ("menu-upravy");
    for (int id : { 201, 203, 204, 206, 207, 208 })
        EXPECT_TRUE (main->lastShownMenu.find (id)->enabled) << id;
    for (int id : { 202, 205 })
        EXPECT_FALSE (main->lastShownMenu.find (id)->enabled) << id;
    pressKey ("Escape");
    ASSERT_TRUE (menuCloses());
    EXPECT_EQ (p.tracks[1].clips.size(), 1u); // dismissed: nothing ran

    // "Zobrazení" → "Přiblížit".
    const double zoom = main->timeline.view.pixelsPerSecond;
    clickAt (main->menuTitleScreenArea (2).getCentre());
    ASSERT_TRUE (menuOpens());
    screenshot ("menu-zobrazeni");
    pressKey ("Down");
    pressKey ("Return");
    EXPECT_TRUE (waitFor ([&] { return main->timeline.view.pixelsPerSecond > zoom * 1.49; }));
    EXPECT_NEAR (main->timeline.view.pixelsPerSecond, zoom * 1.5, 1e-9);

    // Keys reach the main component: Space plays, Space pauses; "2" picks the cut tool.
    p.tracks[1].clips.push_back (silentClip (p, 10.0, 6.0));
    pressKey ("space");
    EXPECT_TRUE (waitFor ([this] { return main->engine.playing.load(); }));
    pressKey ("space");
    EXPECT_TRUE (waitFor ([this] { return ! main->engine.playing.load(); }));
    pressKey ("2");
    EXPECT_TRUE (waitFor ([this] { return main->timeline.view.tool == brenvo::toolCut; }));
    pressKey ("Escape");
    EXPECT_TRUE (waitFor ([this] { return main->timeline.view.tool == brenvo::toolSelect; }));

    // A click on the mute circle of the second track's header.
    main->timeline.view.selectedTrack = 0;
    float top = main->timelineRect.getY() + 62.0f - main->timeline.view.scrollY + p.tracks[0].height;
    const auto header = brenvo::TrackHeaderRects::forRow (main->headerListRect.getX(), main->headerListRect.getWidth(), top,
                                                          p.tracks[1].height);
    clickAt (main->localPointToGlobal (header.circle[2].getCentre().roundToInt()));
    EXPECT_TRUE (waitFor ([&] { return p.tracks[1].mute; }));
    clickAt (main->localPointToGlobal (header.circle[0].getCentre().roundToInt()));
    EXPECT_TRUE (waitFor ([&] { return p.tracks[1].armed; }));
    EXPECT_EQ (main->timeline.view.selectedTrack, 1);
}

// Window managers answer the raise that comes with every click with a ConfigureNotify (openbox
// only after a few seconds without a click), and JUCE closed a menu of its own desktop window on
// it: the first click after a pause opened nothing.
TEST_F (MenuWindow, EveryMenuOpensOnTheFirstClickAfterAPause)
{
    const std::vector<std::pair<const char*, std::function<juce::Point<int>()>>> anchors {
        { "Soubor", [this] { return main->menuTitleScreenArea (0).getCentre(); } },
        { "+ Stopa", [this] { return onMain (main->addTrackChipRect); } },
        { "In", [this] {
              return onMain (brenvo::TrackHeaderRects::forRow (main->headerListRect.getX(), main->headerListRect.getWidth(),
                                                               main->timeline.trackTop (0), main->project.tracks[0].height)
                                 .input);
          } },
    };
    for (const auto& [name, anchor] : anchors)
    {
        pumpMessages (5000); // the pause is the point
        clickAt (anchor());
        EXPECT_TRUE (menuStaysOpen()) << name;
        screenshot (juce::String ("first-click-") + name);
        pressKey ("Escape");
        ASSERT_TRUE (menuCloses()) << name;
    }

    // A right-click in the bottom panel opens a menu at the mouse.
    RightClickArea area;
    main->addAndMakeVisible (area);
    area.setBounds (main->bottomRect.toNearestInt().withSizeKeepingCentre (300, 120));
    pumpMessages (5000);
    const auto inside = area.getScreenBounds().getCentre();
    clickAt (inside, 3);
    EXPECT_TRUE (menuStaysOpen()) << "right-click";
    if (auto* menu = openMenu())
    {
        EXPECT_TRUE (menu->getScreenBounds().expanded (2).contains (inside));
    }
    screenshot ("first-click-right");
    pressKey ("Escape");
    EXPECT_TRUE (menuCloses());
}

// An item chosen with the mouse leaves the keys with what it opened.
TEST_F (MenuWindow, WhatAMenuItemOpensTakesTheKeys)
{
    // "Stopy" → "Přejmenovat vybranou stopu", typed and confirmed with Enter.
    clickAt (main->menuTitleScreenArea (3).getCentre());
    ASSERT_TRUE (menuOpens());
    clickMenuRow (1);
    ASSERT_TRUE (waitFor ([this] { return main->renameEditor != nullptr; }));
    typeText ("Basa");
    pressKey ("Return");
    EXPECT_TRUE (waitFor ([this] { return main->project.tracks[0].name == "Basa"; })) << main->project.tracks[0].name;
    EXPECT_TRUE (waitFor ([this] { return main->renameEditor == nullptr && main->hasKeyboardFocus (false); }));

    // "Nápověda" → "O programu Brenvo", closed with Escape; the shortcuts work again after it.
    clickAt (main->menuTitleScreenArea (6).getCentre());
    ASSERT_TRUE (menuOpens());
    clickMenuRow (2);
    ASSERT_TRUE (waitFor ([this] { return dynamic_cast<AboutOverlay*> (main->getOverlay()) != nullptr; }));
    screenshot ("o-programu");
    pressKey ("Escape");
    EXPECT_TRUE (waitFor ([this] { return main->getOverlay() == nullptr; }));
    pressKey ("2");
    EXPECT_TRUE (waitFor ([this] { return main->timeline.view.tool == brenvo::toolCut; }));
}

// A file chooser is a desktop window of its own: when it closes and a dialog or the name field
// opens at once, the focus that returns to the window must go to them. JUCE gives it back to the
// component that had it when the window last lost the focus from outside, here the main
// component: the user had turned to another window.
TEST_F (MenuWindow, DialogsOpenedAsAnotherWindowClosesTakeTheKeys)
{
    auto leaveAndReturn = [this] (const std::function<void()>& openWhileReturning, const std::function<juce::Component*()>& takesKeys)
    {
        auto other = std::make_unique<OtherWindow>();
        const auto otherId = juce::String ((juce::pointer_sized_uint) other->getPeer()->getNativeHandle());
        // As a click into another program would: the focus leaves without JUCE moving it first.
        ASSERT_TRUE (waitFor ([&] {
            xdo ({ "windowfocus", otherId }); // refused until the window is mapped
            pumpMessages (50);
            return isFocused (*other) && ! main->hasKeyboardFocus (true);
        }));
        other.reset();
        openWhileReturning();
        ASSERT_TRUE (waitFor ([this] { return isFocused (*window); }));
        pumpMessages (300); // the focus events that follow the closed window
        // On a busy machine they may come later still; the keys are typed once the dialog or
        // field holds the focus, which it never does when the window's return takes it away.
        ASSERT_TRUE (waitFor ([&] { auto* c = takesKeys(); return c != nullptr && c->hasKeyboardFocus (true); }));
    };

    leaveAndReturn ([this] { main->showMessage (cz ("Projekt se nepodařilo otevřít"), cz ("Soubor není projekt Brenvo."), {}); },
                    [this] { return (juce::Component*) main->getOverlay(); });
    ASSERT_NE (main->getOverlay(), nullptr);
    pressKey ("Escape");
    EXPECT_TRUE (waitFor ([this] { return main->getOverlay() == nullptr; }));

    leaveAndReturn ([this] { main->startRename (0); }, [this] { return (juce::Component*) main->renameEditor.get(); });
    typeText ("Zpev");
    pressKey ("Return");
    EXPECT_TRUE (waitFor ([this] { return main->project.tracks[0].name == "Zpev"; })) << main->project.tracks[0].name;

    // A click elsewhere in the window takes the name typed so far.
    main->startRename (0);
    typeText ("Basa");
    clickAt (main->localPointToGlobal (main->timelineRect.getCentre().toInt()));
    EXPECT_TRUE (waitFor ([this] { return main->project.tracks[0].name == "Basa" && main->renameEditor == nullptr; }))
        << main->project.tracks[0].name;
}
