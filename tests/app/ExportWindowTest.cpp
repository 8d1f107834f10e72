// An export of a long song in the real window on the display: the window goes on living while
// the render holds the project lock, and the cancel button answers at once.
#include "CommandsTestKit.h"

#include "app/ExportOverlay.h"
#include "support/Tools.h"

#include <atomic>
#include <cstdio>
#include <thread>

using namespace brenvo::test;

namespace
{
constexpr double songSeconds = 20.0 * 60.0;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// One xdotool started before the export, taking its commands line by line: starting a process
// during the measurement would copy this one's page tables and slow the window for a while.
class Pointer
{
public:
    Pointer() : pipe (popen ("xdotool -", "w")) {}
    ~Pointer()
    {
        if (pipe != nullptr)
            pclose (pipe);
    }
    bool isOpen() const { return pipe != nullptr; }

    void send (const juce::String& command)
    {
        std::fputs ((command + "\n").toRawUTF8(), pipe);
        std::fflush (pipe);
    }

private:
    FILE* pipe;
};

void screenshot (const juce::String& name)
{
    const auto* folder = std::getenv ("BRENVO_SCREENSHOTS");
    if (folder != nullptr && haveTool ("import"))
        runTool ({ "import", "-window", "root", juce::File (folder).getChildFile (name + ".png").getFullPathName() });
}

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

// Twenty minutes: a programme clip over and over on the audio track and two synth tracks playing
// a note every quarter second.
void fillLongSong (brenvo::Project& p)
{
    constexpr double rate = 48000.0, clipSeconds = 10.0;
    auto source = std::make_shared<brenvo::Source>();
    source->buffer = programme (clipSeconds, rate);
    source->buffer.applyGain (0.2f);
    source->sampleRate = rate;
    source->peaks = brenvo::computePeaks (source->buffer);

    auto& audio = p.tracks[0];
    for (double start = 0.0; start < songSeconds; start += clipSeconds)
    {
        brenvo::Clip clip;
        clip.id = ++p.nextId;
        clip.source = source;
        clip.start = start;
        clip.length = clipSeconds;
        clip.name = "program";
        audio.clips.push_back (clip);
    }

    for (const int instrument : { 1, 2 })
    {
        auto midi = p.createMidiTrack ((int) p.tracks.size() + 1, instrument);
        midi.volume = 0.3f;
        brenvo::Clip notes;
        notes.id = ++p.nextId;
        notes.midi = true;
        notes.length = songSeconds;
        for (int i = 0; i < (int) (songSeconds * 4.0); ++i)
            notes.notes.push_back ({ ++p.nextId, i * 0.25, 0.2, 48 + (i * 7) % 24, 90 });
        midi.clips.push_back (notes);
        p.tracks.push_back (std::move (midi));
    }
}
} // namespace

