#pragma once

#include <ctime>

namespace bench
{
// CPU time of the calling thread: steadier than the wall clock on a machine others share.
inline double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}
} // namespace bench
