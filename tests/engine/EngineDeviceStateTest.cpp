/*
 * Checks how the audio engine picks, saves and reopens its sound card, with fake cards in place of
 * real ones. A test first puts the state file into a known condition, then builds a Rig, installs
 * the fake cards, calls initialiseDevices and looks at which card is open. The cards have to be
 * installed before initialiseDevices, because that call opens one. The state file lives in the
 * application data folder and outlasts an engine, so the tests clear or overwrite it before
 * relying on it. Changes in the device manager arrive as messages, which the tests deliver
 * themselves with dispatchPendingMessages.
 */
#include "engine/EngineTestKit.h"
#include "platform/UserFolders.h"
#include "support/FakeAudioDevice.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <juce_events/juce_events.h>

using namespace enginetest;
using brenvo::test::FakeDeviceSpec;
using brenvo::test::stereoCard;
using brenvo::test::useFakeDevices;

namespace
{
// Two cards: "Karta A" (the default: ten inputs, four outputs) and "Karta B".
std::vector<FakeDeviceSpec> twoCards (bool bRefuses = false)
{
    FakeDeviceSpec a = stereoCard ("Karta A");
    // More channels than the engine takes, so that its limits show: of these ten inputs eight are
    // opened, and of the four outputs two.
    for (int i = 0; i < 10; ++i)
        a.inputChannelNames.add ("A in " + juce::String (i + 1));
    a.outputChannels = 4;
    FakeDeviceSpec b = stereoCard ("Karta B");
    // The card stays in the list but fails when opened, which is a different case from a saved
    // name that no card has.
    if (bRefuses)
        b.failingName = "Karta B";
    return { a, b };
}

juce::String currentDeviceName (AudioEngine& engine)
{
    // The manager returns null when nothing is open; the placeholder lets a test compare that
    // state like any other name.
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    return device != nullptr ? device->getName() : juce::String ("(none)");
}
} // namespace

TEST (EngineDeviceState, TheRecordBitDepthIsReadAndWrittenAsPlainText)
{
    brenvo::Project project;
    const auto file = AudioEngine::recordBitsFile();
    EXPECT_EQ (file, brenvo::platform::appDataFolder().getChildFile ("nahravani-bity.txt"));

    file.deleteFile();
    // The setting is read while the engine is constructed, so each check builds a new one. With no
    // file the depth is 24.
    EXPECT_EQ (AudioEngine (project).recordBits.load(), 24);
    // Writing a file does not create its folder, and on a fresh machine the folder may not be
    // there yet.
    file.getParentDirectory().createDirectory();

    // The number at the start counts and what follows it is ignored, so a line ending or a word
    // after it does no harm. A number other than 16, 24 or 32, such as 20, gives 24, and so does
    // text without a number.
    const std::pair<const char*, int> stored[] = { { "24", 24 }, { "20", 24 }, { "bity", 24 }, { "32", 32 },
                                                   { "16\r\n", 16 }, { "32 bitů", 32 }, { "", 24 } };
    for (const auto& [text, bits] : stored)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text)));
        EXPECT_EQ (AudioEngine (project).recordBits.load(), bits);
    }

    AudioEngine engine (project);
    // An unsupported depth is replaced before it is stored: 8 becomes 24 both in memory and in the
    // file.
    engine.setRecordBits (8);
    EXPECT_EQ (engine.recordBits.load(), 24);
    EXPECT_EQ (file.loadFileAsString(), "24");
    engine.setRecordBits (16);
    EXPECT_EQ (file.loadFileAsString(), "16");
    // A new engine picks up 16, which shows that the file alone carries the setting over.
    EXPECT_EQ (AudioEngine (project).recordBits.load(), 16);
}

TEST (EngineDeviceState, TheChosenDeviceIsSavedAndOpenedAgainAtTheNextStart)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto stateFile = AudioEngine::deviceStateFile();
    EXPECT_EQ (stateFile, brenvo::platform::appDataFolder().getChildFile ("zvuk.xml"));
    // Without a saved choice the engine has to open the default card.
    stateFile.deleteFile();

    {
        // The block ends the first engine's life before the second one starts, as a restart of the
        // program would.
        Rig rig;
        useFakeDevices (rig.engine.deviceManager, twoCards());
        juce::String error;
        rig.engine.initialiseDevices (error);
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ (currentDeviceName (rig.engine), "Karta A");
        EXPECT_EQ (rig.engine.activeInputCount(), 8); // at most eight inputs
        EXPECT_EQ (rig.engine.deviceManager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
        // Delivers the change messages from opening the card now, so that a save set off by them
        // would already show in the next check.
        rig.engine.deviceManager.dispatchPendingMessages();
        EXPECT_FALSE (stateFile.exists()); // nothing was chosen yet

        // The settings dialog picks the other card.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        // Starts from the setup in use, so that only the card names change.
        rig.engine.deviceManager.getAudioDeviceSetup (setup);
        setup.inputDeviceName = setup.outputDeviceName = "Karta B";
        // The true marks the setup as chosen by the user. The device manager keeps a state worth
        // saving only for such a choice, not for a default it opened by itself.
        ASSERT_TRUE (rig.engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
        rig.engine.deviceManager.dispatchPendingMessages();
        rig.engine.shutdown();
    }

    ASSERT_TRUE (stateFile.existsAsFile());
    const auto text = stateFile.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DEVICESETUP");
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "Fake");
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Karta B");

    Rig again;
    // The same list again, with Karta A still the default, so Karta B can only come from the saved
    // file.
    useFakeDevices (again.engine.deviceManager, twoCards());
    juce::String error;
    again.engine.initialiseDevices (error);
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (currentDeviceName (again.engine), "Karta B");
    EXPECT_EQ (again.engine.activeInputCount(), 2);
    again.engine.shutdown();
}

