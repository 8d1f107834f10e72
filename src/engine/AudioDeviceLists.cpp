/*
 * Copies what a JUCE device manager offers and currently uses into plain lists, turns them into
 * texts for display, and carries the user's choices back to the manager. The lists are a snapshot,
 * so after a choice they have to be read again. Device, rate, buffer and channel changes go
 * through applyAudioSetup, whose text is empty on success; the device type is switched by a call
 * of its own.
 */
#include "engine/AudioDeviceLists.h"

#include <algorithm>
#include <cmath>

// The cast cuts off any fraction, so 44100.0 reads "44100 Hz".
juce::String sampleRateText (double rate)
{
    return juce::String ((juce::int64) rate) + " Hz";
}

juce::String bufferSizeText (int samples, double rate)
{
    // 512 samples at 48000 Hz are 10.67 ms, shown as 10.7. The lower bound of 1 keeps a rate of 0
    // from dividing by zero.
    const double ms = samples * 1000.0 / std::max (rate, 1.0);
    return juce::String (samples) + juce::String::fromUTF8 (" vzorků (") + juce::String (ms, 1) + " ms)";
}

juce::StringArray AudioDeviceLists::rateTexts() const
{
    juce::StringArray texts;
    for (auto r : sampleRates)
        texts.add (sampleRateText (r));
    return texts;
}

juce::StringArray AudioDeviceLists::bufferTexts() const
{
    juce::StringArray texts;
    // The times are worked out at the rate the device is running at, so the same sizes read
    // differently after a change of rate.
    for (auto n : bufferSizes)
        texts.add (bufferSizeText (n, deviceRate));
    return texts;
}

AudioDeviceLists readAudioDeviceLists (juce::AudioDeviceManager& deviceManager)
{
    AudioDeviceLists lists;

    // Asking for the types first lets the manager create them and pick its current type.
    const auto& types = deviceManager.getAvailableDeviceTypes();
    const auto currentTypeName = deviceManager.getCurrentAudioDeviceType();
    for (auto* type : types)
    {
        // The index is the list's size before the name is added, which is the place the name is
        // about to take. The first match is kept, and an empty type name never matches.
        if (type->getTypeName() == currentTypeName && type->getTypeName().isNotEmpty() && lists.currentType < 0)
            lists.currentType = lists.typeNames.size();
        lists.typeNames.add (type->getTypeName());
    }
    lists.hasAsio = lists.typeNames.contains ("ASIO");

    const auto setup = deviceManager.getAudioDeviceSetup();
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        lists.outputNames = type->getDeviceNames (false);
        lists.inputNames = type->getDeviceNames (true);
    }
    // An empty name in the setup means that no device is chosen. It gives -1 without a search, so
    // it cannot match a blank entry.
    const auto indexOf = [] (const juce::StringArray& names, const juce::String& name)
    {
        return name.isEmpty() ? -1 : names.indexOf (name);
    };
    lists.currentOutput = indexOf (lists.outputNames, setup.outputDeviceName);
    lists.currentInput = indexOf (lists.inputNames, setup.inputDeviceName);

    // With no device open, all fields filled in this block keep their defaults, and hasDevice
    // tells readers not to rely on them.
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        lists.hasDevice = true;
        lists.deviceRate = device->getCurrentSampleRate();
        lists.deviceBuffer = device->getCurrentBufferSizeSamples();
        lists.outputLatency = device->getOutputLatencyInSamples();
        lists.inputLatency = device->getInputLatencyInSamples();

        for (auto r : device->getAvailableSampleRates())
            lists.sampleRates.push_back (r);
        for (auto n : device->getAvailableBufferSizes())
            lists.bufferSizes.push_back (n);

        // The last match wins, as the boxes show it.
        for (size_t i = 0; i < lists.sampleRates.size(); ++i)
            if (std::abs (lists.sampleRates[i] - lists.deviceRate) < 1.0)
                lists.currentRate = (int) i;
        // Buffer sizes are whole numbers and compared exactly, whereas rates count as equal when
        // less than 1 Hz apart. Without a match the current index keeps its default.
        for (size_t i = 0; i < lists.bufferSizes.size(); ++i)
            if (lists.bufferSizes[i] == lists.deviceBuffer)
                lists.currentBuffer = (int) i;

        lists.numOutputs = std::min (AudioDeviceLists::maxChannels, device->getOutputChannelNames().size());
        lists.numInputs = std::min (AudioDeviceLists::maxChannels, device->getInputChannelNames().size());
        // The channel counts above are capped at maxChannels, but these sets are not, so they can
        // hold bits beyond the counts.
        lists.activeOutputs = device->getActiveOutputChannels();
        lists.activeInputs = device->getActiveInputChannels();
    }
    return lists;
}

