/*
 * Drives the main component's periodic tick by hand and checks what a tick does with the song, the
 * engine and the panels. The fixture builds a real main component on clean shared state. The tests
 * then write straight into the project, the engine's atomics or the view, run a counted number of
 * ticks and read the result back. Since ticks run synchronously, decay, polling and deferred
 * plug-in starts are measured in ticks, not in elapsed time. The plug-in registry, the plug-in
 * factory, the spike notice flag and the files on disk outlive a test, so what a test leaves there
 * must be undone. The last two tests call the effect window's own timer callback in the same way.
 */
#include "GuiTestKit.h"

#include "app/MainComponent.h"
#include "app/MessageOverlay.h"
#include "effects/EffectSlots.h"
#include "effects/plugins/PluginEffect.h"
#include "effects/plugins/PluginRegistry.h"
#include "effects/plugins/PluginWindow.h"
#include "panels/FxWindowLayout.h"
#include "platform/UserFolders.h"
#include "project/Autosave.h"
#include "project/ProjectJson.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using brenvo::test::mouseAt;
using brenvo::test::pumpMessages;

namespace
{
// Literals with accented letters go through here, because juce::String's plain char constructor
// expects 7-bit ASCII.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A headless main component whose ticks the test runs itself: nothing here pumps the message
// loop after start-up, so the real timer never fires in between.
class TimerMain : public ::testing::Test
{
protected:
    // The recovery folder and the spike flag outlive a component, so they are reset before the new
    // one is built. The pump must come before closeOverlay(), since the start-up message only
    // appears once the posted checks have run.
    void SetUp() override
    {
        brenvo::recovery::folder().deleteRecursively();
        MainComponent::spikeNoticeShown() = false;
        main = std::make_unique<MainComponent>();
        main->quitApplication = [] {};
        pumpMessages (60); // the posted start-up checks
        main->closeOverlay(); // the missing audio device's message
    }

    // The transport flags and spike counters are cleared while the engine still exists, so the
    // component is not destroyed in the middle of a pretended recording. The shared state comes
    // after the reset, when no component is left to use it.
    void TearDown() override
    {
        auto& engine = main->engine;
        engine.playing = false;
        engine.recording = false;
        engine.midiRecording = false;
        engine.spikeCount = 0;
        engine.spikePeak = 0.0f;
        main.reset();
        MainComponent::spikeNoticeShown() = false;
        // The factory is shared by the whole process, and one test installs a lambda that refers
        // to its own locals, so it must not be left for the next test.
        brenvo::pluginEffectFactory() = nullptr;
        PluginRegistry::instance().knownPlugins.clear();
        brenvo::recovery::folder().deleteRecursively();
    }

    // Runs the ticks back to back on the calling thread. When it returns, their direct effects are
    // complete and can be checked at once.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            main->runTimerTick();
    }

    // The reference points into the tracks vector, so it holds only until a track is added or
    // removed. The index is not checked.
    brenvo::Track& track (int index) { return main->project.tracks[(size_t) index]; }

    // A pointer rather than a plain member, so that SetUp can clear the shared state before
    // construction and TearDown can destroy the component before its last clean-up.
    std::unique_ptr<MainComponent> main;
};

// Scans one test bundle with the registry's first plug-in format, which also adds it to the known
// list. A failed scan is reported as a test failure and gives an empty description, so the caller
// does not index an empty array.
juce::PluginDescription scannedTestPlugin (const juce::String& bundle)
{
    auto& registry = PluginRegistry::instance();
    juce::OwnedArray<juce::PluginDescription> found;
    registry.knownPlugins.scanAndAddFile (juce::File (BRENVO_TEST_PLUGIN_DIR).getChildFile (bundle + ".vst3").getFullPathName(),
                                          true, found, *registry.formatManager.getFormat (0));
    EXPECT_EQ (found.size(), 1) << bundle;
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

// Builds a slot as a loaded song leaves it before its plug-in is started: no processor, the
// plug-in's description as XML text, and the state kept aside. hasKeptState marks the slot as
// still waiting; keptState is the text to start from, or to save back if the start fails.
brenvo::Effect pendingPlugin (int id, const juce::PluginDescription& type, const juce::String& state)
{
    auto e = brenvo::makeEffect (brenvo::EffectType::plugin, id);
    e.name = type.name;
    e.processor.reset();
    e.plugin = type.createXml()->toString();
    e.hasKeptState = true;
    e.keptState = state;
    return e;
}

// Left and right output of a plug-in effect for a steady input of 0.5.
float outputFor (brenvo::EffectProcessor& fx)
{
    // The effect processes both buffers in place. The last of the 64 left samples is the one
    // handed back.
    float left[64], right[64];
    std::fill (std::begin (left), std::end (left), 0.5f);
    std::fill (std::begin (right), std::end (right), 0.5f);
    fx.process (left, right, 64, nullptr);
    return left[63];
}

// Has to name the same file the component appends to, otherwise the log checks would read
// something a tick never touches.
juce::File spikeLog() { return brenvo::platform::appDataFolder().getChildFile ("prasknuti-spicky.txt"); }
} // namespace

//==============================================================================
// Deferred plug-ins

