// Markers, the tempo dialog and the envelope tool in a real window on the display, driven by X
// events as a user would: menus open at the mouse and act, prompts take typed Czech text.
#include "MenuWindowTestKit.h"

#include "app/TempoOverlay.h"
#include "app/TextPromptOverlay.h"

using namespace brenvo::test;

namespace
{
void moveTo (juce::Point<int> screen)
{
    movePointerTo (screen);
    pumpMessages (30);
}

void dragFromTo (juce::Point<int> from, juce::Point<int> to)
{
    moveTo (from);
    xdo ({ "mousedown", "1" });
    waitForButton (true);
    pumpMessages (60);
    moveTo ((from + to) / 2);
    moveTo (to);
    xdo ({ "mouseup", "1" });
    waitForButton (false);
    pumpMessages (60);
}
} // namespace

// The program's window as the menu tests have it, with snapping off so points land where clicked.
class LanesWindow : public MenuWindow
{
protected:
    void SetUp() override
    {
        MenuWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        main->timeline.view.snap = brenvo::snapOff;
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        MenuWindow::TearDown();
    }

    juce::Point<int> screen (juce::Point<float> p) const { return main->localPointToGlobal (p.roundToInt()); }

    bool promptTakesKeys() const
    {
        auto* prompt = dynamic_cast<TextPromptOverlay*> (main->getOverlay());
        return prompt != nullptr && prompt->getEditor().hasKeyboardFocus (false);
    }
};

TEST_F (LanesWindow, MarkersAreAddedRenamedAndDeletedThroughTheirMenu)
{
    main->engine.setPosition (2.0);
    pressKey ("shift+m");
    ASSERT_TRUE (waitFor ([this] { return main->project.markers.size() == 1u; }));
    main->repaint();
    screenshot ("marker-added");

    // A right-click on the flag opens the marker's menu where the mouse is.
    const auto flag = screen (main->timeline.markerLabelBounds (main->project.markers[0]).getCentre());
    clickAt (flag, 3);
    ASSERT_TRUE (menuOpens());
    EXPECT_LT (openMenu()->getScreenBounds().getTopLeft().getDistanceFrom (flag), 30);
    EXPECT_EQ (main->lastShownMenu.texts()[0], cz ("Značka"));
    screenshot ("marker-menu");
    ASSERT_TRUE (clickMenuRow (2)); // under the header "Značka" and "Přejít sem"
    ASSERT_TRUE (waitFor ([this] { return promptTakesKeys(); })) << "the prompt's field to take the keys";
    pressKey ("ctrl+a");
    typeText ("Refren 2"); // xdotool on a bare Xvfb keymap drops letters beyond ASCII
    screenshot ("marker-rename");
    pressKey ("Return");
    ASSERT_TRUE (waitFor ([this] { return main->getOverlay() == nullptr; }));
    EXPECT_EQ (main->project.markers[0].name, "Refren 2");
    screenshot ("marker-renamed");

    clickAt (flag, 3);
    ASSERT_TRUE (menuOpens());
    ASSERT_TRUE (clickMenuRow (4));
    ASSERT_TRUE (waitFor ([this] { return main->project.markers.empty(); }));
}

TEST_F (LanesWindow, ATempoChangeAtBarNineMovesTheLaterBarLines)
{
    auto& map = main->project.tempoMap;
    const float bar12Before = main->timeline.timeToX (brenvo::secondsAtBar (map, 11));

    // A click on the tempo lane at bar 9 (0-based 8, from 16 s) opens the dialog there.
    const float laneY = main->timelineRect.getY() + 48.0f;
    clickAt (screen ({ main->timeline.timeToX (16.5), laneY }));
    ASSERT_TRUE (waitFor ([this] { return dynamic_cast<TempoOverlay*> (main->getOverlay()) != nullptr; }));
    auto& dialog = dynamic_cast<TempoOverlay&> (*main->getOverlay());
    EXPECT_EQ (dialog.barField.getText(), "9");
    ASSERT_TRUE (waitFor ([&] { return dialog.bpmField.hasKeyboardFocus (false); }));
    typeText ("90");
    clickAt (screen ((dialog.choiceRects[2].getCentre() + dialog.getPosition()).toFloat())); // 4/8
    screenshot ("tempo-dialog");
    clickAt (screen ((dialog.saveRect.getCentre() + dialog.getPosition()).toFloat()));
    ASSERT_TRUE (waitFor ([this] { return main->getOverlay() == nullptr; }));

    ASSERT_EQ (map.size(), 2u);
    EXPECT_EQ (map[1].bar, 8);
    EXPECT_EQ (map[1].bpm, 90.0);
    EXPECT_EQ (map[1].denominator, 8);
    EXPECT_EQ (brenvo::secondsAtBar (map, 8), 16.0);
    EXPECT_NEAR (brenvo::secondsAtBar (map, 9), 16.0 + 4.0 / 3.0, 1e-9); // four eighths at 90 BPM
    EXPECT_NE (main->timeline.timeToX (brenvo::secondsAtBar (map, 11)), bar12Before);
    main->repaint();
    screenshot ("tempo-bar-9");
}

TEST_F (LanesWindow, EnvelopePointsAreAddedDraggedAndSetExactly)
{
    auto& track = main->project.tracks[0];
    main->timeline.view.selectedTrack = 0;

    // The lane chip switches to the envelope tool and offers the targets.
    clickAt (screen (main->laneChipRect.getCentre()));
    ASSERT_TRUE (menuOpens());
    EXPECT_EQ (main->timeline.view.tool, brenvo::toolEnvelope);
    screenshot ("lane-menu");
    ASSERT_TRUE (clickMenuRow (1)); // "Panorama"
    ASSERT_TRUE (waitFor ([this] { return main->laneTarget == brenvo::AutomationTarget { 1, 0 }; }));

    const auto at = [&] (double t, float value) { return screen ({ main->timeline.timeToX (t), main->laneValueToY (0, value) }); };
    const auto points = [&track] {
        auto* p = track.lanePoints (1, 0, false);
        return p != nullptr ? p->size() : 0u;
    };
    clickAt (at (1.0, 0.5f));
    ASSERT_TRUE (waitFor ([&] { return points() == 1u; })) << "the first point";
    clickAt (at (3.0, 1.0f));
    ASSERT_TRUE (waitFor ([&] { return points() == 2u; })) << "the second point";
    auto* pan = track.lanePoints (1, 0, false);
    ASSERT_NE (pan, nullptr);
    ASSERT_EQ (pan->size(), 2u);
    EXPECT_NEAR ((*pan)[0].value, 0.5f, 0.02f);

    dragFromTo (at (1.0, 0.5f), at (2.0, 0.0f));
    EXPECT_NEAR ((*pan)[0].time, 2.0, 0.05);
    EXPECT_NEAR ((*pan)[0].value, 0.0f, 0.02f);
    EXPECT_TRUE (track.autoVolume.empty());
    screenshot ("envelope-dragged");

    // The exact value, as the point's menu asks for it.
    main->askPointValue (contextmenus::pointRefOf (main->project, 0, 1, 1, 0), (*pan)[1].value);
    ASSERT_TRUE (waitFor ([this] { return promptTakesKeys(); })) << "the prompt's field to take the keys";
    pressKey ("ctrl+a");
    typeText ("37,5");
    pressKey ("Return");
    ASSERT_TRUE (waitFor ([this] { return main->getOverlay() == nullptr; }));
    EXPECT_FLOAT_EQ ((*track.lanePoints (1, 0, false))[1].value, 0.375f);
    screenshot ("envelope-exact");
}
