#pragma once

#include "app/UpdateRules.h"
#include "platform/DetachableThread.h"

#include <juce_core/juce_core.h>

#include <functional>

// Asks the update service whether a newer version exists, on its own thread, and reports on the
// message thread through posted calls carrying copies. The automatic checker has only onNewer (a
// newer version, nothing else); the manual one only onResult (every outcome). A check that is
// stopped reports nothing.
class UpdateChecker
{
public:
    enum Result { newer = 0, current = 1, failed = 2 };

    using Info = brenvo::update::Info;

    UpdateChecker (std::function<void (const Info&)> onNewer, std::function<void (int, const Info&)> onResult);
    // Stops a running check; a name lookup that does not return is left behind, not waited for.
    ~UpdateChecker();

    // Starts one check on the checker's thread (nothing while one runs).
    void startThread();
    bool isThreadRunning() const { return thread.isRunning(); }
    void signalThreadShouldExit() { thread.signalStop(); }
    bool waitForThreadToExit (int timeoutMs) { return thread.waitForEnd (timeoutMs); }

    // Certificates to trust instead of the system's (a test server's own authority).
    juce::File caFile;

    // One check on the calling thread, as the checker's thread does it: the code and, for 0 and
    // 1, the answer.
    int check (Info& info) const;

private:
    const std::function<void (const Info&)> onNewer;
    const std::function<void (int, const Info&)> onResult;
    brenvo::platform::DetachableThread thread { "Brenvo kontrola aktualizace" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
