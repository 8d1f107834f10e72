/*
 * Checks how the state of a JUCE device manager is read into an AudioDeviceLists and how choices
 * are sent back to it. The plain tests cover texts computed from numbers alone; the fixture's
 * tests need a live message thread and drive a fake manager, or a real one in the JACK test. Their
 * usual path is to open a device, choose or toggle something, then read the lists or the device
 * again, since a list read earlier describes the earlier state. In the lists an index of -1 stands
 * for no selection, and an empty text from a choice means success.
 */
#include "engine/AudioDeviceLists.h"

#include "support/FakeAudioDevice.h"
#include "support/JackServerLock.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace juce
{
// The Linux message loop's single step; JUCE's modal loops are compiled out in this program.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using brenvo::test::FakeDeviceManager;
using brenvo::test::FakeDeviceSpec;

namespace
{
// The expected texts hold Czech letters as UTF-8 bytes. juce::String's plain const char*
// constructor is meant for ASCII, so such literals must be converted explicitly.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The device manager announces its changes through the message queue.
struct DeviceListsTest : ::testing::Test
{
    // A fixture member outlives the locals of the test body, so each device manager is destroyed
    // while the message manager still exists.
    juce::ScopedJuceInitialiser_GUI messageThread;
};

// The highest channel comes first and leading zeros are dropped: channels 0, 1 and 3 read "1011",
// and an empty set reads "0".
juce::String bitsText (const juce::BigInteger& b) { return b.toString (2); }

// A JACK server makes a new connection visible at its next cycle, which a busy machine delays; the
// device then hears of it through the message queue. So the channels a device uses are waited for.
bool messagesUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is tested before the deadline, so one that already holds returns true without
    // handling a message.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Passing true makes the call return at once on an empty queue. The sleep then keeps the
        // loop from spinning, while waiting messages are handled one after another without a
        // pause.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

// Asks the manager for its device on each call, because a reopen may replace the object. "(none)"
// equals no bit text, so a wait for certain channels goes on while there is no device.
juce::String activeOutputsOf (juce::AudioDeviceManager& dm)
{
    auto* device = dm.getCurrentAudioDevice();
    return device == nullptr ? juce::String ("(none)") : bitsText (device->getActiveOutputChannels());
}
} // namespace

TEST (AudioDeviceLists, ItemTexts)
{
    EXPECT_EQ (sampleRateText (44100.0), "44100 Hz");
    // The fraction is cut off, not rounded.
    EXPECT_EQ (sampleRateText (44099.9), "44099 Hz");
    EXPECT_EQ (bufferSizeText (480, 48000.0), cz ("480 vzorků (10.0 ms)"));
    // 256 / 44100 s is 5.805 ms, shown with one decimal.
    EXPECT_EQ (bufferSizeText (256, 44100.0), cz ("256 vzorků (5.8 ms)"));
    EXPECT_EQ (bufferSizeText (64, 0.0), cz ("64 vzorků (64000.0 ms)")) << "a rate of 0 counts as 1";

    // Only 16 and 32 bits have items of their own besides 24; other depths, such as 8 and 20, fall
    // to the 24-bit item. The unknown item id 0 below falls back to 24 bits too.
    const struct { int bits; int id; } table[] { { 16, 1 }, { 24, 2 }, { 32, 3 }, { 8, 2 }, { 20, 2 } };
    for (const auto& row : table)
        EXPECT_EQ (recordBitsItemId (row.bits), row.id) << row.bits;
    EXPECT_EQ (recordBitsForItemId (1), 16);
    EXPECT_EQ (recordBitsForItemId (2), 24);
    EXPECT_EQ (recordBitsForItemId (3), 32);
    EXPECT_EQ (recordBitsForItemId (0), 24);
}

TEST (AudioDeviceLists, LatencyLine)
{
    AudioDeviceLists lists;
    EXPECT_EQ (latencyLine (lists).text, cz ("Žádné zařízení"));
    EXPECT_FALSE (latencyLine (lists).hasDevice);

    // Each part named, the output's as the top bar names it, and the round trip their sum as
    // the parts read.
    lists.hasDevice = true;
    // Each part is samples * 1000 / rate: 725 at 48000 Hz is 15.1 ms. An input latency of 0 leaves
    // its part out, while an output of 0 is still written. The second and third rows bracket the
    // limit for "fast": 25.0 ms still counts, 25.1 does not.
    const struct { double rate; int buffer, input, output; const char* text; bool fast; } table[] {
        { 48000.0, 480, 0, 0, "Paměť 10,0 + výstup 0,0 = odezva asi 10,0 ms", true },
        { 48000.0, 480, 240, 480, "Paměť 10,0 + vstup 5,0 + výstup 10,0 = odezva asi 25,0 ms", true },
        { 48000.0, 480, 0, 725, "Paměť 10,0 + výstup 15,1 = odezva asi 25,1 ms", false },
        { 44100.0, 256, 0, 256, "Paměť 5,8 + výstup 5,8 = odezva asi 11,6 ms", true },
        // The JACK server the tests run: 10,666… ms twice reads 10,7 twice and 21,4 in all.
        { 48000.0, 512, 0, 512, "Paměť 10,7 + výstup 10,7 = odezva asi 21,4 ms", true },
        { 48000.0, 2048, 0, 0, "Paměť 42,7 + výstup 0,0 = odezva asi 42,7 ms", false },
    };
    for (const auto& row : table)
    {
        // The same lists object serves every row, so all four numbers are set each time and
        // nothing carries over from the row before.
        lists.deviceRate = row.rate;
        lists.deviceBuffer = row.buffer;
        lists.inputLatency = row.input;
        lists.outputLatency = row.output;
        const auto line = latencyLine (lists);
        EXPECT_EQ (line.text, cz (row.text));
        EXPECT_EQ (line.fast, row.fast) << row.text;
    }
}

TEST_F (DeviceListsTest, ListsFollowTheDeviceManager)
{
    FakeDeviceSpec wide;
    wide.outputs = { "Velka Out" };
    wide.inputs = { "Velka In" };
    // More outputs than the 16 toggles allowed, and fewer inputs, so one count is cut and the
    // other is not.
    wide.outputChannels = 24;
    wide.inputChannels = 5;
    wide.rates = { 44100.0, 48000.0 };
    wide.reportedRateOffset = -0.5; // the device says 44099.5 or 47999.5
    wide.outputLatency = 100;
    wide.inputLatency = 20;
    FakeDeviceSpec nameless;
    // A default spec already has device names, so they are cleared to get a type that offers no
    // devices.
    nameless.outputs.clear();
    nameless.inputs.clear();
    FakeDeviceManager dm ({ { "Fake", {} }, { "", nameless }, { "Velka", wide } });

    // Nothing is open yet: the types are known and the first is current, but rates, buffers and
    // channels stay empty because they come from an open device.
    auto lists = readAudioDeviceLists (dm);
    EXPECT_EQ (lists.typeNames, juce::StringArray ({ "Fake", "", "Velka" })) << "empty names keep the indexes aligned";
    EXPECT_EQ (lists.currentType, 0);
    EXPECT_FALSE (lists.hasAsio);
    EXPECT_FALSE (lists.hasDevice);
    EXPECT_TRUE (lists.sampleRates.empty() && lists.bufferSizes.empty());
    EXPECT_EQ (lists.numOutputs + lists.numInputs, 0);
    EXPECT_EQ (lists.currentOutput, -1);

    ASSERT_TRUE (dm.openDefault().isEmpty());
    lists = readAudioDeviceLists (dm);
    EXPECT_TRUE (lists.hasDevice);
    EXPECT_EQ (lists.outputNames, juce::StringArray ({ "Fake Out A", "Fake Out B" }));
    EXPECT_EQ (lists.inputNames, juce::StringArray ({ "Fake In A" }));
    EXPECT_EQ (lists.currentOutput, 0);
    EXPECT_EQ (lists.currentInput, 0);
    EXPECT_EQ (lists.rateTexts(), juce::StringArray ({ "44100 Hz", "48000 Hz", "96000 Hz" }));
    EXPECT_EQ (lists.currentRate, 0);
    // The time uses the device's rate, here the first listed one: 480 / 44100 s is 10.9 ms.
    EXPECT_EQ (lists.bufferTexts()[2], cz ("480 vzorků (10.9 ms)"));
    EXPECT_EQ (lists.currentBuffer, 2);
    EXPECT_EQ (lists.numOutputs, 2);
    EXPECT_EQ (bitsText (lists.activeOutputs), "11");

    // Changing the type also opens a device of that type, which is why the next read must find
    // one.
    chooseDeviceType (dm, "Velka");
    lists = readAudioDeviceLists (dm);
    EXPECT_EQ (lists.currentType, 2);
    ASSERT_TRUE (lists.hasDevice);
    EXPECT_EQ (lists.deviceRate, 44099.5);
    EXPECT_EQ (lists.currentRate, 0) << "within 1 Hz selects the listed rate";
    EXPECT_EQ (lists.numOutputs, 16) << "at most 16 toggles";
    EXPECT_EQ (lists.numInputs, 5);
    EXPECT_EQ (lists.outputLatency + lists.inputLatency, 120);
}

TEST_F (DeviceListsTest, AnUnlistedBufferSizeSelectsNothingAndAsioIsSeen)
{
    FakeDeviceSpec odd;
    // A size absent from the device's own list must give -1, not the nearest entry.
    odd.reportedBuffer = 333;
    FakeDeviceManager dm ({ { "ASIO", odd } });
    ASSERT_TRUE (dm.openDefault().isEmpty());

    const auto lists = readAudioDeviceLists (dm);
    EXPECT_TRUE (lists.hasAsio);
    EXPECT_EQ (lists.deviceBuffer, 333);
    EXPECT_EQ (lists.currentBuffer, -1);
}

TEST_F (DeviceListsTest, ChoicesReopenTheDevice)
{
    FakeDeviceSpec spec;
    spec.outputChannels = 4;
    // The fake refuses to open the device named "Rozbite".
    spec.outputs = { "Fake Out A", "Fake Out B", "Rozbite" };
    FakeDeviceManager dm ({ { "Fake", spec } });
    ASSERT_TRUE (dm.openDefault().isEmpty());

    EXPECT_TRUE (chooseSampleRate (dm, 96000.0).isEmpty());
    EXPECT_TRUE (chooseBufferSize (dm, 128).isEmpty());
    // Fetched only after both choices, since either may reopen the device and leave an older
    // pointer invalid.
    auto* device = dm.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);

    // The set chosen by hand is not carried to another output device: it opens its first
    // channels, as many as were active (the framework's default channels).
    juce::String error;
    // The flag false means outputs and the index counts from 0. Channels 0 and 1 were on, so
    // adding 3 gives "1011".
    ASSERT_TRUE (toggleAudioChannel (dm, false, 3, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (bitsText (dm.getCurrentAudioDevice()->getActiveOutputChannels()), "1011");
    EXPECT_TRUE (chooseOutputDevice (dm, "Fake Out B").isEmpty());
    device = dm.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Fake Out B");
    // Three channels were active on the old device, so the new one opens its first three; the gap
    // at channel 2 is gone.
    EXPECT_EQ (bitsText (device->getActiveOutputChannels()), "111");
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0) << "the rate stays";

    // A device that refuses to open: the manager's text comes back and nothing is open.
    const auto refused = chooseOutputDevice (dm, "Rozbite");
    EXPECT_EQ (refused, "Device busy");
    const auto lists = readAudioDeviceLists (dm);
    EXPECT_FALSE (lists.hasDevice);
    EXPECT_EQ (lists.currentOutput, -1);
    EXPECT_FALSE (toggleAudioChannel (dm, false, 0, error)) << "no device, nothing to switch";

    // A failed open must not block later choices: picking a working device starts from no device
    // at all.
    EXPECT_TRUE (chooseOutputDevice (dm, "Fake Out A").isEmpty());
    EXPECT_NE (dm.getCurrentAudioDevice(), nullptr);
}

TEST_F (DeviceListsTest, TheLastActiveChannelStaysOn)
{
    FakeDeviceManager dm;
    ASSERT_TRUE (dm.openDefault().isEmpty());
    juce::String error;

    // Both outputs start on, so this switches channel 1 off and leaves channel 0 as the last.
    ASSERT_TRUE (toggleAudioChannel (dm, false, 1, error));
    EXPECT_EQ (bitsText (dm.getCurrentAudioDevice()->getActiveOutputChannels()), "1");
    // Switching off the last channel returns false and leaves the active set as it was.
    EXPECT_FALSE (toggleAudioChannel (dm, false, 0, error));
    EXPECT_EQ (bitsText (dm.getCurrentAudioDevice()->getActiveOutputChannels()), "1");
    ASSERT_TRUE (toggleAudioChannel (dm, false, 1, error));
    EXPECT_EQ (bitsText (dm.getCurrentAudioDevice()->getActiveOutputChannels()), "11");

    // The flag true means inputs. Only channel 1 stays on, and the outputs keep their own set.
    ASSERT_TRUE (toggleAudioChannel (dm, true, 0, error));
    EXPECT_EQ (bitsText (dm.getCurrentAudioDevice()->getActiveInputChannels()), "10");
    EXPECT_EQ (bitsText (dm.getCurrentAudioDevice()->getActiveOutputChannels()), "11");
    // The rule protects whichever channel is last, not just channel 0.
    EXPECT_FALSE (toggleAudioChannel (dm, true, 1, error));

    // Hand-picked channels are part of the state the manager saves.
    const auto xml = dm.createStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("audioDeviceInChans"), "10");
}

