/*
 * Counts the threads their owners gave up until each has ended and been let go. leave raises the
 * count and starts a waiter that lowers it again, runAlone passes its own threads through leave,
 * and waitForAll sleeps until the count is zero or the time is up.
 */
#include "app/LeftJobs.h"

#include <condition_variable>
#include <mutex>

namespace
{
struct Running
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};

Running& running()
{
    static Running jobs;
    return jobs;
}
} // namespace

void LeftJobs::leave (std::shared_ptr<juce::Thread> thread, std::function<void()> ended)
{
    if (thread == nullptr)
        return;
    auto& jobs = running();
    {
        // Counted before the waiter starts, so a waitForAll called right after leave cannot miss
        // this thread.
        const std::lock_guard<std::mutex> hold (jobs.lock);
        ++jobs.count;
    }
    juce::Thread::launch ([t = std::move (thread), ended = std::move (ended)]() mutable {
        t->waitForThreadToExit (-1);
        if (ended)
            ended();
        // The callback's captures and the thread go while still counted: at zero, waitForAll's
        // caller may take down what they use.
        ended = nullptr;
        t.reset();
        auto& left = running();
        const std::lock_guard<std::mutex> hold (left.lock);
        --left.count;
        left.changed.notify_all();
    });
}

void LeftJobs::runAlone (const juce::String& name, std::function<void()> work)
{
    struct Alone : juce::Thread
    {
        Alone (const juce::String& n, std::function<void()> w) : juce::Thread (n), job (std::move (w)) {}
        void run() override
        {
            job();
            job = nullptr; // what it holds goes here, not on the waiter
        }
        std::function<void()> job;
    };
    auto thread = std::make_shared<Alone> (name, std::move (work));
    if (thread->startThread())
        leave (std::move (thread), {});
    else
        thread->run(); // no thread to be had: done here, as it is short
}

bool LeftJobs::waitForAll (int timeoutMs)
{
    auto& jobs = running();
    std::unique_lock<std::mutex> hold (jobs.lock);
    // Waiting gives up the lock, so the waiters can get in to lower the count.
    return jobs.changed.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&jobs] { return jobs.count == 0; });
}