TEST_F (TimerMain, DeferredPluginsStartOnePerTickAndAFailedOneKeepsItsState)
{
    // The registry is one object for the whole process, so entries and blocks left by earlier
    // tests are dropped before scanning.
    auto& registry = PluginRegistry::instance();
    registry.knownPlugins.clear();
    registry.unblockAll();
    const auto gain = scannedTestPlugin ("BrenvoTestGain");
    const auto mono = scannedTestPlugin ("BrenvoTestMono");

    // The state a saved song carries: the gain turned down to 0.25.
    juce::String error;
    // This instance exists only to produce a genuine saved state. It is released again before the
    // song is built, and the song carries just the text.
    auto original = registry.makePluginEffect (gain, 1, error);
    ASSERT_NE (original.processor, nullptr) << error;
    std::dynamic_pointer_cast<brenvo::PluginEffect> (original.processor)->getInstance()->getParameters()[0]->setValueNotifyingHost (0.25f);
    const auto gainState = original.processor->getState().toBase64Encoding();
    original.processor.reset();

    // A copy of a real description with only the name and path changed: it reads back correctly,
    // but there is nothing at that path to create.
    juce::PluginDescription missing = gain;
    missing.name = "Nikde";
    missing.fileOrIdentifier = "/nikde/Nikde.vst3";

    // A reset project already holds one track, so the track added next gets index 1.
    brenvo::Project song;
    song.reset();
    song.tracks.push_back (song.createTrack (2));
    song.tracks[0].effects = { pendingPlugin (101, gain, gainState), pendingPlugin (102, missing, "33.kept"),
                               brenvo::makeEffect (brenvo::EffectType::eq, 103) };
    song.tracks[1].effects = { pendingPlugin (104, mono, {}) };
    const auto file = brenvo::test::freshFolder ("songs").getChildFile ("Pluginy.brenvo");
    ASSERT_TRUE (brenvo::writeProjectFile (song, file, error)) << error;

    // The message thread's half alone: waiting for the worker would let the real timer tick.
    ASSERT_TRUE (main->installProjectFile (file, brenvo::readProjectContents (file, main->engine.formatManager,
                                                                              [] (double) { return true; })));
    // Three plug-in slots over the two tracks. The built-in eq in the first chain is not counted,
    // as it has nothing to wait for.
    ASSERT_EQ (main->pendingPluginTotal, 3);
    EXPECT_EQ (main->pendingPluginsLoaded, 0);
    // Must be in place before the first tick: without a factory a waiting slot is given up, as the
    // next test shows.
    brenvo::pluginEffectFactory() = brenvo::createPluginEffectProcessor;

    // Named in the order the ticks reach them: down the first track's chain, then on to the next
    // track. The references stay good because ticks replace a slot's contents but do not resize
    // the chains here.
    auto& first = track (0).effects[0];
    auto& failed = track (0).effects[1];
    auto& last = track (1).effects[0];

    ticks (1);
    EXPECT_EQ (main->pendingPluginsLoaded, 1);
    EXPECT_EQ (main->pendingPluginTotal, 3);
    ASSERT_NE (first.processor, nullptr);
    EXPECT_FALSE (first.hasKeptState);
    EXPECT_TRUE (first.keptState.isEmpty());
    // The steady 0.5 times the saved gain of 0.25 gives 0.125.
    EXPECT_FLOAT_EQ (outputFor (*first.processor), 0.125f); // started with its saved state
    EXPECT_TRUE (failed.hasKeptState);
    EXPECT_TRUE (last.hasKeptState);

    // The failed start still counts towards the progress, 2 of 3, so one missing plug-in cannot
    // keep the loading from finishing.
    ticks (1);
    EXPECT_EQ (main->pendingPluginsLoaded, 2);
    EXPECT_EQ (failed.processor, nullptr);
    EXPECT_FALSE (failed.hasKeptState); // not tried again
    EXPECT_EQ (failed.keptState, "33.kept"); // saved back as it came
    EXPECT_FALSE (failed.params->on.load());
    EXPECT_TRUE (last.hasKeptState);

    ticks (1);
    EXPECT_EQ (main->pendingPluginsLoaded, 3);
    EXPECT_NE (last.processor, nullptr);
    EXPECT_FALSE (last.hasKeptState);

    // After the third start the counters still read 3 of 3. It takes one more tick, which finds
    // nothing waiting, to set both back to 0.
    ticks (1);
    EXPECT_EQ (main->pendingPluginTotal, 0);
    EXPECT_EQ (main->pendingPluginsLoaded, 0);

    // The failed slot's state survives a save.
    const auto resaved = brenvo::test::freshFolder ("songs2").getChildFile ("Znovu.brenvo");
    ASSERT_TRUE (brenvo::writeProjectFile (main->project, resaved, error)) << error;
    EXPECT_TRUE (resaved.loadFileAsString().contains ("33.kept"));
}

TEST_F (TimerMain, PendingSlotRemovedWhileWaitingIsSkippedAndCountsAsDone)
{
    // The slot is written by hand, with no song loaded, so the total further down has to be set by
    // hand as well.
    auto e = brenvo::makeEffect (brenvo::EffectType::plugin, 7);
    e.processor.reset();
    e.plugin = "<PLUGIN/>";
    e.hasKeptState = true;
    track (0).effects = { e, e };
    // Both slots are copies of the same effect, so the second gets its own id to be told apart.
    track (0).effects[1].id = 8;
    main->pendingPluginTotal = 2;

    ticks (1); // without a factory nothing starts, and the slot is done with
    EXPECT_EQ (main->pendingPluginsLoaded, 1);
    EXPECT_FALSE (track (0).effects[0].hasKeptState);
    EXPECT_EQ (track (0).effects[0].keptState, juce::String());

    track (0).effects.pop_back(); // the user deleted the other one meanwhile
    // Only one slot was ever counted as done out of a total of 2. Finding none left to start ends
    // the loading all the same, so a deleted slot cannot leave the progress stuck at 1 of 2.
    ticks (1);
    EXPECT_EQ (main->pendingPluginTotal, 0);
    EXPECT_EQ (main->pendingPluginsLoaded, 0);
}

