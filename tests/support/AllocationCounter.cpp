#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int countersAlive = 0;
thread_local long allocations = 0;
} // namespace

// The array, nothrow and sized forms of the standard library forward to these two.
void* operator new (std::size_t size)
{
    if (countersAlive > 0)
        ++allocations;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace brenvo::test
{
AllocationCounter::AllocationCounter() : startCount (allocations)
{
    ++countersAlive;
}

AllocationCounter::~AllocationCounter()
{
    --countersAlive;
}

long AllocationCounter::count() const
{
    return allocations - startCount;
}
} // namespace brenvo::test