TEST (EngineDeviceState, AForeignBrokenOrStaleStateFileFallsBackToTheDefaultDevice)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto stateFile = AudioEngine::deviceStateFile();
    const auto aside = stateFile.getSiblingFile ("zvuk-poskozene.xml");
    stateFile.getParentDirectory().createDirectory();

    // A parser that calls itself once per level could run out of stack on 200,000 elements that
    // never close, so this row also checks that the start survives such a file.
    const auto deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DEVICESETUP deviceType=\"Fake\">"
                    + juce::String::repeatedString ("<x>", 200000);

    enum Kind { text, folder, pipe };
    struct Case
    {
        const char* name;
        juce::String content;
        Kind kind;
        bool bRefuses;
        bool keptAside; // a file that is no usable state is kept beside the one written next
    };
    // What decides keptAside is whether the content is a DEVICESETUP document at all. Text that
    // does not parse, or has another root, is set aside. A well-formed DEVICESETUP is not, even if
    // its card is gone, refuses to open or was never named.
    const Case cases[] = {
        { "foreign root", "<AUDIO deviceType=\"Fake\" audioOutputDeviceName=\"Karta B\" audioInputDeviceName=\"Karta B\"/>", text, false, true },
        { "broken XML", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Karta B", text, false, true },
        { "200,000 levels", deep, text, false, true },
        { "empty file", "", text, false, false },
        { "binary junk", "\x01\x02\xff\xfe", text, false, true },
        { "a folder", {}, folder, false, false },
        { "a pipe", {}, pipe, false, false },
        { "card gone", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Karta C\" audioInputDeviceName=\"Karta C\"/>", text, false, false },
        { "unknown type", "<DEVICESETUP deviceType=\"ASIO\" audioOutputDeviceName=\"X\" audioInputDeviceName=\"X\"/>", text, false, false },
        { "card refuses", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Karta B\" audioInputDeviceName=\"Karta B\"/>", text, true, false },
        { "names no device", "<DEVICESETUP/>", text, false, false },
        { "only unknown attributes", "<DEVICESETUP barva=\"modra\" hlasitost=\"11\" audioOutputDeviceName=\" \"/>", text, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The row before may have left a folder or a pipe under this name, so a plain file delete
        // is not enough.
        stateFile.deleteRecursively();
        aside.deleteFile();
        // The content is written as exact bytes, without line ending conversion, so it can be
        // compared later. In the pipe row nobody writes to the other end, so an engine that simply
        // opened the path for reading would hang here.
        if (c.kind == text)
            ASSERT_TRUE (stateFile.replaceWithData (c.content.toRawUTF8(), c.content.getNumBytesAsUTF8()));
        else if (c.kind == folder)
            ASSERT_TRUE (stateFile.createDirectory().wasOk());
        else
            ASSERT_EQ (::mkfifo (stateFile.getFullPathName().toRawUTF8(), 0600), 0);

        Rig rig;
        useFakeDevices (rig.engine.deviceManager, twoCards (c.bRefuses));
        juce::String error;
        rig.engine.initialiseDevices (error);
        // Falling back is silent: the user gets no error, even when the saved card is present but
        // refuses to open.
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ (currentDeviceName (rig.engine), "Karta A");
        EXPECT_EQ (rig.engine.sampleRate.load(), 48000.0);
        rig.engine.deviceManager.dispatchPendingMessages();
        rig.engine.shutdown();

        EXPECT_EQ (aside.existsAsFile(), c.keptAside);
        if (c.keptAside)
        {
            // Compared inside EXPECT_TRUE so that a mismatch does not print the content, which in
            // the deep row is over 600,000 characters.
            EXPECT_TRUE (aside.loadFileAsString() == c.content);
        }
    }
    // Leaves neither file behind for the tests that run later.
    stateFile.deleteRecursively();
    aside.deleteFile();
}

TEST (EngineDeviceState, AStateThatOpensNoDeviceIsNeverWrittenOverAWorkingOne)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto stateFile = AudioEngine::deviceStateFile();
    stateFile.getParentDirectory().createDirectory();
    // Names the card that is not the default, so that opening it proves the file was read.
    const juce::String working ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Karta B\" audioInputDeviceName=\"Karta B\"/>");
    ASSERT_TRUE (stateFile.replaceWithText (working));

    Rig rig;
    useFakeDevices (rig.engine.deviceManager, twoCards());
    juce::String error;
    rig.engine.initialiseDevices (error);
    ASSERT_EQ (currentDeviceName (rig.engine), "Karta B");

    // The framework ends up with no device (a card pulled, "none" picked): nothing is kept of it.
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    rig.engine.deviceManager.getAudioDeviceSetup (setup);
    // Empty names for both directions ask the device manager for no device at all.
    setup.inputDeviceName = setup.outputDeviceName = {};
    // Marked as a user's choice, just as the settings dialog would do it, so the engine cannot
    // tell it from a real selection by that.
    rig.engine.deviceManager.setAudioDeviceSetup (setup, true);
    rig.engine.deviceManager.dispatchPendingMessages();
    EXPECT_EQ (currentDeviceName (rig.engine), "(none)");
    // The text is still exactly what the test wrote, so the file was not even rewritten with equal
    // content.
    EXPECT_EQ (stateFile.loadFileAsString(), working);
    rig.engine.shutdown();
    stateFile.deleteFile();
}