// An export holds the project lock for its whole length; here it starts while a deferred
// plug-in is being created. No tick may wait for it: the monitoring flag keeps its last value,
// the started plug-in waits (it is not started a second time) and goes in once the lock is free.
TEST_F (TimerMain, TicksNeverWaitForABusyProjectLock)
{
    auto e = brenvo::makeEffect (brenvo::EffectType::plugin, 7);
    e.processor.reset();
    e.plugin = "<PLUGIN/>";
    e.hasKeptState = true;
    e.keptState = "c3RhdGU=";
    track (0).effects = { e };
    track (0).monitor = true;
    track (0).input = 0;
    // The track set up above asks for monitoring, so a tick that got the lock would turn this to
    // true. Starting from false makes a skipped update visible.
    main->engine.monitoring = false;
    main->pendingPluginTotal = 1;

    // These flags fix the order between the two threads: the factory raises grab, the render
    // thread takes the lock and raises held, and the factory returns only then. The lock is
    // therefore certainly busy when the tick tries to put the new processor into its slot.
    std::atomic<bool> grab { false }, held { false }, release { false };
    std::thread render ([&] {
        while (! grab.load())
            juce::Thread::sleep (1);
        const brenvo::ScopedLongHold hold (main->project.lock); // as an offline render holds it
        held = true;
        // Bounded, so that a tick that waits shows as a long tick rather than a hang; long enough
        // that such a tick is told from a busy machine's slow one.
        for (const auto end = juce::Time::getMillisecondCounter() + 20000; ! release.load() && juce::Time::getMillisecondCounter() < end;)
            juce::Thread::sleep (1);
    });

    // Counts the factory calls. A started plug-in that has to wait for the lock must be kept, not
    // created again on each following tick.
    int starts = 0;
    // Any processor will do as the product, because the test only compares the pointer that ends
    // up in the slot.
    const auto made = brenvo::makeEffect (brenvo::EffectType::eq, 99).processor;
    brenvo::pluginEffectFactory() = [&] (const juce::String&, const juce::MemoryBlock&)
    {
        ++starts;
        grab = true;
        // Waits on the message thread until the other thread really has the lock. Returning
        // earlier could let the tick install the processor before the lock was taken.
        while (! held.load())
            juce::Thread::sleep (1);
        return made;
    };

    const auto before = juce::Time::getMillisecondCounterHiRes();
    ticks (3);
    const auto took = juce::Time::getMillisecondCounterHiRes() - before;
    // The limit lies halfway to the render thread's 20 second bound: a tick that waited for the
    // lock would take about 20 seconds, while three that do not wait stay far below 10.
    EXPECT_LT (took, 10000.0) << "a tick waited for the render";
    EXPECT_FALSE (main->engine.monitoring.load());
    // The processor exists by now, but the slot still counts as waiting, because nothing in the
    // chain may change without the lock.
    EXPECT_TRUE (track (0).effects[0].hasKeptState);
    EXPECT_EQ (track (0).effects[0].processor, nullptr);

    release = true;
    // Joining first makes sure the lock is free, so the single tick below must succeed.
    render.join();
    ticks (1);
    EXPECT_TRUE (main->engine.monitoring.load());
    EXPECT_FALSE (track (0).effects[0].hasKeptState);
    EXPECT_EQ (track (0).effects[0].processor, made);
    // Four ticks ran in all, yet the factory was called once.
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (main->pendingPluginsLoaded, 1);
}

//==============================================================================
// Audio spike notice

TEST_F (TimerMain, FirstSpikeIsLoggedAndShownOnceForTheWholeRun)
{
    spikeLog().getParentDirectory().createDirectory();
    ASSERT_TRUE (spikeLog().replaceWithText ("earlier\r\n"));

    track (0).name = "Kytara";
    auto& engine = main->engine;
    // The spike report names its track by uid, not by index.
    engine.spikeTrack = track (0).uid;
    // A peak of 1000 is 20 × log10(1000) = 60 dB, the value expected in the log line.
    engine.spikePeak = 1000.0f;
    engine.spikeCount = 1;

    // The stamp shows whole seconds, so a tick that crosses into the next second matches only the
    // later of the two times.
    const auto before = juce::Time::getCurrentTime();
    ticks (1);
    const auto after = juce::Time::getCurrentTime();

    auto* notice = dynamic_cast<MessageOverlay*> (main->getOverlay());
    ASSERT_NE (notice, nullptr);
    ASSERT_TRUE (MainComponent::spikeNoticeShown());

    const auto text = spikeLog().loadFileAsString();
    ASSERT_TRUE (text.startsWith ("earlier\r\n")) << text; // appended, nothing lost
    const auto line = text.fromFirstOccurrenceOf ("earlier\r\n", false, false);
    EXPECT_TRUE (line.endsWith ("  stopa Kytara  60 dB\r\n")) << line;
    // Two spaces separate the fields, while the date and time contain only single ones, so the
    // first double space ends the stamp.
    const auto stamp = line.upToFirstOccurrenceOf ("  ", false, false);
    EXPECT_TRUE (stamp == before.toString (true, true, true, false) || stamp == after.toString (true, true, true, false)) << stamp;

    // Later spikes, even a worse one, neither show nor log again.
    main->closeOverlay();
    // Track 0 and a far larger peak would give a different log line, so an unchanged file proves
    // that nothing was written.
    engine.spikeTrack = 0;
    engine.spikePeak = 1.0e30f;
    engine.spikeCount = 5;
    ticks (3);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_EQ (spikeLog().loadFileAsString(), text);
}

