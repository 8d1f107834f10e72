/*
 * Keeps plug-in descriptions in one vector and finds them through two hash maps that store
 * positions in it. The identity map is kept current at every change, because adding relies on it
 * to tell a new type from a replacement. The file map may be left unbuilt and is then filled by
 * the first lookup. Whatever shifts positions in the vector must be followed by a reindex. Blocked
 * files are held twice, in an array for their order and in a set for quick lookup, and both change
 * together.
 */
#include "effects/plugins/KnownPlugins.h"

#include <algorithm>

namespace brenvo
{
void KnownPlugins::clear()
{
    types.clear();
    byFile.clear();
    // An empty map is already correct for an empty list. The blocked files are not touched.
    byFileMade = true;
    byIdentity.clear();
}

// A file's positions are in list order and the vector is never empty, so callers may use front().
// The pointer leads into byFile: do not keep it across a change to the list.
const std::vector<size_t>* KnownPlugins::typesOfFile (const juce::String& fileOrIdentifier) const
{
    // While the flag is false the map is empty, so filling it cannot enter a position twice.
    if (! byFileMade)
    {
        for (size_t i = 0; i < types.size(); ++i)
            byFile[types[i].fileOrIdentifier].push_back (i);
        byFileMade = true;
    }
    const auto found = byFile.find (fileOrIdentifier);
    return found != byFile.end() ? &found->second : nullptr;
}

// Needed after an erase, which moves later types down: with the second of four gone, positions 2
// and 3 become 1 and 2. The identity map is rebuilt at once, the file map only when a lookup needs
// it.
void KnownPlugins::reindex()
{
    byFile.clear();
    byFileMade = false;
    byIdentity.clear();
    for (size_t i = 0; i < types.size(); ++i)
        byIdentity[{ types[i].fileOrIdentifier, types[i].uniqueId, types[i].deprecatedUid }] = i;
}

bool KnownPlugins::addType (const juce::PluginDescription& type)
{
    return addType (juce::PluginDescription (type));
}

bool KnownPlugins::addType (juce::PluginDescription&& type)
{
    // types.size() is the position the new type will get, so it must be read before the push_back
    // below.
    const auto [found, added] = byIdentity.emplace (Identity { type.fileOrIdentifier, type.uniqueId, type.deprecatedUid },
                                                    types.size());
    if (! added)
    {
        // File and ids are equal, so the position and both maps stay valid.
        types[found->second] = std::move (type);
        return false;
    }
    // Must come before the move, which may empty the file name. While the file map is unbuilt
    // there is nothing to add to; the later build picks this type up.
    if (byFileMade)
        byFile[type.fileOrIdentifier].push_back (types.size());
    types.push_back (std::move (type));
    return true;
}

void KnownPlugins::removeType (const juce::PluginDescription& type)
{
    removeTypesIf ([&type] (const juce::PluginDescription& t) { return t.isDuplicateOf (type); });
}

int KnownPlugins::removeTypesIf (const std::function<bool (const juce::PluginDescription&)>& gone)
{
    const auto before = types.size();
    types.erase (std::remove_if (types.begin(), types.end(), gone), types.end());
    if (types.size() != before)
        reindex();
    return (int) (before - types.size());
}

// The deprecated id is not compared, so of two types that differ only in it the first listed is
// returned. The pointer leads into the list and ends with its next change.
const juce::PluginDescription* KnownPlugins::findType (const juce::PluginDescription& description) const
{
    if (const auto* ofFile = typesOfFile (description.fileOrIdentifier))
        for (const auto i : *ofFile)
            if (types[i].pluginFormatName == description.pluginFormatName && types[i].uniqueId == description.uniqueId)
                return &types[i];
    return nullptr;
}

std::unique_ptr<juce::PluginDescription> KnownPlugins::getTypeForFile (const juce::String& fileOrIdentifier) const
{
    const auto* ofFile = typesOfFile (fileOrIdentifier);
    // A file may hold several types; this gives the caller its own copy of the first listed.
    return ofFile != nullptr ? std::make_unique<juce::PluginDescription> (types[ofFile->front()]) : nullptr;
}

bool KnownPlugins::isListingUpToDate (const juce::String& fileOrIdentifier, juce::AudioPluginFormat& format) const
{
    const auto* ofFile = typesOfFile (fileOrIdentifier);
    if (ofFile == nullptr)
        return false;
    return std::none_of (ofFile->begin(), ofFile->end(), [&] (size_t i) { return format.pluginNeedsRescanning (types[i]); });
}

// Returns true only when the file was loaded now and held a type. On false, typesFound may still
// have received types that were already listed and current.
bool KnownPlugins::scanAndAddFile (const juce::String& fileOrIdentifier, bool dontRescanIfAlreadyInList,
                                   juce::OwnedArray<juce::PluginDescription>& typesFound, juce::AudioPluginFormat& format)
{
    if (const auto* ofFile = typesOfFile (fileOrIdentifier); ofFile != nullptr && dontRescanIfAlreadyInList)
    {
        bool needsRescanning = false;
        for (const auto i : *ofFile)
        {
            // Types of another format neither ask for a scan nor are reported. One outdated type
            // of this format is enough to scan the whole file again.
            if (types[i].pluginFormatName != format.getName())
                continue;
            if (format.pluginNeedsRescanning (types[i]))
                needsRescanning = true;
            else
                typesFound.add (new juce::PluginDescription (types[i]));
        }
        if (! needsRescanning)
            return false;
    }

    // Checked only before loading, so a blocked file that is listed and current is still reported
    // above without being opened.
    if (isBlacklisted (fileOrIdentifier))
        return false;

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, fileOrIdentifier);
    for (const auto* description : found)
    {
        addType (*description);
        // A separate copy, because found deletes its own descriptions on return.
        typesFound.add (new juce::PluginDescription (*description));
    }
    return ! found.isEmpty();
}

