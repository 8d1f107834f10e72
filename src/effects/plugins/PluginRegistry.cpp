#include "effects/plugins/PluginRegistry.h"

#include "effects/EffectSlots.h"
#include "effects/plugins/PluginEffect.h"
#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"
#include "platform/XmlText.h"

#include <algorithm>
#include <limits>

namespace brenvo
{
namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String quoted (const juce::String& name) { return text ("„") + name + text ("“"); }

} // namespace

juce::File pluginListFile() { return platform::appDataFolder().getChildFile ("pluginy.xml"); }
juce::File blocklistFile() { return pluginListFile().getSiblingFile ("pluginy-zablokovane.txt"); }
juce::File crashFlagFile() { return pluginListFile().getSiblingFile ("nacita-plugin.flag"); }
juce::File scanPedalFile() { return pluginListFile().getSiblingFile ("pluginy.pedal"); }

void initialisePluginSupport()
{
    auto& registry = PluginRegistry::instance();
    registry.loadKnownList();
    registry.loadBlocklist();
    pluginEffectFactory() = createPluginEffectProcessor;
}

PluginRegistry& PluginRegistry::instance()
{
    static PluginRegistry registry;
    return registry;
}

PluginRegistry::PluginRegistry()
{
    // JUCE's leak counters are statics too: making one description before the registry is
    // complete has its counter outlive the registry's list at exit.
    {
        juce::PluginDescription first;
        juce::ignoreUnused (first);
    }

    formatManager.addFormat (new juce::VST3PluginFormat());
    pluginListFile().getParentDirectory().createDirectory();
}

void PluginRegistry::loadKnownList()
{
    if (auto xml = readSettingsXml (pluginListFile(), "KNOWNPLUGINS"))
        knownPlugins.recreateFromXml (*xml);
}

bool PluginRegistry::saveKnownList (juce::String* error)
{
    juce::String failure;
    const auto list = toXmlText (*knownPlugins.createXml());
    // A list the next start would refuse and set aside is not written: the old one stays.
    bool ok = xmlWithinLimits (list, settingsReadLimits, failure);
    if (ok && (juce::int64) list.getNumBytesAsUTF8() > maxSettingsFileBytes)
    {
        failure = text ("Seznam pluginů by byl větší, než program přečte.");
        ok = false;
    }
    if (ok)
        ok = writeTextFileAtomically (pluginListFile(), list, failure);
    else
        juce::Logger::writeToLog (pluginListFile().getFullPathName() + ": " + failure);

    if (error != nullptr)
        *error = failure;
    return ok;
}

void PluginRegistry::loadBlocklist()
{
    blockedIds.clear();
    blockedNames.clear();
    blocklistError.clear();
    flagKept = false;

    const auto lines = juce::StringArray::fromLines (readSettingsText (blocklistFile()));
    for (const auto& line : lines)
    {
        const int bar = line.indexOfChar ('|');
        if (bar <= 0)
            continue;
        blockedIds.add (line.substring (0, bar));
        blockedNames.add (line.substring (bar + 1));
    }

    // A flag that survived means the previous run died while creating that plug-in. It goes only
    // once the block is on disk: until then it is what blocks the plug-in at the next start.
    const auto flag = crashFlagFile();
    if (! flag.existsAsFile())
        return;

    const auto flagLines = juce::StringArray::fromLines (readSettingsText (flag));
    if (flagLines.size() >= 2 && flagLines[0].isNotEmpty() && ! blockedIds.contains (flagLines[0]))
    {
        blockedIds.add (flagLines[0]);
        blockedNames.add (flagLines[1]);
        crashedPluginName = flagLines[1];
        flagKept = ! saveBlocklist (&blocklistError);
    }
    if (! flagKept)
        flag.deleteFile();
}

bool PluginRegistry::saveBlocklist (juce::String* error)
{
    juce::StringArray lines;
    for (int i = 0; i < blockedIds.size(); ++i)
        lines.add (blockedIds[i] + "|" + blockedNames[i]);

    juce::String failure;
    const bool ok = writeTextFileAtomically (blocklistFile(), lines.joinIntoString ("\n").removeCharacters ("\r"), failure);
    if (error != nullptr)
        *error = failure;
    return ok;
}

bool PluginRegistry::isBlocked (const juce::PluginDescription& description) const
{
    return blockedIds.contains (description.fileOrIdentifier);
}

