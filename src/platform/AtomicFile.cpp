/*
 * Replaces files so that a reader finds either the old content or the complete new one. Content
 * goes to a temporary beside the target, is synced to disk, and is then renamed over the target;
 * ReplacementFile holds these steps and replaceThroughTemporary runs them for the public write and
 * copy functions. Targets that are folders, pipes, devices or sockets are refused by mayReplace,
 * which also queues a message for takeLeftAloneFiles. The last part finds temporaries left by runs
 * that ended early, recognising them by name, and removes those that look abandoned.
 */
#include "platform/AtomicFile.h"
#include "platform/BytePath.h"
#include "platform/Processes.h"
#include "platform/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String quoted (const BytePath& f) { return cz ("„") + f.displayText() + cz ("“"); }

// A write may take fewer bytes than asked, so the rest is offered again. After false, errno still
// holds the reason, which the caller reads.
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// The failure of a rename refused because no regular file stands at the target.
constexpr int notRegularTarget = -2;

BytePath fileOf (const std::string& path) { return BytePath (path); }

// A followed link's path with its folder as the kernel finds it: a ".." in a link's text climbs
// from where a linked folder really is, which the framework's paths, folding ".." as text, miss.
std::string inRealFolder (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos || slash == 0)
        return path;
    // realpath allocates the result, which is why it is freed below once copied.
    char* folder = ::realpath (path.substr (0, slash).c_str(), nullptr);
    if (folder == nullptr)
        return path; // a missing folder: the text is all there is
    std::string real (folder);
    std::free (folder);
    // With the root as folder, the real path is dropped so that the result does not begin with two
    // slashes.
    return (real == "/" ? "" : real) + path.substr (slash);
}

// The path a write through `path` lands on: links followed to the end of their chain, byte for
// byte (a name need not be UTF-8). A dangling link gives the missing name it leads to.
std::string endOfLinks (std::string path)
{
    // The limit ends the walk when links lead round in a circle; the path reached by then is
    // returned.
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info {};
        // Without a link the path comes back exactly as given. mayReplace relies on this to tell
        // by comparison whether a link was followed.
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return hops == 0 ? path : inRealFolder (path);
        std::string link (4096, '\0');
        const auto length = ::readlink (path.c_str(), link.data(), link.size());
        // readlink cuts a long text silently, so a completely filled buffer counts as unreadable.
        if (length <= 0 || (size_t) length >= link.size())
            return path;
        link.resize ((size_t) length);
        // A relative link counts from the folder it stands in: "/a/b" holding "c/d" leads to
        // "/a/c/d".
        if (link[0] != '/')
            link = path.substr (0, path.rfind ('/') + 1) + link;
        path = link;
    }
    return path;
}

juce::String kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return cz ("složka");
    if (S_ISFIFO (mode))
        return cz ("roura");
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return cz ("zařízení");
    if (S_ISSOCK (mode))
        return cz ("soket");
    return cz ("zvláštní soubor");
}

// Guards the two collections below, which are shared by all threads that save.
std::mutex leftAloneLock;
// Names already reported or marked as told. They stay for the whole run, while untold is emptied
// when its lines are fetched.
std::set<std::string> toldNames;
std::vector<std::pair<std::string, juce::String>> untold;

// A repeated refusal of the same name, as from regular saving, adds no second line, even after the
// first was fetched.
void tellOnce (const BytePath& name, const juce::String& line)
{
    const std::lock_guard<std::mutex> hold (leftAloneLock);
    if (toldNames.insert (name.bytes()).second)
        untold.emplace_back (name.bytes(), line);
}

void syncFolder (const BytePath& folder)
{
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd); // makes the rename itself durable; not every file system supports it
        ::close (fd);
    }
}

