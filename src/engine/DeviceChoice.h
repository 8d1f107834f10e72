#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// Which device the framework's device manager will open at start-up, worked out beforehand from
// the scanned driver types, so that the device can be created before the manager asks for it.
namespace brenvo
{
struct DeviceChoice
{
    juce::String type, output, input; // type empty: no device will be opened

    bool isEmpty() const { return type.isEmpty() || (output.isEmpty() && input.isEmpty()); }
    bool operator== (const DeviceChoice& other) const
    {
        return type == other.type && output == other.output && input == other.input;
    }
};

// What the manager's initialise (inputsWanted, outputsWanted, saved) picks first on `types`, in
// the manager's order and already scanned: the saved setup's type and names when there is one,
// else the default devices of the first type that lists any. A saved device that then fails to
// open, or a default pair without a common sample rate, makes the manager look further; those
// rare cases are not foreseen here.
DeviceChoice expectedDeviceChoice (const juce::Array<juce::AudioIODeviceType*>& types,
                                   const juce::XmlElement* saved, int inputsWanted, int outputsWanted);
} // namespace brenvo
