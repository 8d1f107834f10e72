/*
 * Reduces a saved setup, or the drivers' own defaults, to one type name and two device names,
 * reading only the lists the types already hold. A DEVICESETUP element decides the result even
 * when no type lists its devices; without one, the first type with any device does. No device is
 * created here.
 */
#include "engine/DeviceChoice.h"

namespace brenvo
{
namespace
{
// Case and outer spaces are ignored, so a saved "usb audio " finds "USB Audio".
bool lists (juce::AudioIODeviceType& type, bool inputs, const juce::String& name)
{
    for (const auto& listed : type.getDeviceNames (inputs))
        if (listed.trim().equalsIgnoreCase (name.trim()))
            return true;
    return false;
}

juce::AudioIODeviceType* typeNamed (const juce::Array<juce::AudioIODeviceType*>& types, const juce::String& name)
{
    for (auto* type : types)
        if (type->getTypeName() == name)
            return type;
    return nullptr;
}

juce::String defaultName (juce::AudioIODeviceType& type, bool inputs, int wanted)
{
    const auto names = type.getDeviceNames (inputs);
    if (wanted <= 0 || names.isEmpty())
        return {};
    const int index = type.getDefaultDeviceIndex (inputs);
    // An index outside the list, such as -1, or 2 with two names, falls back to the first name.
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : names[0];
}
} // namespace

DeviceChoice expectedDeviceChoice (const juce::Array<juce::AudioIODeviceType*>& types,
                                   const juce::XmlElement* saved, int inputsWanted, int outputsWanted)
{
    DeviceChoice choice;
    if (saved != nullptr && saved->hasTagName ("DEVICESETUP"))
    {
        const auto both = saved->getStringAttribute ("audioDeviceName");
        choice.input = both.isNotEmpty() ? both : saved->getStringAttribute ("audioInputDeviceName");
        choice.output = both.isNotEmpty() ? both : saved->getStringAttribute ("audioOutputDeviceName");
        choice.type = saved->getStringAttribute ("deviceType");
        if (typeNamed (types, choice.type) == nullptr)
        {
            // With the saved type missing, this first type stands unless the loop finds one
            // listing either saved device. The device names stay as saved.
            choice.type = types.isEmpty() ? juce::String() : types.getFirst()->getTypeName();
            for (auto* type : types)
                if ((choice.input.isNotEmpty() && lists (*type, true, choice.input))
                    || (choice.output.isNotEmpty() && lists (*type, false, choice.output)))
                {
                    choice.type = type->getTypeName();
                    break;
                }
        }
        return choice;
    }

    for (auto* type : types)
    {
        if (type->getDeviceNames (true).isEmpty() && type->getDeviceNames (false).isEmpty())
            continue;
        choice.type = type->getTypeName();
        choice.output = defaultName (*type, false, outputsWanted);
        choice.input = defaultName (*type, true, inputsWanted);
        // The search ends here even when a wanted direction came out empty: a type with inputs
        // only still wins over a later one that has outputs.
        break;
    }
    return choice;
}
} // namespace brenvo