// Writes through a ReplacementFile of the target. A link at the target is followed to its file when
// `followLink` is set, so that settings kept as links elsewhere stay links; otherwise the link itself
// is replaced. `fill` returns false with errno set when writing failed.
bool replaceThroughTemporary (const BytePath& requestedTarget, const std::function<bool (ReplacementFile&)>& fill, juce::String& error,
                              int requestedMode, bool followLink = true)
{
    error.clear();
    // Asked before anything is created, so a refused target leaves no folder or temporary behind.
    if (! mayReplace (requestedTarget, error))
        return false;
    // Links are resolved before the folder is taken from the path. The temporary then lies beside
    // the real file, as a rename cannot cross file systems.
    const auto target = followLink ? fileOf (endOfLinks (requestedTarget.bytes())) : requestedTarget;
    const auto folder = target.parent();
    if (! folder.createFolder())
    {
        error = cz ("Složku ") + quoted (folder) + cz (" se nepodařilo vytvořit.");
        return false;
    }

    ReplacementFile file (target);
    if (! file.isOpen())
    {
        error = cz ("Do složky ") + quoted (folder) + cz (" nelze zapisovat: ") + file.getProblem();
        return false;
    }

    struct stat existing {};
    const auto path = target.c_str();
    // A requested mode of 0 or more wins. Otherwise a regular file hands its permission bits on to
    // its replacement, and anything else gives 0644; with followLink off, a link at the target is
    // itself examined and so ends at 0644.
    const int mode = requestedMode >= 0 ? requestedMode
                   : (followLink ? ::stat (path, &existing) : ::lstat (path, &existing)) == 0 && S_ISREG (existing.st_mode)
                       ? (int) (existing.st_mode & 07777)
                       : 0644;
    // finish runs only after fill succeeded. On an early return the destructor of file removes the
    // temporary, and the target keeps its old content.
    if (! fill (file) || ! file.finish (mode))
    {
        error = cz ("Soubor ") + quoted (target) + cz (" se nepodařilo zapsat: ") + file.getProblem();
        return false;
    }
    if (! file.putInPlace())
    {
        // Something else took the name while the file was written.
        if (! mayReplace (requestedTarget, error))
            return false;
        error = cz ("Soubor ") + quoted (target) + cz (" se nepodařilo nahradit: ") + file.getProblem();
        return false;
    }
    return true;
}
} // namespace

bool mayReplace (const juce::File& target, juce::String& error) { return mayReplace (BytePath::of (target), error); }

// True leaves error as it was. A refusal fills it and also queues the text through tellOnce, so
// calling this just to ask has a lasting effect.
bool mayReplace (const BytePath& target, juce::String& error)
{
    const auto path = target.bytes();
    const auto end = endOfLinks (path);
    struct stat info {};
    if (::lstat (end.c_str(), &info) != 0 || S_ISREG (info.st_mode) || S_ISLNK (info.st_mode))
        return true; // nothing there, a regular file, or links too many to follow (the rename then replaces the first)

    error = cz ("Soubor ") + quoted (target) + cz (" nelze uložit: ");
    // Equal paths mean the obstacle stands at the target itself; otherwise the message also names
    // the place the link leads to.
    if (end == path && S_ISDIR (info.st_mode))
        error << fileErrorReason (EISDIR);
    else if (end == path)
        error << cz ("na jeho místě je ") << kindOf (info.st_mode) << cz (", ne obyčejný soubor. Program nic nepřepsal.");
    else
        error << cz ("je to odkaz na ") << quoted (fileOf (end)) << cz (" a tam je ") << kindOf (info.st_mode)
              << cz (", ne obyčejný soubor. Program nic nepřepsal.");
    tellOnce (target, error);
    return false;
}

juce::StringArray takeLeftAloneFiles()
{
    const std::lock_guard<std::mutex> hold (leftAloneLock);
    juce::StringArray lines;
    for (const auto& entry : untold)
        lines.add (entry.second);
    // Only the waiting lines go. toldNames is kept, so the same names are not queued again.
    untold.clear();
    return lines;
}

