#pragma once

#include <cstdint>

namespace brenvo::platform
{
// Bytes this process can still be given without the system running out: the kernel's estimate of
// available memory plus free swap. Linux hands out address space it cannot back and ends the
// program later, so large loads ask this before allocating. -1 when the system does not say.
std::int64_t obtainableMemoryBytes() noexcept;

// Makes obtainableMemoryBytes report this figure instead (-1 restores the system's), so tests can
// run out of memory on purpose. Not for the program itself.
void setObtainableMemoryForTesting (std::int64_t bytes) noexcept;
} // namespace brenvo::platform
