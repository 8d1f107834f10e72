#pragma once

#include "app/UpdateRules.h"

#include <juce_core/juce_core.h>

#include <functional>

// Asks the update service once per run whether a newer version exists, on its own thread, and
// reports on the message thread through posted calls carrying copies. The automatic checker has
// only onNewer (a newer version, nothing else); the manual one only onResult (every outcome).
class UpdateChecker : public juce::Thread
{
public:
    enum Result { newer = 0, current = 1, failed = 2 };

    using Info = brenvo::update::Info;

    UpdateChecker (std::function<void (const Info&)> onNewer, std::function<void (int, const Info&)> onResult);
    // Stops a running check and waits for it; the transfer notices within a second.
    ~UpdateChecker() override;

    void run() override;

    // Certificates to trust instead of the system's (a test server's own authority).
    juce::File caFile;

    // One check on the calling thread, as run does it: the code and, for 0 and 1, the answer.
    int check (Info& info);

private:
    const std::function<void (const Info&)> onNewer;
    const std::function<void (int, const Info&)> onResult;

    void report (int code, const Info& info);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