TEST_F (TimerMain, SpikeNoticeWaitsForTheAudioThreadToFinishItsReport)
{
    // Counted but the peak not stored yet: nothing to tell on this tick.
    main->engine.spikeCount = 1;
    ticks (1);
    EXPECT_FALSE (MainComponent::spikeNoticeShown());
    EXPECT_EQ (main->getOverlay(), nullptr);

    // Not-a-number counts as a stored peak; only the peak still at 0 held the notice back. No
    // track was reported, so the place falls back to the master.
    main->engine.spikePeak = std::numeric_limits<float>::quiet_NaN();
    ticks (1);
    EXPECT_TRUE (MainComponent::spikeNoticeShown());
    EXPECT_TRUE (spikeLog().loadFileAsString().endsWith (cz ("  hlavní stopa (efekty na masteru)  nečíselná hodnota\r\n")));
}

// The notice must not depend on the log: the flag and the message come even when nothing can be
// written. The folder is removed at the end, because it would block the log file for later tests.
TEST_F (TimerMain, SpikeLogShowsEvenWhenTheLogCannotBeWritten)
{
    // A folder where the log file should be: opening it for appending fails.
    spikeLog().deleteFile();
    ASSERT_TRUE (spikeLog().createDirectory());
    main->engine.spikePeak = 2000.0f;
    main->engine.spikeCount = 1;
    ticks (1);
    EXPECT_NE (dynamic_cast<MessageOverlay*> (main->getOverlay()), nullptr);
    EXPECT_TRUE (spikeLog().isDirectory());
    spikeLog().deleteRecursively();
}

// A settings file read as damaged (here the plug-in list, nested past the stack) leaves the program
// running and is told once, after the card that was open.
TEST_F (TimerMain, DamagedSettingsAreToldOnceAfterTheOpenCard)
{
    // Opens 300000 elements inside each other and closes only the outermost. A reader that called
    // itself once per level without a limit would run out of stack here.
    std::string deep = "<KNOWNPLUGINS>";
    for (int i = 0; i < 300000; ++i)
        deep += "<PLUGIN>";
    deep += "</KNOWNPLUGINS>";
    const auto list = brenvo::pluginListFile();
    ASSERT_TRUE (list.replaceWithData (deep.data(), deep.size()));
    main->showMessage (cz ("Jiná zpráva"), "", "");
    PluginRegistry::instance().loadKnownList();
    // Two ticks with another card open: the report neither replaces that card nor gets lost, and
    // it appears on the first tick after the card is closed.
    ticks (2);
    auto* notice = dynamic_cast<MessageOverlay*> (main->getOverlay());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getTitle(), cz ("Jiná zpráva"));

    main->closeOverlay();
    ticks (1);
    notice = dynamic_cast<MessageOverlay*> (main->getOverlay());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getTitle(), cz ("Poškozené nastavení"));
    EXPECT_TRUE (notice->getDetail().startsWith (list.getFullPathName() + cz (": Soubor je poškozený: data jsou vnořená příliš hluboko.")))
        << notice->getDetail();
    // The damaged list is kept under a second name beside the original, so its contents remain
    // available to the user.
    EXPECT_TRUE (list.getSiblingFile ("pluginy-poskozene.xml").existsAsFile());

    // Read again at the next start: nothing more to tell.
    main->closeOverlay();
    PluginRegistry::instance().loadKnownList();
    ticks (2);
    EXPECT_EQ (main->getOverlay(), nullptr);
    list.deleteFile();
    list.getSiblingFile ("pluginy-poskozene.xml").deleteFile();
}

// These functions are static and work from their arguments alone, so no fixture or component is
// needed.
TEST (TimerSpikeTexts, PlaceValueAndLogLine)
{
    std::vector<brenvo::Track> tracks (3);
    tracks[0].uid = 4; tracks[0].name = cz ("Zpěv");
    tracks[1].uid = 9; tracks[1].name = "Kytara";
    tracks[2].uid = 9; tracks[2].name = "Kytara 2"; // the last one with the id wins
    EXPECT_EQ (MainComponent::spikePlace (tracks, 9), "stopa Kytara 2");
    EXPECT_EQ (MainComponent::spikePlace (tracks, 4), cz ("stopa Zpěv"));
    // Id 0 and an id that no track has both give the master as the place, so a track deleted after
    // its spike still yields a usable line.
    EXPECT_EQ (MainComponent::spikePlace (tracks, 0), cz ("hlavní stopa (efekty na masteru)"));
    EXPECT_EQ (MainComponent::spikePlace (tracks, 77), cz ("hlavní stopa (efekty na masteru)"));

    // The text is 20 × log10(peak): 0.5 gives -6.0206 dB. Small peaks stop at -120 dB, so 1e-9,
    // which would be -180 dB, reads the same as 0. Between 2e28 and 1e29 the text changes from a
    // level to the not-a-number wording, which infinity and NaN share.
    const struct { float peak; const char* text; } values[] = {
        { 1000.0f, "60 dB" },       { 1234.5f, "61.8298 dB" },  { 0.5f, "-6.0206 dB" },
        { 2.0e28f, "566.021 dB" },  { 0.0f, "-120 dB" },        { 1.0e-9f, "-120 dB" },
        { 1.0e29f, "nečíselná hodnota" }, { 1.0e30f, "nečíselná hodnota" },
        { std::numeric_limits<float>::infinity(), "nečíselná hodnota" },
        { std::numeric_limits<float>::quiet_NaN(), "nečíselná hodnota" },
    };
    for (const auto& v : values)
        EXPECT_EQ (MainComponent::spikeValueText (v.peak), cz (v.text)) << v.peak;

    // juce::Time counts months from 0, so 11 is December and the 0 further down is January. The
    // final true means local time, the same as the log line prints.
    const juce::Time afternoon (2026, 11, 13, 15, 5, 9, 0, true);
    EXPECT_EQ (MainComponent::spikeLogLine (afternoon, "stopa Kytara", "60 dB"), "13 Dec 2026 3:05:09pm  stopa Kytara  60 dB\r\n");
    const juce::Time midnight (2027, 0, 1, 0, 0, 0, 0, true);
    EXPECT_EQ (MainComponent::spikeLogLine (midnight, "a", "b"), "1 Jan 2027 12:00:00am  a  b\r\n");
}

