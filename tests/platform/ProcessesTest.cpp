/*
 * Starts real programs through the platform layer and checks what they receive, what they inherit
 * and how a process is recognised later. Started programs are detached and cannot be waited for as
 * children, so the tests poll with waitFor until files made by those programs appear. Two tests
 * ask waitpid for any child of this process and expect none, so a child left over from other code
 * in the same process would fail them. The working directory and PATH belong to the whole process,
 * and scoped objects put them back.
 */
#include "platform/PlatformTestHelpers.h"
#include "platform/Processes.h"
#include "support/FakeXdgOpen.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brenvo;

namespace
{
// Runs in `folder` as the working directory, where a shell would have created "pwned".
struct ScopedWorkingDirectory
{
    // The old directory is read in the initialiser, before the body changes it. The other way
    // round the destructor would return to the test folder.
    explicit ScopedWorkingDirectory (const juce::File& folder) : previous (juce::File::getCurrentWorkingDirectory()) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }
    juce::File previous;
};

} // namespace

TEST (Processes, ArgumentsReachTheProgramLiterallyWithoutAShell)
{
    auto folder = test::freshFolder ("spawn");
    ScopedWorkingDirectory cwd (folder);

    // A shell would act on most of these names or split them, while as plain arguments they are
    // valid file names. None may contain a slash, since each must be one file directly in the
    // folder.
    const juce::StringArray hostile { "$(touch pwned)", "`touch pwned`", "a; touch pwned", "b | touch pwned", "c && touch pwned", "'quoted' \"double\"", juce::String::fromUTF8 ("mezera a háček ž") };
    juce::StringArray args { "touch" };
    for (auto& name : hostile)
        args.add (folder.getFullPathName() + "/" + name);

    ASSERT_TRUE (platform::startDetachedProcess (args));
    // The call returns without waiting for touch, which makes the files one after another, so the
    // poll ends only when the whole set is there.
    ASSERT_TRUE (test::waitFor ([&] {
        for (auto& name : hostile)
            if (! folder.getChildFile (name).existsAsFile())
                return false;
        return true;
    }));
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    // The exact count also catches stray files, such as the pieces of a name that was split at its
    // spaces.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), hostile.size());
}

TEST (Processes, ReportsProgramsThatCannotStart)
{
    auto folder = test::freshFolder ("spawn");
    auto notExecutable = folder.getChildFile ("script.sh");
    notExecutable.replaceWithText ("#!/bin/sh\ntrue\n");

    EXPECT_FALSE (platform::startDetachedProcess ({}));
    EXPECT_FALSE (platform::startDetachedProcess ({ "" }));
    EXPECT_FALSE (platform::startDetachedProcess ({ "brenvo-no-such-program-xyz" }));
    EXPECT_FALSE (platform::startDetachedProcess ({ folder.getFullPathName() + "/missing" }));
    // The file exists and can be read, but replaceWithText gave it no execute permission.
    EXPECT_FALSE (platform::startDetachedProcess ({ notExecutable.getFullPathName() }));
    // Folders normally carry execute bits, so a check of the permission alone would let this one
    // through.
    EXPECT_FALSE (platform::startDetachedProcess ({ folder.getFullPathName() })); // a folder

    // A file the kernel refuses to execute although it is marked executable.
    auto garbage = folder.getChildFile ("garbage");
    // The literal is split after \x7f because the E of "ELF" is a hex digit and would otherwise
    // become part of the escape.
    garbage.replaceWithText ("\x7f" "ELF not really");
    garbage.setExecutePermission (true);
    // The file exists and is executable, so the failure comes from the exec itself and has to find
    // its way back to the caller.
    EXPECT_FALSE (platform::startDetachedProcess ({ garbage.getFullPathName() }));

    // Nothing of ours is left to reap: no zombie, no child at all.
    int status = 0;
    // With -1 and WNOHANG this asks about any child without blocking: 0 would mean one still runs,
    // a positive id that one had ended unreaped. Only -1 with ECHILD means there is none, and
    // errno is read before another call can change it.
    EXPECT_EQ (::waitpid (-1, &status, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);
}

TEST (Processes, StartedProgramIsDetachedAndInheritsNoDescriptors)
{
    auto folder = test::freshFolder ("spawn");
    // The shell makes the .done file only after the report is written and closed, so waiting for
    // it avoids reading half a report.
    auto out = folder.getChildFile ("report.txt"), done = folder.getChildFile ("report.txt.done");

    // A descriptor opened without close-on-exec, as a library might leave one.
    const int leaked = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaked, 0);
    // The script can name the fixed number 200, and a descriptor made by dup2 never carries
    // close-on-exec, so it would survive into a program that is started carelessly.
    ASSERT_EQ (::dup2 (leaked, 200), 200);

    // Builtins only (see FakeXdgOpen): the session is field 6 of the shell's own stat.
    ASSERT_TRUE (platform::startDetachedProcess ({ "/bin/sh", "-c",
                                                   "{ if [ -e /proc/$$/fd/200 ]; then echo leaked; else echo closed; fi;"
                                                   " read -r pid name state parent group session rest < /proc/$$/stat; echo \"$session\"; }"
                                                   " > \"$1\" && : > \"$1.done\"",
                                                   "sh", out.getFullPathName() }));
    ::close (200);
    ::close (leaked);

    ASSERT_TRUE (test::waitFor ([&] { return done.existsAsFile(); }));
    juce::StringArray lines;
    out.readLines (lines);
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], "closed");
    EXPECT_GT (lines[1].getIntValue(), 0) << lines[1];
    EXPECT_NE (lines[1].getIntValue(), (int) ::getsid (0)) << "the program must run in a session of its own";

    int status = 0;
    // A result of 0 would mean that the shell is still running as our child, so this holds whether
    // or not it has ended yet.
    EXPECT_EQ (::waitpid (-1, &status, WNOHANG), -1) << "no child may be left for us to reap";
}

