#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace brenvo::test
{
// Another process that has a file open, or runs it, for as long as the object lives; then it is
// killed and reaped.
class HoldingProcess
{
public:
    enum class Way
    {
        open,
        run
    };

    // Opens `file` by the path given (links and all), or runs it with the argument "600" (a copy
    // of sleep). ready() tells when the process holds it.
    HoldingProcess (const juce::File& file, Way way)
    {
        const std::string path = file.getFullPathName().toStdString();
        const int fd = way == Way::open ? ::open (path.c_str(), O_RDONLY) : -1;
        if (way == Way::open && fd < 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            if (way == Way::run)
                ::execl (path.c_str(), path.c_str(), "600", (char*) nullptr);
            for (;;)
                ::pause();
        }
        if (fd >= 0)
            ::close (fd);
        struct stat info {};
        if (::stat (path.c_str(), &info) == 0)
            wanted = info;
        way_ = way;
    }

    ~HoldingProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    HoldingProcess (const HoldingProcess&) = delete;
    HoldingProcess& operator= (const HoldingProcess&) = delete;

    // Waits (up to 30 s) until the process holds the file: at once for an open file, once the
    // program runs for the other.
    bool ready() const
    {
        if (pid <= 0)
            return false;
        if (way_ == Way::open)
            return true;
        const auto exe = "/proc/" + std::to_string (pid) + "/exe";
        for (int i = 0; i < 3000; ++i)
        {
            struct stat info {};
            if (::stat (exe.c_str(), &info) == 0 && info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino)
                return true;
            juce::Thread::sleep (10);
        }
        return false;
    }

private:
    pid_t pid = -1;
    struct stat wanted {};
    Way way_ = Way::open;
};
} // namespace brenvo::test
