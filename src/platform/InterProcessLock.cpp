/*
 * Holds an flock on one file, with a count on top so that only the first enter() and the last
 * exit() act on the file. enter() repeats tryLockOnce() until it succeeds or the time runs out,
 * and a descriptor opened by a failed try serves the next one. The mutex guards handle and count;
 * tryLockOnce() relies on its caller holding it.
 */
#include "platform/InterProcessLock.h"

#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brenvo::platform
{
InterProcessLock::InterProcessLock (const juce::String& name, MissingFile m)
    : InterProcessLock (childFileNamed (appDataFolder(), name, ".lock"), m)
{
}

InterProcessLock::InterProcessLock (const juce::File& lockFile, MissingFile m) : file (lockFile), missing (m) {}

InterProcessLock::~InterProcessLock()
{
    std::lock_guard<std::mutex> guard (mutex);
    if (handle >= 0)
        ::close (handle);
}

bool InterProcessLock::tryLockOnce()
{
    // Success on a missing file leaves handle at -1, so count, not handle, tells whether the lock
    // is held. Other open errors count as failure.
    if (handle < 0 && missing == MissingFile::meansFree)
    {
        handle = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (handle < 0)
            return errno == ENOENT || errno == ENOTDIR;
    }
    if (handle < 0)
    {
        if (! file.getParentDirectory().createDirectory())
            return false;
        // Close-on-exec: a started program must not inherit and so keep holding the lock.
        handle = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (handle < 0)
            return false;
        ::fchmod (handle, 0600);
    }

    int result;
    // Only an interrupting signal repeats the call; a lock held elsewhere fails at once, and
    // enter() does the waiting.
    while ((result = ::flock (handle, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    return result == 0;
}

bool InterProcessLock::enter (int timeoutMs)
{
    std::lock_guard<std::mutex> guard (mutex);
    if (count > 0)
    {
        ++count;
        return true;
    }

    const auto start = monotonicMilliseconds();
    for (;;)
    {
        if (tryLockOnce())
        {
            count = 1;
            return true;
        }
        // With 25 ms, tries fall at about 0, 10, 20 and 30 ms, then it gives up.
        if (timeoutMs >= 0 && monotonicMilliseconds() - start >= timeoutMs)
            break;
        sleepMilliseconds (10);
    }

    if (handle >= 0)
    {
        ::close (handle);
        handle = -1;
    }
    return false;
}

void InterProcessLock::exit()
{
    std::lock_guard<std::mutex> guard (mutex);
    jassert (count > 0);
    // After two enters the first exit() only lowers count to 1; the second closes the file.
    if (count == 0 || --count > 0)
        return;

    // Closing drops the flock; the file stays, since removing it would race with a process that
    // has just opened it.
    if (handle >= 0)
        ::close (handle);
    handle = -1;
}

bool InterProcessLock::isHeld() const
{
    std::lock_guard<std::mutex> guard (mutex);
    return count > 0;
}
} // namespace brenvo::platform
