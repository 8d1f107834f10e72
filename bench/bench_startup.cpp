// Start-up time of the program: from starting the process to its main window being shown, under
// the current DISPLAY, with the splash closing as early as it may (BRENVO_SPLASH_MS=0).
//
//   bench_startup [path/to/Brenvo] [runs]
//
// Each "cold" run gets a fresh HOME, so the plug-in scan looks at every VST3 file on the system;
// "warm" runs reuse one HOME whose known-plug-in list is already up to date, as on every start
// after the first. The program reports the moment its window is shown on stdout when
// BRENVO_REPORT_WINDOW is set.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Milliseconds from spawning the program to its report, or a negative value on failure.
double timeOneStart (const std::string& program, const juce::File& home)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("HOME=", 0) == 0 || entry.rfind ("XDG_", 0) == 0 || entry.rfind ("BRENVO_", 0) == 0)
            continue;
        env.push_back (entry);
    }
    env.push_back ("HOME=" + home.getFullPathName().toStdString());
    env.push_back ("BRENVO_SPLASH_MS=0");
    env.push_back ("BRENVO_REPORT_WINDOW=1");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    int fds[2];
    if (::pipe (fds) != 0)
        return -1.0;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::string arg0 = program;
    char* argv[] = { arg0.data(), nullptr };

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    if (spawned != 0)
    {
        ::close (fds[0]);
        return -1.0;
    }

    double result = -1.0;
    std::string output;
    char buffer[256];
    for (;;)
    {
        pollfd p { fds[0], POLLIN, 0 };
        if (::poll (&p, 1, 20000) <= 0)
            break;
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        output.append (buffer, (size_t) n);
        if (output.find ("main window shown") != std::string::npos)
        {
            result = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            break;
        }
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    ::close (fds[0]);
    return result;
}

void report (const char* label, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort (times.begin(), times.end());
    std::printf ("%-5s runs %zu  median %.0f ms  min %.0f ms  max %.0f ms\n", label, times.size(),
                 times[times.size() / 2], times.front(), times.back());
}
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "bench_startup: needs a DISPLAY (e.g. Xvfb)\n");
        return 77;
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto program = argc > 1 && argv[1][0] != 0 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                  : self.getParentDirectory().getSiblingFile ("src").getChildFile ("app").getChildFile ("Brenvo");
    const int runs = argc > 2 ? std::max (1, std::atoi (argv[2])) : 5;
    if (! program.existsAsFile())
    {
        std::fprintf (stderr, "bench_startup: no program at %s\n", program.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto root = juce::File::createTempFile ("brenvo-startup");
    root.createDirectory();

    std::vector<double> cold, warm;
    for (int i = 0; i < runs; ++i)
    {
        const auto home = root.getChildFile ("cold" + juce::String (i));
        home.createDirectory();
        const double ms = timeOneStart (program.getFullPathName().toStdString(), home);
        if (ms < 0.0)
        {
            std::fprintf (stderr, "bench_startup: the program reported no window\n");
            root.deleteRecursively();
            return 1;
        }
        cold.push_back (ms);
    }

    const auto warmHome = root.getChildFile ("warm");
    warmHome.createDirectory();
    timeOneStart (program.getFullPathName().toStdString(), warmHome); // fills the known list
    for (int i = 0; i < runs; ++i)
        warm.push_back (timeOneStart (program.getFullPathName().toStdString(), warmHome));

    std::printf ("Start to main window (%s):\n", program.getFullPathName().toRawUTF8());
    report ("cold", cold);
    report ("warm", warm);
    root.deleteRecursively();
    return 0;
}
