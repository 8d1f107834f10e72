// Opening the audio device at start-up with the drivers prepared on a worker: the device the
// manager ends up with is the one it would have opened by itself, and the message thread never
// scans a driver or creates a device for it.
#include "engine/DeviceChoice.h"
#include "engine/EngineTestKit.h"
#include "support/FakeAudioDevice.h"
#include "support/JackServerLock.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace enginetest;
using brenvo::test::FakeDeviceSpec;
using brenvo::test::FakeDeviceType;
using brenvo::test::stereoCard;

namespace
{
// Counts the scans and device creations made on the message thread and elsewhere.
struct DriverCalls
{
    std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };

    void note()
    {
        ++(juce::MessageManager::getInstance()->isThisTheMessageThread() ? onMessageThread : elsewhere);
    }
};

class WatchedType : public FakeDeviceType
{
public:
    WatchedType (const juce::String& name, std::vector<FakeDeviceSpec> cards, DriverCalls& c)
        : FakeDeviceType (name, std::move (cards)), calls (c)
    {
    }

    void scanForDevices() override { calls.note(); }
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
    {
        calls.note();
        return FakeDeviceType::createDevice (out, in);
    }

    DriverCalls& calls;
};

// Two cards: "Karta A", the default, and "Karta B" (refusing to open when asked), after a type
// without any device, as ALSA is on a machine with JACK only.
brenvo::DeviceTypeFactory twoCardFactory (DriverCalls& calls, bool bRefuses = false)
{
    return [&calls, bRefuses] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        FakeDeviceSpec none;
        none.outputs.clear();
        none.inputs.clear();
        types.add (new WatchedType ("Prazdny", { none }, calls));
        auto b = stereoCard ("Karta B");
        if (bRefuses)
            b.failingName = "Karta B";
        types.add (new WatchedType ("Fake", { stereoCard ("Karta A"), b }, calls));
    };
}

// A driver whose card shows only from its second scan on: a sound server that came up between
// the worker's scan and the open.
class LateType : public FakeDeviceType
{
public:
    LateType() : FakeDeviceType ("Pozdni", stereoCard ("Karta C")) {}

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return scans.load() >= 2 ? FakeDeviceType::getDeviceNames (wantInputNames) : juce::StringArray();
    }

    std::atomic<int> scans { 0 };
};

// Pumps messages until the engine has opened its device (at most five seconds).
juce::String openAndWait (AudioEngine& engine, std::unique_ptr<brenvo::DevicePreparation> prepared = {})
{
    juce::String result = "(never opened)";
    bool opened = false;
    engine.openDevicesInBackground ([&] (const juce::String& error)
    {
        result = error;
        opened = true;
    }, std::move (prepared));
    const auto end = juce::Time::getMillisecondCounter() + 30000; // drivers start late on a busy machine
    while (! opened && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return result;
}

juce::String deviceName (AudioEngine& engine)
{
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    return device != nullptr ? device->getName() : juce::String ("(none)");
}

void saveState (const juce::String& text)
{
    const auto file = AudioEngine::deviceStateFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

void saveSetup (const juce::String& type, const juce::String& name)
{
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", type);
    xml.setAttribute ("audioOutputDeviceName", name);
    xml.setAttribute ("audioInputDeviceName", name);
    const auto file = AudioEngine::deviceStateFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (xml.toString()));
}
} // namespace

