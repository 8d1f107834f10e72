#pragma once

#include "app/UpdateRules.h"
#include "platform/DetachableThread.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// Downloads an offered installer on its own thread into the private temporary folder and checks
// its size and SHA-256 digest. The outcome is published through atomics (verified or failed before
// finished) and a guarded error text, which the update dialog polls. Whatever does not end
// verified leaves no file behind. The transfer writes a file of its own and renames it to `file`
// only once verified, so that a run left behind by a stop can never touch a later run's file.
class UpdateDownload
{
public:
    explicit UpdateDownload (const brenvo::update::Info& offer);
    // Stops the transfer; a name lookup that does not return is left behind, not waited for.
    ~UpdateDownload();

    void startThread();
    bool isThreadRunning() const { return thread.isRunning(); }
    void signalThreadShouldExit() { thread.signalStop(); }
    bool waitForThreadToExit (int timeoutMs) { return thread.waitForEnd (timeoutMs); }

    const brenvo::update::Info info;
    const juce::File file;

    // Transfer settings a test may change before the start.
    juce::File caFile;
    int stallTimeoutMs = brenvo::update::downloadTimeoutMs;

    juce::String getError() const;

    // What the thread writes and the dialog reads; shared, since the thread may outlive this.
    struct Outcome
    {
        std::atomic<juce::int64> received { 0 };
        std::atomic<bool> finished { false };
        std::atomic<bool> failed { false };
        std::atomic<bool> verified { false };
        juce::CriticalSection errorLock;
        juce::String error;
    };

private:
    const std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    brenvo::platform::DetachableThread thread;

public:
    std::atomic<juce::int64>& received = outcome->received;
    std::atomic<bool>& finished = outcome->finished;
    std::atomic<bool>& failed = outcome->failed;
    // The file is complete and matches the offer: the only state in which it may be run.
    std::atomic<bool>& verified = outcome->verified;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDownload)
};
