#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace brenvo
{
// The known plug-ins and the files that crashed a scan, as juce::KnownPluginList keeps them (the
// same calls, the same XML), but each type found by its file through an index: the framework's
// list compares every new type with all it holds and inserts at the front, so reading a list of
// 20,000 plug-ins took 21 s, and 500,000 never ended. Here reading, adding, looking up and
// writing take time linear in the list. Message thread only.
class KnownPlugins
{
public:
    void clear();

    // Adds a type, or replaces the one with the same file and ids (juce::PluginDescription's
    // isDuplicateOf) in its place; false when it replaced one.
    bool addType (const juce::PluginDescription& type);
    bool addType (juce::PluginDescription&& type);
    void removeType (const juce::PluginDescription& type);
    // Removes every type `gone` picks, in one pass; returns how many went.
    int removeTypesIf (const std::function<bool (const juce::PluginDescription&)>& gone);

    int getNumTypes() const noexcept { return (int) types.size(); }
    const std::vector<juce::PluginDescription>& getTypes() const noexcept { return types; }

    // The type of the same format, file and plug-in id, or null.
    const juce::PluginDescription* findType (const juce::PluginDescription& description) const;
    std::unique_ptr<juce::PluginDescription> getTypeForFile (const juce::String& fileOrIdentifier) const;

    // As juce::KnownPluginList's: whether the file is listed and none of its types needs a new scan.
    bool isListingUpToDate (const juce::String& fileOrIdentifier, juce::AudioPluginFormat& format) const;
    // As juce::KnownPluginList's, without a custom scanner: loads the file unless it is blocked or
    // (when asked) listed up to date, and lists the types it holds.
    bool scanAndAddFile (const juce::String& fileOrIdentifier, bool dontRescanIfAlreadyInList,
                         juce::OwnedArray<juce::PluginDescription>& typesFound, juce::AudioPluginFormat& format);

    const juce::StringArray& getBlacklistedFiles() const noexcept { return blacklist; }
    bool isBlacklisted (const juce::String& fileOrIdentifier) const { return blacklisted.count (fileOrIdentifier) > 0; }
    void addToBlacklist (const juce::String& fileOrIdentifier);
    void removeFromBlacklist (const juce::String& fileOrIdentifier);
    void clearBlacklistedFiles();

    // "KNOWNPLUGINS" with a "PLUGIN" per type and a "BLACKLISTED" per blocked file, in that order.
    std::unique_ptr<juce::XmlElement> createXml() const;
    void recreateFromXml (const juce::XmlElement& xml);

private:
    const std::vector<size_t>* typesOfFile (const juce::String& fileOrIdentifier) const;
    void reindex();

    std::vector<juce::PluginDescription> types;
    // Made when first asked for after a reading or a removal, which seldom ask for it.
    mutable std::unordered_map<juce::String, std::vector<size_t>> byFile;
    mutable bool byFileMade = true;
    // The file and ids, as isDuplicateOf compares them.
    struct Identity
    {
        juce::String file;
        int uniqueId, deprecatedUid;
        bool operator== (const Identity& other) const
        {
            return uniqueId == other.uniqueId && deprecatedUid == other.deprecatedUid && file == other.file;
        }
    };
    struct IdentityHash
    {
        size_t operator() (const Identity& i) const noexcept
        {
            return std::hash<juce::String>() (i.file) ^ ((size_t) (juce::uint32) i.uniqueId * 0x9e3779b97f4a7c15ull)
                   ^ (size_t) (juce::uint32) i.deprecatedUid;
        }
    };
    std::unordered_map<Identity, size_t, IdentityHash> byIdentity;
    juce::StringArray blacklist;
    std::unordered_set<juce::String> blacklisted;
};
} // namespace brenvo
