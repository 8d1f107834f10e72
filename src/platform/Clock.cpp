/*
 * Reads the monotonic clock as whole milliseconds and sleeps for a relative time that signals
 * don't shorten.
 */
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace brenvo::platform
{
std::int64_t monotonicMilliseconds() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (std::int64_t) now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

std::uint32_t millisecondCounter() noexcept
{
    return (std::uint32_t) monotonicMilliseconds();
}

void sleepMilliseconds (int milliseconds) noexcept
{
    if (milliseconds <= 0)
        return;

    timespec remaining { milliseconds / 1000, (long) (milliseconds % 1000) * 1000000L };
    // When a signal interrupts it, nanosleep writes the unslept time back into remaining, so each
    // retry sleeps just the rest.
    while (::nanosleep (&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}
} // namespace brenvo::platform
