#pragma once

#include "platform/GuardedReader.h"
#include "project/Project.h"
#include "project/ProjectAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace brenvo
{
// The ".brenvo" file: one JSON object with "format": "brenvo-project" and "version": 3.
inline constexpr const char* projectFormatName = "brenvo-project";
inline constexpr int projectFormatVersion = 3;

// Larger files, or ones holding more, are refused before they are read, and the writer refuses to
// write them (2.5 million MIDI notes take about 290 MB and 12.5 million values).
constexpr juce::int64 maxProjectFileBytes = juce::int64 (512) << 20;
constexpr ReadLimits projectReadLimits { settingsReadLimits.names, 40000000 };

// Times read from a file are kept within ± this many seconds (about 11 days), so that no later
// conversion to samples can overflow.
constexpr double maxProjectSeconds = 1.0e6;

// Track ids above this in a file are treated as missing and drawn anew: the id counter must be
// able to count on from the highest stored id.
constexpr int maxStoredTrackId = 1000000000;

// The most markers a song keeps: a file holding more keeps its first ones in file order, and
// opening it says so. Far more than anyone places by hand, few enough to search and paint.
constexpr int maxProjectMarkers = 10000;

// How many marker rows of a project value the reader leaves out for maxProjectMarkers.
int markersLeftOut (const juce::var& value);
// How many tempo points (distinct bars) of a project value the reader leaves out for maxTempoPoints.
int tempoPointsLeftOut (const juce::var& value);

// Parses project text into a value through the checked JSON parser (parseJsonChecked). False with
// a short Czech reason when the text is empty, not JSON, nested too deeply or holds something
// other than an object or array at the top.
// The progress callback hears how far the checks and the parse got and may stop them (false with
// an empty error).
bool parseProjectText (const juce::String& text, juce::var& result, juce::String& error,
                       const ReadProgress& progress = {});

// Empty when the parsed value is a project; otherwise the Czech reason why it is not.
juce::String projectValueProblem (const juce::var& value);

// Reads a project from text or from a file. projectFile is the base of relative audio paths.
// On success (true) the project-level members are replaced and outTracks holds the tracks for
// the caller to swap in under the project lock; missingClips counts clips whose audio failed.
// On failure (false) nothing changed and error holds a short Czech reason.
bool readProjectText (const juce::String& text, const juce::File& projectFile, Project& project,
                      juce::AudioFormatManager& formats, std::vector<Track>& outTracks, int& missingClips,
                      juce::String& error);

bool readProjectFile (const juce::File& file, Project& project, juce::AudioFormatManager& formats,
                      std::vector<Track>& outTracks, int& missingClips, juce::String& error);

// The MIDI clips' notes of a parsed project, read ahead on a worker: per clip element (the
// value's object, which no longer holds its "notes" rows), the notes in file order without ids.
// Project::fromVar takes each clip's notes from here and draws their ids as it reads the clip, so
// the value and its notes serve one reading.
class PreparedNotes
{
public:
    // Reads the notes of every MIDI clip on a MIDI track and drops the rows from the value. False
    // when the progress callback stopped it (what was read so far stays, and so do the rest's rows).
    bool readFrom (juce::var& projectValue, const LoadProgress& progress);

    // Moves the clip's notes into `notes`; false when none were read ahead for it.
    bool take (const juce::DynamicObject* clip, std::vector<ClipNote>& notes);

private:
    std::unordered_map<const juce::DynamicObject*, std::vector<ClipNote>> byClip;
};

// The slow half of reading a project file, which touches no project and may run on a worker: the
// file read, checked and parsed, the MIDI notes read and every audio file it names decoded, all
// on one progress bar.
struct ProjectFileContents
{
    bool ok = false;
    bool cancelled = false; // the progress callback stopped the reading
    juce::String error;     // Czech, when neither ok nor cancelled
    ReadProblem readProblem = ReadProblem::none; // why the file could not be read; none when its text was
    int invalidBytes = 0;           // bytes that were no UTF-8 marked as U+FFFD (a path keeps its own)
    juce::StringArray markedNames;  // the first texts of the song that carry such a mark
    juce::var value;
    std::shared_ptr<ProjectAudio> audio;
    std::shared_ptr<PreparedNotes> notes;
};
ProjectFileContents readProjectContents (const juce::File& file, juce::AudioFormatManager& formats,
                                         const LoadProgress& progress);

// The other half, on the message thread: as readProjectText, from the checked value, its audio
// and the notes read ahead (none: they are read from the value).
bool readProjectValue (const juce::var& value, Project& project, ProjectAudio& audio, std::vector<Track>& outTracks,
                       int& missingClips, juce::String& error, PreparedNotes* notes = nullptr,
                       juce::StringArray* droppedClips = nullptr);

// The audio files a project value names, as stored (relative to the file's folder or absolute).
juce::StringArray projectAudioPaths (const juce::var& value);

// The project's file text: JSON in the multi-line layout with CR LF line ends, as writeProjectFile
// writes it. The file's folder is the base of relative audio paths; nothing is read or written.
// Message thread, without the lock.
juce::String projectToText (const Project& project, const juce::File& projectFile);

// Writes the project's file text straight into the file through a temporary file that then
// replaces it, never holding the whole text. A project the reader would refuse (larger than
// maxProjectFileBytes or beyond projectReadLimits) is not put in place: the old file stays as it
// was. Copies no audio. False with a Czech reason.
bool writeProjectFile (const Project& project, const juce::File& file, juce::String& error);
} // namespace brenvo
