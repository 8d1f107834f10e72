#pragma once

// A device type without hardware for device-manager and engine tests: devices open at once,
// report what they were asked for and never call back on their own, so an engine test drives the
// callback with its own buffers. A device named like the spec's failingName refuses to open.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace brenvo::test
{
struct FakeDeviceSpec
{
    juce::StringArray outputs { "Fake Out A", "Fake Out B" };
    juce::StringArray inputs { "Fake In A" };
    int outputChannels = 2;
    int inputChannels = 2;
    juce::StringArray inputChannelNames; // used instead of "In 1".. when not empty; "" is an unnamed channel
    juce::Array<double> rates { 44100.0, 48000.0, 96000.0 };
    juce::Array<int> buffers { 128, 256, 480, 512 };
    int defaultBuffer = 480;
    int outputLatency = 0, inputLatency = 0;
    juce::String failingName = "Rozbite";
    double reportedRateOffset = 0.0; // added to the rate the device reports as current
    int reportedBuffer = 0;          // reported instead of the opened buffer size when not 0
};

// One sound card whose single name serves as input and output: stereo in and out, 48 kHz only,
// 512-sample buffers.
inline FakeDeviceSpec stereoCard (const juce::String& name = "Fake card")
{
    FakeDeviceSpec s;
    s.outputs = s.inputs = { name };
    s.rates = { 48000.0 };
    s.buffers = { 512 };
    s.defaultBuffer = 512;
    return s;
}

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& typeName, const juce::String& outName, const juce::String& inName, const FakeDeviceSpec& s)
        : AudioIODevice (outName.isNotEmpty() ? outName : inName, typeName), spec (s),
          hasOutput (outName.isNotEmpty()), hasInput (inName.isNotEmpty()),
          broken (outName == s.failingName || inName == s.failingName)
    {
    }
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return channelNames (hasOutput ? spec.outputChannels : 0, "Out"); }
    juce::StringArray getInputChannelNames() override
    {
        if (hasInput && ! spec.inputChannelNames.isEmpty())
            return spec.inputChannelNames;
        return channelNames (hasInput ? spec.inputChannels : 0, "In");
    }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.buffers; }
    int getDefaultBufferSize() override { return spec.defaultBuffer; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double sr, int bs) override
    {
        if (broken)
            return lastError = "Device busy";
        inChannels = ins;
        inChannels.setRange (getInputChannelNames().size(), 256, false);
        outChannels = outs;
        outChannels.setRange (hasOutput ? spec.outputChannels : 0, 256, false);
        rate = sr;
        buffer = bs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* c) override
    {
        callback = c;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        playing = true;
    }
    void stop() override
    {
        if (playing && callback != nullptr)
            callback->audioDeviceStopped();
        playing = false;
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return spec.reportedBuffer != 0 ? spec.reportedBuffer : buffer; }
    double getCurrentSampleRate() override { return rate + spec.reportedRateOffset; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outChannels; }
    juce::BigInteger getActiveInputChannels() const override { return inChannels; }
    int getOutputLatencyInSamples() override { return spec.outputLatency; }
    int getInputLatencyInSamples() override { return spec.inputLatency; }
    int getXRunCount() const noexcept override { return xruns.load(); }

    // Drops the test reports as the device's own, from any thread.
    std::atomic<int> xruns { 0 };

private:
    static juce::StringArray channelNames (int n, const char* prefix)
    {
        juce::StringArray names;
        for (int i = 0; i < n; ++i)
            names.add (juce::String (prefix) + " " + juce::String (i + 1));
        return names;
    }

    FakeDeviceSpec spec;
    bool hasOutput, hasInput, broken;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger inChannels, outChannels;
    double rate = 0.0;
    int buffer = 0;
    bool opened = false, playing = false;
    juce::String lastError;
};

// A type listing the devices of one or more specs; a device opens with the spec that lists it.
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (const juce::String& name, FakeDeviceSpec s = {}) : FakeDeviceType (name, std::vector<FakeDeviceSpec> { std::move (s) }) {}
    FakeDeviceType (const juce::String& name, std::vector<FakeDeviceSpec> s) : AudioIODeviceType (name), specs (std::move (s)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        for (const auto& s : specs)
            names.addArray (wantInputNames ? s.inputs : s.outputs);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr ? -1 : getDeviceNames (asInput).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outName, const juce::String& inName) override
    {
        return new FakeDevice (getTypeName(), outName, inName, specFor (outName, inName));
    }

private:
    const FakeDeviceSpec& specFor (const juce::String& outName, const juce::String& inName) const
    {
        for (const auto& s : specs)
            if (outName.isNotEmpty() ? s.outputs.contains (outName) : s.inputs.contains (inName))
                return s;
        return specs.front();
    }

    std::vector<FakeDeviceSpec> specs;
};

// A device manager that offers only the given fake types (none of the machine's own).
class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    explicit FakeDeviceManager (std::vector<std::pair<juce::String, FakeDeviceSpec>> types = { { "Fake", {} } })
        : typesToCreate (std::move (types))
    {
    }

    // Opens the first type's default devices with two inputs and two outputs.
    juce::String openDefault() { return initialise (2, 2, nullptr, false); }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& list) override
    {
        for (auto& [name, spec] : typesToCreate)
            list.add (new FakeDeviceType (name, spec));
    }

private:
    std::vector<std::pair<juce::String, FakeDeviceSpec>> typesToCreate;
};

// Makes a manager that has not scanned yet (such as the engine's) see only the given cards, as one
// type "Fake"; the first card is the default.
inline void useFakeDevices (juce::AudioDeviceManager& manager, std::vector<FakeDeviceSpec> cards)
{
    manager.addAudioDeviceType (std::make_unique<FakeDeviceType> ("Fake", std::move (cards)));
}
} // namespace brenvo::test
