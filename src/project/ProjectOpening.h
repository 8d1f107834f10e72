#pragma once

#include "project/Project.h"
#include "project/ProjectJson.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace brenvo
{
// A message for the user: the title, the text and the detail line (empty for none).
struct Notice
{
    juce::String title, text, detail;
};

// An audio file a project names that could not be loaded, and why (in Czech).
struct MissingAudioFile
{
    BytePath file;
    juce::String reason;
    bool notes = false; // a MIDI clip on an audio track: no file, the reason names the clip
};

// The distinct files behind the tracks' clips whose audio is missing, and each MIDI clip kept on an
// audio track, in track and clip order.
std::vector<MissingAudioFile> missingAudioFiles (const std::vector<Track>& tracks);

// A project file read for opening, before its tracks are swapped in.
struct OpenedProject
{
    bool ok = false;
    juce::String error;       // the reader's Czech reason when ok is false
    ReadProblem readProblem = ReadProblem::none; // why the file could not be read; none when its text was
    std::vector<Track> tracks;
    int missingClips = 0;     // audio clips kept without sound because their audio could not be read
    std::vector<MissingAudioFile> missingFiles;
    int markersLeftOut = 0;   // marker rows beyond maxProjectMarkers, not read
    int tempoPointsLeftOut = 0; // tempo points beyond maxTempoPoints, not read
    int invalidBytes = 0;     // bytes that were no UTF-8 marked as U+FFFD (a path keeps its own)
    juce::StringArray markedNames; // the first names that carry such a mark
    juce::StringArray droppedClips; // audio clips left out, each named with its reason
};

// Reads the file with plug-in creation deferred (their saved state is kept as text and created
// later, one per timer tick). On failure the project is left exactly as it was.
OpenedProject readProjectForOpening (const juce::File& file, Project& project, juce::AudioFormatManager& formats);

// The same on the message thread for a file whose slow half a worker has read already.
OpenedProject openReadContents (const ProjectFileContents& contents, Project& project);

// Swaps the loaded tracks in under the project lock (the old ones are destroyed inside it, away
// from the audio thread) and returns how many plug-in effects still wait to be created.
int installLoadedTracks (Project& project, std::vector<Track>& loaded);

// Effects whose plug-in waits for its deferred creation, counted under the lock.
int countPendingPlugins (Project& project);

// The file side of the song as the main window keeps it.
struct SongFile
{
    juce::File file;      // empty for a never-saved song
    bool unsaved = false;
};

// Reads and installs in one step, for callers without a window: on success the tracks are in,
// song.file is the file and song.unsaved false; on failure nothing changed.
bool openProject (const juce::File& file, Project& project, juce::AudioFormatManager& formats, SongFile& song,
                  OpenedProject& result);

// The messages of opening. A file that could not be read says why (no permission, a folder, too
// large ...), so that a good file is not taken for a damaged one; a file read but refused says it
// is no song or a damaged one, with the reader's reason below.
Notice openFailedNotice (const juce::File& file, const OpenedProject& opened);
// What an opened song's user is told: missing audio, clips, markers and tempo points left out and
// invalid bytes marked, in one message (an empty title when there is nothing to tell).
Notice openedNotice (const OpenedProject& opened);
Notice missingAudioNotice (int missingClips);
// The same, with a line per file (the first three) that says why it could not be loaded.
Notice missingAudioNotice (int missingClips, const std::vector<MissingAudioFile>& files);
} // namespace brenvo
