#include "PluginHostFixture.h"

#include "effects/plugins/PluginScanner.h"
#include "platform/GuardedReader.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The scan's dead-man's pedal is read by the guarded reader: a pedal that is a link to a pipe does
// not hold the start (the framework's scanner opened it and waited for a writer), and one too long
// to be a list of plug-in files names none of them (the framework's blocked its one 17 MB line and
// wrote it into the known list, beyond what the list's reader takes). The scan finds the plug-ins,
// and what it saves the next start reads.
TEST_F (PluginHostTest, ThePedalOfAnyKindNeitherHoldsTheStartNorGrowsTheList)
{
    installTestPlugins ({ "BrenvoTestGain" });
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
    const auto pipe = freshFolder ("pedal").getChildFile ("roura");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* what;
        std::function<void()> make;
        bool told; // kept aside and told as a damaged settings file
    };
    const auto pedal = scanPedalFile();
    // `count` distinct lines of `bytes` bytes.
    const auto line = [] (size_t bytes, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
        {
            auto one = "/" + std::to_string (i) + "/";
            one.resize (std::max (bytes, one.size()), 'x');
            text += one + "\n";
        }
        return text;
    };
    const auto write = [&pedal] (const std::string& text) { ASSERT_TRUE (pedal.replaceWithData (text.data(), text.size())); };
    const Case cases[] = {
        { "a link to a named pipe", [&] { ASSERT_TRUE (pipe.createSymbolicLink (pedal, true)); }, true },
        { "one line of 17 MB", [&] { write (line (17u << 20, 1)); }, true },
        { "one line of 2 MB", [&] { write (line (2u << 20, 1)); }, true },
        { "lines longer than any path", [&] { write (line (PATH_MAX, 100)); }, false },
        // 50 bytes short of the cap: the names the scan adds must not take it beyond.
        { "names up to its cap", [&] { write (line (1000, 1047) + line (478, 1)); }, false },
    };
    auto& registry = PluginRegistry::instance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        registry.knownPlugins.clear();
        registry.knownPlugins.clearBlacklistedFiles();
        pluginListFile().deleteFile();
        for (const auto& aside : pedal.getParentDirectory().findChildFiles (juce::File::findFiles, false, "pluginy*-poskozene*"))
            aside.deleteFile();
        pedal.deleteFile();
        c.make();
        takeKeptAsideSettings();

        // A scan held in the pipe is let go by a writer after a while (as often as it opens the
        // pipe again), so the test ends either way.
        std::atomic<bool> done { false }, released { false };
        std::thread releaser ([&] {
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (! done && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (5);
            while (! done)
            {
                released = true;
                if (const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    ::close (writer);
                juce::Thread::sleep (5);
            }
        });
        PluginScanner scanner;
        scanner.searchPath = juce::FileSearchPath (folder.getFullPathName());
        int found = -1;
        scanner.start ({}, [&found] (int known, int) { found = known; });
        const bool finished = pumpPluginMessagesUntil ([&found] { return found >= 0; });
        done = true;
        releaser.join();
        EXPECT_FALSE (released) << "the scan waited on the pipe";
        ASSERT_TRUE (finished) << "the scan to finish";

        EXPECT_EQ (found, 1);
        for (const auto& blocked : registry.knownPlugins.getBlacklistedFiles())
            EXPECT_LT (blocked.length(), PATH_MAX);
        const auto told = takeKeptAsideSettings();
        EXPECT_EQ (told.size(), c.told ? 1 : 0) << told.joinIntoString ("\n");
        if (c.told && ! told.isEmpty())
            EXPECT_TRUE (told[0].contains (pedal.getFullPathName())) << told[0];

        // What was saved, the next start reads as it is.
        EXPECT_LE (pluginListFile().getSize(), maxSettingsFileBytes);
        EXPECT_LE (pedal.getSize(), PluginScanner::maxPedalBytes);
        registry.knownPlugins.clear();
        registry.loadKnownList();
        EXPECT_NE (knownType ("Brenvo Test Gain"), nullptr);
        EXPECT_FALSE (pluginListFile().getSiblingFile ("pluginy-poskozene.xml").exists());
        EXPECT_TRUE (takeKeptAsideSettings().isEmpty());
        pedal.deleteFile();
    }
}

// A known list its reader would refuse is not written: the list on disk stays as it was, rather
// than being set aside (and the plug-ins scanned again) at every later start.
TEST_F (PluginHostTest, AListItsReaderWouldRefuseIsNotWritten)
{
    auto& registry = PluginRegistry::instance();
    juce::PluginDescription d;
    d.name = "Alpha";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/opt/vst3/Alpha.vst3";
    d.uniqueId = 7;
    registry.knownPlugins.addType (d);
    ASSERT_TRUE (registry.saveKnownList());
    const auto saved = pluginListFile().loadFileAsString();

    // One blocked "file" of 17 MB: the list would be larger than its reader's cap.
    registry.knownPlugins.addToBlacklist (juce::String::repeatedString ("x", 17 << 20));
    juce::String error;
    EXPECT_FALSE (registry.saveKnownList (&error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (pluginListFile().loadFileAsString(), saved);
    registry.loadKnownList();
    ASSERT_EQ (registry.knownPlugins.getNumTypes(), 1);
    EXPECT_EQ (registry.knownPlugins.getTypes()[0].name, "Alpha");
}
} // namespace brenvo::test