void markLeftAloneTold (const juce::File& target) { markLeftAloneTold (BytePath::of (target)); }

// Drops a line still waiting for this name and blocks later ones, whether or not the name was
// refused before.
void markLeftAloneTold (const BytePath& target)
{
    const auto name = target.bytes();
    const std::lock_guard<std::mutex> hold (leftAloneLock);
    toldNames.insert (name);
    untold.erase (std::remove_if (untold.begin(), untold.end(), [&name] (const auto& entry) { return entry.first == name; }),
                  untold.end());
}

// Takes an errno value or notRegularTarget, whose negative number cannot collide with an errno.
juce::String fileErrorReason (int code)
{
    switch (code)
    {
        case ENOSPC:
        case EDQUOT: return cz ("na disku není místo.");
        case EFBIG: return cz ("soubor je příliš velký.");
        case EACCES:
        case EPERM: return cz ("chybí oprávnění k zápisu.");
        case EROFS: return cz ("disk je jen pro čtení.");
        case ENOENT:
        case ENOTDIR: return cz ("cesta neexistuje.");
        case EISDIR: return cz ("na jeho místě je složka.");
        case ENAMETOOLONG: return cz ("název je příliš dlouhý.");
        case EIO: return cz ("chyba disku.");
        case notRegularTarget: return cz ("místo obyčejného souboru je tam složka, roura, zařízení nebo soket.");
        default: return cz ("chyba systému ") + juce::String (code) + ".";
    }
}

int createTemporaryOf (const juce::File& target, std::string& path) { return createTemporaryOf (BytePath::of (target), path); }

// For "song.json" the name becomes ".song.json.tmp-4711-Ab12Cd", with 4711 as the process id.
// parseTemporaryName reads this form back, so the two must change together.
int createTemporaryOf (const BytePath& target, std::string& path)
{
    path = target.parent().child ("." + target.name() + ".tmp-" + std::to_string ((int) ::getpid()) + "-XXXXXX").bytes();
    // mkostemp writes the six random characters into path itself and creates the file readable and
    // writable by its owner only; finish sets the final mode.
    const int fd = ::mkostemp (path.data(), O_CLOEXEC);
    if (fd < 0)
    {
        // Kept aside so that clearing the string cannot disturb the errno the caller reads.
        const int code = errno;
        path.clear();
        errno = code;
    }
    return fd;
}

ReplacementFile::ReplacementFile (const juce::File& t) : ReplacementFile (BytePath::of (t)) {}

// A failure to create the file is remembered, not thrown. Callers can ask isOpen first; a write
// without a file fails with the stored reason.
ReplacementFile::ReplacementFile (const BytePath& t) : target (t)
{
    fd = createTemporaryOf (target, temporaryPath);
    if (fd < 0)
        failure = errno;
}

// Whatever was not put in place is deleted, including a finished file whose rename failed.
ReplacementFile::~ReplacementFile()
{
    if (fd >= 0)
        ::close (fd);
    if (! placed && ! temporaryPath.empty())
        ::unlink (temporaryPath.c_str());
}

bool ReplacementFile::failWith (int code)
{
    failure = code;
    return false;
}

bool ReplacementFile::write (const void* data, size_t size)
{
    // The first reason is kept when the file never opened. Writing after finish gives EBADF unless
    // an earlier failure is on record.
    if (fd < 0 || finished)
        return failWith (failure != 0 ? failure : EBADF);
    return writeAll (fd, static_cast<const char*> (data), size) || failWith (errno);
}

// pwrite leaves the file position alone, so a later write continues where the previous write
// ended, not after this block.
bool ReplacementFile::writeAt (juce::int64 offset, const void* data, size_t size)
{
    if (fd < 0 || finished)
        return failWith (failure != 0 ? failure : EBADF);
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::pwrite (fd, bytes, size, (off_t) offset);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return failWith (errno);
        }
        bytes += written;
        offset += written;
        size -= (size_t) written;
    }
    return true;
}