TEST (EngineDeviceOpening, TheExpectedChoiceIsWhatTheManagerOpens)
{
    DriverCalls calls;
    juce::OwnedArray<juce::AudioIODeviceType> owned;
    twoCardFactory (calls) (owned);
    juce::Array<juce::AudioIODeviceType*> types;
    for (auto* t : owned)
        types.add (t);

    const auto saved = [] (const char* type, const char* out, const char* in, const char* both = "")
    {
        auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        xml->setAttribute ("deviceType", type);
        xml->setAttribute ("audioOutputDeviceName", out);
        xml->setAttribute ("audioInputDeviceName", in);
        if (both[0] != 0)
            xml->setAttribute ("audioDeviceName", both);
        return xml;
    };
    struct Case
    {
        const char* what;
        std::unique_ptr<juce::XmlElement> setup;
        int inputs;
        brenvo::DeviceChoice expected;
    };
    Case cases[] = {
        { "defaults of the first type with devices", nullptr, 8, { "Fake", "Karta A", "Karta A" } },
        { "no input wanted", nullptr, 0, { "Fake", "Karta A", "" } },
        { "saved pair", saved ("Fake", "Karta B", "Karta A"), 8, { "Fake", "Karta B", "Karta A" } },
        { "one name for both", saved ("Fake", "x", "y", "Karta B"), 8, { "Fake", "Karta B", "Karta B" } },
        { "unknown type: the one listing the device", saved ("ASIO", "Karta B", ""), 8, { "Fake", "Karta B", "" } },
        { "unknown type and device: the first type", saved ("ASIO", "Pryc", "Pryc"), 8, { "Prazdny", "Pryc", "Pryc" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto choice = brenvo::expectedDeviceChoice (types, c.setup.get(), c.inputs, 2);
        EXPECT_EQ (choice.type, c.expected.type);
        EXPECT_EQ (choice.output, c.expected.output);
        EXPECT_EQ (choice.input, c.expected.input);
    }

    // The manager itself agrees, for the defaults and for a saved setup.
    for (const bool withSaved : { false, true })
    {
        juce::AudioDeviceManager manager;
        juce::OwnedArray<juce::AudioIODeviceType> fresh;
        twoCardFactory (calls) (fresh);
        for (auto* t : fresh)
            manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (t));
        fresh.clear (false);
        const auto xml = withSaved ? saved ("Fake", "Karta B", "Karta B") : nullptr;
        ASSERT_TRUE (manager.initialise (8, 2, xml.get(), false).isEmpty());
        const auto choice = brenvo::expectedDeviceChoice (types, xml.get(), 8, 2);
        const auto setup = manager.getAudioDeviceSetup();
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), choice.type);
        EXPECT_EQ (setup.outputDeviceName, choice.output);
        EXPECT_EQ (setup.inputDeviceName, choice.input);
    }
}

// The saved device, the defaults, and a saved device that refuses (the manager falls back to the
// defaults, which then are not prepared, but still open).
TEST (EngineDeviceOpening, TheDriversAreScannedAndTheDeviceMadeOffTheMessageThread)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    struct Case
    {
        const char* what;
        const char* saved;
        bool bRefuses;
        const char* opened;
        bool allPrepared;
    };
    const Case cases[] = {
        { "defaults", nullptr, false, "Karta A", true },
        { "saved card", "Karta B", false, "Karta B", true },
        { "saved card refuses", "Karta B", true, "Karta A", false },
        { "saved state names no device", "<DEVICESETUP/>", false, "Karta A", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioEngine::deviceStateFile().deleteFile();
        if (c.saved != nullptr && c.saved[0] == '<')
            saveState (c.saved);
        else if (c.saved != nullptr)
            saveSetup ("Fake", c.saved);

        DriverCalls calls;
        Rig rig;
        rig.engine.deviceManager.typeFactory = twoCardFactory (calls, c.bRefuses);
        rig.engine.play(); // before the device: it plays once the device runs
        EXPECT_EQ (openAndWait (rig.engine), "");
        EXPECT_FALSE (rig.engine.isOpeningDevices());
        EXPECT_EQ (deviceName (rig.engine), c.opened);
        EXPECT_EQ (rig.engine.activeInputCount(), 2);
        EXPECT_EQ (rig.engine.sampleRate.load(), 48000.0); // the engine is the device's callback
        EXPECT_GT (calls.elsewhere.load(), 2);
        if (c.allPrepared)
        {
            EXPECT_EQ (calls.onMessageThread.load(), 0);
        }

        // Afterwards the types are the drivers' own: the settings open another card at once.
        const int before = calls.onMessageThread.load();
        auto setup = rig.engine.deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = setup.inputDeviceName = juce::String (c.opened) == "Karta A" ? "Karta B" : "Karta A";
        const auto error = rig.engine.deviceManager.setAudioDeviceSetup (setup, true);
        if (! c.bRefuses)
        {
            EXPECT_TRUE (error.isEmpty()) << error;
            EXPECT_EQ (deviceName (rig.engine), setup.outputDeviceName);
            EXPECT_GT (calls.onMessageThread.load(), before);
        }
        rig.engine.shutdown();
        AudioEngine::deviceStateFile().deleteFile();
    }
}

