#pragma once

// A device type without hardware for device-manager tests: devices open at once, report what
// they were asked for and never call back on their own. A device named "Rozbite" refuses to open.

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace brenvo::test
{
struct FakeDeviceSpec
{
    juce::StringArray outputs { "Fake Out A", "Fake Out B" };
    juce::StringArray inputs { "Fake In A" };
    int outputChannels = 2;
    int inputChannels = 2;
    juce::Array<double> rates { 44100.0, 48000.0, 96000.0 };
    juce::Array<int> buffers { 128, 256, 480, 512 };
    int defaultBuffer = 480;
    int outputLatency = 0, inputLatency = 0;
    juce::String failingName = "Rozbite";
    double reportedRateOffset = 0.0; // added to the rate the device reports as current
    int reportedBuffer = 0;          // reported instead of the opened buffer size when not 0
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& typeName, const juce::String& outName, const juce::String& inName, const FakeDeviceSpec& s)
        : AudioIODevice (outName.isNotEmpty() ? outName : inName, typeName), spec (s),
          hasOutput (outName.isNotEmpty()), hasInput (inName.isNotEmpty()),
          broken (outName == s.failingName || inName == s.failingName)
    {
    }

    juce::StringArray getOutputChannelNames() override { return channelNames (hasOutput ? spec.outputChannels : 0, "Out"); }
    juce::StringArray getInputChannelNames() override { return channelNames (hasInput ? spec.inputChannels : 0, "In"); }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.buffers; }
    int getDefaultBufferSize() override { return spec.defaultBuffer; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double sr, int bs) override
    {
        if (broken)
            return lastError = "Device busy";
        inChannels = ins;
        inChannels.setRange (hasInput ? spec.inputChannels : 0, 256, false);
        outChannels = outs;
        outChannels.setRange (hasOutput ? spec.outputChannels : 0, 256, false);
        rate = sr;
        buffer = bs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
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

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (const juce::String& name, FakeDeviceSpec s = {}) : AudioIODeviceType (name), spec (std::move (s)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? spec.inputs : spec.outputs; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr ? -1 : getDeviceNames (asInput).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outName, const juce::String& inName) override
    {
        return new FakeDevice (getTypeName(), outName, inName, spec);
    }

    FakeDeviceSpec spec;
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
} // namespace brenvo::test
