#pragma once

#include "effects/EffectRecords.h"
#include "effects/plugins/KnownPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brenvo
{
// The plug-in files in the program's settings folder.
juce::File pluginListFile();  // "pluginy.xml": the known-plug-in list
juce::File blocklistFile();   // "pluginy-zablokovane.txt": identifier|name per line
juce::File crashFlagFile();   // "nacita-plugin.flag": identifier, line feed, name while instantiating
juce::File scanPedalFile();   // "pluginy.pedal": the scanner's dead-man's pedal

// Once at start-up, before any project is read: loads the known list and the blocklist (which
// turns a surviving crash flag into a block) and installs the plug-in effect factory.
void initialisePluginSupport();

// The one place where VST3 plug-ins become known and are instantiated. Message thread only.
class PluginRegistry
{
public:
    static PluginRegistry& instance();

    void loadKnownList();
    // False with a Czech error text when the list could not be written, or would be larger than its
    // reader takes (the file then stays as it was).
    bool saveKnownList (juce::String* error = nullptr);

    // Turns a surviving crash flag into a block. The flag is deleted only once the blocklist is
    // written; when it cannot be, blocklistError says why and the flag stays for the next start.
    void loadBlocklist();
    // False with a Czech error text when the list could not be written.
    bool saveBlocklist (juce::String* error = nullptr);

    bool isBlocked (const juce::PluginDescription& description) const;

    // The scanned entry that the description stands for (same format, file and plug-in id), or
    // nothing. Only such entries are ever instantiated: a description that arrives in a project,
    // preset or package names a binary, and loading an arbitrary one would run its code.
    std::unique_ptr<juce::PluginDescription> findKnownType (const juce::PluginDescription& description) const;

    // The only way the program instantiates a plug-in. Refuses unknown and blocked plug-ins and
    // guards the instantiation with the crash flag. Empty result: error holds the reason.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description,
                                                               juce::String& error);

    // A new chain slot (type plugin) around a fresh, prepared instance; without a processor
    // (and with error set) when the plug-in could not be created.
    Effect makePluginEffect (const juce::PluginDescription& description, int effectId, juce::String& error);

    // The known effects (instruments left out), sorted by name ignoring case.
    juce::Array<juce::PluginDescription> getEffectPlugins() const;

    juce::String takeCrashedPluginName();

    // The start-up message about a plug-in that crashed the previous run, taking its name; an
    // empty title when there is none. It says when the block could not be saved.
    struct Notice
    {
        juce::String title, text, detail;
    };
    Notice takeCrashNotice();
    juce::StringArray getBlockedNames() const { return blockedNames; }
    void unblockAll();

    juce::AudioPluginFormatManager formatManager;
    KnownPlugins knownPlugins;
    double sampleRate = 44100.0;
    juce::StringArray blockedIds;
    juce::StringArray blockedNames;
    juce::String crashedPluginName;
    juce::String blocklistError; // why the last block found at start could not be saved; empty when it was

private:
    PluginRegistry();

    bool flagKept = false; // the crash flag stays until its block is saved
};

// The factory that initialisePluginSupport installs as pluginEffectFactory: rebuilds a plug-in
// effect from its description XML and state; null when it cannot be created.
std::shared_ptr<EffectProcessor> createPluginEffectProcessor (const juce::String& pluginXml, const juce::MemoryBlock& state);
} // namespace brenvo

using brenvo::PluginRegistry;
