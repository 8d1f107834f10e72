// The arrangement's right-click menus and file drops in a real window on the display, driven by
// X events as a user would.
#include "MenuWindowTestKit.h"

#include "arrangement/TimelineGeometry.h"

using namespace brenvo::test;

namespace
{
// The open menu opened at the pointer: its top left corner lies beside the click.
void expectAtPointer (juce::Point<int> click)
{
    ASSERT_NE (openMenu(), nullptr);
    const auto area = openMenu()->getScreenBounds();
    EXPECT_LE (std::abs (area.getX() - click.x), 12) << area.toString() << " for " << click.toString();
    EXPECT_LE (std::abs (area.getY() - click.y), 12) << area.toString() << " for " << click.toString();
}

void rightClickAt (juce::Point<int> screen)
{
    clickAt (screen, 3);
}

// Presses at `from`, moves in steps to `to` and releases there, pumping messages between steps so
// that the window answers the drag protocol while the pointer moves.
void dragWithMouse (juce::Point<int> from, juce::Point<int> to, const std::function<bool()>& hintShown,
                    const std::function<void()>& beforeRelease)
{
    movePointerTo (from);
    pumpMessages (100);
    xdo ({ "mousedown", "1" });
    pumpMessages (100);
    for (int step = 1; step <= 12; ++step)
    {
        const auto at = from + (to - from) * step / 12;
        movePointerTo (at);
        pumpMessages (60);
    }
    movePointerTo ({ to.x + 2, to.y });
    pumpMessages (150);
    movePointerTo (to);
    pumpMessages (300);
    // On a busy machine the drag source answers late; it sends its position again on each move.
    for (int nudge = 0; nudge < 40 && ! hintShown(); ++nudge)
    {
        movePointerTo ({ to.x + 1 - nudge % 2, to.y });
        pumpMessages (150);
    }
    movePointerTo (to);
    pumpMessages (150);
    beforeRelease();
    xdo ({ "mouseup", "1" });
}
} // namespace

TEST_F (MenuWindow, RightClickMenusOpenAtTheMouseAndTheirItemsAct)
{
    auto& p = main->project;
    main->addTrack (0, 0);
    main->resized();
    pumpMessages (100);
    const auto& geo = main->timeline;

    // The second track's header: the track menu, and "Ztlumit stopu" mutes it.
    const juce::Point<float> header (main->headerListRect.getX() + 120.0f, geo.trackTop (1) + 20.0f);
    const auto headerClick = main->localPointToGlobal (header.roundToInt());
    rightClickAt (headerClick);
    ASSERT_TRUE (menuOpens());
    expectAtPointer (headerClick);
    EXPECT_EQ (main->lastShownMenu.texts()[0], "Stopa (seznam vlevo)");
    EXPECT_EQ (main->timeline.view.selectedTrack, 1);
    screenshot ("context-track");
    clickMenuRow (9);
    ASSERT_TRUE (waitFor ([&] { return p.tracks[1].mute; }));

    // The ruler at 4 s: "Přidat značku sem" puts a marker there.
    const float x4 = (float) geo.timeToX (4.0);
    const auto rulerClick = main->localPointToGlobal (juce::Point<float> (x4, main->timelineRect.getY() + 12.0f).roundToInt());
    rightClickAt (rulerClick);
    ASSERT_TRUE (menuOpens());
    expectAtPointer (rulerClick);
    screenshot ("context-ruler");
    clickMenuRow (2);
    ASSERT_TRUE (waitFor ([&] { return p.markers.size() == 1u; }));
    EXPECT_NEAR (p.markers[0].time, 4.0, 0.26); // snapped to a beat
    pumpMessages (100);
    screenshot ("context-ruler-marker");

    // An empty spot of the first lane at 6 s: "Přesunout kurzor sem".
    const float x6 = (float) geo.timeToX (6.0);
    const auto emptyClick = main->localPointToGlobal (juce::Point<float> (x6, geo.trackTop (0) + 30.0f).roundToInt());
    rightClickAt (emptyClick);
    ASSERT_TRUE (menuOpens());
    expectAtPointer (emptyClick);
    EXPECT_EQ (main->timeline.view.selectedTrack, 0);
    EXPECT_NEAR (main->menuTime, 6.0, 0.26);
    screenshot ("context-empty");
    clickMenuRow (5);
    ASSERT_TRUE (waitFor ([&] { return std::abs (main->engine.position.load() - main->menuTime) < 1e-6; }));

    // A volume point made with the envelope tool, then "Smazat bod" from its menu.
    main->timeline.view.tool = brenvo::toolEnvelope;
    const juce::Point<float> pointAt (x6, geo.trackTop (0) + 30.0f);
    clickAt (main->localPointToGlobal (pointAt.roundToInt()));
    ASSERT_TRUE (waitFor ([&] { return p.tracks[0].autoVolume.size() == 1u; }));
    pumpMessages (300);
    const auto pointClick = main->localPointToGlobal (juce::Point<float> ((float) geo.timeToX (p.tracks[0].autoVolume[0].time),
                                                                          pointAt.y).roundToInt());
    rightClickAt (pointClick);
    ASSERT_TRUE (menuOpens());
    expectAtPointer (pointClick);
    EXPECT_EQ (main->lastShownMenu.texts()[0], cz ("Bod obálky (automatizace)"));
    screenshot ("context-point");
    clickMenuRow (4);
    ASSERT_TRUE (waitFor ([&] { return p.tracks[0].autoVolume.empty(); }));

    // A dismissed menu runs nothing and keeps the selection it made.
    main->timeline.view.tool = brenvo::toolSelect;
    rightClickAt (headerClick);
    ASSERT_TRUE (menuOpens());
    pressKey ("Escape");
    ASSERT_TRUE (menuCloses());
    EXPECT_TRUE (p.tracks[1].mute);
    EXPECT_EQ (main->timeline.view.selectedTrack, 1);
}