//==============================================================================
// What the engine is handed

TEST_F (TimerMain, LoopRangeReachesTheEngineOnTheNextTick)
{
    auto& engine = main->engine;
    // The loop is active only when it is switched on and its end lies after its start. The bounds
    // are handed over unchanged in each case, even when reversed.
    const struct { double start, end; bool on, active; } cases[] = {
        { 2.0, 6.5, true, true },
        { 2.0, 6.5, false, false },
        { 6.5, 6.5, true, false }, // an empty range plays no loop
        { 8.0, 3.0, true, false },
    };
    for (const auto& c : cases)
    {
        // As loading or recovery leave them: written straight into the song.
        main->project.loopStart = c.start;
        main->project.loopEnd = c.end;
        main->project.loopOn = c.on;
        ticks (1);
        EXPECT_EQ (engine.loopStart.load(), c.start);
        EXPECT_EQ (engine.loopEnd.load(), c.end);
        EXPECT_EQ (engine.loopActive.load(), c.active) << c.start << " " << c.end << " " << c.on;
    }

    // The metronome switch is the engine's flag; ticks leave it as the command set it.
    main->runCommand ("metronome");
    // Read after the command rather than assumed, so the check holds whichever way the switch
    // went.
    const bool on = engine.metronomeOn.load();
    ticks (2);
    EXPECT_EQ (engine.metronomeOn.load(), on);
}

TEST_F (TimerMain, MonitoringAndMidiTargetFollowTheTracks)
{
    auto& p = main->project;
    p.tracks.push_back (p.createMidiTrack (2, 0));
    auto& engine = main->engine;

    // Monitoring needs a track with monitor on, not muted, and an input of 0 or more; -1 means no
    // input is chosen.
    const struct { bool monitor, mute; int input; bool expected; } monitoring[] = {
        { true, false, 0, true }, { true, false, 3, true }, { false, false, 0, false },
        { true, true, 0, false }, { true, false, -1, false },
    };
    for (const auto& m : monitoring)
    {
        track (0).monitor = m.monitor;
        track (0).mute = m.mute;
        track (0).input = m.input;
        ticks (1);
        EXPECT_EQ (engine.monitoring.load(), m.expected) << m.monitor << m.mute << m.input;
    }
    // A MIDI track never monitors an input.
    track (0).monitor = false;
    track (1).monitor = true;
    track (1).input = 0;
    ticks (1);
    EXPECT_FALSE (engine.monitoring.load());

    // The selection is an index into the tracks, while the engine is given the track's uid.
    main->timeline.view.selectedTrack = 1;
    ticks (1);
    EXPECT_EQ (engine.midiTargetTrack.load(), track (1).uid);

    // An audio track, no selection, the index just past the two tracks and one far beyond it: each
    // must give -1 rather than read outside the vector.
    for (int selected : { 0, -1, 2, 99 })
    {
        main->timeline.view.selectedTrack = selected;
        ticks (1);
        EXPECT_EQ (engine.midiTargetTrack.load(), -1) << selected;
    }

    // A running MIDI recording keeps its track whatever is selected.
    engine.midiTargetTrack = track (1).uid;
    engine.midiRecording = true;
    main->timeline.view.selectedTrack = 0;
    ticks (1);
    EXPECT_EQ (engine.midiTargetTrack.load(), track (1).uid);
    engine.midiRecording = false;
}

TEST_F (TimerMain, MidiDevicesArePolledOnEverySixtiethTick)
{
    auto& engine = main->engine;
    // The tick tests the counter before raising it, so it polls at 0, 60 and 120. Moving the
    // counter directly saves running all the ticks in between.
    const struct { int ticksBefore; bool polls; } cases[] = {
        { 0, true }, { 1, false }, { 59, false }, { 60, true }, { 61, false }, { 119, false }, { 120, true },
    };
    for (const auto& c : cases)
    {
        {
            const juce::ScopedLock hold (engine.midiLock);
            engine.midiDeviceNames = { "Nikde MIDI" }; // a device the system never had
        }
        main->timerTicks = c.ticksBefore;
        ticks (1);
        EXPECT_EQ (main->timerTicks, c.ticksBefore + 1);
        // A poll rebuilds the list from the system's devices, so the planted name disappears
        // exactly when the tick polled.
        EXPECT_EQ (! engine.midiInputNames().contains ("Nikde MIDI"), c.polls) << c.ticksBefore;
    }
}

//==============================================================================
// Panels, windows, meters and the playhead

