#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The threads of job cards that went before their work ended (another dialog took the slot, the
// card's owner closed it). The card asks its work to stop and hands the thread here, so that
// nothing on the message thread waits for it: a waiter of its own waits for the thread to end,
// runs what the card left to do then (post its report, read from what the work did) and frees
// the thread. The window waits for them, with a limit, before the engine and the song they use go.
class LeftJobs
{
public:
    // Takes over a thread whose exit was asked. `ended` runs on the waiter once the thread has
    // ended, while the thread object still lives.
    static void leave (std::shared_ptr<juce::Thread> thread, std::function<void()> ended);
    // Short file work nothing waits for but the window's end (clearing records after a save):
    // runs on a thread of its own, left here at once.
    static void runAlone (const juce::String& name, std::function<void()> work);
    // Waits at most timeoutMs for every left thread to end and be freed. True when none is left.
    static bool waitForAll (int timeoutMs);
};
