#include "project/TakeRecords.h"

#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/JsonValues.h"
#include "platform/RegularFile.h"
#include "project/Autosave.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace brenvo::takes
{
namespace
{
constexpr juce::int64 maxRecordBytes = 64 * 1024;

juce::File lockFileOf (const juce::File& recordFile)
{
    return recordFile.withFileExtension ("lock");
}
} // namespace

juce::File folder() { return recovery::folder().getChildFile ("nahravky"); }

juce::var toVar (const Record& r)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("take", r.take.getFullPathName());
    o->setProperty ("song", r.song);
    o->setProperty ("track", r.trackUid);
    o->setProperty ("trackName", r.trackName);
    o->setProperty ("start", r.start);
    o->setProperty ("latency", r.latency);
    return juce::var (o);
}

bool fromVar (const juce::var& v, Record& r)
{
    const auto take = json::toText (v["take"]);
    if (! v.isObject() || take.isEmpty() || ! juce::File::isAbsolutePath (take))
        return false;
    r.take = juce::File (take);
    r.song = json::toText (v["song"]);
    if (r.song.isNotEmpty() && ! juce::File::isAbsolutePath (r.song))
        r.song.clear();
    r.trackUid = json::toInt (v["track"], 0);
    r.trackName = json::toText (v["trackName"]);
    r.start = json::toNumber (v["start"], 0.0, 0.0, 1.0e7);
    r.latency = json::toNumber (v["latency"], 0.0, 0.0, 1.0);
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

    juce::String error;
    if (! writeJsonFile (file, toVar (record), error, LineEnd::lf))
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
    std::vector<Left> left;
    for (const auto& recordFile : platform::listUserFiles (folder, ".json"))
    {
        platform::InterProcessLock lock (lockFileOf (recordFile), platform::InterProcessLock::MissingFile::meansFree);
        if (! lock.enter (0))
            continue; // its take is being recorded

        juce::var value;
        juce::String error;
        Left found;
        found.recordFile = recordFile;
        if (! readJsonFile (recordFile, value, error, maxRecordBytes) || ! fromVar (value, found.record))
        {
            lock.exit();
            forget (recordFile);
            continue;
        }
        lock.exit();
        left.push_back (found);
    }
    // A run killed between taking a record's lock and writing the record left the lock alone.
    for (const auto& lockFile : platform::listUserFiles (folder, ".lock"))
    {
        if (lockFile.withFileExtension ("json").exists())
            continue;
        platform::InterProcessLock lock (lockFile, platform::InterProcessLock::MissingFile::meansFree);
        if (! lock.enter (0))
            continue; // its record is being written
        lock.exit();
        lockFile.deleteFile();
    }
    std::sort (left.begin(), left.end(), [] (const Left& a, const Left& b)
    {
        return a.recordFile.getLastModificationTime() < b.recordFile.getLastModificationTime();
    });
    return left;
}

void forget (const juce::File& recordFile)
{
    recordFile.deleteFile();
    lockFileOf (recordFile).deleteFile();
}
} // namespace brenvo::takes