TEST_F (DeviceListsTest, JackDummyDriver)
{
    if (std::getenv ("BRENVO_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK server (./brenvo test starts one)";
    // Declared before the manager, so it is released only after the manager is destroyed.
    const brenvo::test::JackServerLock serverToItself;

    juce::AudioDeviceManager dm;
    auto lists = readAudioDeviceLists (dm);
    EXPECT_TRUE (lists.typeNames.contains ("ALSA"));
    ASSERT_TRUE (lists.typeNames.contains ("JACK"));
    EXPECT_FALSE (lists.hasAsio);

    chooseDeviceType (dm, "JACK");
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), "JACK");
    lists = readAudioDeviceLists (dm);
    ASSERT_TRUE (lists.outputNames.contains ("system")) << lists.outputNames.joinIntoString (", ");
    // A server starved on a busy machine may drop a new client before its ports connect: after a
    // wait that timed out, the device is opened once more.
    bool connected = false;
    // At most two attempts, each waiting up to 30 seconds for both outputs. A failed choice ends
    // the test at once instead of using up an attempt.
    for (int attempt = 0; attempt < 2 && ! connected; ++attempt)
    {
        // Closing first makes the same choice count as a new opening; the manager can treat an
        // unchanged setup on an open device as nothing to do.
        if (attempt > 0)
            dm.closeAudioDevice();
        ASSERT_TRUE (chooseOutputDevice (dm, "system").isEmpty());
        ASSERT_TRUE (chooseInputDevice (dm, "system").isEmpty());
        connected = messagesUntil ([&] { return activeOutputsOf (dm) == "11"; });
    }
    EXPECT_TRUE (connected) << activeOutputsOf (dm);
    lists = readAudioDeviceLists (dm);
    ASSERT_TRUE (lists.hasDevice);
    EXPECT_EQ (lists.typeNames[lists.currentType], "JACK");
    EXPECT_EQ (lists.outputNames[lists.currentOutput], "system");
    EXPECT_EQ (lists.deviceRate, 48000.0);
    // -1 would mean the rate is not listed, so it is ruled out before serving as an index.
    ASSERT_GE (lists.currentRate, 0);
    EXPECT_EQ (lists.rateTexts()[lists.currentRate], "48000 Hz");
    EXPECT_EQ (lists.deviceBuffer, 512);
    ASSERT_GE (lists.currentBuffer, 0);
    EXPECT_EQ (lists.bufferTexts()[lists.currentBuffer], cz ("512 vzorků (10.7 ms)"));
    // Only the start is compared, because the rest depends on the latencies the device reports.
    // 512 / 48000 s is 10.7 ms, written here with a decimal comma.
    EXPECT_TRUE (latencyLine (lists).text.startsWith (cz ("Paměť 10,7 + "))) << latencyLine (lists).text;
    ASSERT_GE (lists.numOutputs, 2);
    EXPECT_EQ (lists.activeOutputs.countNumberOfSetBits(), 2);

    juce::String error;
    ASSERT_TRUE (toggleAudioChannel (dm, false, 1, error));
    EXPECT_TRUE (error.isEmpty()) << error;
    // The toggle returns before the port change has to be visible, so the new set is waited for
    // before the lists are read.
    EXPECT_TRUE (messagesUntil ([&] { return activeOutputsOf (dm) == "1"; })) << activeOutputsOf (dm);
    lists = readAudioDeviceLists (dm);
    EXPECT_EQ (bitsText (lists.activeOutputs), "1");
    EXPECT_FALSE (toggleAudioChannel (dm, false, 0, error));

    dm.closeAudioDevice();
}
