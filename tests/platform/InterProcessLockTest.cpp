/*
 * Checks that a named or file-backed lock lets one holder in at a time, whether the rivals are two
 * objects in one process or a separate process. Each test takes the lock through one party, shows
 * that another is refused or kept waiting, then releases it by exit() or by killing the holder and
 * shows that it can be taken again. Each test uses a lock name or file of its own, so they don't
 * block one another.
 */
#include "platform/InterProcessLock.h"
#include "platform/PlatformTestHelpers.h"
#include "platform/Processes.h"
#include "platform/UserFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace brenvo;

TEST (InterProcessLock, SecondHolderFailsUntilTheFirstReleases)
{
    platform::InterProcessLock first ("instance"), second ("instance");
    EXPECT_EQ (first.getFile(), platform::appDataFolder().getChildFile ("instance.lock"));

    ASSERT_TRUE (first.enter());
    EXPECT_TRUE (first.isHeld());
    EXPECT_FALSE (second.enter());
    EXPECT_FALSE (second.enter (60)); // waits, then gives up
    EXPECT_FALSE (second.isHeld());

    struct stat info {};
    ASSERT_EQ (::stat (first.getFile().getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // alone.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // Nested enters on one object are counted, as with juce::InterProcessLock.
    ASSERT_TRUE (first.enter());
    // Two enters need two exits: the count drops from 2 to 1 here, so the second object is still
    // refused.
    first.exit();
    EXPECT_TRUE (first.isHeld());
    EXPECT_FALSE (second.enter());

    first.exit();
    EXPECT_FALSE (first.isHeld());
    EXPECT_TRUE (second.enter());
    EXPECT_FALSE (first.enter());
    second.exit();
    EXPECT_TRUE (first.enter());
    first.exit();
}

TEST (InterProcessLock, ReleasedWhenTheHoldingProcessDies)
{
    platform::InterProcessLock lock ("crashing");
    const auto path = lock.getFile().getFullPathName().toStdString();
    // O_CREAT makes the file but not its folder, so without this the child's open could fail and
    // it would report 'n'.
    lock.getFile().getParentDirectory().createDirectory();

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT, 0600);
        const char ok = (fd >= 0 && ::flock (fd, LOCK_EX) == 0) ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write (ready[1], &ok, 1);
        // The child must never leave this branch, or it would run the rest of the test as a second
        // process.
        for (;;)
            ::pause();
    }

    char ok = 0;
    // Blocks until the child has tried for the lock, so the refusal below can't be checked too
    // early.
    ASSERT_EQ (::read (ready[0], &ok, 1), 1);
    ASSERT_EQ (ok, 'y');
    EXPECT_FALSE (lock.enter (50));

    ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    ::close (ready[0]);
    ::close (ready[1]);

    EXPECT_TRUE (lock.enter (30000));
    lock.exit();
}

TEST (InterProcessLock, StartedProgramsDoNotKeepItAlive)
{
    platform::InterProcessLock first ("inherited"), second ("inherited");
    ASSERT_TRUE (first.enter());
    // The program outlives the check below, so a lock descriptor it had inherited would still be
    // open then.
    ASSERT_TRUE (platform::startDetachedProcess ({ "sleep", "2" }));
    first.exit();
    EXPECT_TRUE (second.enter()) << "the sleeping program must not have inherited the lock";
    second.exit();
}

TEST (InterProcessLock, WaitingEnterSucceedsOnceReleased)
{
    platform::InterProcessLock first ("waiting"), second ("waiting");
    ASSERT_TRUE (first.enter());
    std::thread releaser ([&] {
        platform::sleepMilliseconds (100);
        first.exit();
    });
    EXPECT_TRUE (second.enter (-1));
    releaser.join();
    second.exit();
}

// A program that only keeps holders out while it works (the installer) leaves no lock file behind.
TEST (InterProcessLock, ALookerTakesAMissingFileAsFreeAndMakesNothing)
{
    const auto folder = test::freshFolder ("lock").getChildFile ("Brenvo");
    const auto file = folder.getChildFile ("bezi.lock");
    platform::InterProcessLock looker (file, platform::InterProcessLock::MissingFile::meansFree);
    EXPECT_TRUE (looker.enter());
    EXPECT_TRUE (looker.isHeld());
    looker.exit();
    EXPECT_FALSE (folder.exists());

    // Once a holder has made the file, the looker is kept out by it and keeps it out in turn.
    platform::InterProcessLock holder (file);
    ASSERT_TRUE (holder.enter());
    EXPECT_FALSE (looker.enter (30));
    holder.exit();
    // The file outlasts its holder's exit, so this time the looker takes a real lock, which the
    // holder then runs into.
    ASSERT_TRUE (looker.enter());
    EXPECT_FALSE (holder.enter());
    looker.exit();
    EXPECT_TRUE (holder.enter());
    holder.exit();
}
