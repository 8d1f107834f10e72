/*
 * Runs one piece of work at a time on its own thread and can abandon it when it doesn't stop in
 * time. Owner and thread share a Run by shared_ptr: the stop flag goes in, done comes back under
 * the mutex. The run and thread members have no lock, so calls here must not race each other.
 */
#include "platform/DetachableThread.h"

#include <chrono>

namespace brenvo::platform
{
DetachableThread::DetachableThread (juce::String n) : name (std::move (n)) {}

DetachableThread::~DetachableThread() { release (stopWaitMs); }

bool DetachableThread::start (Work work)
{
    if (isRunning())
        return false;
    if (thread.joinable())
        thread.join(); // its run has ended: only the thread's exit remains

    run = std::make_shared<Run>();
    // The lambda captures its own reference to the run and a copy of the name, not this, so it can
    // outlive the owner.
    thread = std::thread ([r = run, work = std::move (work), threadName = name]() mutable {
        juce::Thread::setCurrentThreadName (threadName);
        work (r->stop);
        work = nullptr; // what the work holds goes before the owner hears of the end
        {
            const std::lock_guard<std::mutex> lock (r->mutex);
            r->done = true;
        }
        r->ended.notify_all();
    });
    return true;
}

bool DetachableThread::isRunning() const
{
    if (run == nullptr)
        return false;
    const std::lock_guard<std::mutex> lock (run->mutex);
    return ! run->done;
}

void DetachableThread::signalStop()
{
    if (run != nullptr)
        run->stop->store (true);
}

bool DetachableThread::waitForEnd (int timeoutMs)
{
    if (run == nullptr)
        return true;
    {
        std::unique_lock<std::mutex> lock (run->mutex);
        if (! run->ended.wait_for (lock, std::chrono::milliseconds (std::max (timeoutMs, 0)), [this] { return run->done; }))
            return false;
    }
    if (thread.joinable())
        thread.join();
    return true;
}

void DetachableThread::release (int timeoutMs)
{
    signalStop();
    // A std::thread destroyed while joinable terminates the program.
    if (! waitForEnd (timeoutMs) && thread.joinable())
        thread.detach(); // it owns its run and ends by itself
    run = nullptr;
}
} // namespace brenvo::platform