TEST_F (TimerMain, ChainPanelFollowsSelectionAndChainButNotKnobs)
{
    auto& p = main->project;
    p.tracks.push_back (p.createTrack (2));
    track (0).effects = { brenvo::makeEffect (brenvo::EffectType::eq, 11) };
    track (1).effects = { brenvo::makeEffect (brenvo::EffectType::eq, 21), brenvo::makeEffect (brenvo::EffectType::delay, 22) };
    ticks (1);
    EXPECT_EQ (main->chainPanel.shownTrack(), 0);
    // The panel remembers the hash it was built from. Comparing that with the current hash is how
    // a change in the chain can be noticed.
    const int firstHash = main->chainPanel.shownChainKey();
    EXPECT_EQ (firstHash, main->selectedChainHash());

    // Rule ids belong to a track's own rules, so a choice made on the first track must not carry
    // over to the second.
    main->patternPanel.setSelectedRuleId (5);
    main->timeline.view.selectedTrack = 1;
    ticks (1);
    EXPECT_EQ (main->chainPanel.shownTrack(), 1);
    EXPECT_EQ (main->patternPanel.shownTrack(), 1);
    EXPECT_EQ (main->patternPanel.getSelectedRuleId(), 0); // another track's rules
    const int hash = main->chainPanel.shownChainKey();
    EXPECT_NE (hash, firstHash);

    // Knob values and the same selection leave the hash alone.
    track (1).effects[0].params->params[0].store (0.123f);
    track (1).effects[0].params->strength.store (0.1f);
    EXPECT_EQ (main->selectedChainHash(), hash);

    // Reordering, removing and adding effects, and any bar-rule change, do not.
    std::vector<int> seen { hash };
    // Compares with all earlier hashes, not just the last one, so a change that led back to an old
    // value would be caught as well. The new hash is stored in either case.
    const auto changed = [&]
    {
        const int h = main->selectedChainHash();
        const bool fresh = std::find (seen.begin(), seen.end(), h) == seen.end();
        seen.push_back (h);
        return fresh;
    };
    std::swap (track (1).effects[0], track (1).effects[1]);
    EXPECT_TRUE (changed());
    track (1).effects.pop_back();
    EXPECT_TRUE (changed());
    track (1).effects.push_back (brenvo::makeEffect (brenvo::EffectType::reverb, 23));
    EXPECT_TRUE (changed());
    track (1).barRules.push_back ({});
    track (1).barRules.back().id = 31;
    EXPECT_TRUE (changed());
    track (1).barRules.back().value = 0.5f;
    EXPECT_TRUE (changed());
    track (1).barRules.back().on = false;
    EXPECT_TRUE (changed());

    main->patternPanel.setSelectedRuleId (31);
    ticks (1);
    EXPECT_EQ (main->chainPanel.shownChainKey(), main->selectedChainHash());
    EXPECT_EQ (main->patternPanel.shownContentKey(), main->selectedChainHash());
    EXPECT_EQ (main->patternPanel.getSelectedRuleId(), 31); // same track: the chosen rule stays

    // Without a track behind it the hash depends on the index alone, as the index plus one: -1
    // gives 0 and 7 gives 8. Neither reads the tracks vector out of range.
    main->timeline.view.selectedTrack = -1;
    EXPECT_EQ (main->selectedChainHash(), 0);
    main->timeline.view.selectedTrack = 7;
    EXPECT_EQ (main->selectedChainHash(), 8);
}

TEST_F (TimerMain, SelectedMidiClipReachesBothMidiEditors)
{
    auto& p = main->project;
    p.tracks.push_back (p.createMidiTrack (2, 0));
    brenvo::Clip notes;
    notes.id = 55;
    notes.midi = true;
    notes.length = 4.0;
    track (1).clips.push_back (notes);

    // The selection pairs a track index with a clip id, whereas the editors keep the track's uid
    // together with the clip id.
    main->timeline.view.selectedClip = { 1, 55 };
    ticks (1);
    EXPECT_EQ (main->pianoRoll.trackId, track (1).uid);
    EXPECT_EQ (main->pianoRoll.clipId, 55);
    EXPECT_EQ (main->stepSequencer.trackId, track (1).uid);
    EXPECT_EQ (main->stepSequencer.clipId, 55);

    // A clip that is gone, or none, leaves the editors on what they show.
    for (MainComponent::ClipRef ref : { MainComponent::ClipRef { 1, 56 }, MainComponent::ClipRef { 5, 55 }, MainComponent::ClipRef {} })
    {
        main->timeline.view.selectedClip = ref;
        ticks (1);
        EXPECT_EQ (main->pianoRoll.clipId, 55);
    }
}

TEST_F (TimerMain, PluginWindowsOfEffectsNoLongerInAnyChainClose)
{
    auto& p = main->project;
    p.tracks.push_back (p.createTrack (2));
    track (0).effects = { brenvo::makeEffect (brenvo::EffectType::eq, 11) };
    track (1).effects = { brenvo::makeEffect (brenvo::EffectType::eq, 21) };
    // Ids 11 and 21 sit in different tracks' chains, 5 and 40 in none. A window therefore survives
    // as long as any track still holds its effect, selected or not.
    for (int id : { 5, 11, 21, 40 })
        main->pluginWindows[id] = nullptr; // the map's keys are what the timer looks at

    ticks (1);
    ASSERT_EQ (main->pluginWindows.size(), 2u);
    EXPECT_EQ (main->pluginWindows.count (11), 1u);
    EXPECT_EQ (main->pluginWindows.count (21), 1u);

    track (1).effects.clear();
    ticks (1);
    ASSERT_EQ (main->pluginWindows.size(), 1u);
    EXPECT_EQ (main->pluginWindows.count (11), 1u);
}

