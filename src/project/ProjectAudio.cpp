/*
 * Finds the audio files a project names and loads them, keeping each result in a cache keyed by
 * the resolved path. preload fills the cache ahead of time while reporting progress; get answers
 * from it and reads on the spot whatever is not there yet. Both go through read, which returns
 * either a source or a reason it has none.
 */
#include "project/ProjectAudio.h"


#include <set>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// An empty file holds no audio; this also keeps out the kernel's files under /proc, which
// report no size and may block when read.
bool mayHoldAudio (const BytePath& f, juce::int64& size)
{
    return f.isRegularFile (&size) && size > 0;
}
} // namespace

ProjectAudio::ProjectAudio (const juce::File& folder, juce::AudioFormatManager& f) : base (BytePath::of (folder)), formats (f) {}

BytePath ProjectAudio::resolve (const juce::String& path) const { return BytePath::resolve (base, path); }

ProjectAudio::Entry ProjectAudio::read (const juce::String& path, const LoadProgress& progress) const
{
    Entry entry;
    entry.file = resolve (path);
    juce::int64 size = 0;
    // The first check that applies gives the reason, and loading is tried only after all of them
    // pass.
    if (path.isEmpty())
        entry.reason = cz ("Projekt u této části neuvádí zvukový soubor.");
    else if (! entry.file.exists())
        entry.reason = cz ("Soubor neexistuje.");
    else if (! mayHoldAudio (entry.file, size))
        entry.reason = cz ("Nejde o zvukový soubor, nebo je prázdný.");
    else
    {
        juce::String warning; // a file cut short still plays what it holds
        entry.source = loadSource (formats, entry.file, entry.reason, warning, progress);
    }
    return entry;
}

const ProjectAudio::Entry& ProjectAudio::get (const juce::String& path)
{
    const auto fullPath = resolve (path).bytes();
    auto found = cache.find (fullPath);
    // This progress callback never asks to stop, so the load runs to its end. Failed entries are
    // cached as well, so their file is not tried again.
    if (found == cache.end())
        found = cache.emplace (fullPath, read (path, [] (double) { return true; })).first;
    return found->second;
}

std::vector<std::pair<juce::String, juce::int64>> ProjectAudio::unread (const juce::StringArray& paths) const
{
    std::vector<std::pair<juce::String, juce::int64>> todo;
    std::set<std::string> listed;
    for (const auto& path : paths)
    {
        const auto fullPath = resolve (path).bytes();
        // Compared by resolved path, so two spellings that resolve alike are listed and counted
        // once.
        if (cache.count (fullPath) > 0 || ! listed.insert (fullPath).second)
            continue;
        juce::int64 size = 0;
        // Only the size matters here; a file that holds no audio stays listed, so that read can
        // record its reason.
        mayHoldAudio (resolve (path), size);
        todo.emplace_back (path, size);
    }
    return todo;
}

juce::int64 ProjectAudio::bytesToRead (const juce::StringArray& paths) const
{
    juce::int64 total = 0;
    for (const auto& item : unread (paths))
        total += item.second;
    return total;
}

bool ProjectAudio::preload (const juce::StringArray& paths, const LoadProgress& progress)
{
    // Sizes first, so that the bar moves with the bytes and one long take is not one step.
    const auto todo = unread (paths);
    juce::int64 total = 0;
    for (const auto& item : todo)
        total += item.second;

    juce::int64 done = 0;
    for (const auto& item : todo)
    {
        const auto& path = item.first;
        const auto size = item.second;
        bool stopped = false;
        auto entry = read (path, [&] (double share) {
            // With files of 30 and 70 bytes, halfway through the second gives (30 + 0.5 * 70) /
            // 100 = 0.65.
            stopped = ! progress (total > 0 ? ((double) done + share * (double) size) / (double) total : 0.0);
            return ! stopped;
        });
        // A stopped read is not cached, or get would later take the interrupted entry for the
        // file's result. Files finished earlier stay cached.
        if (stopped)
            return false;
        cache.emplace (resolve (path).bytes(), std::move (entry));
        done += size;
        if (! progress (total > 0 ? (double) done / (double) total : 1.0))
            return false;
    }
    return true;
}
} // namespace brenvo