std::unique_ptr<juce::PluginDescription> PluginRegistry::findKnownType (const juce::PluginDescription& description) const
{
    const auto* known = knownPlugins.findType (description);
    return known != nullptr ? std::make_unique<juce::PluginDescription> (*known) : nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> PluginRegistry::createInstance (const juce::PluginDescription& description,
                                                                           juce::String& error)
{
    if (isBlocked (description))
    {
        error = text ("Plugin ") + quoted (description.name)
              + text (" dříve shodil program, proto je vypnutý. Povolit ho jde v nabídce Efekty.");
        return {};
    }

    const auto known = findKnownType (description);
    if (known == nullptr)
    {
        error = text ("Plugin ") + quoted (description.name)
              + text (" není mezi nalezenými pluginy. Najdi pluginy v nabídce Efekty a zkus to znovu.");
        return {};
    }

    // A flag kept from a crash whose block could not be saved must not be overwritten: the block
    // is tried again, and while it cannot be saved this instance goes without a flag of its own.
    if (flagKept && saveBlocklist (&blocklistError))
        flagKept = false;

    const auto flag = crashFlagFile();
    bool flagWritten = false;
    if (! flagKept)
    {
        flag.getParentDirectory().createDirectory();
        juce::String flagError;
        flagWritten = writeTextFileAtomically (flag, known->fileOrIdentifier + "\n" + known->name, flagError);
    }

    auto instance = formatManager.createPluginInstance (*known, sampleRate, EffectProcessor::maxChunk, error);

    if (flagWritten)
        flag.deleteFile();
    if (instance == nullptr && error.isEmpty())
        error = text ("neznámá chyba");
    return instance;
}

Effect PluginRegistry::makePluginEffect (const juce::PluginDescription& description, int effectId, juce::String& error)
{
    auto effect = makeEffect (EffectType::plugin, effectId);
    effect.name = description.name;
    effect.processor.reset();

    auto instance = createInstance (description, error);
    if (instance == nullptr)
        return effect;

    const auto known = findKnownType (description);
    if (auto xml = known->createXml())
        effect.plugin = toXmlText (*xml);

    auto processor = std::make_shared<PluginEffect> (std::move (instance), *known);
    processor->prepareInstance (sampleRate);
    addLivePluginEffect (processor);
    effect.processor = processor;
    error.clear();
    return effect;
}

juce::Array<juce::PluginDescription> PluginRegistry::getEffectPlugins() const
{
    juce::Array<juce::PluginDescription> effects;
    for (const auto& type : knownPlugins.getTypes())
        if (! type.isInstrument)
            effects.add (type);

    std::sort (effects.begin(), effects.end(), [] (const auto& a, const auto& b) {
        return a.name.compareIgnoreCase (b.name) < 0;
    });
    return effects;
}

juce::String PluginRegistry::takeCrashedPluginName()
{
    auto name = crashedPluginName;
    crashedPluginName.clear();
    return name;
}

PluginRegistry::Notice PluginRegistry::takeCrashNotice()
{
    const auto name = takeCrashedPluginName();
    if (name.isEmpty())
        return {};

    // Unsaved, the block holds through the crash flag, which is tried again at every start.
    return { text ("Plugin shodil program"),
             text ("Při minulém běhu spadl program při načítání pluginu ") + quoted (name) + text (". Příště se už nenačte."),
             blocklistError.isEmpty() ? text ("Povolit ho jde v nabídce Efekty.")
                                      : text ("Seznam zablokovaných pluginů se ale nepodařilo uložit, zkusím to znovu při "
                                              "příštím spuštění. ")
                                            + blocklistError };
}

void PluginRegistry::unblockAll()
{
    blockedIds.clear();
    blockedNames.clear();
    blocklistFile().deleteFile();

    // The user lets every plug-in run again, the one of a kept flag included.
    if (flagKept)
        crashFlagFile().deleteFile();
    flagKept = false;
    blocklistError.clear();
}

// The framework's plug-in host reads a saved state as XML (AudioProcessor::getXmlFromBinary) with
// the framework's parser, which recurses once per element: a state from a file is checked as any
// other XML first.
static bool stateIsSafeToRead (const juce::MemoryBlock& state)
{
    constexpr juce::uint32 xmlMagic = 0x21324356; // the framework's mark of a state held as XML
    const auto* data = static_cast<const char*> (state.getData());
    const auto size = (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max());
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return true;
    const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return true;
    juce::String error;
    return parseXmlChecked (juce::String::fromUTF8 (data + 8, juce::jmin (size - 8, length)), error) != nullptr;
}

std::shared_ptr<EffectProcessor> createPluginEffectProcessor (const juce::String& pluginXml, const juce::MemoryBlock& state)
{
    juce::String xmlError;
    const auto xml = parseXmlChecked (pluginXml, xmlError);
    if (xml == nullptr)
        return {};

    juce::PluginDescription description;
    if (! description.loadFromXml (*xml))
        return {};

    // Refused like a plug-in that is not installed: the effect keeps the state to save it again.
    if (! stateIsSafeToRead (state))
        return {};

    auto& registry = PluginRegistry::instance();
    juce::String error;
    auto instance = registry.createInstance (description, error);
    if (instance == nullptr)
        return {};

    if (state.getSize() > 0)
        instance->setStateInformation (state.getData(), (int) state.getSize());

    const auto known = registry.findKnownType (description);
    auto processor = std::make_shared<PluginEffect> (std::move (instance), known != nullptr ? *known : description);
    processor->prepareInstance (registry.sampleRate);
    addLivePluginEffect (processor);
    return processor;
}
} // namespace brenvo
