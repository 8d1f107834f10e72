#include "PluginHostFixture.h"

#include "effects/plugins/PluginScanner.h"

namespace brenvo::test
{
TEST_F (PluginHostTest, ScanFindsStandardFoldersSavesTheListAndForgetsRemovedFiles)
{
    installTestPlugins ({ "BrenvoTestGain", "BrenvoTestMono" });
    auto& registry = PluginRegistry::instance();

    // The standard folders: ~/.vst3 of the test HOME and the system's /usr/lib/vst3.
    const int known = scanPlugins();
    EXPECT_EQ (known, registry.knownPlugins.getNumTypes());
    ASSERT_NE (knownType ("Brenvo Test Gain"), nullptr);
    ASSERT_NE (knownType ("Brenvo Test Mono"), nullptr);
    if (zamPluginsInstalled())
    {
        EXPECT_NE (knownType ("ZamComp"), nullptr);
    }

    // The saved list is what the next start reads.
    ASSERT_TRUE (pluginListFile().existsAsFile());
    EXPECT_TRUE (pluginListFile().loadFileAsString().startsWith ("<?xml"));
    registry.knownPlugins.clear();
    registry.loadKnownList();
    EXPECT_EQ (registry.knownPlugins.getNumTypes(), known);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (home.getChildFile (".vst3/BrenvoTestMono.vst3").deleteRecursively());
    EXPECT_EQ (scanPlugins(), known - 1);
    EXPECT_EQ (knownType ("Brenvo Test Mono"), nullptr);
    EXPECT_NE (knownType ("Brenvo Test Gain"), nullptr);
}

TEST_F (PluginHostTest, RestartedOrStoppedScanKeepsWhatItFound)
{
    installTestPlugins ({ "BrenvoTestGain", "BrenvoTestMono", "BrenvoTestQuad" });
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::FileSearchPath path (home.getChildFile (".vst3").getFullPathName());

    PluginScanner scanner;
    scanner.searchPath = path;
    juce::StringArray progressNames;
    scanner.start ([&] (const juce::String& name, float) { progressNames.add (name); }, {});
    ASSERT_TRUE (pumpPluginMessagesUntil ([&] { return ! progressNames.isEmpty(); })) << "the scan's first report";
    EXPECT_TRUE (scanner.isScanning());
    // The status shows a path; what was scanned so far is in the list.
    EXPECT_TRUE (progressNames[0].contains ("BrenvoTest")) << progressNames[0];
    EXPECT_GE (PluginRegistry::instance().knownPlugins.getNumTypes(), 1);

    // Restarting saves the partial list first.
    int finishedWith = -1;
    scanner.start ({}, [&] (int count, int failed) {
        finishedWith = count;
        EXPECT_EQ (failed, 0);
    });
    ASSERT_TRUE (pluginListFile().existsAsFile());
    ASSERT_TRUE (pumpPluginMessagesUntil ([&] { return finishedWith >= 0; })) << "the restarted scan to finish";
    EXPECT_EQ (finishedWith, 3);

    // Stopping mid-scan saves; the callback does not run. Stopped at the first report, which
    // comes only while files remain, however quick or slow the machine (the wait takes one step
    // of the message loop at a time, the scan one file per tick).
    PluginRegistry::instance().knownPlugins.clear();
    pluginListFile().deleteFile();
    bool stepped = false, reported = false;
    scanner.start ([&] (const juce::String&, float) { stepped = true; }, [&] (int, int) { reported = true; });
    ASSERT_TRUE (pumpPluginMessagesUntil ([&] { return stepped || reported; })) << "the scan's first report";
    ASSERT_FALSE (reported);
    scanner.stop();
    EXPECT_FALSE (scanner.isScanning());
    EXPECT_TRUE (pluginListFile().existsAsFile());
    pumpPluginMessages (50);
    EXPECT_FALSE (reported);
}

// A start with an up-to-date list passes over the known files together instead of one per tick;
// a file changed since its listing is still loaded again.
TEST_F (PluginHostTest, UpToDateFilesArePassedOverTogetherAndChangedOnesScannedAgain)
{
    scanTestPlugins();
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
    const juce::FileSearchPath path (folder.getFullPathName());
    auto& registry = PluginRegistry::instance();

    const auto scanAgain = [&] (juce::StringArray& reported) {
        PluginScanner scanner;
        scanner.searchPath = path;
        int finishedWith = -1;
        scanner.start ([&] (const juce::String& name, float) { reported.add (name); },
                       [&] (int count, int) { finishedWith = count; });
        EXPECT_TRUE (pumpPluginMessagesUntil ([&] { return finishedWith >= 0; })) << "the scan to finish";
        return finishedWith;
    };

    juce::StringArray reported;
    EXPECT_EQ (scanAgain (reported), 3);
    EXPECT_LE (reported.size(), 1) << reported.joinIntoString (", ");

    // A changed file is listed again under its new date: the stale listing would otherwise stay.
    const auto gain = folder.getChildFile ("BrenvoTestGain.vst3");
    ASSERT_TRUE (gain.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)));
    const auto before = knownType ("Brenvo Test Gain");
    ASSERT_NE (before, nullptr);
    const auto oldDate = before->lastFileModTime;
    reported.clear();
    EXPECT_EQ (scanAgain (reported), 3);
    const auto after = knownType ("Brenvo Test Gain");
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after->lastFileModTime, oldDate);
    EXPECT_TRUE (registry.knownPlugins.isListingUpToDate (gain.getFullPathName(), *registry.formatManager.getFormat (0)));
}
} // namespace brenvo::test