juce::File ReplacementFile::getTemporary() const
{
    // Once placed, the temporary name no longer exists, so an empty File is returned.
    return placed || temporaryPath.empty() ? juce::File() : BytePath (temporaryPath).frameworkFile();
}

juce::int64 ReplacementFile::writtenSize() const
{
    struct stat info {};
    // Asks the descriptor while it is open and the name between finish and placing. Before
    // creation succeeds and after placing, the answer is -1.
    if (fd >= 0 ? ::fstat (fd, &info) != 0 : (temporaryPath.empty() || placed || ::lstat (temporaryPath.c_str(), &info) != 0))
        return -1;
    return (juce::int64) info.st_size;
}

bool ReplacementFile::finish (int mode)
{
    if (fd < 0)
        return failWith (failure != 0 ? failure : EBADF);
    // The content must be on disk before the rename. Otherwise a power cut could leave the
    // target's name pointing at incomplete data.
    bool ok = ::fchmod (fd, (mode_t) mode) == 0 && ::fsync (fd) == 0;
    if (! ok)
        failure = errno;
    // Closing can report a late write error, which makes the file unusable as well. An earlier
    // failure is not overwritten by it.
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    // Cleared even after a failed close, so the destructor does not close the number again when it
    // may already belong to another file.
    fd = -1;
    finished = ok;
    return ok;
}

bool ReplacementFile::putInPlace()
{
    // Needs a successful finish and works once; a second call fails.
    if (! finished || placed)
        return failWith (failure != 0 ? failure : EBADF);
    juce::String leftAlone;
    // The target may have changed since the writing began, so it is checked again right before the
    // rename.
    if (! mayReplace (target, leftAlone))
        return failWith (notRegularTarget);
    // On POSIX the rename swaps the name in one step, so there is no moment without a file at the
    // target. After a failure the temporary remains for the destructor.
    if (::rename (temporaryPath.c_str(), target.c_str()) != 0)
        return failWith (errno);
    placed = true;
    syncFolder (target.parent());
    return true;
}

juce::String ReplacementFile::getProblem() const { return failure != 0 ? fileErrorReason (failure) : juce::String(); }

bool writeDataFileAtomically (const juce::File& target, const void* data, size_t size, juce::String& error, int mode)
{
    return replaceThroughTemporary (BytePath::of (target), [data, size] (ReplacementFile& file) { return file.write (data, size); }, error, mode);
}

bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String& error, int mode)
{
    // The pointer belongs to text, which must stay alive and unchanged until the write is done.
    const char* utf8 = text.toRawUTF8();
    return writeDataFileAtomically (target, utf8, std::strlen (utf8), error, mode);
}

bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String& error, int mode,
                              const KeepGoing& keepGoing)
{
    const char* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    bool stopped = false;
    const bool ok = replaceThroughTemporary (BytePath::of (target), [&] (ReplacementFile& file)
    {
        // Pieces of 1 MiB let keepGoing be asked between them: a text of 2.5 MiB asks three times,
        // and an empty one not at all.
        constexpr size_t piece = 1 << 20;
        for (size_t at = 0; at < size; at += piece)
        {
            if (keepGoing && ! keepGoing())
            {
                stopped = true;
                return false;
            }
            if (! file.write (utf8 + at, std::min (piece, size - at)))
                return false;
        }
        return true;
    }, error, mode);
    // A stop returns false with an empty error, which is how the caller tells it from a failure.
    if (stopped)
        error.clear();
    return ok;
}

bool writeFileAtomically (const juce::File& target, const std::function<bool (ReplacementFile&)>& fill, juce::String& error,
                          int mode)
{
    return replaceThroughTemporary (BytePath::of (target), fill, error, mode);
}

bool writeFileAtomically (const BytePath& target, const std::function<bool (ReplacementFile&)>& fill, juce::String& error,
                          int mode)
{
    return replaceThroughTemporary (target, fill, error, mode);
}

