// The top bar's save state as the window shows it, at the design size and in a 1024 × 600
// window, where the host scales the main component down; and on the display, following the
// song's state whichever part of the window an edit repainted.
#include "CommandsTestKit.h"

#include "app/BrenvoApplication.h"
#include "app/ScaledHost.h"
#include "arrangement/TimelinePaintColours.h"
#include "arrangement/TopBarStatus.h"
#include "engine/AudioDeviceLists.h"
#include "support/JackServerLock.h"

#include <cstdlib>
#include <iostream>

using namespace brenvo::test;

namespace
{
// Pixels near `colour` in the part of the top bar right of the docked transport bar, in the
// window's pixels (the main component scaled by `scale`).
int pixelsNear (const juce::Image& image, const MainComponent& main, float scale, juce::Colour colour)
{
    const auto area = main.topBarRect.withLeft (main.transportRect.getRight()) * scale;
    const auto pixels = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, 24) ? 1 : 0;
    return n;
}

// A left-button mouse event on c at p, as a press at `down` started it.
juce::MouseEvent leftMouse (juce::Component& c, juce::Point<float> p, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, false);
}
} // namespace

TEST (TopBarStatusWindow, SaveStateShowsAtTheDesignSizeAndInASmallWindow)
{
    ScaledHost host;
    auto& main = host.content;
    main.quitApplication = [] {};
    pumpMessages (60);
    main.closeOverlay();

    for (auto [w, h] : { std::pair { 1600, 900 }, std::pair { 1024, 600 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        host.setSize (w, h);
        const float scale = main.getTransform().mat00;
        ASSERT_GT (scale, 0.0f);

        main.unsavedChanges = true;
        auto image = snapshot (host);
        EXPECT_GT (pixelsNear (image, main, scale, juce::Colour (brenvo::unsavedDot)), 4);

        main.unsavedChanges = false;
        image = snapshot (host);
        EXPECT_GT (pixelsNear (image, main, scale, juce::Colour (brenvo::savedDot)), 4);
        EXPECT_EQ (pixelsNear (image, main, scale, juce::Colour (brenvo::unsavedDot)), 0);
    }
}

// On the display: a note moved in the piano roll repaints only the piano roll and the timeline,
// yet the bar says the song changed; a running save says so while it runs.
TEST (TopBarStatusWindow, TheBarOnTheDisplayFollowsThePianoRollAndARunningSave)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";
    DisplayLock display;

    BrenvoApplication::MainWindow window ("Brenvo");
    auto* host = dynamic_cast<ScaledHost*> (window.getContentComponent());
    ASSERT_NE (host, nullptr);
    bool painted = false;
    host->onFirstPaint = [&painted] { painted = true; };
    auto& main = host->content;
    main.quitApplication = [] {};
    window.setVisible (true);
    window.toFront (false);
    ASSERT_TRUE (waitFor ([&] { return painted; }, 20000));
    main.closeOverlay(); // a device error message may be up

    // A MIDI clip with one note, shown in the piano roll.
    auto& p = main.project;
    brenvo::Clip clip;
    {
        const brenvo::ScopedLock hold (p.lock);
        p.tracks.push_back (p.createMidiTrack (2, 0));
        clip.id = ++p.nextId;
        clip.midi = true;
        clip.length = 4.0;
        clip.notes.push_back ({ ++p.nextId, 1.0, 0.5, 60, 100 });
        p.tracks.back().clips.push_back (clip);
    }
    main.timeline.view.selectedTrack = (int) p.tracks.size() - 1;
    main.timeline.view.selectedClip = { (int) p.tracks.size() - 1, clip.id };
    main.bottomCollapsed = false;
    main.setBottomTab (1);
    main.resized();
    main.unsavedChanges = false;
    auto& roll = main.pianoRoll;
    ASSERT_TRUE (waitFor ([&] { return roll.clipId == clip.id && roll.isShowing() && main.barShows == brenvo::SaveState::saved; }, 20000));
    // A few ticks on: the first ones repaint the whole window, which a user's edit never meets.
    const int ticks = main.timerTicks;
    ASSERT_TRUE (waitFor ([&] { return main.timerTicks > ticks + 3; }, 20000));

    // Grab the note in its middle and move it one bar on.
    const auto grid = roll.getLayout().grid;
    auto at = [&] (double t, int pitch)
    {
        return juce::Point<float> ((float) (grid.getX() + (t - roll.getScrollX()) * roll.getPixelsPerSecond()),
                                   grid.getY() + (float) (roll.getTopNote() - pitch) * 14.0f + 7.0f);
    };
    ASSERT_LT (roll.getTopNote() - 60, 20) << "the note's row is on screen";
    const auto from = at (1.25, 60), to = at (3.25, 60);
    roll.mouseDown (leftMouse (roll, from, from));
    roll.mouseDrag (leftMouse (roll, to, from));
    roll.mouseUp (leftMouse (roll, to, from));
    // Read after the edit: a clip's notes are copied when it changes while shared.
    ASSERT_DOUBLE_EQ (p.tracks.back().clips.back().notes.front().start, 3.0);
    ASSERT_TRUE (main.unsavedChanges);

    EXPECT_TRUE (waitFor ([&] { return main.barShows == brenvo::SaveState::unsaved; }, 20000));

    // A save running: the bar says so until it is over.
    main.lifecycle.jobStarted (-1, WindowLifecycle::JobKind::save, {});
    EXPECT_TRUE (waitFor ([&] { return main.barShows == brenvo::SaveState::saving; }, 20000));
    main.lifecycle.jobReported (-1, false, false);
    EXPECT_TRUE (waitFor ([&] { return main.barShows == brenvo::SaveState::unsaved; }, 20000));
}

// The song is not saved until the file is in place: while the save runs, the state is "saving",
// and an edit made meanwhile leaves it changed afterwards.
TEST (TopBarStatusWindow, ASaveIsSavingUntilItEnds)
{
    auto main = makeMainComponent();
    const auto file = freshFolder ("saving").getChildFile ("Pisen.brenvo");
    for (const bool editMeanwhile : { false, true })
    {
        SCOPED_TRACE (editMeanwhile ? "edited meanwhile" : "not edited");
        main->unsavedChanges = true;
        main->saveToFile (file, {});
        EXPECT_EQ (main->songSaveState(), brenvo::SaveState::saving);
        EXPECT_FALSE (main->unsavedChanges);
        if (editMeanwhile)
            main->unsavedChanges = true;
        EXPECT_EQ (main->songSaveState(), brenvo::SaveState::saving);
        ASSERT_TRUE (waitFor ([&] { return ! main->isSaving(); }, 20000));
        EXPECT_EQ (main->songSaveState(), editMeanwhile ? brenvo::SaveState::unsaved : brenvo::SaveState::saved);
    }
}

// For the device the window plays through, the top bar's latency and the audio settings' line say
// what each measures: the bar names the output latency, which the line names among its parts, and
// the line's parts add up to the round trip it gives.
TEST (TopBarStatusWindow, TheLatencyIsNamedAsTheAudioSettingsNameIt)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";
    const JackServerLock serverToItself;
    ScaledHost host;
    auto& main = host.content;
    main.quitApplication = [] {};
    pumpMessages (60);
    main.closeOverlay();
    auto& devices = main.engine.deviceManager;
    devices.getAvailableDeviceTypes();
    devices.setCurrentAudioDeviceType ("JACK", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    devices.getAudioDeviceSetup (setup);
    setup.outputDeviceName = setup.inputDeviceName = "system";
    setup.useDefaultOutputChannels = setup.useDefaultInputChannels = true;
    const auto error = devices.setAudioDeviceSetup (setup, true);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << "the JACK server's device: " << error;

    // As the window paints them.
    const auto bar = brenvo::TopBarStatusLayout::latencyText (juce::roundToInt (main.engine.outputLatencyMs()));
    const auto line = latencyLine (readAudioDeviceLists (main.engine.deviceManager)).text;
    std::cout << "[ shown ] top bar: " << bar << "; audio settings: " << line << std::endl;

    // The line's figures with their Czech decimal commas read as numbers.
    const auto read = line.replaceCharacter (',', '.');
    const auto partOf = [&read] (const char* name) {
        const auto from = juce::String::fromUTF8 (name);
        return read.contains (from) ? read.fromFirstOccurrenceOf (from, false, false).getDoubleValue() : 0.0;
    };
    const double buffer = partOf ("Paměť "), input = partOf ("vstup "), output = partOf ("výstup "),
                 total = partOf ("odezva asi ");
    ASSERT_TRUE (line.contains (juce::String::fromUTF8 ("výstup "))) << line;
    EXPECT_EQ (bar, juce::String::fromUTF8 ("Výstup ") + juce::String (juce::roundToInt (output)) + " ms");
    EXPECT_NEAR (buffer + input + output, total, 1.0e-6) << line;
}