TEST (Processes, DesktopOpenPassesTheTargetAsOneArgument)
{
    auto bin = test::freshFolder ("bin");
    const test::FakeXdgOpen xdgOpen (bin);
    // The fake's folder comes first, so it is found before an installed xdg-open, and the system
    // folders stay reachable behind it.
    test::ScopedEnvironment path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");

    auto folder = test::freshFolder (juce::String::fromUTF8 ("Písničky $(touch pwned)"));
    ScopedWorkingDirectory cwd (folder);
    auto song = folder.getChildFile (juce::String::fromUTF8 ("Nahrávka `id`; rm -rf x.wav"));
    song.replaceWithText ("x");

    const juce::String targets[] = { song.getFullPathName(), "https://example.com/a?b=1&c=$(id)" };
    for (auto& target : targets)
    {
        // Without this, the trace of the previous target could satisfy the wait below before the
        // new program has run.
        xdgOpen.clear();
        ASSERT_TRUE (platform::openWithDesktop (target));
        ASSERT_TRUE (test::waitFor ([&] { return xdgOpen.ran(); }));
        EXPECT_EQ (xdgOpen.args.loadFileAsString(), target + "\n");
    }

    xdgOpen.clear();
    ASSERT_TRUE (platform::revealInFileManager (song));
    ASSERT_TRUE (test::waitFor ([&] { return xdgOpen.ran(); }));
    // The file manager is given the folder that holds the song, not the song itself, and that
    // folder's name contains shell syntax too.
    EXPECT_EQ (xdgOpen.args.loadFileAsString(), folder.getFullPathName() + "\n");

    // A target that starts with a dash would be taken for an option by the opener, so it is
    // refused and not passed on.
    EXPECT_FALSE (platform::openWithDesktop ("--help"));
    EXPECT_FALSE (platform::openWithDesktop (""));
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
}

// A run is told going while its process lives, and ended once it was killed (reaped or not), when
// another process has taken its id or it started in another boot.
TEST (Processes, ARunIsGoingOnlyWhileItsOwnProcessLives)
{
    const auto& self = platform::thisProcessRun();
    ASSERT_FALSE (self.isEmpty());
    EXPECT_EQ (self.pid, (int) ::getpid());

    const pid_t child = ::fork();
    // If the exec fails, the forked copy leaves through _exit, which skips the exit handlers and
    // buffered output it shares with the test process.
    if (child == 0)
    {
        ::execl ("/bin/sleep", "sleep", "60", (char*) nullptr);
        ::_exit (127);
    }
    ASSERT_GT (child, 0);
    const auto run = platform::processRun (child);
    ASSERT_FALSE (run.isEmpty());

    struct Case
    {
        const char* name;
        platform::ProcessRun run;
        bool going;
    };
    // Stands for a recycled process id: the pid is the same, and a start value one unit off is
    // enough to make it another process.
    auto otherStart = run;
    ++otherStart.started;
    auto otherBoot = run;
    // Only the boot differs here, since a pid and a start value could both recur after a restart.
    otherBoot.boot = "00000000-0000-0000-0000-000000000000";
    const Case whileAlive[] = {
        { "this process", self, true },
        { "a child while it lives", run, true },
        { "another process under its id", otherStart, false },
        { "the same id in another boot", otherBoot, false },
        { "no process", { 0, 0, self.boot }, false },
    };
    for (const auto& c : whileAlive)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (platform::isRunning (c.run), c.going);
    }

    ::kill (child, SIGKILL);
    // kill only sends the signal and the child may end a moment later, so the answer is polled for
    // up to 10 seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (platform::isRunning (run) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    // A killed child keeps its id until it is reaped, so a check that only asks whether the id
    // exists would still call it running.
    EXPECT_FALSE (platform::isRunning (run)) << "killed, not yet reaped";
    ::waitpid (child, nullptr, 0);
    EXPECT_FALSE (platform::isRunning (run)) << "reaped";
    EXPECT_TRUE (platform::processRun (child).isEmpty());
}