bool replaceWithTextFile (const juce::File& target, const juce::String& text, juce::String& error, int mode)
{
    const char* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    // The final false makes the new file take the place of a link instead of writing to where it
    // leads. mayReplace still looks through the link, so one that ends at a folder or a device is
    // refused.
    return replaceThroughTemporary (BytePath::of (target), [utf8, size] (ReplacementFile& file) { return file.write (utf8, size); }, error, mode, false);
}

namespace
{
// The source opened for copying when it is a regular file, else -1 with the reason in `error`.
int openCopySource (const BytePath& source, juce::String& error)
{
    // Without O_NONBLOCK, opening a pipe would wait until someone writes to it. The regular-file
    // test below then turns it away.
    const int in = source.isEmpty() ? -1 : ::open (source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (in >= 0 && ::fstat (in, &info) == 0 && S_ISREG (info.st_mode))
        return in;
    // Read before close, which may change errno.
    const int failure = source.isEmpty() ? ENOENT : in < 0 ? errno : EISDIR;
    if (in >= 0)
        ::close (in);
    error = cz ("Soubor ") + quoted (source) + cz (" nelze přečíst: ")
          + (failure == EACCES ? cz ("chybí oprávnění.") : failure == ENOENT ? cz ("neexistuje.") : fileErrorReason (failure));
    return -1;
}

// False when reading failed (with `readError` set), writing did (the file says why) or
// keepGoing asked to stop (`stopped` set).
bool copyBytes (int in, const BytePath& source, ReplacementFile& out, juce::String& readError, const KeepGoing& keepGoing,
                bool& stopped)
{
    juce::HeapBlock<char> buffer (1 << 16);
    for (;;)
    {
        // Asked before each block of 64 KiB, so a long copy can stop soon, and even an empty
        // source asks once.
        if (keepGoing && ! keepGoing())
        {
            stopped = true;
            return false;
        }
        const auto got = ::read (in, buffer.get(), 1 << 16);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            readError = cz ("Soubor ") + quoted (source) + cz (" se nepodařilo přečíst celý.");
            return false;
        }
        if (got == 0)
            return true;
        // readError stays empty here, which tells the callers that the fault lies with the output
        // and that its getProblem has the reason.
        if (! out.write (buffer.get(), (size_t) got))
            return false;
    }
}
} // namespace

bool copyFileAtomically (const juce::File& source, const juce::File& target, juce::String& error, int mode,
                         const KeepGoing& keepGoing)
{
    return copyFileAtomically (BytePath::of (source), BytePath::of (target), error, mode, keepGoing);
}

bool copyFileAtomically (const BytePath& source, const BytePath& target, juce::String& error, int mode,
                         const KeepGoing& keepGoing)
{
    error.clear();
    // Opened before the target is touched, so an unreadable source creates neither folder nor
    // temporary.
    const int in = openCopySource (source, error);
    if (in < 0)
        return false;
    juce::String readError;
    bool stopped = false;
    const bool ok = replaceThroughTemporary (target, [&] (ReplacementFile& out) {
        return copyBytes (in, source, out, readError, keepGoing, stopped);
    }, error, mode);
    ::close (in);
    // A stop clears the message. After a read failure the text about writing is replaced, since
    // the output file itself has no problem to name.
    if (stopped)
        error.clear();
    else if (! ok && readError.isNotEmpty())
        error = readError;
    return ok;
}

bool copyFileInto (const juce::File& source, ReplacementFile& out, juce::String& error)
{
    return copyFileInto (BytePath::of (source), out, error);
}

// Writes the source's bytes at the current position of out and leaves it open, so several sources
// can follow one another. Finishing and placing remain the caller's task.
bool copyFileInto (const BytePath& source, ReplacementFile& out, juce::String& error)
{
    error.clear();
    const int in = openCopySource (source, error);
    if (in < 0)
        return false;
    bool stopped = false;
    const bool ok = copyBytes (in, source, out, error, {}, stopped);
    ::close (in);
    if (! ok && error.isEmpty())
        error = cz ("Soubor ") + quoted (out.getTarget()) + cz (" se nepodařilo zapsat: ") + out.getProblem();
    return ok;
}