// The program starts the preparation before its window and engine exist; the engine takes it
// over, also when the worker finished long before.
TEST (EngineDeviceOpening, APreparationStartedBeforeTheEngineIsTakenOver)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    saveSetup ("Fake", "Karta B");
    DriverCalls calls;
    auto prepared = AudioEngine::prepareDevices (twoCardFactory (calls));
    ASSERT_TRUE (waitUntil ([&] { return prepared->isReady(); })) << "the preparation to end";
    for (int i = 0; i < 20; ++i)
        juce::dispatchNextMessageOnSystemQueue (true);

    Rig rig;
    EXPECT_EQ (openAndWait (rig.engine, std::move (prepared)), "");
    EXPECT_EQ (deviceName (rig.engine), "Karta B");
    EXPECT_EQ (calls.onMessageThread.load(), 0);
    EXPECT_GT (calls.elsewhere.load(), 0);
    rig.engine.shutdown();
    AudioEngine::deviceStateFile().deleteFile();
}

// A program that quits while the drivers are still being scanned waits for the worker and leaves
// without a device.
TEST (EngineDeviceOpening, ShutdownDuringThePreparationEndsCleanly)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    AudioEngine::deviceStateFile().deleteFile();
    juce::WaitableEvent scanning, release;
    struct SlowType : FakeDeviceType
    {
        SlowType (juce::WaitableEvent& s, juce::WaitableEvent& r) : FakeDeviceType ("Fake", stereoCard()), started (s), go (r) {}
        void scanForDevices() override
        {
            started.signal();
            go.wait (60000);
        }
        juce::WaitableEvent &started, &go;
    };

    Rig rig;
    rig.engine.deviceManager.typeFactory = [&] (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (new SlowType (scanning, release));
    };
    bool called = false;
    rig.engine.openDevicesInBackground ([&called] (const juce::String&) { called = true; });
    ASSERT_TRUE (scanning.wait (30000)) << "the scan to start";
    EXPECT_TRUE (rig.engine.isOpeningDevices());
    release.signal();
    rig.engine.shutdown();
    for (int i = 0; i < 20; ++i)
        juce::dispatchNextMessageOnSystemQueue (true);
    EXPECT_FALSE (called);
    EXPECT_FALSE (rig.engine.isOpeningDevices());
    EXPECT_EQ (rig.engine.deviceManager.getCurrentAudioDevice(), nullptr);
}

// The real drivers: the JACK server of the tests is found by the worker and plays what was started
// before the device was open, also when the saved state names no device.
TEST (EngineDeviceOpening, PlaysThroughJackOpenedInTheBackground)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";
    const brenvo::test::JackServerLock serverToItself;
    const juce::ScopedJuceInitialiser_GUI messageThread;

    for (const bool namesNoDevice : { false, true })
    {
        SCOPED_TRACE (namesNoDevice ? "<DEVICESETUP/>" : "JACK system");
        AudioEngine::deviceStateFile().deleteFile();
        if (namesNoDevice)
            saveState ("<DEVICESETUP/>");
        else
            saveSetup ("JACK", "system");

        Rig rig;
        auto& track = rig.addAudioTrack();
        track.clips.push_back (audioClip (constantSource (0.25f, 4.0), 0.0, 4.0));
        rig.engine.play();
        const auto error = openAndWait (rig.engine);
        ASSERT_TRUE (error.isEmpty()) << error;
        ASSERT_NE (rig.engine.deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (rig.engine.deviceManager.getCurrentAudioDeviceType(), "JACK");
        // The device counts its connected inputs as it opens and again, on the message thread,
        // when the server tells it of a connection, which a busy machine may do late.
        pumpUntil ([&] { return rig.engine.activeInputCount() >= 2; });
        EXPECT_EQ (rig.engine.activeInputCount(), 2); // the dummy driver's two captures

        EXPECT_TRUE (waitUntil ([&] { return rig.engine.position.load() >= 0.3; })) << "the device clock to move the position";
        EXPECT_NEAR (rig.engine.masterPeakLeft.exchange (0.0f), 0.25f, 0.01f);
        rig.engine.shutdown();
    }
    AudioEngine::deviceStateFile().deleteFile();
}

// The worker found no device (the sound server was still starting): the open scans the drivers
// again and finds the card that is there by then.
TEST (EngineDeviceOpening, ADeviceThatAppearsAfterTheWorkersScanIsStillOpened)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    AudioEngine::deviceStateFile().deleteFile();
    Rig rig;
    rig.engine.deviceManager.typeFactory = [] (juce::OwnedArray<juce::AudioIODeviceType>& types) { types.add (new LateType()); };
    EXPECT_EQ (openAndWait (rig.engine), "");
    EXPECT_EQ (deviceName (rig.engine), "Karta C");
    rig.engine.shutdown();
    AudioEngine::deviceStateFile().deleteFile();
}
