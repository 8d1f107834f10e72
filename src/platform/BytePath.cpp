/*
 * Handles absolute paths as raw bytes, so that a file whose name is no UTF-8 can still be found,
 * listed, opened, moved and removed. The constructor accepts an absolute path and folds it, or
 * leaves the object empty; parent, child and the real locations pass through it again, so their
 * results keep that form. An empty path makes the disk checks answer false and the disk operations
 * fail. Stored text is turned back into bytes before a path is built from it, while display text
 * is for showing only. Code that needs a juce::File gets one from frameworkFile, or from
 * ReadableFile when the name is no UTF-8.
 */
#include "platform/BytePath.h"

#include "platform/GuardedReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brenvo
{
namespace
{
// The literals hold Czech letters as UTF-8 bytes, which juce::String's plain char constructor
// would not decode.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The steps of an absolute path folded as the framework folds them: empty steps and "." go, ".."
// takes the step before it (none above "/").
std::string folded (const std::string& absolute)
{
    // "/a/../b/./c//" becomes "/b/c". This works on the text alone: a ".." after a link to a
    // folder takes away the link's name and does not go to the parent of the folder it leads to.
    std::vector<std::string> steps;
    size_t at = 0;
    // With <= the last step is handled too: it gets slash == size(), and at then moves past the
    // end and stops the loop.
    while (at <= absolute.size())
    {
        auto slash = absolute.find ('/', at);
        if (slash == std::string::npos)
            slash = absolute.size();
        const auto step = absolute.substr (at, slash - at);
        if (step == "..")
        {
            if (! steps.empty())
                steps.pop_back();
        }
        else if (! step.empty() && step != ".")
        {
            steps.push_back (step);
        }
        at = slash + 1;
    }
    std::string out;
    for (const auto& s : steps)
        out += "/" + s;
    return out.empty() ? "/" : out;
}

// The file's bytes read from an open descriptor; seekable, so the audio readers may move about.
class DescriptorInputStream : public juce::InputStream
{
public:
    DescriptorInputStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~DescriptorInputStream() override { ::close (fd); }

    // The length is the one measured when the file was opened; the stream does not ask again.
    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0)
            return 0;
        // pread takes its offset from position and leaves the descriptor's own offset alone, so
        // setPosition needs no system call. A signal only repeats the read; the end of the file
        // and an error both give 0.
        for (;;)
        {
            const auto got = ::pread (fd, destination, (size_t) maxBytes, (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 0;
            position += got;
            return (int) got;
        }
    }

private:
    int fd;
    juce::int64 length;
    juce::int64 position = 0;
};

// Owns its descriptor and writes straight to it, so flush has nothing to do. A position past the
// end is allowed: the gap reads as zeros once something is written behind it.
class DescriptorOutputStream : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (int descriptor) : fd (descriptor) {}
    ~DescriptorOutputStream() override { ::close (fd); }

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const char*> (data);
        // pwrite may take only a part, so the rest is offered again. After a failure position
        // stands behind the bytes that did go out.
        while (size > 0)
        {
            const auto written = ::pwrite (fd, bytes, size, (off_t) position);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            bytes += written;
            size -= (size_t) written;
            position += written;
        }
        return true;
    }

private:
    int fd;
    juce::int64 position = 0;
};

// The one place where a link is either followed (stat) or looked at itself (lstat). info holds an
// answer only when this returns true.
bool statOf (const std::string& path, struct stat& info, bool followLinks)
{
    return ! path.empty() && (followLinks ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info)) == 0;
}

// realpath of the longest part that exists, the rest added step by step as text (what does not
// exist holds no links).
std::string resolvedBytes (const std::string& path)
{
    if (path.empty())
        return path;
    auto existing = path;
    std::vector<std::string> rest;
    // The path must be absolute, since the loop cuts steps off the end until it reaches "/". With
    // only /home/u there, "/home/u/new/a.txt" collects "a.txt", then "new"; walking rest backwards
    // puts them after the real /home/u in their old order.
    for (;;)
    {
        if (char* real = ::realpath (existing.c_str(), nullptr))
        {
            std::string result (real);
            // realpath allocated the buffer because it was given none, so it is freed here once
            // copied.
            std::free (real);
            for (auto step = rest.rbegin(); step != rest.rend(); ++step)
                result = folded (result + "/" + *step);
            return result;
        }
        if (existing == "/")
            return path;
        const auto slash = existing.rfind ('/');
        rest.push_back (existing.substr (slash + 1));
        existing = slash == 0 ? std::string ("/") : existing.substr (0, slash);
    }
}
} // namespace

