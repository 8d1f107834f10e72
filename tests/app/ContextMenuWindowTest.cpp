// The arrangement's right-click menus and file drops in a real window on the display, driven by
// X events as a user would.
#include "MenuWindowTestKit.h"

#include "arrangement/TimelineGeometry.h"

#include <optional>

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

// The GTK window of drag_source.py, which writes what it has seen to a status file, a line each, so
// that the drag waits for each of its steps instead of guessing how long they take on a busy
// machine. It is killed with the test, whether the test passed or not.
class DragSource
{
public:
    DragSource (const juce::File& python, const juce::File& folder, const juce::Array<juce::File>& files)
        : status (folder.getChildFile ("drag-source-status.txt"))
    {
        juce::StringArray argv { python.getFullPathName(), sourceDir().getChildFile ("tests/app/drag_source.py").getFullPathName(),
                                 "--status", status.getFullPathName(), "1380", "760" };
        for (const auto& file : files)
            argv.add (file.getFullPathName());
        started = process.start (argv, 0);
    }

    ~DragSource()
    {
        process.kill();
        process.waitForProcessToFinish (5000);
    }

    juce::StringArray seen() const { return juce::StringArray::fromLines (status.loadFileAsString().trim()); }

    int count (const juce::String& event) const
    {
        int n = 0;
        for (const auto& line : seen())
            n += line.upToFirstOccurrenceOf (" ", false, false) == event ? 1 : 0;
        return n;
    }

    bool pointerOver() const
    {
        const auto lines = seen();
        for (int i = lines.size(); --i >= 0;)
            if (lines[i] == "entered" || lines[i] == "left")
                return lines[i] == "entered";
        return false;
    }

    // The middle of the drag handle on the screen, once the window is shown.
    std::optional<juce::Point<int>> handle() const
    {
        for (const auto& line : seen())
            if (line.startsWith ("shown "))
            {
                const auto xy = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", {});
                return juce::Point<int> (xy[0].getIntValue(), xy[1].getIntValue());
            }
        return std::nullopt;
    }

    // The last drag ended, and not because it failed.
    bool dropped() const
    {
        const auto lines = seen();
        return lines[lines.size() - 1] == "end" && ! lines[lines.size() - 2].startsWith ("failed");
    }

    juce::String describe() const { return "the drag source saw: " + seen().joinIntoString (", "); }

    bool started = false;

private:
    juce::File status;
    juce::ChildProcess process;
};

// Moves the pointer without xdotool's --sync, which waits for a motion event that never comes
// when the pointer is there already: each step below waits for what the move should cause.
void pointTo (juce::Point<int> screen)
{
    xdo ({ "mousemove", juce::String (screen.x), juce::String (screen.y) });
}

juce::String pointerReport()
{
    return runTool ({ "xdotool", "getmouselocation" }, 30000).output.trim();
}

// Presses on the handle and moves past GTK's drag threshold until the source says its drag began.
// A press can go astray while other test programs come and go on the display, so a press the
// source never saw is let go and made again; `notes` says why.
bool beginDrag (const DragSource& source, juce::Point<int> handle, juce::String& notes)
{
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        pointTo (handle + juce::Point<int> (0, 80)); // below the window: coming back over it is an enter
        pointTo (handle);
        if (! waitFor ([&] { return source.pointerOver(); }, 15000))
        {
            notes << "attempt " << attempt << ": the pointer never came over the handle (" << pointerReport() << "); ";
            continue;
        }
        const int presses = source.count ("pressed"), begins = source.count ("begin");
        xdo ({ "mousedown", "1" });
        if (waitFor ([&] { return source.count ("pressed") > presses; }, 15000))
        {
            pointTo (handle - juce::Point<int> (0, 24));
            if (waitFor ([&] { return source.count ("begin") > begins; }, 15000))
                return true;
            notes << "attempt " << attempt << ": pressed but no drag began; ";
        }
        else
        {
            notes << "attempt " << attempt << ": the press never reached the handle (" << pointerReport() << "); ";
        }
        xdo ({ "mouseup", "1" });
        waitFor ([&] { return source.count ("end") == source.count ("begin"); }, 15000);
    }
    return false;
}

// A drop lands where the source last told the window the pointer was, which on a busy machine
// can be a move behind the pointer. So the drag comes to its target from `away`, a point on
// another row, and is let go only once the window has lit the row of `away` and then that of
// `to`: no other point on the way lies on the target's row at another time, so the window has
// heard `to`'s time itself.
// `hintRow` reads the row the window lights, -2 for none.
struct DragPath
{
    juce::Point<int> from, away, to;
    int awayRow = 0, toRow = 0;
};

void dragAlong (const DragPath& path, const std::function<int()>& hintRow, const std::function<void()>& beforeRelease)
{
    for (int step = 1; step <= 12; ++step)
    {
        pointTo (path.from + (path.away - path.from) * step / 12);
        pumpMessages (60);
    }
    // The source sends its position again on each move once the window has answered the last one;
    // the window asks for the files when it first hears of the drag and lights a row once it has them.
    // A busy machine answers late: going back to `away` then only keeps the window a move behind,
    // so a late answer on the target's row is waited for there, with a nudge along that row's
    // height (the same time) to make the source send again.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 90000;
    bool cameFromAway = false;
    while (juce::Time::getMillisecondCounter() < giveUpAt)
    {
        if (! cameFromAway)
        {
            if (! waitFor ([&] { return hintRow() == path.awayRow; }, 1000))
            {
                pointTo (path.away + juce::Point<int> (1, 0));
                pumpMessages (100);
                pointTo (path.away);
                continue;
            }
            cameFromAway = true;
            pointTo (path.to);
        }
        if (waitFor ([&] { return hintRow() == path.toRow; }, 3000))
            break;
        pointTo (path.to + juce::Point<int> (0, 1));
        pumpMessages (100);
        pointTo (path.to);
    }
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

    const DragSource source (python, folder, { first, second });
    ASSERT_TRUE (source.started);
    ASSERT_TRUE (waitFor ([&] { return source.handle().has_value(); }, 30000)) << source.describe();
    const auto from = *source.handle();

    // Onto the first track's row at 3 s, coming from the second's.
    main->addTrack (1, 0);
    main->resized();
    pumpMessages (100);
    const auto& geo = main->timeline;
    const double expectedTime = 3.0;
    const auto target = main->localPointToGlobal (juce::Point<float> ((float) geo.timeToX (expectedTime), geo.trackTop (0) + 30.0f).roundToInt());
    juce::String notes;
    ASSERT_TRUE (beginDrag (source, from, notes)) << notes << source.describe();
    const auto away = main->localPointToGlobal (juce::Point<float> ((float) geo.timeToX (expectedTime), geo.trackTop (1) + 30.0f).roundToInt());
    int hintRow = -2;
    dragAlong ({ from, away, target, 1, 0 }, [&] { return main->dropRow; }, [&] {
        hintRow = main->dropRow;
        screenshot ("drop-hint");
    });
    EXPECT_EQ (hintRow, 0) << notes << source.describe();
    ASSERT_TRUE (waitFor ([&] { return source.count ("end") == source.count ("begin"); })) << "the drag to end; " << source.describe();
    EXPECT_TRUE (source.dropped()) << source.describe();
    ASSERT_TRUE (waitFor ([&] { return main->project.tracks.size() == 3u; })) << "the drop's tracks; " << source.describe();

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
