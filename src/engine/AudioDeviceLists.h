#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <vector>

// What the audio settings dialog shows of a device manager, read in one go. Indexes are into
// the lists here (-1: nothing matches); the dialog's item ids are index + 1.
struct AudioDeviceLists
{
    static constexpr int maxChannels = 16; // toggles shown per direction

    juce::StringArray typeNames; // every type in the manager's order, empty names kept
    int currentType = -1;
    bool hasAsio = false;

    juce::StringArray outputNames, inputNames;
    int currentOutput = -1, currentInput = -1;

    bool hasDevice = false;
    double deviceRate = 0.0;
    int deviceBuffer = 0;
    int outputLatency = 0, inputLatency = 0; // the device's, in samples
    std::vector<double> sampleRates;
    std::vector<int> bufferSizes;
    int currentRate = -1, currentBuffer = -1;

    int numOutputs = 0, numInputs = 0; // channels offered, at most maxChannels each
    juce::BigInteger activeOutputs, activeInputs;

    juce::StringArray rateTexts() const;
    juce::StringArray bufferTexts() const;
};

AudioDeviceLists readAudioDeviceLists (juce::AudioDeviceManager& deviceManager);

// "44100 Hz"; "480 vzorků (10.0 ms)".
juce::String sampleRateText (double rate);
juce::String bufferSizeText (int samples, double rate);

// The latency line: the buffer, the device's input latency (when it reports one) and output
// latency (what the top bar shows) added up to the whole round trip, in ms with one decimal:
// "Paměť 10,7 + výstup 10,7 = odezva asi 21,4 ms"; `fast` when the round trip is at most 25 ms.
// Without a device: "Žádné zařízení".
struct LatencyLine
{
    juce::String text;
    bool hasDevice = false;
    bool fast = false;
};
LatencyLine latencyLine (const AudioDeviceLists& lists);

// The bit-depth box: "16 bit" (id 1), "24 bit (doporučeno)" (id 2), "32 bit (float)" (id 3).
int recordBitsItemId (int bits);
int recordBitsForItemId (int itemId);

// Each change goes straight to the device manager as the user's own choice (so it is part of
// the state the engine saves) and returns the manager's error text, empty on success.
juce::String applyAudioSetup (juce::AudioDeviceManager& deviceManager,
                              const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change);
juce::String chooseOutputDevice (juce::AudioDeviceManager&, const juce::String& name); // default channels
juce::String chooseInputDevice (juce::AudioDeviceManager&, const juce::String& name);  // default channels
juce::String chooseSampleRate (juce::AudioDeviceManager&, double rate);
juce::String chooseBufferSize (juce::AudioDeviceManager&, int samples);
// Opens the type's default devices.
void chooseDeviceType (juce::AudioDeviceManager&, const juce::String& typeName);

// Switches one channel of the current device. Returns false when nothing was tried: no device,
// or the last active channel of its direction, which cannot be switched off.
bool toggleAudioChannel (juce::AudioDeviceManager&, bool isInput, int channel, juce::String& error);
