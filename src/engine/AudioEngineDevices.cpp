#include "engine/AudioEngine.h"

// Opens the default device and registers the engine as its callback. The saved device state
// ("zvuk.xml") is not read or written yet. Without any device the engine keeps working (offline
// renders, tests); the caller gets a Czech reason.
void AudioEngine::initialiseDevices (juce::String& error)
{
    error.clear();
    if (! writerThreadStarted)
    {
        writerThread.startThread();
        writerThreadStarted = true;
    }

    const juce::String failure = deviceManager.initialise (8, 2, nullptr, true);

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

// Saving the device state comes with the state files.
void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster*) {}

void AudioEngine::shutdown()
{
    playing.exchange (false);

    // Until recording has its own stop, drop the takes here (their writers flush on deletion).
    if (recording.exchange (false))
    {
        std::vector<RecordingTake> finished;
        {
            const juce::ScopedLock hold (takesLock);
            finished.swap (takes);
        }
    }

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
