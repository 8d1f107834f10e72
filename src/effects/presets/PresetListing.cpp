// Listing presets and turning an entry back into effect slots.
#include "effects/presets/PresetFiles.h"

#include "effects/EffectJson.h"
#include "effects/EffectTypes.h"
#include "effects/presets/BuiltinChainPresets.h"
#include "platform/GuardedReader.h"
#include "platform/RegularFile.h"

namespace brenvo
{
namespace
{
// A preset file's JSON object, or void when it cannot be read, is refused by the guarded reader,
// is no effect preset or holds more effects than a chain takes.
juce::var readEffectPreset (const juce::File& file)
{
    juce::var value;
    juce::String error;
    if (! readJsonFile (file, value, error, maxPresetFileBytes))
        return {};
    // getProperty on JSON that is not an object gives the default, so a bare array or number fails
    // this test as well.
    if (value.getProperty ("format", {}).toString() != "brenvo-effects")
        return {};
    // Only an array is measured. A preset without one passes and is listed with no effect labels.
    if (const auto effects = value.getProperty ("effects", {}); effects.isArray() && ! presetEffectsFit (effects))
        return {};
    return value;
}
} // namespace

juce::String effectLabel (const juce::var& effectObject)
{
    const auto type = effectObject.getProperty ("type", {}).toString();
    if (type == "plugin")
    {
        const auto name = effectObject.getProperty ("name", {}).toString();
        return name.isNotEmpty() ? name : juce::String ("Plugin");
    }
    // The built-in types are numbered from 0 up to, but not including, plugin, so the loop covers
    // them without reaching the plug-in type. An id that none of them has falls through and is
    // shown as written.
    for (int t = 0; t < plugin; ++t)
        if (effectTypeInfo (t).id == type)
            return effectTypeInfo (t).name;
    return type;
}

// Anything but an array adds nothing. Labels are appended and hasPlugin is never reset, so this is
// meant for a fresh entry.
void PresetEntry::readEffects (const juce::var& effects)
{
    if (const auto* elements = effects.getArray())
        for (const auto& element : *elements)
        {
            effectLabels.add (effectLabel (element));
            if (! hasPlugin)
                hasPlugin = element.getProperty ("type", {}).toString() == "plugin";
        }
}

// Each file is read and parsed in full just to be listed, and one that readEffectPreset refuses is
// left out without a message.
void scanPresetFolder (std::vector<PresetEntry>& entries, const juce::File& directory, const juce::String& folderName)
{
    auto files = platform::listUserFiles (directory, ".bvfx");
    sortIgnoringCase (files);

    for (const auto& file : files)
    {
        const auto value = readEffectPreset (file);
        if (value.isVoid())
            continue;
        PresetEntry entry;
        // The name comes from the file, not from the JSON's "name" key. The two can differ,
        // because savePresetFile stores the name as typed but writes under its legal form.
        entry.name = file.getFileNameWithoutExtension();
        entry.folder = folderName;
        entry.file = file;
        entry.readEffects (value.getProperty ("effects", {}));
        entries.push_back (std::move (entry));
    }
}

std::vector<PresetEntry> loadAllPresets()
{
    std::vector<PresetEntry> entries;
    const auto& builtins = builtinChainPresets();
    for (size_t n = 0; n < builtins.size(); ++n)
    {
        PresetEntry entry;
        entry.name = builtins[n].name;
        entry.folder = readyFolderName();
        entry.description = builtins[n].description;
        // The position in the built-in list is what buildPresetChain later passes to
        // makePresetChain, so the order of that list must not change while entries are in use.
        entry.builtinIndex = (int) n;
        for (const auto& step : builtins[n].steps)
            entry.effectLabels.add (effectTypeInfo (step.type).name);
        entries.push_back (std::move (entry));
    }

    const auto root = presetsFolder();
    scanPresetFolder (entries, root, ownFolderName());
    // The search is not recursive: presets are found in the root and one level below it, not
    // deeper.
    auto directories = root.findChildFiles (juce::File::findDirectories, false);
    sortIgnoringCase (directories);
    for (const auto& directory : directories)
        scanPresetFolder (entries, directory, directory.getFileName());
    return entries;
}

std::vector<Effect> buildPresetChain (const PresetEntry& entry, const std::function<int()>& newId)
{
    // Has to come first, because a built-in entry has no file to read.
    if (entry.builtinIndex >= 0)
        return makePresetChain (entry.builtinIndex, newId);

    const auto value = readEffectPreset (entry.file);
    if (value.isVoid())
        return {};
    EffectLinkMap links;
    // The links are needed while the slots are being built, to tell which of them belong together.
    // They are cleared only afterwards, so that the new slots do not carry the file's link numbers
    // into the chain they join.
    auto chain = effectChainFromVar (value.getProperty ("effects", {}), newId, links);
    for (auto& slot : chain)
        slot.link = 0;
    return chain;
}
} // namespace brenvo
