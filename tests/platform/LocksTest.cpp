#include "platform/Locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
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

// The message thread's form waits out a brief hold (the audio callback's block) but gives up at
// once on long work, also while that work still waits for the lock.
TEST (Locks, EnterUnlessHeldLongWaitsOnlyForBriefHolds)
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [] (Clock::duration d) { return std::chrono::duration<double, std::milli> (d).count(); };

    ReentrantLock lock;
    std::atomic<int> phase { 0 };

    // A brief plain hold of 30 ms: waited for, then held.
    std::atomic<bool> letGo { false };
    std::thread brief ([&] {
        ScopedLock hold (lock);
        phase = 1;
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        letGo = true;
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    {
        ScopedLockUnlessHeldLong attempt (lock);
        EXPECT_TRUE (attempt.isLocked());
        EXPECT_TRUE (letGo.load()) << "held only once the brief holder let go";
    }
    brief.join();

    // A long hold: refused at once, and again while a second long holder queues behind it.
    std::atomic<bool> release { false };
    std::thread render ([&] {
        ScopedLongHold hold (lock);
        phase = 2;
        // Bounded, so that a fault shows as a long wait instead of a hang.
        for (const auto end = Clock::now() + std::chrono::seconds (10); ! release.load() && Clock::now() < end;)
            std::this_thread::yield();
    });
    while (phase.load() != 2)
        std::this_thread::yield();
    const auto start = Clock::now();
    EXPECT_FALSE (ScopedLockUnlessHeldLong (lock).isLocked());
    // Waiting would last the holder's 10 s; a busy machine delays this thread far less.
    EXPECT_LT (ms (Clock::now() - start), 2000.0);
    release = true;
    render.join();

    {
        std::optional<ScopedLock> mine (std::in_place, lock); // the announced holder waits for it
        lock.beginLongHold();
        std::atomic<int> got { -1 };
        std::thread other ([&] { got = ScopedLockUnlessHeldLong (lock).isLocked() ? 1 : 0; });
        for (const auto end = Clock::now() + std::chrono::seconds (30); got.load() < 0 && Clock::now() < end;)
            std::this_thread::yield();
        mine.reset(); // an attempt still waiting gets the lock now: a fault fails instead of hanging
        other.join();
        EXPECT_EQ (got.load(), 0);
        lock.endLongHold();
    }

    // Released early, the lock is free again for everyone.
    {
        ScopedLongHold hold (lock);
        hold.release();
        bool got = false;
        std::thread other ([&] { got = ScopedLockUnlessHeldLong (lock).isLocked(); });
        other.join();
        EXPECT_TRUE (got);
    }
}
