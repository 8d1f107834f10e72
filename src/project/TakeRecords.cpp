/*
 * Keeps one small JSON file per take, so that a recording whose run ended early can be found and
 * placed later. createTake makes the take's file and has OpenRecord::create write its record;
 * findLeft later lists the records no running process claims, and adopt takes one over for this
 * run. Which records this run holds is a set of paths shared by all threads under one mutex. A
 * path enters that set before its file is written and leaves it after the file is deleted, so
 * findLeft cannot report a record in use here. toVar and fromVar are the two ends of the file
 * format and must change together.
 */
#include "project/TakeRecords.h"

#include "platform/GuardedReader.h"
#include "platform/InterProcessLock.h"
#include "platform/JsonText.h"
#include "platform/JsonValues.h"
#include "platform/RegularFile.h"
#include "project/Autosave.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvo::takes
{
namespace
{
constexpr juce::int64 maxRecordBytes = 64 * 1024;
const char* const formatName = "brenvo-take";

// The records this run holds, by path: a record naming this run is left once nothing here holds it.
struct Held
{
    // Guards paths: an OpenRecord may be destroyed on any thread while findLeft asks about
    // another.
    std::mutex lock;
    std::set<juce::String> paths;
};

Held& held()
{
    static Held records;
    return records;
}

// False when the path is in the set already. Test and insertion are one step under the lock, which
// is what lets adopt refuse a second holder.
bool hold (const juce::File& recordFile)
{
    auto& h = held();
    const std::lock_guard<std::mutex> guard (h.lock);
    return h.paths.insert (recordFile.getFullPathName()).second;
}

// Erasing a path that is not there does nothing, so remove() followed by the destructor may let go
// twice.
void letGo (const juce::File& recordFile)
{
    auto& h = held();
    const std::lock_guard<std::mutex> guard (h.lock);
    h.paths.erase (recordFile.getFullPathName());
}

// True only for the moment of asking, as the lock is released on return; whoever wants the record
// must still go through adopt.
bool isHeldHere (const juce::File& recordFile)
{
    auto& h = held();
    const std::lock_guard<std::mutex> guard (h.lock);
    return h.paths.count (recordFile.getFullPathName()) > 0;
}

juce::File lockFileOf (const juce::File& recordFile)
{
    return recordFile.withFileExtension ("lock");
}

// "take-" process id "-" milliseconds "-" serial, with the extension: the names records are given.
bool hasRecordName (const juce::File& file, const char* extension)
{
    // "take-4711-1700000000000-3.json" loses its first five characters and its extension, leaving
    // "4711-1700000000000-3": three parts, all digits.
    const auto name = file.getFileName();
    if (! name.startsWith ("take-") || ! name.endsWith (extension))
        return false;
    const auto parts = juce::StringArray::fromTokens (name.substring (5, name.length() - (int) std::strlen (extension)), "-", {});
    if (parts.size() != 3)
        return false;
    // The empty test is needed besides containsOnly, which finds nothing wrong with an empty text;
    // "take-1--2.json" fails here.
    for (const auto& part : parts)
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return false;
    return true;
}

// toVar stores unsigned 64-bit values as signed ones, and the cast back restores the same bits:
// the largest value is written as -1 and read as itself again. Texts and fractions are refused,
// and `into` is then left as it was.
bool readIdentityPart (const juce::var& v, juce::uint64& into)
{
    if (! v.isInt() && ! v.isInt64())
        return false;
    into = (juce::uint64) (juce::int64) v;
    return true;
}
} // namespace

juce::File folder() { return recovery::folder().getChildFile ("nahravky"); }

juce::var toVar (const Record& r)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("format", formatName);
    o->setProperty ("take", r.take.getFullPathName());
    o->setProperty ("song", r.song);
    o->setProperty ("track", r.trackUid);
    o->setProperty ("trackName", r.trackName);
    o->setProperty ("start", r.start);
    o->setProperty ("latency", r.latency);
    // Left out altogether when unknown, rather than written as zero, so that fromVar gives back a
    // record with no identity.
    if (r.identity)
    {
        o->setProperty ("device", (juce::int64) r.identity->device);
        o->setProperty ("inode", (juce::int64) r.identity->inode);
    }
    if (r.run)
    {
        auto* run = new juce::DynamicObject();
        run->setProperty ("pid", r.run->pid);
        run->setProperty ("started", (juce::int64) r.run->started);
        run->setProperty ("boot", r.run->boot);
        o->setProperty ("run", juce::var (run));
    }
    return juce::var (o);
}

