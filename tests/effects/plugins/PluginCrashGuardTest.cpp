#include "PluginHostFixture.h"

#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace brenvo::test
{
namespace
{
// Runs the probe and returns its raw wait status, so a death by signal can be told apart.
int runProbeForStatus (const juce::File& descriptionFile)
{
    const std::string program = BRENVO_PLUGIN_PROBE;
    const std::string argument = descriptionFile.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return -1;

    int status = 0;
    waitpid (pid, &status, 0);
    return status;
}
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
    const int status = runProbeForStatus (descriptionFile);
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
} // namespace brenvo::test
