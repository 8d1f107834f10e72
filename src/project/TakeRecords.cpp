#include "project/TakeRecords.h"

#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/JsonValues.h"
#include "platform/RegularFile.h"
#include "project/Autosave.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>

namespace brenvo::takes
{
namespace
{
constexpr juce::int64 maxRecordBytes = 64 * 1024;
// A run makes a record's lock and takes it at once; a lock this old without its record is no run's.
constexpr juce::int64 loneLockAgeMs = 10000;
const char* const formatName = "brenvo-take";

juce::File lockFileOf (const juce::File& recordFile)
{
    return recordFile.withFileExtension ("lock");
}

// "take-" process id "-" milliseconds "-" serial, with the extension: the names records are given.
bool hasRecordName (const juce::File& file, const char* extension)
{
    const auto name = file.getFileName();
    if (! name.startsWith ("take-") || ! name.endsWith (extension))
        return false;
    const auto parts = juce::StringArray::fromTokens (name.substring (5, name.length() - (int) std::strlen (extension)), "-", {});
    if (parts.size() != 3)
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return false;
    return true;
}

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
    if (r.identity)
    {
        o->setProperty ("device", (juce::int64) r.identity->device);
        o->setProperty ("inode", (juce::int64) r.identity->inode);
    }
    return juce::var (o);
}

bool fromVar (const juce::var& v, Record& r)
{
    // Only a record's keys, and its format named; a record of an older version names no format
    // but has every key it wrote.
    static const juce::StringArray known { "format", "take", "song", "track", "trackName", "start", "latency", "device", "inode" };
    auto* object = v.getDynamicObject();
    if (object == nullptr)
        return false;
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
    if (r.song.isNotEmpty() && ! juce::File::isAbsolutePath (r.song))
        r.song.clear();
    r.trackUid = json::toInt (v["track"], 0);
    r.trackName = json::toText (v["trackName"]);
    r.start = json::toNumber (v["start"], 0.0, 0.0, 1.0e7);
    r.latency = json::toNumber (v["latency"], 0.0, 0.0, 1.0);
    r.identity.reset();
    wav::FileIdentity identity;
    if (readIdentityPart (v["device"], identity.device) && readIdentityPart (v["inode"], identity.inode))
        r.identity = identity;
    return true;
}

OpenRecord::OpenRecord (juce::File recordFile, std::unique_ptr<platform::InterProcessLock> heldLock)
    : file (std::move (recordFile)), lock (std::move (heldLock))
{
}

OpenRecord::~OpenRecord() = default;

std::unique_ptr<OpenRecord> OpenRecord::create (const juce::File& folder, const Record& record)
{
    if (! folder.createDirectory().wasOk())
        return {};

    // A name of this process and moment; the lock comes first, so no later run ever sees the
    // record without it.
    static std::atomic<int> serial { 0 };
    const auto name = "take-" + juce::String ((int) ::getpid()) + "-" + juce::String (juce::Time::currentTimeMillis())
                    + "-" + juce::String (++serial);
    const auto file = folder.getChildFile (name + ".json");
    auto lock = std::make_unique<platform::InterProcessLock> (lockFileOf (file));
    if (! lock->enter (0))
        return {};

    auto written = record;
    if (! written.identity)
        written.identity = wav::identityOf (record.take);
    juce::String error;
    if (! writeJsonFile (file, toVar (written), error, LineEnd::lf))
    {
        lock.reset();
        lockFileOf (file).deleteFile();
        return {};
    }
    return std::unique_ptr<OpenRecord> (new OpenRecord (file, std::move (lock)));
}

std::unique_ptr<OpenRecord> OpenRecord::adopt (const juce::File& recordFile)
{
    auto lock = std::make_unique<platform::InterProcessLock> (lockFileOf (recordFile));
    if (! lock->enter (0))
        return {};
    if (! recordFile.existsAsFile())
    {
        lock.reset();
        lockFileOf (recordFile).deleteFile();
        return {};
    }
    return std::unique_ptr<OpenRecord> (new OpenRecord (recordFile, std::move (lock)));
}

void OpenRecord::remove()
{
    file.deleteFile();
    lock.reset();
    lockFileOf (file).deleteFile();
}

std::vector<Left> findLeft (const juce::File& folder)
{
    std::vector<std::pair<juce::Time, Left>> left;
    for (const auto& recordFile : platform::listUserFiles (folder, ".json"))
    {
        if (! hasRecordName (recordFile, ".json"))
            continue;
        platform::InterProcessLock lock (lockFileOf (recordFile), platform::InterProcessLock::MissingFile::meansFree);
        if (! lock.enter (0))
            continue; // its take is being recorded

        juce::var value;
        juce::String error;
        Left found;
        found.recordFile = recordFile;
        if (readJsonFile (recordFile, value, error, maxRecordBytes) && fromVar (value, found.record))
            left.push_back ({ recordFile.getLastModificationTime(), found });
        lock.exit();
    }
    // A run killed between taking a record's lock and writing the record left the lock alone.
    const auto now = juce::Time::getCurrentTime();
    for (const auto& lockFile : platform::listUserFiles (folder, ".lock"))
    {
        if (! hasRecordName (lockFile, ".lock") || lockFile.withFileExtension ("json").exists() || lockFile.isSymbolicLink()
            || lockFile.getSize() != 0 || (now - lockFile.getLastModificationTime()).inMilliseconds() < loneLockAgeMs)
            continue;
        platform::InterProcessLock lock (lockFile, platform::InterProcessLock::MissingFile::meansFree);
        if (! lock.enter (0))
            continue; // its record is being written
        lock.exit();
        lockFile.deleteFile();
    }
    // Oldest first; records of one moment by name.
    std::sort (left.begin(), left.end(), [] (const auto& a, const auto& b)
    {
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
    recordFile.deleteFile();
    lockFileOf (recordFile).deleteFile();
}
} // namespace brenvo::takes
