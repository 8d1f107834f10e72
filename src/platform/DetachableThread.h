#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace brenvo::platform
{
// A worker thread its owner never waits for without a limit. Stopping asks the work to stop and
// waits at most a moment; a thread still busy then (a name lookup that does not return, say) is
// left to end on its own. So the work must own all it touches (copies, shared pointers) and
// never reach back into its owner; the process ends without waiting for it.
class DetachableThread
{
public:
    explicit DetachableThread (juce::String name);
    // Stops and lets go, as release (stopWaitMs).
    ~DetachableThread();

    DetachableThread (const DetachableThread&) = delete;
    DetachableThread& operator= (const DetachableThread&) = delete;

    // What the work is given: true once it should stop.
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;
    using Work = std::function<void (const StopFlag&)>;

    // Runs the work on a new thread; false (and nothing started) while an earlier run is busy.
    bool start (Work work);
    bool isRunning() const;
    void signalStop();
    // Waits at most timeoutMs for the run to end; true when it has (or there is none).
    bool waitForEnd (int timeoutMs);
    // Asks the run to stop, waits at most timeoutMs, and lets a run still busy go on alone.
    void release (int timeoutMs);

    // How long stopping waits before it lets go: the longest a window may stall over it.
    static constexpr int stopWaitMs = 150;

private:
    struct Run
    {
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>> (false);
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };

    const juce::String name;
    std::shared_ptr<Run> run;
    std::thread thread;
};
} // namespace brenvo::platform
