#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String quoted (const juce::File& f) { return cz ("„") + f.getFullPathName() + cz ("“"); }

juce::String reason (int code)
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
        default: return cz ("chyba systému ") + juce::String (code) + ".";
    }
}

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

void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd); // makes the rename itself durable; not every file system supports it
        ::close (fd);
    }
}

// Creates the hidden temporary file beside the target, lets `fill` write into it, then syncs
// and renames it over the target. `fill` returns false with errno set when writing failed.
bool replaceThroughTemporary (const juce::File& requestedTarget, const std::function<bool (int fd)>& fill, juce::String& error,
                              int requestedMode)
{
    error.clear();
    const auto target = requestedTarget.isSymbolicLink() ? requestedTarget.getLinkedTarget() : requestedTarget;
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
    {
        error = cz ("Soubor ") + quoted (target) + cz (" nelze uložit: ") + reason (EISDIR);
        return false;
    }
    if (! folder.createDirectory())
    {
        error = cz ("Složku ") + quoted (folder) + cz (" se nepodařilo vytvořit.");
        return false;
    }

    auto pattern = (folder.getChildFile ("." + target.getFileName() + ".tmp-XXXXXX").getFullPathName()).toStdString();
    const int fd = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd < 0)
    {
        error = cz ("Do složky ") + quoted (folder) + cz (" nelze zapisovat: ") + reason (errno);
        return false;
    }

    struct stat existing {};
    const mode_t mode = requestedMode >= 0 ? (mode_t) requestedMode
                      : ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;

    bool ok = fill (fd) && ::fchmod (fd, mode) == 0 && ::fsync (fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }

    if (! ok)
    {
        ::unlink (pattern.c_str());
        error = cz ("Soubor ") + quoted (target) + cz (" se nepodařilo zapsat: ") + reason (failure);
        return false;
    }

    if (::rename (pattern.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        failure = errno;
        ::unlink (pattern.c_str());
        error = cz ("Soubor ") + quoted (target) + cz (" se nepodařilo nahradit: ") + reason (failure);
        return false;
    }

    syncFolder (folder);
    return true;
}
} // namespace

bool writeDataFileAtomically (const juce::File& target, const void* data, size_t size, juce::String& error, int mode)
{
    return replaceThroughTemporary (target, [data, size] (int fd) { return writeAll (fd, static_cast<const char*> (data), size); }, error, mode);
}

bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String& error, int mode)
{
    const char* utf8 = text.toRawUTF8();
    return writeDataFileAtomically (target, utf8, std::strlen (utf8), error, mode);
}

bool copyFileAtomically (const juce::File& source, const juce::File& target, juce::String& error, int mode)
{
    error.clear();
    const int in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || ::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        const int failure = in < 0 ? errno : EISDIR;
        if (in >= 0)
            ::close (in);
        error = cz ("Soubor ") + quoted (source) + cz (" nelze přečíst: ") + (failure == EACCES ? cz ("chybí oprávnění.") : failure == ENOENT ? cz ("neexistuje.") : reason (failure));
        return false;
    }

    bool readFailed = false;
    const bool ok = replaceThroughTemporary (target, [in, &readFailed] (int out) {
        juce::HeapBlock<char> buffer (1 << 16);
        for (;;)
        {
            const auto got = ::read (in, buffer.get(), 1 << 16);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                readFailed = true;
                return false;
            }
            if (got == 0)
                return true;
            if (! writeAll (out, buffer.get(), (size_t) got))
                return false;
        }
    }, error, mode);
    ::close (in);

    if (! ok && readFailed)
        error = cz ("Soubor ") + quoted (source) + cz (" se nepodařilo přečíst celý.");
    return ok;
}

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
