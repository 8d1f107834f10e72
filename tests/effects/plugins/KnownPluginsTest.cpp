// The known-plug-in list keeps what the framework's list keeps: the same types after the same
// additions, replacements and removals, the same blocked files, and XML that either list reads back
// as the same list.
#include "effects/plugins/KnownPlugins.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

namespace
{
using Key = std::tuple<std::string, int, int, std::string, std::string>;

Key keyOf (const juce::PluginDescription& d)
{
    return { d.fileOrIdentifier.toStdString(), d.uniqueId, d.deprecatedUid, d.version.toStdString(), d.pluginFormatName.toStdString() };
}

template <typename Types>
std::multiset<Key> keysOf (const Types& types)
{
    std::multiset<Key> keys;
    for (const auto& t : types)
        keys.insert (keyOf (t));
    return keys;
}

std::set<std::string> blockedOf (const juce::StringArray& files)
{
    std::set<std::string> blocked;
    for (const auto& f : files)
        blocked.insert (f.toStdString());
    return blocked;
}
} // namespace

TEST (KnownPlugins, KeepsWhatTheFrameworksListKeeps)
{
    std::mt19937 random (72);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        brenvo::KnownPlugins ours;
        juce::KnownPluginList theirs;
        // Few files and ids, so that additions meet their duplicates and removals find them.
        for (int step = 0; step < 300; ++step)
        {
            juce::PluginDescription d;
            d.pluginFormatName = random() % 5 == 0 ? "LADSPA" : "VST3";
            d.fileOrIdentifier = "/vst3/" + juce::String ((int) (random() % 12)) + ".vst3";
            d.uniqueId = (int) (random() % 3);
            d.deprecatedUid = (int) (random() % 2);
            // A replacement keeps the name (the framework's list asserts so) and brings its version.
            d.name = d.fileOrIdentifier + juce::String (d.uniqueId) + juce::String (d.deprecatedUid);
            d.version = juce::String (step);
            switch (random() % 6)
            {
                case 0: ours.removeType (d); theirs.removeType (d); break;
                case 1: ours.addToBlacklist (d.fileOrIdentifier); theirs.addToBlacklist (d.fileOrIdentifier); break;
                case 2: ours.removeFromBlacklist (d.fileOrIdentifier); theirs.removeFromBlacklist (d.fileOrIdentifier); break;
                default: EXPECT_EQ (ours.addType (d), theirs.addType (d)); break;
            }
        }
        ASSERT_EQ (keysOf (ours.getTypes()), keysOf (theirs.getTypes()));
        EXPECT_EQ (blockedOf (ours.getBlacklistedFiles()), blockedOf (theirs.getBlacklistedFiles()));
        for (int file = 0; file < 12; ++file)
        {
            const auto path = "/vst3/" + juce::String (file) + ".vst3";
            EXPECT_EQ (ours.getTypeForFile (path) != nullptr, theirs.getTypeForFile (path) != nullptr);
        }

        // Each list's XML, read by the other, gives the same list.
        brenvo::KnownPlugins fromTheirs;
        fromTheirs.recreateFromXml (*theirs.createXml());
        juce::KnownPluginList fromOurs;
        fromOurs.recreateFromXml (*ours.createXml());
        EXPECT_EQ (keysOf (fromTheirs.getTypes()), keysOf (theirs.getTypes()));
        EXPECT_EQ (keysOf (fromOurs.getTypes()), keysOf (ours.getTypes()));
        EXPECT_EQ (blockedOf (fromOurs.getBlacklistedFiles()), blockedOf (ours.getBlacklistedFiles()));
    }
}
