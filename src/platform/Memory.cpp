#include "platform/Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace brenvo::platform
{
namespace
{
std::atomic<std::int64_t> testingFigure { -1 };

// The value in kB of a "Name:   1234 kB" line of /proc/meminfo, -1 when the line is missing.
std::int64_t meminfoKilobytes (const char* text, const char* name)
{
    const size_t nameLength = std::strlen (name);
    for (const char* line = text; line != nullptr && *line != 0;)
    {
        if (std::strncmp (line, name, nameLength) == 0 && line[nameLength] == ':')
            return std::strtoll (line + nameLength + 1, nullptr, 10);
        line = std::strchr (line, '\n');
        if (line != nullptr)
            ++line;
    }
    return -1;
}

std::int64_t fromMeminfo() noexcept
{
    // A kernel file of a few hundred bytes: read once into a fixed buffer, no stream needed.
    char text[8192];
    const int fd = ::open ("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t used = 0;
    for (;;)
    {
        const auto n = ::read (fd, text + used, sizeof (text) - 1 - used);
        if (n <= 0)
            break;
        used += (size_t) n;
        if (used >= sizeof (text) - 1)
            break;
    }
    ::close (fd);
    text[used] = 0;

    const auto available = meminfoKilobytes (text, "MemAvailable");
    const auto swapFree = meminfoKilobytes (text, "SwapFree");
    if (available < 0)
        return -1;
    return (available + std::max<std::int64_t> (swapFree, 0)) * 1024;
}
} // namespace

std::int64_t obtainableMemoryBytes() noexcept
{
    const auto forced = testingFigure.load();
    if (forced >= 0)
        return forced;

    const auto fromKernel = fromMeminfo();
    if (fromKernel >= 0)
        return fromKernel;

    // Kernels before 3.14 have no MemAvailable: free and buffer memory is a lower bound.
    struct sysinfo info {};
    if (::sysinfo (&info) != 0)
        return -1;
    return ((std::int64_t) info.freeram + (std::int64_t) info.bufferram + (std::int64_t) info.freeswap) * info.mem_unit;
}

void preferHugePages (void* start, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t hugePage = std::uintptr_t (2) << 20;
    const auto from = ((std::uintptr_t) start + hugePage - 1) & ~(hugePage - 1);
    const auto to = ((std::uintptr_t) start + bytes) & ~(hugePage - 1);
    if (to > from)
        ::madvise ((void*) from, to - from, MADV_HUGEPAGE);
}

void releaseFreedMemory() noexcept
{
#if defined(__GLIBC__)
    // Trimming a heap that held a huge song takes tens of milliseconds: a thread of its own does
    // it. A request while one runs makes that one trim once more when it is done.
    static std::atomic<bool> pending { false }, running { false };
    pending = true;
    if (running.exchange (true))
        return;
    try
    {
        std::thread ([] {
            do
            {
                pending = false;
                ::malloc_trim (0);
                running = false;
            } while (pending.load() && ! running.exchange (true));
        }).detach();
    }
    catch (...)
    {
        running = false;
    }
#endif
}

void setObtainableMemoryForTesting (std::int64_t bytes) noexcept { testingFigure.store (bytes < 0 ? -1 : bytes); }
} // namespace brenvo::platform