// On false, r may be partly filled already, so a caller must drop it, as findLeft does with its
// Left.
bool fromVar (const juce::var& v, Record& r)
{
    // Only a record's keys, and its format named; a record of an older version names no format
    // but has every key it wrote.
    static const juce::StringArray known { "format", "take", "song", "track", "trackName", "start", "latency", "device", "inode", "run" };
    auto* object = v.getDynamicObject();
    if (object == nullptr)
        return false;
    // One unknown key refuses the whole file. A key added to toVar must be added to `known` too,
    // or this run's own records would no longer be found.
    for (const auto& property : object->getProperties())
        if (! known.contains (property.name.toString()))
            return false;
    if (object->hasProperty ("format") ? v["format"] != juce::var (formatName)
                                       : ! (object->hasProperty ("song") && object->hasProperty ("track") && object->hasProperty ("trackName")
                                            && object->hasProperty ("start") && object->hasProperty ("latency")))
        return false;

    const auto take = json::toText (v["take"]);
    if (take.isEmpty() || ! juce::File::isAbsolutePath (take))
        return false;
    r.take = juce::File (take);
    r.song = json::toText (v["song"]);
    // A song path that is not absolute only loses the song; the take itself can still be placed,
    // so the record stands.
    if (r.song.isNotEmpty() && ! juce::File::isAbsolutePath (r.song))
        r.song.clear();
    r.trackUid = json::toInt (v["track"], 0);
    r.trackName = json::toText (v["trackName"]);
    r.start = json::toNumber (v["start"], 0.0, 0.0, 1.0e7);
    r.latency = json::toNumber (v["latency"], 0.0, 0.0, 1.0);
    r.identity.reset();
    wav::FileIdentity identity;
    // Both halves or none: an inode number means something only together with its device.
    if (readIdentityPart (v["device"], identity.device) && readIdentityPart (v["inode"], identity.inode))
        r.identity = identity;
    r.run.reset();
    if (object->hasProperty ("run"))
    {
        // A record that names its run names it whole; a later run must not take it for one ended.
        const auto& run = v["run"];
        juce::uint64 pid = 0, started = 0;
        // The range is checked while pid is still 64 bits wide, before the cast to int. A negative
        // number in the file has become a huge unsigned one by then, so -1 fails the upper bound.
        if (run.getDynamicObject() == nullptr || ! readIdentityPart (run["pid"], pid) || ! readIdentityPart (run["started"], started)
            || ! run["boot"].isString() || pid == 0 || pid > (juce::uint64) std::numeric_limits<int>::max())
            return false;
        r.run = platform::ProcessRun { (int) pid, started, run["boot"].toString() };
    }
    return true;
}

OpenRecord::OpenRecord (juce::File recordFile) : file (std::move (recordFile)) {}

OpenRecord::~OpenRecord()
{
    letGo (file);
}

std::unique_ptr<OpenRecord> OpenRecord::create (const juce::File& folder, const Record& record)
{
    if (! folder.createDirectory().wasOk())
        return {};

    // A name of this process and moment.
    static std::atomic<int> serial { 0 };
    // The serial keeps two records of the same millisecond apart. hasRecordName must accept
    // whatever is built here, or findLeft would pass the record by.
    const auto name = "take-" + juce::String ((int) ::getpid()) + "-" + juce::String (juce::Time::currentTimeMillis())
                    + "-" + juce::String (++serial);
    const auto file = folder.getChildFile (name + ".json");

    auto written = record;
    // createTake hands the identity over already, since its file may have no name yet; only other
    // callers have it looked up by path.
    if (! written.identity)
        written.identity = wav::identityOf (record.take);
    if (! written.run && ! platform::thisProcessRun().isEmpty())
        written.run = platform::thisProcessRun();
    // Held before it is there, so that no look of this run takes it for one left.
    hold (file);
    // Built before the write, so that a failed write lets go of the path through the destructor.
    // The constructor is private, hence no make_unique.
    std::unique_ptr<OpenRecord> opened (new OpenRecord (file));
    juce::String error;
    if (! writeJsonFile (file, toVar (written), error, LineEnd::lf))
        return {};
    return opened;
}

std::unique_ptr<OpenRecord> OpenRecord::adopt (const juce::File& recordFile)
{
    if (! hold (recordFile))
        return {};
    return std::unique_ptr<OpenRecord> (new OpenRecord (recordFile));
}

void OpenRecord::remove()
{
    forget (file);
}

