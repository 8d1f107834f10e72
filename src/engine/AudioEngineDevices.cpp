#include "engine/AudioEngine.h"

#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/JsonValues.h"
#include "platform/UserFolders.h"
#include "platform/XmlText.h"

namespace
{
constexpr int inputChannelsWanted = 8;
constexpr int outputChannelsWanted = 2;

juce::File settingsFile (const char* name)
{
    const auto folder = brenvo::platform::appDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

int legalRecordBits (int bits) { return bits == 16 || bits == 32 ? bits : 24; }

// The bit depth is a word of text; anything larger is not that file.
constexpr juce::int64 recordBitsFileBytes = 4096;

// A state that names no device would open nothing and report no error.
bool namesADevice (const juce::XmlElement& state)
{
    for (const auto* name : { "audioDeviceName", "audioOutputDeviceName", "audioInputDeviceName" })
        if (state.getStringAttribute (name).trim().isNotEmpty())
            return true;
    return false;
}

// The saved device state; empty when there is none or it names no device, so the default opens.
std::unique_ptr<juce::XmlElement> savedDeviceState()
{
    const auto file = AudioEngine::deviceStateFile();
    if (file == juce::File())
        return {};
    auto saved = brenvo::readSettingsXml (file, "DEVICESETUP");
    if (saved != nullptr && ! namesADevice (*saved))
        saved.reset();
    return saved;
}
} // namespace

juce::File AudioEngine::deviceStateFile() { return settingsFile ("zvuk.xml"); }
juce::File AudioEngine::recordBitsFile() { return settingsFile ("nahravani-bity.txt"); }

int AudioEngine::storedRecordBits()
{
    const auto file = recordBitsFile();
    if (file == juce::File())
        return 24;
    return legalRecordBits (brenvo::json::toInt (brenvo::readSettingsText (file, recordBitsFileBytes), 24));
}

void AudioEngine::setRecordBits (int bits)
{
    bits = legalRecordBits (bits);
    recordBits.exchange (bits);

    const auto file = recordBitsFile();
    juce::String error;
    if (file != juce::File() && ! brenvo::writeTextFileAtomically (file, juce::String (bits), error))
        juce::Logger::writeToLog ("nahravani-bity.txt: " + error); // the choice still holds for this run
}

//==============================================================================
// Opens the device saved in "zvuk.xml", else the default one, and registers the engine as its
// callback. Without any device the engine keeps working (offline renders, previews of the
// timeline); the caller gets a Czech reason.
void AudioEngine::initialiseDevices (juce::String& error)
{
    error.clear();
    if (! writerThreadStarted)
    {
        writerThread.startThread();
        writerThreadStarted = true;
    }

    const auto saved = savedDeviceState();
    const bool useSaved = saved != nullptr;

    juce::String failure = deviceManager.initialise (inputChannelsWanted, outputChannelsWanted,
                                                     useSaved ? saved.get() : nullptr, true);

    // A saved device that cannot be opened is forgotten, so the default one gets its chance; so is
    // one the framework opened nothing for without saying why.
    if (useSaved && (failure.isNotEmpty() || deviceManager.getCurrentAudioDevice() == nullptr))
        failure = deviceManager.initialiseWithDefaultDevices (inputChannelsWanted, outputChannelsWanted);

    if (! audioCallbackRegistered)
    {
        deviceManager.addAudioCallback (this);
        deviceManager.addChangeListener (this);
        audioCallbackRegistered = true;
    }

    if (failure.isNotEmpty())
        error = juce::String::fromUTF8 ("Zvukové zařízení se nepodařilo otevřít: ") + failure;
    else if (deviceManager.getCurrentAudioDevice() == nullptr)
        error = juce::String::fromUTF8 ("Nenašel jsem žádné zvukové zařízení. Přehrávání a nahrávání nepůjde, "
                                        "dokud ho nevybereš v nastavení zvuku.");
}

std::unique_ptr<brenvo::DevicePreparation> AudioEngine::prepareDevices (brenvo::DeviceTypeFactory factory)
{
    return std::make_unique<brenvo::DevicePreparation> (std::move (factory), savedDeviceState(),
                                                        inputChannelsWanted, outputChannelsWanted);
}

void AudioEngine::openDevicesInBackground (std::function<void (const juce::String& error)> onOpened,
                                          std::unique_ptr<brenvo::DevicePreparation> prepared)
{
    startWithoutDevice();
    if (openingDevices)
        return;
    openingDevices = true;

    devicePreparation = prepared != nullptr ? std::move (prepared) : prepareDevices (deviceManager.typeFactory);
    devicePreparation->whenReady ([this, onOpened = std::move (onOpened)]
    {
        deviceManager.offerPreparedTypes (devicePreparation->takeTypes());
        juce::String error;
        initialiseDevices (error);
        deviceManager.finishPreparedOpen();
        openingDevices = false;
        if (onOpened != nullptr)
            onOpened (error);
    });
}

void AudioEngine::startWithoutDevice()
{
    if (! writerThreadStarted)
    {
        writerThread.startThread();
        writerThreadStarted = true;
    }
    if (! audioCallbackRegistered)
    {
        deviceManager.addAudioCallback (this);
        deviceManager.addChangeListener (this);
        audioCallbackRegistered = true;
    }
}

// Every change of the device (the settings dialog, or the framework switching by itself) is kept,
// except one that leaves no device open: that state would give no sound at every later start,
// while the last working one may open again.
void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto state = deviceManager.createStateXml();
    const auto file = deviceStateFile();
    if (state == nullptr || file == juce::File() || deviceManager.getCurrentAudioDevice() == nullptr
        || ! namesADevice (*state))
        return;

    juce::String error;
    if (! brenvo::writeTextFileAtomically (file, brenvo::toXmlText (*state), error))
        juce::Logger::writeToLog ("zvuk.xml: " + error); // the device stays as chosen for this run
}

void AudioEngine::shutdown()
{
    // A device still being prepared is dropped with its worker.
    devicePreparation.reset();
    openingDevices = false;
    playing.exchange (false);
    stopRecording();

    if (midiCallbackRegistered)
    {
        deviceManager.removeMidiInputDeviceCallback ({}, this);
        midiCallbackRegistered = false;
    }

    if (audioCallbackRegistered)
    {
        deviceManager.removeAudioCallback (this);
        deviceManager.removeChangeListener (this);
        audioCallbackRegistered = false;
    }

    deviceManager.closeAudioDevice();

    if (writerThreadStarted)
    {
        writerThread.stopThread (2000);
        writerThreadStarted = false;
    }
}

//==============================================================================
double AudioEngine::outputLatencyMs()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return 0.0;
    return device->getOutputLatencyInSamples() * 1000.0 / std::max (device->getCurrentSampleRate(), 1.0);
}

int AudioEngine::activeInputCount()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
}

juce::StringArray AudioEngine::inputChannelNames()
{
    juce::StringArray result;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return result;

    const auto names = device->getInputChannelNames();
    const auto active = device->getActiveInputChannels();
    int unnamed = 0;
    for (int ch = 0; ch <= active.getHighestBit(); ++ch)
    {
        if (! active[ch])
            continue;
        const auto name = names[ch].trim();
        result.add (name.isNotEmpty() ? name : "Vstup " + juce::String (++unnamed));
    }
    return result;
}