namespace
{
bool isTemporaryChar (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool endsWith (const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare (s.size() - end.size(), end.size(), end) == 0;
}

// What a temporary's name tells: the file it was for, and the process that wrote it (0 for the
// forms older versions wrote without one: "." + name + ".tmp-" or ".part-" + six, the latter by
// exports and renders). False for every other name. Names are bytes: the file a temporary is for
// may have any.
bool parseTemporaryName (const std::string& name, std::string& forName, int& pid)
{
    // The shortest possible name has 13 characters: a dot, one character, five of ".tmp-" or more,
    // and six random ones.
    if (name.size() < 13 || name[0] != '.')
        return false;
    for (size_t i = name.size() - 6; i < name.size(); ++i)
        if (! isTemporaryChar (name[i]))
            return false;
    const auto rest = name.substr (0, name.size() - 6);
    pid = 0;
    if (rest.back() == '-')
    {
        // "." + name + ".tmp-" + pid + "-" + six
        const auto withoutDash = rest.substr (0, rest.size() - 1);
        // The last ".tmp-" is taken, so a file whose own name contains that text is still read
        // correctly. ".a.json.tmp-4711-Ab12Cd" gives "a.json" and 4711.
        const auto at = withoutDash.rfind (".tmp-");
        const auto digits = at != std::string::npos ? withoutDash.substr (at + 5) : std::string();
        // Nine digits fit an int, so atoi cannot overflow. Refusing a leading zero keeps 0 free to
        // mean that no process is known.
        if (at != std::string::npos && at > 1 && ! digits.empty() && digits.size() <= 9
            && digits.find_first_not_of ("0123456789") == std::string::npos && digits[0] != '0')
        {
            forName = withoutDash.substr (1, at - 1);
            pid = std::atoi (digits.c_str());
            return true;
        }
    }
    // pid stays 0 here, which sends the file to the age test without a process.
    // ".song.wav.part-Ab12Cd" gives "song.wav".
    for (const std::string older : { ".tmp-", ".part-" })
        if (endsWith (rest, older) && rest.size() > older.size() + 1)
        {
            forName = rest.substr (1, rest.size() - older.size() - 1);
            return true;
        }
    return false;
}

// The seconds since a plain file last changed, or -1 for anything else.
double quietSecondsOf (const BytePath& file)
{
    // lstat does not follow links, so a link gives -1 like a folder or a missing file, and -1
    // fails both age limits.
    struct stat info {};
    if (file.isEmpty() || ::lstat (file.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1.0;
    return (double) (std::time (nullptr) - info.st_mtime);
}

bool isLeftoverOfGoneRun (const BytePath& file, int pid)
{
    // A gone id proves little: a process on another machine sharing the folder is gone here, and
    // ids are reused. The file must also be quiet and held by no process this side can see.
    return quietSecondsOf (file) >= 60.0 && processIsGone (pid) && ! platform::isHeldByAnyProcess (file);
}

bool isLeftoverOfOlderVersion (const BytePath& file)
{
    // Ten minutes: an older version still writing refreshes the time far more often than that.
    return quietSecondsOf (file) >= 600.0 && ! platform::isHeldByAnyProcess (file);
}

// Removes the file when it is a stale temporary of a name `isFor` takes (any, without it). A
// name that is no UTF-8 is none of those a caller asks about by name.
bool removeWhenStale (const BytePath& file, const std::function<bool (const std::string&, int)>& isFor)
{
    std::string forName;
    int pid = 0;
    if (! parseTemporaryName (file.name(), forName, pid) || (isFor && ! isFor (forName, pid)))
        return false;
    // The process id decides which test applies: with one, a minute of quiet and a gone process;
    // without, ten minutes of quiet.
    const bool stale = pid > 0 ? isLeftoverOfGoneRun (file, pid) : isLeftoverOfOlderVersion (file);
    return stale && ::unlink (file.c_str()) == 0;
}

std::function<bool (const std::string&, int)> byText (const TemporaryFor& isFor)
{
    // An empty function must be passed on as empty, because removeWhenStale takes that to mean any
    // name. Wrapped in the lambda it would look set and throw when called.
    if (! isFor)
        return {};
    return [isFor] (const std::string& forName, int pid) {
        // The slash only makes a path of the bare name for the UTF-8 check, which has to come
        // before the conversion to text.
        return BytePath ("/" + forName).isUtf8() && isFor (juce::String::fromUTF8 (forName.data(), (int) forName.size()), pid);
    };
}

int removeStaleIn (const BytePath& folder, const std::function<bool (const std::string&, int)>& isFor, bool below)
{
    int removed = 0;
    for (const auto& entry : folder.list())
    {
        const auto file = folder.child (entry.name);
        // Links to folders are not entered, so the sweep cannot leave the tree or run in circles.
        // Folders that bear a temporary's name are passed over too.
        if (! entry.folder)
            removed += removeWhenStale (file, isFor) ? 1 : 0;
        else if (below && ! entry.link && ! isTemporaryName (entry.name))
            removed += removeStaleIn (file, isFor, true);
    }
    return removed;
}

// The sweeps over a whole folder require this and do nothing when given a link to one.
// removeStaleTemporariesOf, which looks for a single name, accepts a linked folder.
bool isRealFolder (const BytePath& folder) { return folder.isFolder() && ! folder.isLink(); }
} // namespace

bool processIsGone (int pid)
{
    // Signal 0 is not delivered; kill then just checks the process. Only ESRCH proves that it is
    // gone, since a refusal for lack of permission means it exists. The program's own id is not
    // counted as gone.
    return pid > 0 && pid != (int) ::getpid() && ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
}

bool isLeftoverOfGoneRun (const juce::File& file, int pid) { return isLeftoverOfGoneRun (BytePath::of (file), pid); }

bool isLeftoverOfOlderVersion (const juce::File& file) { return isLeftoverOfOlderVersion (BytePath::of (file)); }

bool isTemporaryName (const juce::String& name) { return isTemporaryName (name.toStdString()); }

bool isTemporaryName (const std::string& name)
{
    std::string forName;
    int pid = 0;
    return parseTemporaryName (name, forName, pid);
}

int removeStaleTemporariesOf (const juce::File& target) { return removeStaleTemporariesOf (BytePath::of (target)); }

int removeStaleTemporariesOf (const BytePath& target)
{
    const auto name = target.name();
    const auto folder = target.parent();
    // Names are compared byte for byte, so this also works for a target whose name is no UTF-8.
    return folder.isFolder() ? removeStaleIn (folder, [&name] (const std::string& forName, int) { return forName == name; }, false) : 0;
}

int removeStaleTemporariesIn (const juce::File& folder, const TemporaryFor& isFor)
{
    return removeStaleTemporariesIn (BytePath::of (folder), isFor);
}

int removeStaleTemporariesIn (const BytePath& folder, const TemporaryFor& isFor)
{
    return isRealFolder (folder) ? removeStaleIn (folder, byText (isFor), false) : 0;
}

int removeStaleTemporariesBelow (const juce::File& folder)
{
    const auto path = BytePath::of (folder);
    return isRealFolder (path) ? removeStaleIn (path, {}, true) : 0;
}

// For a temporary the caller has written and closed itself. If opening or syncing fails, no rename
// is tried and both names stay as they were; a link at the target is replaced, not followed.
bool syncAndRename (const juce::File& temporary, const juce::File& target)
{
    const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}
} // namespace brenvo
