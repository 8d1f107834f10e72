/*
 * Stands in for audio hardware through JUCE's own device interfaces. The device type holds a fixed
 * list of specs; when a device is requested by name, the type copies the matching spec into a new
 * device, which answers queries from that copy. Opening settles the active channels, and starting
 * stores the callback after announcing the device to it. No audio thread exists here, so starting
 * a device leads to no audio blocks.
 */
#pragma once

// A device type of made-up sound cards for the device manager: they open with the channels,
// rate and latencies a test asks for and never call back by themselves, so the test drives the
// engine's callback with its own buffers (see EngineTestKit.h).

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace enginetest
{
struct FakeDeviceSpec
{
    juce::String name;
    // The length of this list is also the number of input channels the card has.
    juce::StringArray inputNames; // an empty name is an unnamed channel
    int numOutputs = 2;
    int inputLatency = 0, outputLatency = 0; // samples
    double rate = 48000.0;
    bool refusesToOpen = false;
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const FakeDeviceSpec& s, const juce::String& typeName) : AudioIODevice (s.name, typeName), spec (s) {}
    // Closing goes through stop(), so a callback still attached is told the device stopped.
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < spec.numOutputs; ++i)
            names.add ("Out " + juce::String (i + 1));
        return names;
    }
    juce::StringArray getInputChannelNames() override { return spec.inputNames; }
    juce::Array<double> getAvailableSampleRates() override { return { spec.rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    // The requested rate and buffer size are ignored: the card runs at its spec's rate with 512
    // samples. A refusal returns before the channel masks or the opened flag change. An empty
    // string means success.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        if (spec.refusesToOpen)
            return lastError = "device refuses to open";
        inputs = ins;
        // Clears requested channels the card lacks. With 2 inputs and bits 0 to 3 requested, the
        // highest bit is 3, so 4 bits from bit 2 are cleared and 0 and 1 remain. An empty mask has
        // highest bit -1, which gives a length of 0.
        inputs.setRange (spec.inputNames.size(), juce::jmax (0, inputs.getHighestBit() + 1), false);
        outputs = outs;
        outputs.setRange (spec.numOutputs, juce::jmax (0, outputs.getHighestBit() + 1), false);
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        // The callback is told before it is stored, so isPlaying() is still false inside
        // audioDeviceAboutToStart when starting from a stopped device.
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        callback = cb;
    }
    void stop() override
    {
        // The pointer is cleared before the call, so stopping again, as close() and the destructor
        // do, sends no second notification.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return spec.rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return spec.outputLatency; }
    int getInputLatencyInSamples() override { return spec.inputLatency; }

    FakeDeviceSpec spec;

private:
    juce::BigInteger inputs, outputs;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::String lastError;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (std::vector<FakeDeviceSpec> specs) : AudioIODeviceType ("Fake"), devices (std::move (specs)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names;
        for (const auto& d : devices)
            names.add (d.name);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? getDeviceNames (false).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    // The output name wins when both are given. The caller owns the returned device; an unknown
    // name gives null, and with duplicate names the first card is used.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto& wanted = outputName.isNotEmpty() ? outputName : inputName;
        for (const auto& d : devices)
            if (d.name == wanted)
                return new FakeDevice (d, getTypeName());
        return nullptr;
    }

private:
    std::vector<FakeDeviceSpec> devices;
};

// Makes the engine's device manager see only the given cards (the first is the default); call
// before initialiseDevices.
inline void useFakeDevices (juce::AudioDeviceManager& manager, std::vector<FakeDeviceSpec> specs)
{
    // The manager creates the platform's device types only while its list is empty, so adding this
    // one first keeps real cards out.
    manager.addAudioDeviceType (std::make_unique<FakeDeviceType> (std::move (specs)));
}

inline FakeDeviceSpec stereoCard (const juce::String& name = "Fake card")
{
    FakeDeviceSpec s;
    s.name = name;
    s.inputNames = { "In 1", "In 2" };
    return s;
}
} // namespace enginetest