TEST_F (TimerMain, InputMeterDecaysAndRecordingCollectsTheWaveform)
{
    auto& engine = main->engine;
    // The tick takes the peak and leaves 0 behind, so a peak is shown once and the next tick
    // starts from silence.
    engine.inputPeak = 0.5f;
    ticks (1);
    EXPECT_FLOAT_EQ (main->inputLevel, 0.5f);
    EXPECT_EQ (engine.inputPeak.load(), 0.0f); // taken

    ticks (1);
    // With no new peak the level falls by a quarter per tick: 0.5 × 0.75 = 0.375.
    EXPECT_FLOAT_EQ (main->inputLevel, 0.375f);
    engine.inputPeak = 0.9f; // a louder peak replaces the decayed one
    ticks (1);
    EXPECT_FLOAT_EQ (main->inputLevel, 0.9f);

    // 0.9 × 0.75^n drops below 0.002 after 22 ticks, and then rests at exactly 0.
    ticks (21);
    EXPECT_GT (main->inputLevel, 0.0f);
    // 0.9 × 0.75^21 is about 0.00214, still above the limit; one more step gives about 0.00161,
    // which is set to 0.
    ticks (1);
    EXPECT_EQ (main->inputLevel, 0.0f);
    EXPECT_TRUE (main->recordWaveform.empty());

    engine.recording = true;
    engine.position = 3.25;
    engine.inputPeak = 0.3f;
    ticks (1);
    engine.position = 3.283;
    ticks (1);
    engine.recording = false;
    ticks (1);
    ASSERT_EQ (main->recordWaveform.size(), 2u);
    EXPECT_EQ (main->recordWaveform[0].first, 3.25);
    EXPECT_FLOAT_EQ (main->recordWaveform[0].second, 0.3f);
    EXPECT_EQ (main->recordWaveform[1].first, 3.283);
    // The waveform stores the peak taken on that very tick, here 0, and not the meter's decayed
    // level of 0.3 × 0.75 = 0.225. The tick after recording ended added no third point.
    EXPECT_EQ (main->recordWaveform[1].second, 0.0f);
}

// The peaks a played song leaves are drawn away within a second of ticks, in the arrangement's
// master panel and in the mixer's strips and master; a song opened or begun afterwards shows no
// level, loudness or spectrum of the one before.
TEST_F (TimerMain, MetersAreDrawnDarkWithinASecondAndAnotherSongShowsNoOldLevel)
{
    auto& engine = main->engine;
    for (const bool mixer : { false, true })
    {
        SCOPED_TRACE (mixer ? "mixer" : "arrangement");
        main->setMixerView (mixer);
        engine.masterPeakLeft = 0.9f;
        // A loud and a quiet side together show that the fall ends at exactly 0 from either level.
        engine.masterPeakRight = 0.02f;
        engine.trackPeakLeft[0] = 0.9f;
        engine.trackPeakRight[0] = 0.02f;
        ticks (1);
        const auto& master = mixer ? main->mixerView.getMaster() : main->masterPanel;
        // A rising level is drawn at once, with no easing, so a single tick already shows the full
        // 0.9.
        ASSERT_EQ (master.getReadings().left.drawn, 0.9f);
        ticks (30);
        EXPECT_EQ (master.getReadings().left.drawn, 0.0f);
        EXPECT_EQ (master.getReadings().right.drawn, 0.0f);
        for (const int side : { 0, 1 })
            if (mixer)
            {
                EXPECT_EQ (main->mixerView.meter (0, side).drawn, 0.0f) << side;
            }
    }
    // The checks below read the arrangement's master panel, so that view has to be the one shown
    // again.
    main->setMixerView (false);

    // Writes into the engine what a played song would leave behind. It is called again before each
    // change of song, because a tick takes the peaks away.
    const auto playedSong = [&engine] {
        engine.masterPeakLeft = 0.6f;
        engine.trackPeakLeft[0] = 0.6f;
        engine.shortTermLufs = -15.0f;
        engine.integratedLufs = -14.0f;
        engine.bandLevels[3] = 0.3f;
        engine.longTermCount = 100;
    };
    // The engine is checked before any tick, so the zeros must come from the change of song and
    // not from a tick taking the peaks. The tick after that shows that the panel has dropped its
    // own held readings too. Loudness rests at -100, not at 0.
    const auto expectNoLevel = [this] (const char* after) {
        SCOPED_TRACE (after);
        auto& engine = main->engine;
        EXPECT_EQ (engine.masterPeakLeft.load(), 0.0f);
        EXPECT_EQ (engine.trackPeakLeft[0].load(), 0.0f);
        EXPECT_EQ (engine.integratedLufs.load(), -100.0f);
        EXPECT_EQ (engine.longTermCount.load(), 0);
        ticks (1);
        const auto& shown = main->masterPanel.getReadings();
        EXPECT_EQ (shown.left.drawn, 0.0f);
        EXPECT_EQ (shown.peakHold, 0.0f);
        EXPECT_EQ (shown.integrated, -100.0f);
        EXPECT_EQ (shown.shortTerm, -100.0f);
        EXPECT_EQ (shown.bands[3], 0.0f);
    };

    playedSong();
    ticks (1);
    // The hold still stands at 0.9 from the loop above, as the later 0.6 is lower. The new song
    // therefore has a real old value to clear.
    ASSERT_EQ (main->masterPanel.getReadings().peakHold, 0.9f);
    playedSong();
    main->startNewProject (0);
    expectNoLevel ("a new song");

    brenvo::Project song;
    song.reset();
    juce::String error;
    const auto file = brenvo::test::freshFolder ("songs").getChildFile ("Jina.brenvo");
    ASSERT_TRUE (brenvo::writeProjectFile (song, file, error)) << error;
    playedSong();
    ticks (1);
    ASSERT_TRUE (main->installProjectFile (file, brenvo::readProjectContents (file, main->engine.formatManager,
                                                                              [] (double) { return true; })));
    expectNoLevel ("an opened song");
}

