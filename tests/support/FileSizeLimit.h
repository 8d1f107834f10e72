#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace brenvo::test
{
// Lets this process write files of at most `bytes`, so a write fails half-way as on a full disk.
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = ::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        ::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous {};
    sighandler_t previousHandler;
};
} // namespace brenvo::test