BytePath::BytePath (const std::string& absolute)
{
    // A relative path or one with a zero byte leaves the object empty. The system calls would stop
    // at the zero byte and act on a different, shorter name.
    if (! absolute.empty() && absolute[0] == '/' && absolute.find ('\0') == std::string::npos)
        path = folded (absolute);
}

BytePath BytePath::of (const juce::File& file)
{
    return file == juce::File() ? BytePath() : BytePath (std::string (file.getFullPathName().toRawUTF8()));
}

BytePath BytePath::resolve (const BytePath& folder, const juce::String& storedText)
{
    auto bytes = bytesOfStoredText (storedText);
    // Backslashes count as separators in stored text: "audio\take.wav" in the folder /p gives
    // /p/audio/take.wav.
    for (auto& c : bytes)
        if (c == '\\')
            c = '/';
    if (bytes.empty())
        return {};
    if (bytes[0] == '/')
        return BytePath (bytes);
    // Only "~" alone or before a slash means the home folder; "~x" is an ordinary name. The slash
    // left in "~/x" doubles the one child adds, and folding removes it.
    if (bytes == "~" || bytes.rfind ("~/", 0) == 0)
        return of (juce::File::getSpecialLocation (juce::File::userHomeDirectory)).child (bytes.substr (1));
    return folder.child (bytes);
}

bool BytePath::isUtf8() const { return firstInvalidUtf8 (path.data(), path.size()) == path.size(); }

juce::File BytePath::frameworkFile() const
{
    if (path.empty() || ! isUtf8())
        return {};
    return juce::File (juce::String (juce::CharPointer_UTF8 (path.data()), juce::CharPointer_UTF8 (path.data() + path.size())));
}

juce::String BytePath::displayText() const { return displayTextOf (path); }
juce::String BytePath::displayName() const { return displayTextOf (name()); }
juce::String BytePath::displayStem() const { return displayTextOf (stem()); }

// "/" and the empty path are their own parents, so a loop going upwards must test for them to end.
BytePath BytePath::parent() const
{
    if (path.empty() || path == "/")
        return *this;
    const auto slash = path.rfind ('/');
    return BytePath (slash == 0 ? std::string ("/") : path.substr (0, slash));
}

std::string BytePath::name() const
{
    if (path.empty() || path == "/")
        return {};
    return path.substr (path.rfind ('/') + 1);
}

std::string BytePath::stem() const
{
    const auto n = name();
    const auto dot = n.rfind ('.');
    // A dot at the start does not begin an extension: ".profile" is all stem, and "a.tar.gz"
    // splits into "a.tar" and ".gz". extension uses the same test, so stem + extension is the
    // whole name again.
    return dot == std::string::npos || dot == 0 ? n : n.substr (0, dot);
}

std::string BytePath::extension() const
{
    const auto n = name();
    const auto dot = n.rfind ('.');
    return dot == std::string::npos || dot == 0 ? std::string() : n.substr (dot);
}

// The result may lie outside this path, as ".." is folded: child ("../x") of /p is /x. liesInside
// tells where it ended up.
BytePath BytePath::child (const std::string& relative) const
{
    if (path.empty())
        return {};
    return BytePath (path + "/" + relative);
}

std::string BytePath::relativeFrom (const BytePath& folder) const
{
    if (path.empty() || folder.path.empty())
        return path;
    if (folder.path == path)
        return ".";
    // The closing slash makes the folder's last step end like the others. For /a/bc/x.wav from
    // /a/b the comparison stops at "c" against "/", common stays behind "/a/", and the one step
    // left in dir gives "../bc/x.wav".
    const auto dir = folder.path == "/" ? folder.path : folder.path + "/";
    // The longest shared run of whole steps.
    size_t common = 0;
    for (size_t i = 0; i < path.size() && i < dir.size() && path[i] == dir[i]; ++i)
        if (path[i] == '/')
            common = i + 1;
    if (common == 0)
        return path;
    std::string up;
    for (size_t i = common; i < dir.size(); ++i)
        if (dir[i] == '/')
            up += "../";
    return up + path.substr (common);
}

BytePath BytePath::realLocation() const
{
    if (path.empty() || path == "/")
        return *this;
    // Only the folder is resolved and the name is kept, so a link is placed where it stands, not
    // where it leads.
    return parent().realFolder().child (name());
}

