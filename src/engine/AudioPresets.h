#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <vector>

// One named audio setup of the settings dialog: device type, devices, channel sets, rate,
// buffer size and the bit depth of recordings, applied all at once when chosen.
struct AudioPreset
{
    juce::String name;
    juce::String type;
    juce::String output;
    juce::String input;
    juce::String outChannels; // bit n = channel n, lower-case hexadecimal without prefix
    juce::String inChannels;
    double rate = 48000.0;
    int buffer = 480;
    int bits = 24;

    bool operator== (const AudioPreset&) const;
    bool operator!= (const AudioPreset& other) const { return ! operator== (other); }
};

// The presets in the user's order and the chosen one (-1: none). Every editing call leaves the
// device alone; it only changes the list, and returns false when it changed nothing.
struct AudioPresetList
{
    std::vector<AudioPreset> presets;
    int selected = -1;

    bool hasSelection() const noexcept { return selected >= 0 && selected < (int) presets.size(); }
    juce::String selectedName() const;

    // Appends `current` under the trimmed name and selects it; a blank name adds nothing.
    bool addNew (const juce::String& name, AudioPreset current);
    bool renameSelected (const juce::String& name);
    // Appends a copy of the selected preset named "<name> (kopie)" and selects the copy.
    bool duplicateSelected();
    // Removes the selected preset; nothing is selected afterwards.
    bool deleteSelected();
    // Stores `current` into the selected preset under that preset's own name.
    bool replaceSelected (AudioPreset current);
};

// "zvuk-predvolby.json" in the program's settings folder.
juce::File audioPresetsFile();

// Lenient reading: a text that is no object with a "presets" array gives an empty list; entries
// without a name are dropped, missing values keep their defaults; "last" selects the last preset
// of that name. Numbers are converted without overflow. A file that is broken or holds no
// "presets" array is kept aside, so that the next save loses nothing.
AudioPresetList audioPresetsFromJson (const juce::String& jsonText);
AudioPresetList audioPresetsFromVar (const juce::var& root);
AudioPresetList loadAudioPresets (const juce::File& file);

juce::var audioPresetsToVar (const AudioPresetList& list);
// Written whole through a temporary file; false with a short Czech text when it failed.
bool saveAudioPresets (const juce::File& file, const AudioPresetList& list, juce::String& error);

juce::String channelSetText (const juce::BigInteger& channels);
juce::BigInteger channelSetFromText (const juce::String& text);

// The device manager's current state under a name.
AudioPreset presetFromDevice (juce::AudioDeviceManager& deviceManager, const juce::String& name, int recordBits);

// Switches to the preset's type (an empty type keeps the current one) and opens its devices,
// rate, buffer size and channels (an empty set means the device's default channels). Returns
// the device manager's error text, empty on success. The bit depth is the caller's to apply.
juce::String applyPresetToDevice (juce::AudioDeviceManager& deviceManager, const AudioPreset& preset);
