/*
 * Prepares the first audio device on a worker thread and plays the result back to the device
 * manager. The worker wraps each driver type in a PreparedDeviceType, scans it, and lets the one
 * matching the expected choice create its device; then it raises a flag and posts an update. The
 * finished types move from the worker to EngineDeviceManager, which must get them before it first
 * asks for types. Until finishPreparedOpen() the wrappers answer from stored results, and
 * afterwards they only forward.
 */
#include "engine/DevicePreparation.h"

#include <utility>

namespace brenvo
{
namespace
{
// Stands in for one half of the prepared device while the manager checks that the default output
// and input share a sample rate: it only knows the rates the worker read from the real half.
class RatesOnlyDevice : public juce::AudioIODevice
{
public:
    RatesOnlyDevice (const juce::String& name, const juce::String& typeName, juce::Array<double> r)
        : AudioIODevice (name, typeName), rates (std::move (r))
    {
    }

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return rates; }
    juce::Array<int> getAvailableBufferSizes() override { return {}; }
    int getDefaultBufferSize() override { return 0; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return "not a device"; }
    void close() override {}
    bool isOpen() override { return false; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 0; }
    double getCurrentSampleRate() override { return 0.0; }
    int getCurrentBitDepth() override { return 0; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::Array<double> rates;
};

juce::Array<double> ratesOf (juce::AudioIODeviceType& type, const juce::String& output, const juce::String& input)
{
    // The probe lives only until its rates are read. A driver that returns no device yields an
    // empty list, which shares no rate with the other half.
    const std::unique_ptr<juce::AudioIODevice> half (type.createDevice (output, input));
    return half != nullptr ? half->getAvailableSampleRates() : juce::Array<double>();
}
} // namespace

void addSystemDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // A create function returns null when its driver is not built in, so the list may end up with
    // one type or none. The array owns what is added.
    for (auto* type : { juce::AudioIODeviceType::createAudioIODeviceType_ALSA(),
                        juce::AudioIODeviceType::createAudioIODeviceType_JACK() })
        if (type != nullptr)
            types.add (type);
}

//==============================================================================
PreparedDeviceType::PreparedDeviceType (std::unique_ptr<juce::AudioIODeviceType> innerType)
    : AudioIODeviceType (innerType->getTypeName()), inner (std::move (innerType))
{
    // Changes in the inner type's device list arrive at audioDeviceListChanged(), which passes
    // them on to this wrapper's own listeners.
    inner->addListener (this);
}

PreparedDeviceType::~PreparedDeviceType()
{
    device.reset(); // made by the inner type, which must outlive it
    inner->removeListener (this);
}

void PreparedDeviceType::scanNow() { inner->scanForDevices(); }

void PreparedDeviceType::prepareDevice (const DeviceChoice& choice, bool defaults)
{
    prepared = choice;
    // Opening the defaults, the manager first checks that the output and input have a sample
    // rate in common, with a device of each half on its own.
    haveRates = defaults && choice.output.isNotEmpty() && choice.input.isNotEmpty();
    if (haveRates)
    {
        outputRates = ratesOf (*inner, choice.output, {});
        inputRates = ratesOf (*inner, {}, choice.input);
    }
    // Both probes are gone before the real device is created. A null result is harmless:
    // createDevice() then asks the inner type.
    device.reset (inner->createDevice (choice.output, choice.input));
}

// A device that nobody collected is destroyed here, so it does not go on holding the driver.
// Calling this twice changes nothing more.
void PreparedDeviceType::stopAnswering()
{
    answering = false;
    haveRates = false;
    device.reset();
}

void PreparedDeviceType::scanForDevices()
{
    if (! answering)
        inner->scanForDevices();
}

juce::StringArray PreparedDeviceType::getDeviceNames (bool wantInputNames) const { return inner->getDeviceNames (wantInputNames); }
int PreparedDeviceType::getDefaultDeviceIndex (bool forInput) const { return inner->getDefaultDeviceIndex (forInput); }
int PreparedDeviceType::getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const { return inner->getIndexOfDevice (d, asInput); }
bool PreparedDeviceType::hasSeparateInputsAndOutputs() const { return inner->hasSeparateInputsAndOutputs(); }

