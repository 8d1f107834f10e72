#pragma once

#include <cstdint>

namespace brenvo::platform
{
// Milliseconds since an arbitrary start, from the monotonic clock: never jumps with the wall
// clock. Wraps after about 49 days; measure spans as (now - then) in unsigned arithmetic.
std::uint32_t millisecondCounter() noexcept;

// The same clock without wrapping, for spans longer than a few weeks.
std::int64_t monotonicMilliseconds() noexcept;

// Sleeps at least the given time, also when a signal interrupts it. Never on the audio thread.
void sleepMilliseconds (int milliseconds) noexcept;
} // namespace brenvo::platform