BytePath BytePath::realFolder() const { return BytePath (resolvedBytes (path)); }

bool BytePath::liesInside (const BytePath& folder) const
{
    if (path.empty() || folder.path.empty())
        return false;
    const auto inner = realLocation().path;
    const auto outer = folder.realFolder().path;
    // The slash keeps /a/bc from counting as inside /a/b. The size test below leaves out the
    // folder itself.
    const auto prefix = outer == "/" ? outer : outer + "/";
    return inner.size() > prefix.size() && inner.compare (0, prefix.size(), prefix) == 0;
}

// Follows links, so a link leading to nothing does not exist here, though isLink is true for it.
bool BytePath::exists() const
{
    struct stat info {};
    return statOf (path, info, true);
}

bool BytePath::isFolder() const
{
    struct stat info {};
    return statOf (path, info, true) && S_ISDIR (info.st_mode);
}

bool BytePath::isRegularFile (juce::int64* size) const
{
    struct stat info {};
    if (! statOf (path, info, true) || ! S_ISREG (info.st_mode))
        return false;
    // size is written only on success; the caller's value stays as it was otherwise.
    if (size != nullptr)
        *size = (juce::int64) info.st_size;
    return true;
}

bool BytePath::isLink() const
{
    struct stat info {};
    return statOf (path, info, false) && S_ISLNK (info.st_mode);
}

juce::int64 BytePath::size() const
{
    juce::int64 bytes = 0;
    return isRegularFile (&bytes) ? bytes : 0;
}

bool BytePath::createFolder() const
{
    if (path.empty())
        return false;
    if (isFolder())
        return true;
    // Goes up until a folder exists, then creates the missing ones on the way back down.
    if (path != "/" && ! parent().createFolder())
        return false;
    // Someone else may have created the folder since the check above, which counts as success; a
    // file of that name does not.
    return ::mkdir (path.c_str(), 0755) == 0 || (errno == EEXIST && isFolder());
}

bool BytePath::removeFile() const
{
    struct stat info {};
    // Looks at the name itself, so a link is removed and its target stays. Folders are refused.
    return statOf (path, info, false) && ! S_ISDIR (info.st_mode) && ::unlink (path.c_str()) == 0;
}

bool BytePath::moveTo (const BytePath& target) const
{
    // A rename replaces a file already at the target, and fails when the two paths are on
    // different file systems.
    return ! path.empty() && ! target.path.empty() && ::rename (path.c_str(), target.path.c_str()) == 0;
}

bool BytePath::removeTree() const
{
    struct stat info {};
    if (! statOf (path, info, false))
        return false;
    // A link to a folder is unlinked here and never entered, so what it leads to is kept.
    if (! S_ISDIR (info.st_mode))
        return ::unlink (path.c_str()) == 0;
    // list has read the whole folder before the first removal. Results of the entries are not
    // checked one by one: anything left behind makes the rmdir below fail.
    for (const auto& entry : list())
        child (entry.name).removeTree();
    return ::rmdir (path.c_str()) == 0;
}

juce::int64 BytePath::modifiedMs() const
{
    struct stat info {};
    if (! statOf (path, info, true))
        return 0;
    // Widened before multiplying; 12 s and 345678901 ns give 12345.
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}

std::vector<BytePath::Entry> BytePath::list() const
{
    std::vector<Entry> entries;
    DIR* folder = path.empty() ? nullptr : ::opendir (path.c_str());
    if (folder == nullptr)
        return entries;
    while (const auto* d = ::readdir (folder))
    {
        const std::string n (d->d_name);
        if (n == "." || n == "..")
            continue;
        struct stat info {};
        // Links are not followed, so a link to a folder is marked as a link and not as a folder.
        // An entry that vanished after readdir is still listed, with both marks false.
        const bool known = statOf (path + (path == "/" ? "" : "/") + n, info, false);
        entries.push_back ({ n, known && S_ISDIR (info.st_mode), known && S_ISLNK (info.st_mode) });
    }
    ::closedir (folder);
    return entries;
}

