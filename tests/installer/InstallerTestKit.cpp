/*
 * Builds the surroundings the installer tests run in: a private user home, in-memory archives, a
 * substitute setup program and a second process holding the instance lock. InstallerHome works by
 * changing environment variables, which are shared by the whole process, so two tests using it
 * can't run at once in one process. The job helpers start a job's thread and wait for its end,
 * while the listing helpers turn a folder into sorted text that can be compared before and after a
 * run.
 */
#include "installer/InstallerTestKit.h"

#include "platform/InstanceGuard.h"
#include "platform/InterProcessLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace brenvo::test
{
namespace
{
// Both the constructor and the destructor walk this list, so a variable the constructor sets has
// to be here or its old value is lost.
const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR" };
}

InstallerHome::InstallerHome()
{
    // The values are copied into strings because a later setenv() may invalidate what getenv()
    // returned. A variable that was unset gets no entry, which tells the destructor to unset it
    // again.
    for (auto* name : variables)
        if (const char* value = std::getenv (name))
            saved[name] = value;

    home = freshFolder ("user");
    auto set = [this] (const char* name, const char* below) {
        auto dir = home.getChildFile (below);
        dir.createDirectory();
        ::setenv (name, dir.getFullPathName().toRawUTF8(), 1);
    };
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    set ("XDG_CONFIG_HOME", ".config");
    set ("XDG_DATA_HOME", ".local/share");
    set ("XDG_DESKTOP_DIR", "Plocha");
    set ("XDG_DOCUMENTS_DIR", "Dokumenty");
}

InstallerHome::~InstallerHome()
{
    for (auto* name : variables)
    {
        if (auto it = saved.find (name); it != saved.end())
            ::setenv (name, it->second.c_str(), 1);
        else
            ::unsetenv (name);
    }
}

juce::MemoryBlock makeArchive (const std::vector<std::pair<juce::String, juce::String>>& members, bool stored)
{
    juce::ZipFile::Builder builder;
    // The stream is told to keep its own copy of the text. Level 0 stores the bytes as they are, 9
    // deflates them.
    for (const auto& [name, content] : members)
        builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true), stored ? 0 : 9, name,
                          juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

juce::File fakeSetupProgram()
{
    auto program = freshFolder ("setup").getChildFile ("Brenvo-Setup");
    program.replaceWithText ("#!/bin/sh\necho setup\n");
    return program;
}

// A timeout ends only this function, as ASSERT_TRUE merely returns from it; the caller carries on
// and has to check the job's state itself.
void runToEnd (installer::InstallJob& job, int timeoutMs)
{
    job.startThread();
    ASSERT_TRUE (job.waitForThreadToExit (timeoutMs)) << "the install job did not end";
}

void installOrFail (const juce::MemoryBlock& archive, const juce::File& folder, bool desktopShortcut)
{
    installer::InstallJob job (folder, desktopShortcut, { archive.getData(), archive.getSize(), fakeSetupProgram() });
    job.refreshDesktopDatabases = false;
    runToEnd (job);
    ASSERT_TRUE (job.isFinished());
    ASSERT_FALSE (job.hasFailed()) << job.getErrorText();
}

int fileMode (const juce::File& file)
{
    // Follows links. The mask keeps the permission bits together with setuid, setgid and sticky;
    // -1 for a file that can't be read matches no real mode.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
// A file "a.txt" of 4 bytes gives "a.txt <hash> 4", a folder "zvuky" gives "zvuky/". Modes and
// times are left out. std::hash is only promised to be stable within one run of the program, so
// listings must not be stored.
juce::String listingOf (const juce::File& folder)
{
    juce::StringArray lines;
    const std::filesystem::path root (folder.getFullPathName().toStdString());
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator (root, ignored); it != std::filesystem::recursive_directory_iterator();
         it.increment (ignored))
    {
        const auto name = juce::String (std::filesystem::relative (it->path(), root).string());
        const juce::File file (juce::String (it->path().string()));
        // Asked first, because is_directory() follows a link and would report one to a folder as a
        // folder.
        if (it->is_symlink())
            lines.add (name + " -> " + juce::String (std::filesystem::read_symlink (it->path()).string()));
        else if (it->is_directory())
            lines.add (name + "/");
        else
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            const std::string_view raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
            lines.add (name + " " + juce::String::toHexString ((juce::int64) std::hash<std::string_view> {} (raw)) + " "
                       + juce::String ((juce::int64) bytes.getSize()));
        }
    }
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

juce::File plantDocument (const juce::File& file, int bytes)
{
    juce::MemoryBlock data ((size_t) bytes);
    // Seeded from size and path, so the same file gets the same bytes each time.
    juce::Random random (bytes + file.getFullPathName().hashCode());
    random.fillBitsRandomly (data.getData(), data.getSize());
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

// A forked child: it only opens, locks, reports and waits, all safe after fork in a threaded process.
RunningWorkstation::RunningWorkstation()
{
    // Released again before the fork, or the child's flock() would block on it.
    platform::InterProcessLock probe { juce::String (instanceLockName) };
    probe.enter (0); // creates the lock file
    probe.exit();
    // Prepared before fork(), since the child must not allocate memory: another thread may have
    // held the allocator's lock at that moment.
    const auto lockFile = probe.getFile().getFullPathName().toStdString();

    int ready[2];
    if (::pipe (ready) != 0)
        return;
    child = ::fork();
    if (child == 0)
    {
        const int fd = ::open (lockFile.c_str(), O_RDWR);
        if (fd >= 0 && ::flock (fd, LOCK_EX) == 0)
            (void) ! ::write (ready[1], "h", 1);
        // Stays alive to keep the lock, which the system drops when the process ends.
        for (;;)
            ::pause();
    }
    ::close (ready[1]);
    // read() blocks until the child reports, so the lock is already held when `holding` becomes
    // true. The parent's write end is closed first, so a child that died gives end of file instead
    // of an endless wait.
    char c = 0;
    holding = child > 0 && ::read (ready[0], &c, 1) == 1;
    ::close (ready[0]);
}

RunningWorkstation::~RunningWorkstation()
{
    // The check is vital: with the initial -1, kill() would signal every process the user may
    // signal. Waiting for the child also ensures the lock is gone on return.
    if (child > 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
    }
}
} // namespace brenvo::test