TEST_F (MenuWindow, FilesDraggedFromAnotherProgramLandWhereTheHintShowed)
{
    const juce::File python ("/usr/bin/python3");
    if (! python.existsAsFile() || runTool ({ python.getFullPathName(), "-c", "import gi; gi.require_version('Gtk', '3.0')" }).exitCode != 0)
        GTEST_SKIP() << "needs python3-gi with GTK 3";

    const auto folder = freshFolder ("drop");
    const auto first = writeToneWav (folder.getChildFile (cz ("Píseň s mezerou.wav")), 1.0);
    const auto second = writeToneWav (folder.getChildFile (cz ("Žluťoučký kůň.take.WAV")), 2.0);

    juce::ChildProcess source;
    const juce::Point<int> sourceAt (1380, 760);
    ASSERT_TRUE (source.start (juce::StringArray { python.getFullPathName(),
                                                   sourceDir().getChildFile ("tests/app/drag_source.py").getFullPathName(),
                                                   juce::String (sourceAt.x), juce::String (sourceAt.y),
                                                   first.getFullPathName(), second.getFullPathName() }));
    juce::String sourceWindow;
    ASSERT_TRUE (waitFor ([&] {
        sourceWindow = runTool ({ "xdotool", "search", "--onlyvisible", "--name", "Brenvo drag source" }, 2000).output.trim();
        return sourceWindow.isNotEmpty();
    }, 10000));
    sourceWindow = sourceWindow.upToFirstOccurrenceOf ("\n", false, false);
    pumpMessages (500);
    const auto geometry = runTool ({ "xdotool", "getwindowgeometry", "--shell", sourceWindow }).output;
    const auto value = [&] (const char* key) {
        return geometry.fromFirstOccurrenceOf (juce::String (key) + "=", false, false).upToFirstOccurrenceOf ("\n", false, false).getIntValue();
    };
    const juce::Point<int> from (value ("X") + value ("WIDTH") / 2, value ("Y") + value ("HEIGHT") / 2);

    // Onto the first track's row at 3 s.
    main->addTrack (1, 0);
    main->resized();
    pumpMessages (100);
    const auto& geo = main->timeline;
    const double expectedTime = 3.0;
    const auto target = main->localPointToGlobal (juce::Point<float> ((float) geo.timeToX (expectedTime), geo.trackTop (0) + 30.0f).roundToInt());
    int hintRow = -2;
    dragWithMouse (from, target, [&] { return main->dropRow >= 0; }, [&] {
        hintRow = main->dropRow;
        screenshot ("drop-hint");
    });
    EXPECT_EQ (hintRow, 0);
    ASSERT_TRUE (waitFor ([&] { return main->project.tracks.size() == 3u; }, 10000));
    source.kill();

    // The first file on the hinted row, the second below it on a new track, since row 1 is MIDI.
    auto& tracks = main->project.tracks;
    ASSERT_EQ (tracks[0].clips.size(), 1u);
    ASSERT_EQ (tracks[2].clips.size(), 1u);
    EXPECT_EQ (tracks[0].clips[0].name, cz ("Píseň s mezerou"));
    EXPECT_EQ (tracks[2].clips[0].name, cz ("Žluťoučký kůň.take"));
    const double dropTime = geo.xToTime ((float) main->getLocalPoint (nullptr, target).x);
    EXPECT_NEAR (tracks[0].clips[0].start, dropTime, 1e-9);
    EXPECT_NEAR (tracks[0].clips[0].start, expectedTime, 0.1);
    EXPECT_NEAR (tracks[2].clips[0].length, 2.0, 1e-6);
    EXPECT_EQ (main->dropRow, -2);
    pumpMessages (100);
    screenshot ("drop-landed");
}