juce::AudioIODevice* PreparedDeviceType::createDevice (const juce::String& output, const juce::String& input)
{
    if (answering)
    {
        if (device != nullptr && output == prepared.output && input == prepared.input)
            return device.release();
        if (haveRates && input.isEmpty() && output == prepared.output)
            return new RatesOnlyDevice (output, getTypeName(), outputRates);
        if (haveRates && output.isEmpty() && input == prepared.input)
            return new RatesOnlyDevice (input, getTypeName(), inputRates);
    }
    return inner->createDevice (output, input);
}

//==============================================================================
void EngineDeviceManager::offerPreparedTypes (std::vector<std::unique_ptr<PreparedDeviceType>> types)
{
    offered = std::move (types);
}

void EngineDeviceManager::finishPreparedOpen()
{
    // These pointers do not own their types, the manager does, so this must run while the manager
    // still holds them.
    for (auto* type : taken)
        type->stopAnswering();
    taken.clear();
    offered.clear(); // the manager had its types already
}

void EngineDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (offered.empty())
    {
        if (typeFactory != nullptr)
            typeFactory (types);
        return;
    }
    for (auto& type : offered)
    {
        // The pointer is noted before release() empties its owner; from the next line on the type
        // belongs to the manager's array.
        taken.push_back (type.get());
        types.add (type.release());
    }
    // Only empty pointers are left by now. Clearing them sends a later call to the factory.
    offered.clear();
}

//==============================================================================
DevicePreparation::DevicePreparation (DeviceTypeFactory typeFactory, std::unique_ptr<juce::XmlElement> saved,
                                      int inputs, int outputs)
    : juce::Thread ("Brenvo priprava zvuku"), factory (std::move (typeFactory)), savedSetup (std::move (saved)),
      inputsWanted (inputs), outputsWanted (outputs)
{
    // Started in the body, when all members are initialised, because run() reads them at once.
    startThread();
}

void DevicePreparation::whenReady (std::function<void()> action)
{
    // The action is stored before the flag is read. If the worker finished earlier, its update
    // found no action, so another is triggered; if it finishes in between, both may trigger, but
    // the action still runs once.
    onReady = std::move (action);
    if (ready.load())
        triggerAsyncUpdate();
}

DevicePreparation::~DevicePreparation()
{
    // The thread is stopped before the update is cancelled, since the last thing run() does is
    // trigger one. The wait has no time limit.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

std::vector<std::unique_ptr<PreparedDeviceType>> DevicePreparation::takeTypes()
{
    jassert (isReady());
    // The worker no longer touches the types once the flag is up. A second call returns an empty
    // list.
    return std::move (types);
}

void DevicePreparation::run()
{
    juce::OwnedArray<juce::AudioIODeviceType> created;
    if (factory != nullptr)
        factory (created);
    juce::Array<juce::AudioIODeviceType*> scanned;
    while (! created.isEmpty())
    {
        // Taking from the front keeps the factory's order, on which the choice of the first usable
        // type depends.
        types.push_back (std::make_unique<PreparedDeviceType> (std::unique_ptr<juce::AudioIODeviceType> (created.removeAndReturn (0))));
        // Leaving early keeps the flag down and posts nothing, as this object is being destroyed.
        if (threadShouldExit())
            return;
        types.back()->scanNow();
        // The wrappers are on the heap, so these pointers stay valid when the vector grows.
        scanned.add (types.back().get());
    }

    const auto choice = expectedDeviceChoice (scanned, savedSetup.get(), inputsWanted, outputsWanted);
    if (choice.isEmpty())
    {
        // Nothing to open yet: a sound server starting beside the program may be up by the time
        // the manager opens, so its scans go to the drivers again, as they would without a worker.
        for (auto& type : types)
            type->stopAnswering();
    }
    else
        for (auto& type : types)
            if (type->getTypeName() == choice.type && ! threadShouldExit())
                type->prepareDevice (choice, savedSetup == nullptr || ! savedSetup->hasTagName ("DEVICESETUP"));

    // Set after the last change to the types and before the update, so whoever sees it finds them
    // complete.
    ready = true;
    triggerAsyncUpdate();
}

void DevicePreparation::handleAsyncUpdate()
{
    // Emptying the member first makes a second update find nothing to run.
    if (auto action = std::exchange (onReady, nullptr))
        action();
}
} // namespace brenvo
