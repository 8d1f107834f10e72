/*
 * Writes each mark and flushes it at once, so that a reader on a pipe need not wait for a full
 * buffer.
 */
#include "app/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace brenvo::startup
{
bool tracing()
{
    // Read once; an empty value counts as unset.
    static const bool on = [] {
        const char* value = std::getenv ("BRENVO_REPORT_WINDOW");
        return value != nullptr && value[0] != 0;
    }();
    return on;
}

void mark (const char* name)
{
    if (! tracing())
        return;
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    std::printf ("brenvo: startup %s %lld\n", name, (long long) now.tv_sec * 1000000000LL + now.tv_nsec);
    std::fflush (stdout);
}
} // namespace brenvo::startup
