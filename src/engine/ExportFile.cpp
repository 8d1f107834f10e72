#include "engine/ExportFile.h"

#include "engine/ExportJob.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/TemporaryFiles.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String reason (int code)
{
    switch (code)
    {
        case ENOSPC:
        case EDQUOT: return cz ("na disku není místo");
        case EFBIG: return cz ("soubor je na tento disk příliš velký");
        case EACCES:
        case EPERM: return cz ("chybí oprávnění k zápisu");
        case EROFS: return cz ("disk je jen pro čtení");
        case ENOENT:
        case ENOTDIR: return cz ("složka už neexistuje");
        case EISDIR: return cz ("na jeho místě je složka");
        case EIO: return cz ("chyba disku");
        default: return cz ("chyba systému ") + juce::String (code);
    }
}

// Forwards to an ExportFile it does not own.
class ForwardingStream : public juce::OutputStream
{
public:
    explicit ForwardingStream (ExportFile& f) : file (f) {}
    void flush() override { file.flush(); }
    bool setPosition (juce::int64 p) override { return file.setPosition (p); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (const void* data, size_t n) override { return file.write (data, n); }

private:
    ExportFile& file;
};

bool isExportsName (const juce::String& name, int)
{
    for (const auto& format : exportFormats)
        if (name.endsWithIgnoreCase (format.extension))
            return true;
    return false;
}

constexpr const char* tailCharacters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A record is named after the exporting process and a random tail, "1234-Ab3dE5.txt": the
// process, or 0 for any other name.
int runOfRecord (const juce::String& name)
{
    const auto stem = name.upToLastOccurrenceOf (".txt", false, false);
    const auto pid = stem.upToFirstOccurrenceOf ("-", false, false), tail = stem.fromFirstOccurrenceOf ("-", false, false);
    const bool valid = name.endsWith (".txt") && pid.isNotEmpty() && pid.length() <= 9 && pid.containsOnly ("0123456789")
                    && ! pid.startsWithChar ('0') && tail.length() == 6 && tail.containsOnly (tailCharacters);
    return valid ? pid.getIntValue() : 0;
}

juce::File newRecord()
{
    juce::Random random;
    juce::String tail;
    for (int i = 0; i < 6; ++i)
        tail << juce::String::charToString ((juce::juce_wchar) tailCharacters[random.nextInt (62)]);
    return unfinishedExportsFolder().getChildFile (juce::String ((int) ::getpid()) + "-" + tail + ".txt");
}
} // namespace

juce::File unfinishedExportsFolder()
{
    return brenvo::platform::appDataFolder().getChildFile ("rozpracovane-exporty");
}

int removeKilledExportsTemporaries()
{
    const auto records = unfinishedExportsFolder();
    if (! records.isDirectory() || records.isSymbolicLink())
        return 0;
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (records, false, "*.txt", juce::File::findFiles))
    {
        const auto record = entry.getFile();
        const int run = runOfRecord (record.getFileName());
        juce::MemoryBlock data;
        if (run == 0 || ! brenvo::processIsGone (run) || brenvo::readFileBytes (record, 8192, data) != brenvo::ReadProblem::none)
            continue;
        const auto path = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
        // Only that run's export temporaries in the folder it wrote to, by the leftover rule; the
        // record stays while one of them must wait.
        int seen = 0;
        const auto ofThatRun = [run, &seen] (const juce::String& name, int pid) {
            const bool its = pid == run && isExportsName (name, pid);
            seen += its ? 1 : 0;
            return its;
        };
        const int went = path.startsWithChar ('/') ? brenvo::removeStaleTemporariesIn (juce::File (path), ofThatRun) : 0;
        removed += went;
        if (went == seen)
            record.deleteFile();
    }
    return removed;
}

ExportFile::~ExportFile()
{
    discard();
}

