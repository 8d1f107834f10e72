#pragma once

// What the edit and memory benchmarks measure: wall-clock time of a step as the window feels it,
// the allocator's bytes in use and the process's resident size.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

namespace bench
{
using WallClock = std::chrono::steady_clock;

inline double msSince (WallClock::time_point from)
{
    return std::chrono::duration<double, std::milli> (WallClock::now() - from).count();
}

// Bytes the allocator has handed out and not yet been given back, the large blocks it maps apart
// (audio) among them.
inline double megabytesInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / 1.0e6;
}

// The process's resident size from /proc, as a user's system monitor shows it.
inline double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1.0e6;
}

struct EditFigures
{
    double worstMs = 0.0, worstMegabytes = 0.0;
};

// Runs the step `times` times and keeps the worst time and growth of memory in use.
inline EditFigures measureEdits (int times, const std::function<void()>& step)
{
    EditFigures f;
    for (int i = 0; i < times; ++i)
    {
        const double before = megabytesInUse();
        const auto start = WallClock::now();
        step();
        f.worstMs = std::max (f.worstMs, msSince (start));
        f.worstMegabytes = std::max (f.worstMegabytes, megabytesInUse() - before);
    }
    return f;
}

// Prints the figures beside their targets; false when one is missed.
inline bool reportEdits (const char* what, const EditFigures& f, double targetMs, double targetMegabytes)
{
    const bool ok = f.worstMs < targetMs && f.worstMegabytes < targetMegabytes;
    std::printf ("%-28s worst %6.2f ms, %+7.2f MB (targets %.0f ms, %.0f MB)%s\n", what, f.worstMs, f.worstMegabytes,
                 targetMs, targetMegabytes, ok ? "" : "  MISSED");
    return ok;
}
} // namespace bench
