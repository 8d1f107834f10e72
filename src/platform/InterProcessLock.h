#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace brenvo::platform
{
// A lock shared by every process of this user: an flock on a file in the user's own settings
// folder (appDataFolder()/name.lock, mode 0600), so another user cannot take it first the way
// they can take juce::InterProcessLock's name under /var/tmp. The kernel drops the lock when
// the holding process ends, however it ends. Like juce::InterProcessLock it counts nested
// enters on the same object; two objects with the same name exclude each other even inside one
// process.
class InterProcessLock
{
public:
    // What a missing lock file means: its holders make it (with its folder); a program that only
    // keeps holders out while it works takes it as a lock nobody holds, since a holder makes the
    // file first, and so leaves no file behind.
    enum class MissingFile
    {
        make,
        meansFree
    };

    explicit InterProcessLock (const juce::String& name, MissingFile missing = MissingFile::make);
    // A lock on an explicit file (its folder must exist or be creatable).
    explicit InterProcessLock (const juce::File& lockFile, MissingFile missing = MissingFile::make);
    ~InterProcessLock();

    InterProcessLock (const InterProcessLock&) = delete;
    InterProcessLock& operator= (const InterProcessLock&) = delete;

    // timeoutMs: 0 tries once, a negative value waits as long as it takes.
    bool enter (int timeoutMs = 0);
    void exit();
    bool isHeld() const;

    const juce::File& getFile() const noexcept { return file; }

private:
    bool tryLockOnce();

    const juce::File file;
    const MissingFile missing;
    mutable std::mutex mutex;
    int handle = -1;
    int count = 0;
};
} // namespace brenvo::platform