TEST (ExportWindow, TheWindowKeepsTickingThroughAnExportAndCancelEndsItAtOnce)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! haveTool ("xdotool"))
        GTEST_SKIP() << "needs a display and xdotool";
    // The window takes the focus when raised: the display's other window tests must not run meanwhile.
    const DisplayLock display;

    Pointer pointer;
    ASSERT_TRUE (pointer.isOpen());
    auto main = makeMainComponent();
    fillLongSong (main->project);
    Window window (*main);
    ASSERT_TRUE (waitFor ([&] { return main->isShowing(); })) << "the window to show";

    const auto folder = freshFolder ("export-window");
    const auto target = folder.getChildFile ("song.wav");
    ASSERT_TRUE (target.replaceWithText ("the previous export"));

    main->openExport();
    auto* dialog = dynamic_cast<ExportOverlay*> (main->getOverlay());
    ASSERT_NE (dialog, nullptr);
    dialog->mouseUp (mouseAt (*dialog, dialog->getTargetChip (1).getCentre())); // measuring pass first
    dialog->startExport (target);
    auto* job = dialog->getJob();
    ASSERT_NE (job, nullptr);

    // Were a tick to wait for the render, the loop below would stand still until the song was
    // done: the watchdog then cancels the job, so the test reports the gap (of its 10 s) instead
    // of hanging.
    std::atomic<double> loopAlive { nowMs() };
    std::atomic<bool> measuring { true };
    std::thread watchdog ([&] {
        while (measuring.load())
        {
            if (nowMs() - loopAlive.load() > 10000.0)
            {
                job->signalThreadShouldExit();
                return;
            }
            juce::Thread::sleep (5);
        }
    });

    int ticksSeen = 0, lastTicks = main->timerTicks;
    double lastTickAt = nowMs(), longestGap = 0.0;
    std::vector<double> progressAtTicks;
    const double measuredFrom = nowMs();
    for (const double end = measuredFrom + 30000.0; ticksSeen < 20 && nowMs() < end && ! job->finished.load();)
    {
        pumpMessages (1);
        const double now = nowMs();
        loopAlive = now;
        if (main->timerTicks != lastTicks)
        {
            longestGap = std::max (longestGap, now - lastTickAt);
            lastTicks = main->timerTicks;
            lastTickAt = now;
            progressAtTicks.push_back (job->progress.load());
            ++ticksSeen;
        }
    }
    measuring = false;
    watchdog.join();

    std::cout << "[ measured ] " << ticksSeen << " timer ticks in " << juce::String ((nowMs() - measuredFrom) / 1000.0, 2)
              << " s of export, longest gap "
              << juce::String (longestGap, 1) << " ms, progress " << juce::String (job->progress.load() * 100.0, 1)
              << " %" << std::endl;
    // A tick that waited for the render would stand still for the whole song, or the watchdog's
    // 10 s. On an idle machine the gap is about 45 ms; the bound leaves room for a busy machine,
    // whose scheduler alone holds a tick for a good part of a second. How short the gaps are
    // is the benchmarks' business.
    EXPECT_LT (longestGap, 2500.0);
    EXPECT_GE (ticksSeen, 20) << "the window's timer to tick through the export";
    ASSERT_FALSE (job->finished.load()) << "the song must outlast the measurement";
    ASSERT_GE (progressAtTicks.size(), 2u);
    EXPECT_GT (progressAtTicks.back(), progressAtTicks.front()) << "progress advances while the window ticks";
    screenshot ("export-running");

    // A real click on "Zrušit export": the job stops and the dialog closes, the old file stays.
    juce::Component::SafePointer<ExportOverlay> shown (dialog);
    // From off the button, so that the pointer really moves onto it.
    const auto away = dialog->localPointToGlobal (dialog->getCard().getTopLeft() + juce::Point<int> (20, 80));
    const auto button = dialog->localPointToGlobal (dialog->getPrimaryButton().getCentre());
    pointer.send ("mousemove " + juce::String (away.x) + " " + juce::String (away.y));
    pointer.send ("mousemove " + juce::String (button.x) + " " + juce::String (button.y));
    ASSERT_TRUE (waitFor ([&] { return dialog->getHover() == 1; })) << "the pointer over \"Zrušit export\"";
    pumpMessages (100);

    // Timed from the click's arrival: the X server may hand it over late on a busy machine.
    const auto presses = juce::Desktop::getInstance().getMouseButtonClickCounter();
    pointer.send ("click 1");
    ASSERT_TRUE (waitFor ([&] { return juce::Desktop::getInstance().getMouseButtonClickCounter() != presses; }))
        << "the click to reach the window";
    const double clickedAt = nowMs();
    double finishedAt = -1.0, closedAt = -1.0;
    while (nowMs() < clickedAt + 30000.0 && closedAt < 0.0)
    {
        pumpMessages (1);
        if (finishedAt < 0.0 && shown != nullptr && shown->getJob()->finished.load())
            finishedAt = nowMs();
        if (main->getOverlay() == nullptr)
            closedAt = nowMs();
    }
    if (finishedAt < 0.0)
        finishedAt = closedAt; // both within one pass of the loop
    std::cout << "[ measured ] cancel click to job end " << juce::String (finishedAt - clickedAt, 1)
              << " ms, to dialog closed " << juce::String (closedAt - clickedAt, 1) << " ms" << std::endl;
    ASSERT_GE (closedAt, 0.0) << "the dialog did not close";
    // A cancel not heard would run on for the rest of the twenty minutes' render.
    EXPECT_LT (closedAt - clickedAt, 1000.0);

    EXPECT_EQ (target.loadFileAsString(), "the previous export");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1) << "no temporary left";

    window.clearContentComponent();
}

// Headless: a window resized while the export runs still shows the song beneath the dialog.
TEST (ExportWindow, AWindowResizedDuringAnExportStillShowsTheSongBeneath)
{
    auto main = makeMainComponent();
    fillLongSong (main->project);
    main->openExport();
    auto* dialog = dynamic_cast<ExportOverlay*> (main->getOverlay());
    ASSERT_NE (dialog, nullptr);
    dialog->startExport (freshFolder ("export-resize").getChildFile ("song.wav"));

    const auto spot = main->addTrackChipRect.getCentre().toInt() + juce::Point<int> (-30, 0); // "+ Stopa", left of its text
    const auto before = snapshot (*main).getPixelAt (spot.x, spot.y);
    main->setSize (1500, 880);
    const auto after = snapshot (*main).getPixelAt (spot.x, spot.y);
    EXPECT_GT (before.getBlue(), 40) << "the accent chip, dimmed";
    EXPECT_TRUE (near (before, after, 2)) << before.toString() << " became " << after.toString();

    dialog->dismiss();
    EXPECT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; })) << "the cancelled export to end";
}
