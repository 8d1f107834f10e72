/*
 * Ties each instance to one lock file per DISPLAY value, waiting in the constructor until the lock
 * is free.
 */
#include "DisplayLock.h"

#include "platform/InterProcessLock.h"

#include <juce_core/juce_core.h>

namespace brenvo::test
{
DisplayLock::DisplayLock()
{
    // ":1" gives /tmp/brenvo-test-display_1.lock; an unset DISPLAY gives
    // brenvo-test-displaynone.lock.
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", "none").replaceCharacter (':', '_');
    lock = std::make_unique<brenvo::platform::InterProcessLock> (
        juce::File ("/tmp").getChildFile ("brenvo-test-display" + display + ".lock"));
    lock->enter (-1);
}

DisplayLock::~DisplayLock() = default;
} // namespace brenvo::test
