/*
 * Moves audio setups between three forms: an in-memory list, a JSON tree and the live state of a
 * juce::AudioDeviceManager. Loading runs from file to JSON tree to list, and saving runs the same
 * way back; the editing calls change only the list, so the caller has to save it afterwards. In
 * JSON the selection is kept as a name instead of an index, and names need not be unique. Device
 * capture and device switching work on single presets and share the hexadecimal channel text.
 */
#include "engine/AudioPresets.h"

#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/JsonValues.h"
#include "platform/UserFolders.h"

// Channel sets compare as text, so "3" and "03" count as different although both mean channels 0
// and 1. The name counts too: a renamed copy is unequal.
bool AudioPreset::operator== (const AudioPreset& o) const
{
    return name == o.name && type == o.type && output == o.output && input == o.input
        && outChannels == o.outChannels && inChannels == o.inChannels
        && rate == o.rate && buffer == o.buffer && bits == o.bits;
}

//==============================================================================
juce::String AudioPresetList::selectedName() const
{
    return hasSelection() ? presets[(size_t) selected].name : juce::String();
}

bool AudioPresetList::addNew (const juce::String& name, AudioPreset current)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return false;

    // Replaces whatever name the caller's preset carried. A name already in the list is accepted
    // and gives a second entry.
    current.name = trimmed;
    presets.push_back (std::move (current));
    selected = (int) presets.size() - 1;
    return true;
}

bool AudioPresetList::renameSelected (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || ! hasSelection())
        return false;

    presets[(size_t) selected].name = trimmed;
    return true;
}

bool AudioPresetList::duplicateSelected()
{
    if (! hasSelection())
        return false;

    auto copy = presets[(size_t) selected];
    // Duplicating twice in a row stacks the suffix, because the copy becomes the selection: "A",
    // "A (kopie)", "A (kopie) (kopie)".
    copy.name << " (kopie)";
    presets.push_back (std::move (copy));
    selected = (int) presets.size() - 1;
    return true;
}

bool AudioPresetList::deleteSelected()
{
    if (! hasSelection())
        return false;

    presets.erase (presets.begin() + selected);
    // Without the reset the index would slide to the next preset: after erasing 1 of 0..2, index 1
    // is the former 2.
    selected = -1;
    return true;
}

bool AudioPresetList::replaceSelected (AudioPreset current)
{
    if (! hasSelection())
        return false;

    // Has to happen before the assignment below, which overwrites the stored name.
    current.name = presets[(size_t) selected].name;
    presets[(size_t) selected] = std::move (current);
    return true;
}

//==============================================================================
juce::File audioPresetsFile()
{
    return brenvo::platform::appDataFolder().getChildFile ("zvuk-predvolby.json");
}

AudioPresetList audioPresetsFromJson (const juce::String& jsonText)
{
    juce::var root;
    juce::String error;
    if (! brenvo::parseJsonChecked (jsonText, root, error))
        return {};
    return audioPresetsFromVar (root);
}

AudioPresetList audioPresetsFromVar (const juce::var& root)
{
    AudioPresetList list;
    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return list;

    if (auto* entries = object->getProperty ("presets").getArray())
    {
        for (const auto& entry : *entries)
        {
            auto* fields = entry.getDynamicObject();
            if (fields == nullptr)
                continue;

            AudioPreset p;
            // Leaves the field at its default when the key is missing; a value of another type is
            // taken as its text.
            const auto text = [fields] (const char* key, juce::String& into)
            {
                if (fields->hasProperty (key))
                    into = fields->getProperty (key).toString();
            };
            text ("name", p.name);
            text ("type", p.type);
            text ("output", p.output);
            text ("input", p.input);
            text ("outChannels", p.outChannels);
            text ("inChannels", p.inChannels);
            // The second arguments still hold the struct's defaults here: 48000.0, 480 and 24.
            p.rate = brenvo::json::toNumber (fields->getProperty ("rate"), p.rate);
            p.buffer = brenvo::json::toInt (fields->getProperty ("buffer"), p.buffer);
            p.bits = brenvo::json::toInt (fields->getProperty ("bits"), p.bits);

            if (p.name.isNotEmpty())
                list.presets.push_back (std::move (p));
        }
    }

    // A missing "last" reads as empty text. It matches nothing, since nameless entries were
    // dropped above, so the selection stays -1.
    const auto last = object->getProperty ("last").toString();
    // Searches from the end so that a preset just added under a taken name is still the selected
    // one after a reload. With three presets i runs 2, 1, 0; with none the body never runs.
    for (int i = (int) list.presets.size(); --i >= 0;)
    {
        if (list.presets[(size_t) i].name == last)
        {
            list.selected = i;
            break;
        }
    }
    return list;
}

