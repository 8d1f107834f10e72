#pragma once

#include "app/UpdateRules.h"

#include <juce_core/juce_core.h>

#include <atomic>

// Downloads an offered installer on its own thread into the private temporary folder and checks
// its size and SHA-256 digest. The outcome is published through atomics (verified or failed before
// finished) and a guarded error text, which the update dialog polls. Whatever does not end
// verified leaves no file behind.
class UpdateDownload : public juce::Thread
{
public:
    explicit UpdateDownload (const brenvo::update::Info& offer);
    // Asks the transfer to stop and waits for it (within a second); never ends the thread by force.
    ~UpdateDownload() override;

    void run() override;

    const brenvo::update::Info info;
    const juce::File file;

    // Transfer settings a test may change before the start.
    juce::File caFile;
    int stallTimeoutMs = brenvo::update::downloadTimeoutMs;

    std::atomic<juce::int64> received { 0 };
    std::atomic<bool> finished { false };
    std::atomic<bool> failed { false };
    // The file is complete and matches the offer: the only state in which it may be run.
    std::atomic<bool> verified { false };

    juce::String getError() const;

private:
    juce::CriticalSection errorLock;
    juce::String error;

    void fail (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDownload)
};