LatencyLine latencyLine (const AudioDeviceLists& lists)
{
    LatencyLine line;
    if (! lists.hasDevice)
    {
        line.text = juce::String::fromUTF8 ("Žádné zařízení");
        return line;
    }

    const double rate = std::max (lists.deviceRate, 1.0);
    // In tenths as shown, so that the round trip is the sum of the parts as they read and
    // "25,0 ms" is never drawn in the slow colour.
    const auto tenths = [rate] (int samples) { return std::round (samples * 10000.0 / rate) / 10.0; };
    // Three parts of 128 samples at 48000 Hz are 2.67 ms each and read 2.7. Their sum is shown as
    // 8.1, where rounding only the total of 384 samples would give 8.0 and not match the parts.
    const double bufferMs = tenths (lists.deviceBuffer), inputMs = tenths (lists.inputLatency),
                 outputMs = tenths (lists.outputLatency);
    const double totalMs = bufferMs + inputMs + outputMs;
    line.hasDevice = true;
    // Adding tenths as doubles can miss by a tiny amount, so the sum is rounded to whole tenths
    // again before comparing: 25.0 gives 250 and is fast, 25.1 gives 251 and is not.
    line.fast = std::round (totalMs * 10.0) <= 250.0;
    // Czech decimal commas. The parts are named, the output's as the top bar names it, and the
    // round trip is shown as their sum.
    auto ms = [] (double v) { return juce::String (v, 1).replaceCharacter ('.', ','); };
    line.text = juce::String::fromUTF8 ("Paměť ") + ms (bufferMs) + " + ";
    // An input latency of 0 is left out of the text. It adds nothing to the total, so the parts
    // shown still make up the sum.
    if (lists.inputLatency > 0)
        line.text << "vstup " << ms (inputMs) << " + ";
    line.text << juce::String::fromUTF8 ("výstup ") << ms (outputMs) << " = odezva asi " << ms (totalMs) << " ms";
    return line;
}

int recordBitsItemId (int bits)
{
    // Item 1 is 16 bits, 2 is 24 and 3 is 32, with any other depth shown as 24. The ids start at 1
    // because a JUCE ComboBox uses 0 for no selection.
    return bits == 16 ? 1 : bits == 32 ? 3 : 2;
}

int recordBitsForItemId (int itemId)
{
    // The inverse of recordBitsItemId. An unknown id, including 0 for no selection, gives 24 bits.
    return itemId == 1 ? 16 : itemId == 3 ? 32 : 24;
}

//==============================================================================
juce::String applyAudioSetup (juce::AudioDeviceManager& deviceManager,
                              const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    // Starts from the setup in use, so a change touches only the fields it sets. The change runs
    // before this function returns, which is why callers may capture by reference. Passing true
    // marks the result as the user's own choice, which the manager includes in its saved state.
    auto setup = deviceManager.getAudioDeviceSetup();
    change (setup);
    return deviceManager.setAudioDeviceSetup (setup, true);
}

juce::String chooseOutputDevice (juce::AudioDeviceManager& dm, const juce::String& name)
{
    // A channel selection belongs to the device it was made for, so a new device starts with its
    // default channels.
    return applyAudioSetup (dm, [&] (auto& s) { s.outputDeviceName = name; s.useDefaultOutputChannels = true; });
}

juce::String chooseInputDevice (juce::AudioDeviceManager& dm, const juce::String& name)
{
    return applyAudioSetup (dm, [&] (auto& s) { s.inputDeviceName = name; s.useDefaultInputChannels = true; });
}

juce::String chooseSampleRate (juce::AudioDeviceManager& dm, double rate)
{
    return applyAudioSetup (dm, [&] (auto& s) { s.sampleRate = rate; });
}

juce::String chooseBufferSize (juce::AudioDeviceManager& dm, int samples)
{
    return applyAudioSetup (dm, [&] (auto& s) { s.bufferSize = samples; });
}

void chooseDeviceType (juce::AudioDeviceManager& dm, const juce::String& typeName)
{
    dm.setCurrentAudioDeviceType (typeName, true);
}

// False means that nothing was tried and error is untouched: no device is open, the channel is
// negative, or it was the last active one. True means the change was sent to the manager, and
// error then tells whether it worked.
bool toggleAudioChannel (juce::AudioDeviceManager& dm, bool isInput, int channel, juce::String& error)
{
    auto* device = dm.getCurrentAudioDevice();
    if (device == nullptr || channel < 0)
        return false;

    auto set = isInput ? device->getActiveInputChannels() : device->getActiveOutputChannels();
    // With channels 0 and 1 active, toggling 1 leaves 0 alone. Toggling 0 next would leave none,
    // so that is refused below.
    set.setBit (channel, ! set[channel]);
    if (set.isZero())
        return false;

    error = applyAudioSetup (dm, [&] (auto& s)
    {
        // The default flag has to be switched off together with setting the channels, because the
        // manager otherwise replaces the set with the default channels.
        if (isInput)
        {
            s.useDefaultInputChannels = false;
            s.inputChannels = set;
        }
        else
        {
            s.useDefaultOutputChannels = false;
            s.outputChannels = set;
        }
    });
    return true;
}