AudioPresetList loadAudioPresets (const juce::File& file)
{
    return audioPresetsFromVar (brenvo::readSettingsJson (file, "presets"));
}

juce::var audioPresetsToVar (const AudioPresetList& list)
{
    juce::Array<juce::var> entries;
    for (const auto& p : list.presets)
    {
        // Reference counted: the var made from it below takes ownership, so nothing is deleted by
        // hand.
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", p.name);
        o->setProperty ("type", p.type);
        o->setProperty ("output", p.output);
        o->setProperty ("input", p.input);
        o->setProperty ("outChannels", p.outChannels);
        o->setProperty ("inChannels", p.inChannels);
        o->setProperty ("rate", p.rate);
        o->setProperty ("buffer", p.buffer);
        o->setProperty ("bits", p.bits);
        entries.add (juce::var (o));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("presets", entries);
    root->setProperty ("last", list.selectedName());
    return juce::var (root);
}

bool saveAudioPresets (const juce::File& file, const AudioPresetList& list, juce::String& error)
{
    juce::String writeError;
    if (brenvo::writeJsonFile (file, audioPresetsToVar (list), writeError))
    {
        // Clears a message left from an earlier failed save.
        error.clear();
        return true;
    }

    // The literal has non-ASCII letters, which the plain juce::String constructor does not accept.
    error = juce::String::fromUTF8 ("Předvolby zvuku se nepodařilo uložit: ") + writeError;
    return false;
}

//==============================================================================
juce::String channelSetText (const juce::BigInteger& channels)
{
    // Channels 0 and 1 give "3", channels 2 and 3 give "c", and an empty set gives "0".
    return channels.toString (16);
}

juce::BigInteger channelSetFromText (const juce::String& text)
{
    juce::BigInteger channels;
    channels.parseString (text.trim(), 16);
    return channels;
}

AudioPreset presetFromDevice (juce::AudioDeviceManager& deviceManager, const juce::String& name, int recordBits)
{
    const auto setup = deviceManager.getAudioDeviceSetup();

    AudioPreset p;
    p.name = name;
    p.type = deviceManager.getCurrentAudioDeviceType();
    p.output = setup.outputDeviceName;
    p.input = setup.inputDeviceName;
    p.outChannels = channelSetText (setup.outputChannels);
    p.inChannels = channelSetText (setup.inputChannels);
    p.rate = setup.sampleRate;
    p.buffer = setup.bufferSize;
    p.bits = recordBits;
    return p;
}

juce::String applyPresetToDevice (juce::AudioDeviceManager& deviceManager, const AudioPreset& preset)
{
    // Comes before the setup is read, because device names are looked up within the current type.
    if (preset.type.isNotEmpty() && preset.type != deviceManager.getCurrentAudioDeviceType())
        deviceManager.setCurrentAudioDeviceType (preset.type, true);

    // Starts from the current setup so that fields a preset does not cover keep their values.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = preset.output;
    setup.inputDeviceName = preset.input;
    setup.sampleRate = preset.rate;
    setup.bufferSize = preset.buffer;

    const auto outs = channelSetFromText (preset.outChannels);
    // The flag is set both ways, since the current setup may carry either value. "3" opens
    // channels 0 and 1; "0" or empty text asks for the defaults.
    setup.useDefaultOutputChannels = outs.isZero();
    if (! outs.isZero())
        setup.outputChannels = outs;

    const auto ins = channelSetFromText (preset.inChannels);
    setup.useDefaultInputChannels = ins.isZero();
    if (! ins.isZero())
        setup.inputChannels = ins;

    // True marks the setup as the user's explicit choice, so the device manager includes it in the
    // state it saves.
    return deviceManager.setAudioDeviceSetup (setup, true);
}