TEST (EngineDeviceState, InputNamesCountsAndLatencyOfTheOpenCard)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    Rig rig;
    // Before a card is open the queries answer with zero or an empty list instead of failing.
    EXPECT_EQ (rig.engine.activeInputCount(), 0);
    EXPECT_TRUE (rig.engine.inputChannelNames().isEmpty());
    EXPECT_EQ (rig.engine.outputLatencyMs(), 0.0);

    FakeDeviceSpec card = stereoCard ("Mic card");
    // An empty name and one of spaces only are both replaced by "Vstup" and the channel's number
    // counted from one. The third channel keeps its own name.
    card.inputChannelNames = { "", " ", "Mic 3" };
    // 441 samples at 44,100 Hz are exactly 10 ms.
    card.outputLatency = 441;
    // The only rate on offer, so the engine has to follow the card here instead of running at
    // 48,000 Hz.
    card.rates = { 44100.0 };
    useFakeDevices (rig.engine.deviceManager, { card });
    juce::String error;
    rig.engine.initialiseDevices (error);
    ASSERT_TRUE (error.isEmpty()) << error;

    EXPECT_EQ (rig.engine.activeInputCount(), 3);
    EXPECT_EQ (rig.engine.inputChannelNames(), juce::StringArray ({ "Vstup 1", "Vstup 2", "Mic 3" }));
    EXPECT_DOUBLE_EQ (rig.engine.outputLatencyMs(), 10.0);
    EXPECT_EQ (rig.engine.sampleRate.load(), 44100.0);

    // Shutting down twice is harmless; the device is closed after the first.
    rig.engine.shutdown();
    EXPECT_EQ (rig.engine.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (rig.engine.audioCallbackRegistered);
    EXPECT_FALSE (rig.engine.writerThread.isThreadRunning());
    rig.engine.shutdown();
    EXPECT_EQ (rig.engine.activeInputCount(), 0);
}

TEST (EngineDeviceState, ShutdownHandsOverARunningRecording)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    Rig rig;
    useFakeDevices (rig.engine.deviceManager, { stereoCard() });
    juce::String error;
    rig.engine.initialiseDevices (error);
    rig.engine.recordFolder = brenvo::test::freshFolder ("shutdown-take").getFullPathName();
    int handed = 0;
    // The id is the first value of the entry given to startRecording below, so 5 has to come back
    // with the take.
    rig.engine.onTakeRecorded = [&handed] (const juce::File& f, double, double, int id, auto&) {
        EXPECT_TRUE (f.existsAsFile());
        EXPECT_EQ (id, 5);
        ++handed;
    };

    ASSERT_TRUE (rig.engine.startRecording ({ { 5, 0, true, "A" } }, error)) << error;
    juce::AudioBuffer<float> in (2, 4800);
    // A new AudioBuffer holds undefined samples until it is cleared.
    in.clear();
    rig.run (4800, 480, 2, &in);
    // The recording is still running here. The count is read right after the two calls, so the
    // take has to be handed over before shutdown returns, and the second call must not hand it
    // over again.
    rig.engine.shutdown();
    rig.engine.shutdown();
    EXPECT_EQ (handed, 1);
    EXPECT_FALSE (rig.engine.recording.load());
}
