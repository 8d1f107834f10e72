#pragma once

#include "platform/BytePath.h"
#include "project/Source.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace brenvo
{
// The audio files a project names, each read once per load: clips of one file share its source.
// A file that could not be read is remembered with an empty source and the reason. Filled on a
// worker ahead of the load (preload) or as the reader asks (get); one thread at a time.
class ProjectAudio
{
public:
    struct Entry
    {
        std::shared_ptr<Source> source;
        BytePath file;       // empty when the path is
        juce::String reason; // Czech; empty when the source loaded
    };

    // `folder` is the base of relative paths: the project file's folder.
    ProjectAudio (const juce::File& folder, juce::AudioFormatManager& formats);

    // The file a stored path names (BytePath::resolve from the folder): projects made on Windows
    // store their relative paths with backslashes, and a byte that is no UTF-8 is escaped.
    BytePath resolve (const juce::String& path) const;

    // The entry for a path as the project stores it, read now when it was not read before.
    const Entry& get (const juce::String& path);

    // Reads every path not read yet, telling the share done by the files' sizes. False when the
    // progress callback stopped it; what was read by then stays.
    bool preload (const juce::StringArray& paths, const LoadProgress& progress);

    // The bytes preload would read for these paths.
    juce::int64 bytesToRead (const juce::StringArray& paths) const;

private:
    // The paths not read yet, each once, with the size of its file (0 when there is no audio to read).
    std::vector<std::pair<juce::String, juce::int64>> unread (const juce::StringArray& paths) const;
    Entry read (const juce::String& path, const LoadProgress& progress) const;

    BytePath base;
    juce::AudioFormatManager& formats;
    std::map<std::string, Entry> cache; // by the file's path bytes
};
} // namespace brenvo
