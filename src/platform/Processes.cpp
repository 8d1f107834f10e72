#include "platform/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace brenvo::platform
{
namespace
{
bool isExecutableFile (const juce::String& path)
{
    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.toRawUTF8(), X_OK) == 0;
}

// Resolved here rather than with execvp in the child, which must stay async-signal-safe.
juce::String findProgram (const juce::String& name)
{
    if (name.isEmpty())
        return {};
    if (name.containsChar ('/'))
        return isExecutableFile (name) ? name : juce::String();

    auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (auto dir : juce::StringArray::fromTokens (path, ":", ""))
    {
        if (dir.isEmpty())
            dir = ".";
        auto candidate = dir + "/" + name;
        if (isExecutableFile (candidate))
            return candidate;
    }
    return {};
}

void closeDescriptorsFrom (int first, int except, int limit) noexcept
{
    for (int fd = first; fd < limit; ++fd)
        if (fd != except)
            ::close (fd);
}

// A kernel file of a few hundred bytes at most, read whole; empty when it cannot be.
std::string kernelText (const char* path)
{
    char text[4096];
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    size_t used = 0;
    for (;;)
    {
        const auto n = ::read (fd, text + used, sizeof (text) - used);
        if (n <= 0)
            break;
        used += (size_t) n;
        if (used == sizeof (text))
            break;
    }
    ::close (fd);
    return std::string (text, used);
}

juce::String bootId()
{
    static const juce::String id = juce::String (kernelText ("/proc/sys/kernel/random/boot_id")).trim();
    return id;
}

struct StatFields
{
    char state = 0;
    juce::uint64 started = 0;
};

// Fields 3 and 22 of /proc/PID/stat; the name in field 2 may hold spaces and parentheses, so the
// fields are counted from its last ')'.
std::optional<StatFields> statOf (int pid)
{
    const auto stat = kernelText (("/proc/" + std::to_string (pid) + "/stat").c_str());
    const auto close = stat.rfind (')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return {};
    StatFields fields;
    fields.state = stat[close + 2];
    size_t at = close + 1;
    for (int field = 3; field < 22; ++field)
    {
        at = stat.find (' ', at + 1);
        if (at == std::string::npos)
            return {};
    }
    char* end = nullptr;
    fields.started = (juce::uint64) std::strtoull (stat.c_str() + at + 1, &end, 10);
    if (end == stat.c_str() + at + 1)
        return {};
    return fields;
}

[[noreturn]] void reportAndExit (int errorPipe, int code) noexcept
{
    const int value = errno;
    [[maybe_unused]] auto written = ::write (errorPipe, &value, sizeof (value));
    ::_exit (code);
}
} // namespace

bool startDetachedProcess (const juce::StringArray& arguments)
{
    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    return startDetachedProcessOfBytes (storage);
}

bool startDetachedProcessOfBytes (const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;

    const auto program = findProgram (juce::String::fromUTF8 (arguments[0].c_str()));
    if (program.isEmpty())
        return false;

    std::vector<std::string> storage (arguments);
    storage[0] = program.toStdString();

    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    rlimit files {};
    const int descriptorLimit = (::getrlimit (RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
                                    ? (int) std::min<rlim_t> (files.rlim_cur, 65536)
                                    : 4096;

    const int devNull = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    int errorPipe[2];
    if (devNull < 0 || ::pipe2 (errorPipe, O_CLOEXEC) != 0)
    {
        if (devNull >= 0)
            ::close (devNull);
        return false;
    }

    const pid_t child = ::fork();
    if (child == 0)
    {
        // Only async-signal-safe calls from here: other threads may hold locks that were copied.
        ::close (errorPipe[0]);
        ::setsid();

        const pid_t grandChild = ::fork();
        if (grandChild < 0)
            reportAndExit (errorPipe[1], 1);
        if (grandChild > 0)
            ::_exit (0); // the grandchild is adopted by init, which reaps it

        sigset_t none;
        ::sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::signal (SIGPIPE, SIG_DFL);

        ::dup2 (devNull, STDIN_FILENO);
        // Our descriptors (audio devices, the instance lock) must not live on in the program.
        if (errorPipe[1] > 3)
            ::close_range (3, (unsigned int) errorPipe[1] - 1, 0);
        if (::close_range ((unsigned int) errorPipe[1] + 1, ~0u, 0) != 0)
            closeDescriptorsFrom (3, errorPipe[1], descriptorLimit);

        ::execve (argv[0], argv.data(), environ);
        reportAndExit (errorPipe[1], 127);
    }

    ::close (devNull);
    ::close (errorPipe[1]);

    bool started = child > 0;
    if (started)
    {
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }

        // The pipe closes on a successful exec; an errno arrives when it failed.
        int childError = 0;
        ssize_t got;
        while ((got = ::read (errorPipe[0], &childError, sizeof (childError))) < 0 && errno == EINTR)
        {
        }
        started = got == 0;
    }

    ::close (errorPipe[0]);
    return started;
}

bool openWithDesktop (const juce::String& fileOrUrl)
{
    // xdg-open would take a leading "-" as an option.
    if (fileOrUrl.isEmpty() || fileOrUrl.startsWithChar ('-'))
        return false;
    return startDetachedProcess ({ "xdg-open", fileOrUrl });
}

bool revealInFileManager (const juce::File& file) { return revealInFileManager (BytePath::of (file)); }

bool revealInFileManager (const BytePath& file)
{
    const auto folder = file.isFolder() ? file : file.parent();
    if (! folder.isFolder())
        return false;
    // The folder's bytes go to the program as they are, whatever they are.
    return folder.bytes()[0] == '/' && startDetachedProcessOfBytes ({ "xdg-open", folder.bytes() });
}

bool isHeldByAnyProcess (const juce::File& file) { return isHeldByAnyProcess (BytePath::of (file)); }

bool isHeldByAnyProcess (const BytePath& file)
{
    struct stat wanted {};
    if (file.isEmpty() || ::stat (file.c_str(), &wanted) != 0)
        return false;
    // The links under fd and exe read as the open file's present path. Only one ending in the
    // same name is followed to compare the file itself: following every link could wait on a
    // hung network or FUSE mount.
    const auto name = "/" + file.name();
    const auto isWanted = [&wanted, &name] (const std::string& link) {
        char target[4096];
        const auto length = ::readlink (link.c_str(), target, sizeof (target));
        if (length < (ssize_t) name.size() || std::string (target + length - name.size(), name.size()) != name)
            return false;
        struct stat info {};
        return ::stat (link.c_str(), &info) == 0 && info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino;
    };

    DIR* processes = ::opendir ("/proc");
    if (processes == nullptr)
        return true;
    bool held = false;
    while (! held)
    {
        const auto* process = ::readdir (processes);
        if (process == nullptr)
            break;
        const std::string id = process->d_name;
        if (id.empty() || id.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        const auto base = "/proc/" + id;
        held = isWanted (base + "/exe");
        DIR* descriptors = held ? nullptr : ::opendir ((base + "/fd").c_str());
        if (descriptors == nullptr)
            continue;
        while (const auto* d = ::readdir (descriptors))
            if (d->d_name[0] != '.' && isWanted (base + "/fd/" + d->d_name))
            {
                held = true;
                break;
            }
        ::closedir (descriptors);
    }
    ::closedir (processes);
    return held;
}

ProcessRun processRun (int pid)
{
    const auto stat = pid > 0 ? statOf (pid) : std::nullopt;
    if (! stat || bootId().isEmpty())
        return {};
    return { pid, stat->started, bootId() };
}

const ProcessRun& thisProcessRun()
{
    static const ProcessRun run = processRun ((int) ::getpid());
    return run;
}

bool isRunning (const ProcessRun& run)
{
    if (bootId().isEmpty())
        return true; // no /proc to ask
    if (run.boot != bootId())
        return false;
    if (run.pid <= 0 || (::kill (run.pid, 0) != 0 && errno == ESRCH))
        return false;
    const auto stat = statOf (run.pid);
    if (! stat)
        return true;
    // A process killed but not yet reaped has ended all the same.
    return stat->started == run.started && stat->state != 'Z' && stat->state != 'X';
}
} // namespace brenvo::platform
