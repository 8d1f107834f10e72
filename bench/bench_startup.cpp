// Start-up time of the program: from starting the process to its main window being shown, under
// the current DISPLAY, with the splash closing as early as it may (BRENVO_SPLASH_MS=0).
//
//   bench_startup [path/to/Brenvo] [runs]
//
// Each "cold" run gets a fresh HOME, so the plug-in scan looks at every VST3 file on the system;
// "warm" runs reuse one HOME whose known-plug-in list is already up to date, as on every start
// after the first. The program reports the moment its window is shown on stdout when
// BRENVO_REPORT_WINDOW is set, with marks along the way ("brenvo: startup <mark> <ns>" on the
// monotonic clock) from which the warm start's breakdown is printed.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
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
using Marks = std::vector<std::pair<std::string, double>>; // mark, milliseconds after the spawn

double monotonicMs (std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli> (t.time_since_epoch()).count();
}

// The program's marks in `output`, as milliseconds after `spawnMs`.
Marks parseMarks (const std::string& output, double spawnMs)
{
    Marks marks;
    std::istringstream lines (output);
    std::string line;
    const std::string prefix = "brenvo: startup ";
    while (std::getline (lines, line))
    {
        if (line.rfind (prefix, 0) != 0)
            continue;
        const auto space = line.rfind (' ');
        if (space == std::string::npos || space <= prefix.size())
            continue;
        const double ns = std::atof (line.c_str() + space + 1);
        marks.emplace_back (line.substr (prefix.size(), space - prefix.size()), ns / 1.0e6 - spawnMs);
    }
    return marks;
}

// Milliseconds from spawning the program to its report, or a negative value on failure. With
// `marks`, also waits (up to 5 s) for the first paint and the open audio device, and hands back
// every mark seen.
double timeOneStart (const std::string& program, const juce::File& home, Marks* marks = nullptr)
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
    const double spawnMs = monotonicMs (start);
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
        if (::poll (&p, 1, result < 0.0 ? 60000 : 5000) <= 0)
            break;
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        output.append (buffer, (size_t) n);
        if (result < 0.0 && output.find ("main window shown") != std::string::npos)
            result = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        if (result >= 0.0 && (marks == nullptr || (output.find ("startup first paint ") != std::string::npos
                                                   && output.find ("startup audio device open ") != std::string::npos)))
            break;
    }
    if (marks != nullptr)
        *marks = parseMarks (output, spawnMs);

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    ::close (fds[0]);
    return result;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void report (const char* label, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort (times.begin(), times.end());
    std::printf ("%-5s runs %zu  median %.0f ms  min %.0f ms  max %.0f ms\n", label, times.size(),
                 times[times.size() / 2], times.front(), times.back());
}

// What each mark ends, for the breakdown.
const char* phaseOf (const std::string& mark)
{
    static const std::map<std::string, const char*> phases {
        { "initialise", "process start and JUCE" },
        { "look-and-feel", "fonts and look-and-feel" },
        { "plug-in support", "plug-in list read" },
        { "voice profile", "voice profile" },
        { "plug-in scan", "plug-in list check" },
        { "window opening", "wait for the window" },
        { "main component", "main window and empty project" },
        { "audio device", "audio device handed to the engine" },
        { "audio device open", "audio device open (worker, then the manager)" },
        { "file type", "file-type registration" },
        { "project", "project from the command line" },
        { "first paint", "first paint" },
    };
    const auto found = phases.find (mark);
    return found != phases.end() ? found->second : mark.c_str();
}

// The warm starts' marks by their median time after the spawn, each with the time since the
// one before.
void reportBreakdown (const std::vector<Marks>& runs)
{
    std::map<std::string, std::vector<double>> times;
    for (const auto& marks : runs)
        for (const auto& [mark, ms] : marks)
            times[mark].push_back (ms);
    std::vector<std::pair<double, std::string>> ordered;
    for (const auto& [mark, values] : times)
        ordered.emplace_back (median (values), mark);
    std::sort (ordered.begin(), ordered.end());

    std::printf ("warm start, median of each mark after the spawn:\n");
    double previous = 0.0;
    for (const auto& [ms, mark] : ordered)
    {
        std::printf ("  %-32s +%6.1f ms  at %6.1f ms  (%s)\n", phaseOf (mark), ms - previous, ms, mark.c_str());
        previous = ms;
    }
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

    std::vector<double> cold, warm, warmPaint, warmDevice;
    std::vector<Marks> warmMarks;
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
    {
        Marks marks;
        warm.push_back (timeOneStart (program.getFullPathName().toStdString(), warmHome, &marks));
        for (const auto& [mark, ms] : marks)
            if (mark == "first paint")
                warmPaint.push_back (ms);
            else if (mark == "audio device open")
                warmDevice.push_back (ms);
        warmMarks.push_back (std::move (marks));
    }

    std::printf ("Start to main window (%s):\n", program.getFullPathName().toRawUTF8());
    report ("cold", cold);
    report ("warm", warm);
    report ("warm to first paint", warmPaint);
    report ("warm to audio device open", warmDevice);
    reportBreakdown (warmMarks);
    std::printf ("warm start to the window %s the 500 ms target\n", median (warm) < 500.0 ? "within" : "OUTSIDE");
    root.deleteRecursively();
    return 0;
}
