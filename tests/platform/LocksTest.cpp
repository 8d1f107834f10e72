#include "platform/Locks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace brenvo;

TEST (Locks, ReentrantLockNestsOnItsThreadAndExcludesOthers)
{
    ReentrantLock lock;
    auto otherThreadGetsIt = [&lock] {
        bool got = false;
        std::thread t ([&] {
            ScopedTryLock attempt (lock);
            got = attempt.isLocked();
        });
        t.join();
        return got;
    };

    {
        ScopedLock outer (lock);
        ScopedLock inner (lock); // a nested enter on the same thread must not deadlock
        {
            ScopedTryLock again (lock);
            EXPECT_TRUE (again.isLocked());
        }
        EXPECT_FALSE (otherThreadGetsIt());
    }
    EXPECT_TRUE (otherThreadGetsIt());
}

TEST (Locks, SpinLockKeepsCountersExact)
{
    SpinLock lock;
    long counter = 0;
    constexpr int threads = 4, rounds = 200000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            for (int i = 0; i < rounds; ++i)
            {
                ScopedSpinLock hold (lock);
                ++counter;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ (counter, (long) threads * rounds);

    ASSERT_TRUE (lock.tryEnter());
    EXPECT_FALSE (lock.tryEnter());
    lock.exit();
    EXPECT_TRUE (lock.tryEnter());
    lock.exit();
}
