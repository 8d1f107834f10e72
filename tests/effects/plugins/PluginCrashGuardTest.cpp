#include "PluginHostFixture.h"

#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>

extern char** environ;

namespace brenvo::test
{
namespace
{
// Runs the probe and returns its raw wait status, so a death by signal can be told apart.
int runProbeForStatus (const juce::StringArray& arguments)
{
    const std::string program = BRENVO_PLUGIN_PROBE;
    std::vector<std::string> strings { program };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : strings)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return -1;

    int status = 0;
    waitpid (pid, &status, 0);
    return status;
}

// The test plug-in's crash switch, on for one scope only so no other test inherits it.
struct CrashSwitch
{
    CrashSwitch() { ::setenv ("BRENVO_TEST_PLUGIN_CRASH", "1", 1); }
    ~CrashSwitch() { ::unsetenv ("BRENVO_TEST_PLUGIN_CRASH"); }
};
} // namespace

// Only a process that really dies while creating a plug-in shows the guard working: the child
// plays the program's start, the crash flag survives it, and the next start blocks the plug-in
// and names it once.
TEST_F (PluginHostTest, PluginThatKillsTheProcessIsBlockedAndNamedOnceAtTheNextStart)
{
    scanTestPlugins ({ "BrenvoTestCrash" });
    ASSERT_TRUE (PluginRegistry::instance().saveKnownList());
    const auto type = knownType ("Brenvo Test Crash");
    ASSERT_NE (type, nullptr);

    const auto descriptionFile = freshFolder ("crash").getChildFile ("description.xml");
    ASSERT_TRUE (type->createXml()->writeTo (descriptionFile));

    ::setenv ("BRENVO_TEST_PLUGIN_CRASH", "1", 1);
    const int status = runProbeForStatus ({ descriptionFile.getFullPathName() });
    EXPECT_TRUE (WIFSIGNALED (status)) << "status " << status;
    ASSERT_TRUE (crashFlagFile().existsAsFile());
    EXPECT_EQ (crashFlagFile().loadFileAsString(), type->fileOrIdentifier + "\nBrenvo Test Crash");

    // Next start: the plug-in is blocked before it is loaded, and named once.
    const auto second = runTool (juce::StringArray (BRENVO_PLUGIN_PROBE, descriptionFile.getFullPathName()), 30000);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (second.output.contains ("crashed:Brenvo Test Crash")) << second.output;
    EXPECT_TRUE (second.output.contains (juce::String::fromUTF8 ("error:Plugin „Brenvo Test Crash“ dříve shodil program")))
        << second.output;
    EXPECT_FALSE (crashFlagFile().exists());
    EXPECT_EQ (blocklistFile().loadFileAsString(), type->fileOrIdentifier + "|Brenvo Test Crash");

    // The start after that still refuses it but says nothing more.
    const auto third = runTool (juce::StringArray (BRENVO_PLUGIN_PROBE, descriptionFile.getFullPathName()), 30000);
    EXPECT_FALSE (third.output.contains ("crashed:")) << third.output;
    EXPECT_TRUE (third.output.contains ("error:")) << third.output;

    // Unblocked, and without the crash switch, it loads again.
    ::unsetenv ("BRENVO_TEST_PLUGIN_CRASH");
    PluginRegistry::instance().loadBlocklist();
    PluginRegistry::instance().unblockAll();
    const auto fourth = runTool (juce::StringArray (BRENVO_PLUGIN_PROBE, descriptionFile.getFullPathName()), 30000);
    EXPECT_TRUE (fourth.output.contains ("created")) << fourth.output;
}

// A plug-in that kills the process while it is being scanned is left named in the dead-man's
// pedal; the next scan skips it, finds the rest, and the saved list keeps it skipped.
TEST_F (PluginHostTest, PluginThatKillsTheScanIsSkippedByTheNextScan)
{
    const auto folder = freshFolder ("pedal");
    for (const juce::String name : { "BrenvoTestGain", "BrenvoTestCrash" })
        ASSERT_TRUE (testPluginBundle (name).copyDirectoryTo (folder.getChildFile (name + ".vst3"))) << name;
    const auto crashing = folder.getChildFile ("BrenvoTestCrash.vst3").getFullPathName();

    // Both runs would die in the crashing plug-in if they loaded it.
    CrashSwitch crashSwitch;
    const int status = runProbeForStatus ({ "--scan", folder.getFullPathName() });
    EXPECT_TRUE (WIFSIGNALED (status)) << "status " << status;
    ASSERT_TRUE (scanPedalFile().existsAsFile());
    EXPECT_EQ (scanPedalFile().loadFileAsString().trim(), crashing);

    const auto next = runTool (juce::StringArray (BRENVO_PLUGIN_PROBE, "--scan", folder.getFullPathName()), 60000);
    EXPECT_EQ (next.exitCode, 0) << next.output;
    EXPECT_TRUE (next.output.contains ("known:1 failed:0")) << next.output;
    EXPECT_TRUE (next.output.contains ("type:Brenvo Test Gain")) << next.output;
    EXPECT_FALSE (next.output.contains ("type:Brenvo Test Crash")) << next.output;

    auto& registry = PluginRegistry::instance();
    registry.loadKnownList();
    EXPECT_TRUE (registry.knownPlugins.getBlacklistedFiles().contains (crashing));
    EXPECT_EQ (knownType ("Brenvo Test Crash"), nullptr);
}
} // namespace brenvo::test
