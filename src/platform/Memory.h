#pragma once

#include <cstddef>
#include <cstdint>

namespace brenvo::platform
{
// Bytes this process can still be given without the system running out: the kernel's estimate of
// available memory plus free swap. Linux hands out address space it cannot back and ends the
// program later, so large loads ask this before allocating. -1 when the system does not say.
std::int64_t obtainableMemoryBytes() noexcept;

// Asks the kernel to back a large block that is about to be filled with huge pages, so filling it
// costs one page fault per 2 MB instead of one per 4 kB. Only advice: where the kernel declines,
// nothing changes.
void preferHugePages (void* start, std::size_t bytes) noexcept;

// Hands the pages of freed memory back to the system, soon, on a thread of its own. The allocator
// keeps what a program frees for its next allocations, so without this a song or an undo history
// let go of would still count against the process.
void releaseFreedMemory() noexcept;

// Makes obtainableMemoryBytes report this figure instead (-1 restores the system's), so tests can
// run out of memory on purpose. Not for the program itself.
void setObtainableMemoryForTesting (std::int64_t bytes) noexcept;
} // namespace brenvo::platform