void KnownPlugins::addToBlacklist (const juce::String& fileOrIdentifier)
{
    // The set decides whether the name is new, so the array holds each file once.
    if (blacklisted.insert (fileOrIdentifier).second)
        blacklist.add (fileOrIdentifier);
}

void KnownPlugins::removeFromBlacklist (const juce::String& fileOrIdentifier)
{
    if (blacklisted.erase (fileOrIdentifier) > 0)
        blacklist.removeString (fileOrIdentifier);
}

void KnownPlugins::clearBlacklistedFiles()
{
    blacklist.clear();
    blacklisted.clear();
}

std::unique_ptr<juce::XmlElement> KnownPlugins::createXml() const
{
    // Put in front one by one, last first: adding at the end walks the whole list each time.
    auto xml = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");
    // Blocked files go in before the types and so end up behind them: for types A, B and blocked
    // X, the steps X, B, A give the order A, B, X. The element owns each child put into it.
    for (int i = blacklist.size(); --i >= 0;)
    {
        auto* e = new juce::XmlElement ("BLACKLISTED");
        e->setAttribute ("id", blacklist[i]);
        xml->prependChildElement (e);
    }
    for (auto t = types.rbegin(); t != types.rend(); ++t)
        xml->prependChildElement (t->createXml().release());
    return xml;
}

void KnownPlugins::recreateFromXml (const juce::XmlElement& xml)
{
    clear();
    clearBlacklistedFiles();
    // Both lists are already empty here, so a foreign element leaves nothing of the old content.
    if (! xml.hasTagName ("KNOWNPLUGINS"))
        return;
    // Turns off the per-type upkeep of the file map during the reading; the first lookup builds it
    // in one pass.
    byFileMade = false;
    // Counts the blocked entries too, so it is an upper bound and the vector does not reallocate
    // while reading.
    types.reserve ((size_t) xml.getNumChildElements());
    for (const auto* e : xml.getChildIterator())
    {
        juce::PluginDescription info;
        if (e->hasTagName ("BLACKLISTED"))
            addToBlacklist (e->getStringAttribute ("id"));
        else if (info.loadFromXml (*e))
            addType (std::move (info));
    }
}
} // namespace brenvo
