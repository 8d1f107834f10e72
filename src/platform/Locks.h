#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace brenvo
{
// The project lock and the other locks shared by the message thread and real-time threads.
// Re-entrant on the thread that holds it. The audio thread only ever calls tryEnter.
class ReentrantLock
{
public:
    ReentrantLock() = default;
    ReentrantLock (const ReentrantLock&) = delete;
    ReentrantLock& operator= (const ReentrantLock&) = delete;

    void enter() noexcept { mutex.lock(); }
    bool tryEnter() noexcept { return mutex.try_lock(); }
    void exit() noexcept { mutex.unlock(); }

    // Lets std::lock_guard / std::unique_lock work with it too.
    void lock() noexcept { enter(); }
    bool try_lock() noexcept { return tryEnter(); }
    void unlock() noexcept { exit(); }

    // Long work (an offline render) announces itself while it waits for and holds the lock, so
    // that enterUnlessHeldLong gives up instead of waiting for all of it. See ScopedLongHold.
    void beginLongHold() noexcept { longHolds.fetch_add (1); }
    void endLongHold() noexcept { longHolds.fetch_sub (1); }

    // Waits only while the lock is held briefly (the audio callback's block); false at once while
    // long work holds it or waits for it. True means the lock is held.
    bool enterUnlessHeldLong() noexcept
    {
        while (! tryEnter())
        {
            if (longHolds.load() > 0)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    std::recursive_mutex mutex;
    std::atomic<int> longHolds { 0 };
};

class ScopedLock
{
public:
    explicit ScopedLock (ReentrantLock& l) noexcept : lock (l) { lock.enter(); }
    ~ScopedLock() { lock.exit(); }
    ScopedLock (const ScopedLock&) = delete;
    ScopedLock& operator= (const ScopedLock&) = delete;

private:
    ReentrantLock& lock;
};

// Never blocks: check isLocked() and skip the work when the lock was busy.
class ScopedTryLock
{
public:
    explicit ScopedTryLock (ReentrantLock& l) noexcept : lock (l), locked (l.tryEnter()) {}
    ~ScopedTryLock()
    {
        if (locked)
            lock.exit();
    }
    bool isLocked() const noexcept { return locked; }
    ScopedTryLock (const ScopedTryLock&) = delete;
    ScopedTryLock& operator= (const ScopedTryLock&) = delete;

private:
    ReentrantLock& lock;
    const bool locked;
};

// Holds the lock for long work, announced to enterUnlessHeldLong; release() ends it early.
class ScopedLongHold
{
public:
    explicit ScopedLongHold (ReentrantLock& l) noexcept : lock (l)
    {
        lock.beginLongHold();
        lock.enter();
    }
    ~ScopedLongHold() { release(); }

    void release() noexcept
    {
        if (! held)
            return;
        held = false;
        lock.exit();
        lock.endLongHold();
    }

    ScopedLongHold (const ScopedLongHold&) = delete;
    ScopedLongHold& operator= (const ScopedLongHold&) = delete;

private:
    ReentrantLock& lock;
    bool held = true;
};

// For the message thread, which must never wait for long work: holds the lock unless long work
// has it. Check isLocked() and keep the last values when it is false.
class ScopedLockUnlessHeldLong
{
public:
    explicit ScopedLockUnlessHeldLong (ReentrantLock& l) noexcept : lock (l), locked (l.enterUnlessHeldLong()) {}
    ~ScopedLockUnlessHeldLong()
    {
        if (locked)
            lock.exit();
    }
    bool isLocked() const noexcept { return locked; }
    ScopedLockUnlessHeldLong (const ScopedLockUnlessHeldLong&) = delete;
    ScopedLockUnlessHeldLong& operator= (const ScopedLockUnlessHeldLong&) = delete;

private:
    ReentrantLock& lock;
    const bool locked;
};

// A short-hold lock for writers that must never sleep in the kernel while holding it.
// Spins briefly (reading, so waiters do not fight over the cache line), then yields;
// tryEnter is the real-time form.
class SpinLock
{
public:
    void enter() noexcept
    {
        for (int spins = 0; ! tryEnter(); ++spins)
        {
            while (locked.load (std::memory_order_relaxed))
            {
                if (++spins > 64)
                    std::this_thread::yield();
                else
                    pause();
            }
        }
    }
    bool tryEnter() noexcept { return ! locked.exchange (true, std::memory_order_acquire); }
    void exit() noexcept { locked.store (false, std::memory_order_release); }

    void lock() noexcept { enter(); }
    bool try_lock() noexcept { return tryEnter(); }
    void unlock() noexcept { exit(); }

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile ("yield");
#endif
    }

    std::atomic<bool> locked { false };
};

class ScopedSpinLock
{
public:
    explicit ScopedSpinLock (SpinLock& l) noexcept : lock (l) { lock.enter(); }
    ~ScopedSpinLock() { lock.exit(); }
    ScopedSpinLock (const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator= (const ScopedSpinLock&) = delete;

private:
    SpinLock& lock;
};
} // namespace brenvo
