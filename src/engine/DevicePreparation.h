#pragma once

#include "engine/DeviceChoice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Opening the audio device at start-up, split so that the window never waits for the drivers.
// Scanning the drivers and creating a device are slow (each JACK client costs tens of
// milliseconds, and the framework's device manager opens five of them to open one device), so a
// worker does them before the manager is asked; the message thread then opens the device with the
// manager exactly as before, and every scan and device creation the manager asks for during that
// open is answered from what the worker prepared.
namespace brenvo
{
using DeviceTypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

// The system's driver types, in the order the framework's own device manager lists them.
void addSystemDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types);

// A driver type that passes everything to the framework's own type, except during the first open:
// then its scan is the one the worker made and the device it hands out is the one the worker
// created (and, for the manager's sample-rate checks, what the worker learned of its two halves).
class PreparedDeviceType : public juce::AudioIODeviceType,
                           private juce::AudioIODeviceType::Listener
{
public:
    explicit PreparedDeviceType (std::unique_ptr<juce::AudioIODeviceType> inner);
    ~PreparedDeviceType() override;

    // Worker, before the manager sees this type.
    void scanNow();
    void prepareDevice (const DeviceChoice& choice, bool defaults);

    // From now on every call goes to the framework's type: on the message thread, or on the
    // worker before it hands the type over.
    void stopAnswering();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner;
    bool answering = true;
    DeviceChoice prepared;
    std::unique_ptr<juce::AudioIODevice> device;
    bool haveRates = false;
    juce::Array<double> outputRates, inputRates;
};

// The engine's device manager: the driver types come from a factory (tests give fake ones), or
// from a worker's preparation when one was handed over before the manager first needed types.
class EngineDeviceManager : public juce::AudioDeviceManager
{
public:
    DeviceTypeFactory typeFactory { addSystemDeviceTypes };

    // Message thread. Types the manager takes at its first need; kept (and dropped at
    // finishPreparedOpen) when it already had types.
    void offerPreparedTypes (std::vector<std::unique_ptr<PreparedDeviceType>> types);
    void finishPreparedOpen();

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    std::vector<std::unique_ptr<PreparedDeviceType>> offered;
    std::vector<PreparedDeviceType*> taken;
};

// The worker: creates the types with the factory, scans them and prepares the device the saved
// setup (or the defaults) will open. It starts at once, so the program can start it before its
// window exists and hand it to the engine later.
class DevicePreparation : private juce::Thread,
                          private juce::AsyncUpdater
{
public:
    DevicePreparation (DeviceTypeFactory factory, std::unique_ptr<juce::XmlElement> savedSetup,
                       int inputsWanted, int outputsWanted);
    // Waits for the worker: a driver call cannot be abandoned half way.
    ~DevicePreparation() override;

    // Message thread: `action` runs on the message thread once the worker is done (posted, also
    // when it is done already), unless this is deleted first.
    void whenReady (std::function<void()> action);
    bool isReady() const { return ready.load(); }
    // Message thread, once ready.
    std::vector<std::unique_ptr<PreparedDeviceType>> takeTypes();

private:
    void run() override;
    void handleAsyncUpdate() override;

    DeviceTypeFactory factory;
    std::unique_ptr<juce::XmlElement> savedSetup;
    const int inputsWanted, outputsWanted;
    std::function<void()> onReady;
    std::vector<std::unique_ptr<PreparedDeviceType>> types;
    std::atomic<bool> ready { false };
};
} // namespace brenvo