BytePath BytePath::freeChild (const std::string& wantedStem, const std::string& extension) const
{
    // A link leading to nothing also takes its name. The answer holds only for the moment of
    // asking, as nothing is created here.
    const auto taken = [] (const BytePath& p) {
        struct stat info {};
        return statOf (p.path, info, false);
    };
    auto candidate = child (wantedStem + extension);
    if (! taken (candidate))
        return candidate;

    // "take(3)" goes on from 3; anything else starts at 2.
    auto prefix = wantedStem;
    long number = 1;
    const auto open = prefix.rfind ('('), close = prefix.rfind (')');
    // The number must be digits in brackets at the very end, with something before them: "(3)"
    // becomes "(3)(2)", and "take()" becomes "take()(2)". A distance of at most 10 allows nine
    // digits, which fit a long.
    if (! prefix.empty() && prefix.back() == ')' && open != std::string::npos && open > 0 && close == prefix.size() - 1
        && close > open + 1 && close - open <= 10
        && prefix.find_first_not_of ("0123456789", open + 1) == close)
    {
        number = std::strtol (prefix.substr (open + 1, close - open - 1).c_str(), nullptr, 10);
        prefix.resize (open);
    }
    do
        candidate = child (prefix + "(" + std::to_string (++number) + ")" + extension);
    while (taken (candidate));
    return candidate;
}

std::unique_ptr<juce::InputStream> BytePath::openInput() const
{
    if (path.empty())
        return {};
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe. The type is
    // then checked on the descriptor, so the file checked is the one that will be read.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }
    return std::make_unique<DescriptorInputStream> (fd, (juce::int64) info.st_size);
}

std::unique_ptr<juce::OutputStream> BytePath::createOutput() const
{
    if (path.empty())
        return {};
    // An existing file is emptied at once, before anything is written. O_NOFOLLOW makes the open
    // fail when the last step is a link, and 0644, less the umask, applies only to a new file.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }
    return std::make_unique<DescriptorOutputStream> (fd);
}

// The text to save; bytesOfStoredText turns it back. Bytes that are no UTF-8 are carried as lone
// surrogates.
juce::String storedTextOf (const std::string& bytes)
{
    int escaped = 0;
    return decodeUtf8Marked (bytes.data(), bytes.size(), escaped, ByteMark::surrogate);
}

std::string bytesOfStoredText (const juce::String& text)
{
    const auto* s = text.toRawUTF8();
    const auto n = std::strlen (s);
    std::string bytes;
    bytes.reserve (n);
    for (size_t at = 0; at < n; ++at)
    {
        // U+DC80 ... U+DCFF: ED B2 80 ... ED B3 BF.
        const auto b0 = (unsigned char) s[at];
        if (b0 == 0xed && at + 2 < n && ((unsigned char) s[at + 1] & 0xfe) == 0xb2 && ((unsigned char) s[at + 2] & 0xc0) == 0x80)
        {
            // The lowest bit of the second byte and six bits of the third make up the low seven
            // bits; the top bit is always set. ED B3 A9 (U+DCE9) gives 0x40 | 0x29 | 0x80 = 0xE9.
            bytes += (char) (((unsigned char) s[at + 1] & 1) << 6 | ((unsigned char) s[at + 2] & 0x3f) | 0x80);
            at += 2;
            continue;
        }
        bytes += (char) b0;
    }
    return bytes;
}

// Not to be turned back into a path: different invalid bytes get the same mark, so two names may
// look alike.
juce::String displayTextOf (const std::string& bytes)
{
    int marked = 0;
    return decodeUtf8Marked (bytes.data(), bytes.size(), marked, ByteMark::replacement);
}

ReadableFile::ReadableFile (const BytePath& path)
{
    if (path.isEmpty() || ! path.isRegularFile())
        return;
    if (path.isUtf8())
    {
        named = path.frameworkFile();
        return;
    }
    // juce::File cannot carry this name, so the file is opened here and named through its
    // descriptor. That name works only while this object lives, because the destructor closes the
    // descriptor. If a check fails, named stays unset.
    fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return;
    named = juce::File ("/proc/self/fd/" + juce::String (fd));
}

ReadableFile::~ReadableFile()
{
    if (fd >= 0)
        ::close (fd);
}

juce::String frameworkPathProblem (const juce::File& file) { return frameworkPathProblem (BytePath::of (file)); }

juce::String frameworkPathProblem (const BytePath& path)
{
    // An empty text means that the path can be handed to the framework.
    if (path.isUtf8())
        return {};
    return cz ("Cesta „") + path.displayText()
           + cz ("“ obsahuje bajty, které nejsou platným textem UTF-8 (tady označené znakem „\xef\xbf\xbd“). Takovou "
                 "cestu Brenvo převzít nedokáže: přejmenuj soubor nebo složku a zkus to znovu.");
}
} // namespace brenvo