bool ExportFile::open (const juce::File& requestedTarget)
{
    discard();
    failure = 0;
    error.clear();
    position = 0;
    buffered = 0;

    target = requestedTarget.isSymbolicLink() ? requestedTarget.getLinkedTarget() : requestedTarget;
    targetExisted = target.existsAsFile();
    const auto cannotCreate = cz ("Soubor se nepodařilo vytvořit: ") + requestedTarget.getFullPathName()
                            + cz (". Zkontroluj, jestli do té složky smíš zapisovat.");
    if (target.isDirectory())
    {
        failure = EISDIR;
        error = cannotCreate;
        return false;
    }
    // A pipe or device at the name, or where its link leads, is never replaced by the export.
    if (! brenvo::mayReplace (requestedTarget, error))
    {
        brenvo::markLeftAloneTold (requestedTarget); // the export says it
        failure = EEXIST;
        return false;
    }

    // Named as every temporary of the program, so that a killed export's is known: what exports
    // killed earlier left here, and wherever the records name, goes before this one starts.
    const auto folder = brenvo::platform::realFolder (target.getParentDirectory());
    brenvo::removeStaleTemporariesIn (folder, isExportsName);
    removeKilledExportsTemporaries();

    // The record comes first, so that no kill leaves a temporary that none names. Without it the
    // export still runs; a kill would then leave its temporary to the next export in this folder.
    record = newRecord();
    juce::String ignored;
    if (! brenvo::replaceWithTextFile (record, folder.getFullPathName(), ignored))
        record = juce::File();

    std::string path;
    fd = brenvo::createTemporaryOf (target, path);
    if (fd < 0)
    {
        failure = errno != 0 ? errno : EIO;
        error = cannotCreate;
        forgetTemporary();
        return false;
    }
    temporary = juce::File (juce::String::fromUTF8 (path.c_str()));
    buffer.resize (bufferSize);
    freshAt = juce::Time::getMillisecondCounter();
    return true;
}

void ExportFile::keepFresh()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (fd < 0 || now - freshAt < 1000)
        return;
    freshAt = now;
    ::futimens (fd, nullptr);
}

void ExportFile::forgetTemporary()
{
    temporary = juce::File();
    if (record != juce::File())
        record.deleteFile();
    record = juce::File();
}

void ExportFile::setFailure (int code)
{
    if (failure != 0)
        return;
    failure = code != 0 ? code : EIO;
    error = cz ("Soubor ") + target.getFullPathName() + cz (" se nepodařilo zapsat (") + reason (failure) + ").";
    if (targetExisted)
        error << cz (" Původní soubor zůstal beze změny.");
}

bool ExportFile::writeAll (const char* data, size_t left)
{
    while (left > 0)
    {
        const auto written = ::write (fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A short write with no error code means the disk filled up.
            setFailure (written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        left -= (size_t) written;
    }
    return true;
}

bool ExportFile::writeOut()
{
    const size_t left = buffered;
    buffered = 0;
    if (failure != 0 || fd < 0)
        return false;
    return writeAll (buffer.data(), left);
}

bool ExportFile::write (const void* data, size_t numBytes)
{
    if (failure != 0 || fd < 0)
        return false;

    auto* bytes = static_cast<const char*> (data);
    position += (juce::int64) numBytes;

    // A block as large as the buffer goes straight to the file: copying it gains nothing.
    if (numBytes >= bufferSize)
    {
        if (buffered > 0 && ! writeOut())
            return false;
        return writeAll (bytes, numBytes);
    }

    while (numBytes > 0)
    {
        const size_t n = std::min (numBytes, bufferSize - buffered);
        std::memcpy (buffer.data() + buffered, bytes, n);
        buffered += n;
        bytes += n;
        numBytes -= n;
        if (buffered == bufferSize && ! writeOut())
            return false;
    }
    return true;
}

void ExportFile::flush()
{
    if (buffered > 0)
        writeOut();
}

bool ExportFile::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return failure == 0;
    flush();
    if (failure != 0 || fd < 0)
    {
        // The file is lost already; a writer finishing its header need not hear about it twice.
        position = newPosition;
        return fd >= 0;
    }
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        setFailure (errno);
        return false;
    }
    position = newPosition;
    return true;
}

std::unique_ptr<juce::OutputStream> ExportFile::createForwardingStream()
{
    return std::make_unique<ForwardingStream> (*this);
}

void ExportFile::close()
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }
}

bool ExportFile::commit()
{
    if (fd < 0)
    {
        if (failure == 0)
            setFailure (EBADF);
        return false;
    }

    flush();
    if (failure == 0)
    {
        struct stat existing {};
        const mode_t mode = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
        if (::fchmod (fd, mode) != 0 || ::fsync (fd) != 0)
            setFailure (errno);
    }
    const int closeResult = ::close (fd);
    fd = -1;
    if (closeResult != 0)
        setFailure (errno);

    if (juce::String leftAlone; failure == 0 && ! brenvo::mayReplace (target, leftAlone))
    {
        brenvo::markLeftAloneTold (target);
        failure = EEXIST;
        error = leftAlone;
    }
    if (failure == 0 && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        setFailure (errno);

    if (failure != 0)
    {
        discard();
        return false;
    }

    forgetTemporary();
    const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder); // makes the rename durable where the file system supports it
        ::close (folder);
    }
    return true;
}

void ExportFile::discard()
{
    close();
    buffered = 0;
    if (temporary != juce::File())
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        forgetTemporary();
    }
}