TEST_F (TimerMain, PlayheadNearTheRightEdgeMovesTheViewOnlyWhileTheTransportRuns)
{
    auto& engine = main->engine;
    // Fixed geometry instead of the window's own layout: at 40 px per second the 1000 px show 25
    // seconds.
    main->timeline.timelineRect = { 300.0f, 200.0f, 1000.0f, 500.0f };
    main->timeline.view.pixelsPerSecond = 40.0;
    main->timeline.view.viewStart = 0.0;
    main->timeline.view.scrollY = 0.0f;

    // 24.5 s lies 980 px in: within 30 px of the right edge.
    engine.position = 24.5;
    ticks (1);
    EXPECT_EQ (main->timeline.view.viewStart, 0.0); // paused: the view stays

    engine.playing = true;
    engine.position = 24.0; // 960 px in: still clear of the edge
    ticks (1);
    EXPECT_EQ (main->timeline.view.viewStart, 0.0);
    engine.position = 24.5;
    ticks (1);
    // The view moves so that the playhead stands one second in from its left edge: 24.5 - 1 =
    // 23.5.
    EXPECT_DOUBLE_EQ (main->timeline.view.viewStart, 23.5);

    // Jumping back left of the view, while recording MIDI, brings the view along.
    engine.playing = false;
    engine.midiRecording = true;
    // One second before 0.4 would be -0.6, so the view stops at 0. MIDI recording alone counts as
    // a running transport here, with playing off.
    engine.position = 0.4;
    ticks (1);
    EXPECT_EQ (main->timeline.view.viewStart, 0.0);
    engine.midiRecording = false;
}

TEST_F (TimerMain, EffectWindowOpensCentredFollowsItsTrackAndClosesWithIt)
{
    main->setSize (1600, 860);
    auto& p = main->project;
    p.tracks.push_back (p.createTrack (2));
    track (1).effects = { brenvo::makeEffect (brenvo::EffectType::eq, 31) };

    main->fxOpenTable (5);
    EXPECT_EQ (main->fxWindow, nullptr) << "no window for a track that does not exist";
    main->fxOpenTable (1);
    ASSERT_NE (main->fxWindow, nullptr);
    // Centred in the 1600 × 860 component: (1600 - 940) / 2 = 330 and (860 - 600) / 2 = 130.
    EXPECT_EQ (main->fxWindow->getBounds(), juce::Rectangle<int> (330, 130, 940, 600));
    EXPECT_EQ (main->fxWindow->getSelectedId(), 31);
    // Kept to compare addresses: opening another track must reuse this window rather than build a
    // second one.
    auto* window = main->fxWindow.get();
    main->fxOpenTable (0);
    EXPECT_EQ (main->fxWindow.get(), window) << "one window, switched to the other track";
    EXPECT_EQ (main->fxWindow->getTrack(), 0);

    main->fxOpenTable (1);
    // Removing the first track shifts the window's own track from index 1 to 0. A window that only
    // kept the index would now point past the end.
    p.tracks.erase (p.tracks.begin());
    main->fxWindow->timerCallback();
    EXPECT_EQ (main->fxWindow->getTrack(), 0) << "a track above was deleted: the window follows";
    p.tracks.clear();
    main->fxWindow->timerCallback();
    // The messages are run before the check, so that a close posted from the window's callback can
    // be carried out.
    pumpMessages (30);
    EXPECT_EQ (main->fxWindow, nullptr) << "its track was deleted";

    p.tracks.push_back (p.createTrack (3));
    main->fxOpenTable (0);
    // Docking selects the window's track and brings up the first bottom tab, so the user stays
    // with the same chain.
    main->fxDockToBottom();
    EXPECT_EQ (main->timeline.view.selectedTrack, 0);
    EXPECT_EQ (main->bottomTab, 0);
}

TEST_F (TimerMain, EffectWindowKeepsItsSelectionAndComparisonWhenItsTrackMoves)
{
    main->setSize (1600, 860);
    auto& p = main->project;
    p.tracks.push_back (p.createTrack (2));
    p.tracks.push_back (p.createTrack (3));
    track (1).effects = { brenvo::makeEffect (brenvo::EffectType::eq, 41), brenvo::makeEffect (brenvo::EffectType::delay, 42) };
    main->fxOpenTable (1);
    ASSERT_NE (main->fxWindow, nullptr);
    // One reference is used through all the cases below, so moving a track must keep this window
    // alive rather than replace it.
    auto& window = *main->fxWindow;
    // Computed from the window's real size, so the clicks below land on its own rows and buttons.
    const brenvo::fxwindow::Geometry geo (window.getWidth(), window.getHeight());
    // The first click picks the second effect in the chain, id 42, and the second switches the
    // comparison to state 2. Both differ from the start values, so a reset would show.
    for (const auto at : { geo.row (1, 0).getCentre(), geo.headerButton (2).getCentre() })
    {
        window.mouseDown (mouseAt (window, at));
        window.mouseUp (mouseAt (window, at));
    }
    ASSERT_EQ (window.getSelectedId(), 42);
    ASSERT_EQ (window.getABState(), 2);

    struct Case
    {
        const char* what;
        std::function<void()> run;
        int track;
    };
    // The cases build on each other and must stay in this order: the track starts at 1, goes down
    // to 2, returns to 1 by undo and then goes up to 0.
    const Case cases[] = {
        { "moved down", [&] { main->moveTrack (1, 2, true); }, 2 },
        { "the move undone", [&] { main->undo(); }, 1 },
        { "moved up", [&] { main->moveTrack (1, 0, true); }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.run();
        // The window looks for its track again in this callback, so it must run after each move
        // and before the checks.
        window.timerCallback();
        EXPECT_EQ (window.getTrack(), c.track);
        EXPECT_EQ (window.getSelectedId(), 42);
        EXPECT_EQ (window.getABState(), 2);
    }
}