std::optional<wav::FileIdentity> createTake (const juce::File& file, const juce::File& recordFolder, const Record& record,
                                             std::unique_ptr<OpenRecord>& opened)
{
    // A record still in `opened` is let go here, but its file stays.
    opened.reset();
    const auto folder = file.getParentDirectory().getFullPathName();
    const auto path = file.getFullPathName();
    auto withIdentity = record;
    withIdentity.take = file;

    // Asks the open descriptor and not the path, so the answer is about the file just made, even
    // while it has no name.
    const auto identityOfDescriptor = [] (int fd) -> std::optional<wav::FileIdentity>
    {
        struct stat st {};
        if (::fstat (fd, &st) != 0)
            return {};
        return wav::FileIdentity { (juce::uint64) st.st_dev, (juce::uint64) st.st_ino };
    };

    // An unnamed file first: a kill before it has its name leaves nothing behind.
    int fd = ::open (folder.toRawUTF8(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        withIdentity.identity = identityOfDescriptor (fd);
        // An empty recordFolder means that no record is wanted.
        if (recordFolder != juce::File() && withIdentity.identity)
            opened = OpenRecord::create (recordFolder, withIdentity);
        // The link under /proc followed by linkat gives the unnamed file its name. linkat never
        // replaces anything: a path already taken gives EEXIST.
        const auto self = "/proc/self/fd/" + std::to_string (fd);
        const bool named = withIdentity.identity && ::linkat (AT_FDCWD, self.c_str(), AT_FDCWD, path.toRawUTF8(), AT_SYMLINK_FOLLOW) == 0;
        // Kept before close, which may set errno itself.
        const int why = errno;
        ::close (fd);
        if (named)
            return withIdentity.identity;
        // The unnamed file vanished with its descriptor, so the record names nothing. It has to be
        // removed explicitly, as the destructor alone would keep it on disk.
        if (opened != nullptr)
        {
            opened->remove();
            opened.reset();
        }
        if (why == EEXIST)
            return {};
        // Some file systems make unnamed files but cannot name them: made the usual way then.
    }

    // O_EXCL makes this fail when anything is at the path, a link included, so an existing file is
    // never written over.
    fd = ::open (path.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return {};
    withIdentity.identity = identityOfDescriptor (fd);
    ::close (fd);
    if (! withIdentity.identity)
    {
        file.deleteFile();
        return {};
    }
    // The identity is known only once the file exists under its name, so here the record can only
    // come second.
    if (recordFolder != juce::File())
        opened = OpenRecord::create (recordFolder, withIdentity);
    return withIdentity.identity;
}

std::vector<Left> findLeft (const juce::File& folder)
{
    std::vector<std::pair<juce::Time, Left>> left;
    for (const auto& recordFile : platform::listUserFiles (folder, ".json"))
    {
        // Name and holder are checked first, so that other files in the folder are not even
        // opened.
        if (! hasRecordName (recordFile, ".json") || isHeldHere (recordFile))
            continue;
        juce::var value;
        juce::String error;
        Left found;
        found.recordFile = recordFile;
        if (! readJsonFile (recordFile, value, error, maxRecordBytes) || ! fromVar (value, found.record))
            continue;
        if (found.record.run)
        {
            // Its run goes on, its take recorded or placed there; this run's own were let go.
            if (*found.record.run != platform::thisProcessRun() && platform::isRunning (*found.record.run))
                continue;
        }
        else
        {
            // An older version's record: its run holds the lock beside it.
            platform::InterProcessLock lock (lockFileOf (recordFile), platform::InterProcessLock::MissingFile::meansFree);
            // Waits for nobody: getting in shows that no run holds the lock, and it is given back
            // at once, as this is only a question.
            if (! lock.enter (0))
                continue;
            lock.exit();
        }
        left.push_back ({ recordFile.getLastModificationTime(), found });
    }
    // Oldest first; records of one moment by name.
    std::sort (left.begin(), left.end(), [] (const auto& a, const auto& b)
    {
        // std::sort does not keep equal entries in order, so the name settles them. Names compare
        // as text: serial 10 comes before serial 2.
        return a.first != b.first ? a.first < b.first : a.second.recordFile.getFileName() < b.second.recordFile.getFileName();
    });
    std::vector<Left> found;
    found.reserve (left.size());
    for (auto& entry : left)
        found.push_back (std::move (entry.second));
    return found;
}

void forget (const juce::File& recordFile)
{
    // Deleted before it is let go: the other way round, a findLeft in between would see the record
    // as left.
    recordFile.deleteFile();
    letGo (recordFile);
    // An older version's lock, named by its record: made empty, never a link.
    const auto lock = lockFileOf (recordFile);
    struct stat st {};
    // lstat describes a link itself and not its target, so a link fails S_ISREG. A missing lock
    // fails lstat, and one with content stays.
    if (::lstat (lock.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode) && st.st_size == 0)
        lock.deleteFile();
}
} // namespace brenvo::takes
