#pragma once

#include "project/ProjectJson.h"
#include "project/ProjectOpening.h"
#include "project/ProjectSaving.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// Saving without holding the window: the song is taken on the message thread in one go, and a
// worker writes the copy into files while the song plays and changes on.
namespace brenvo
{
// Where each audio source lies when a file is written; a source not listed is where its own
// path says.
using SourceFiles = std::map<const Source*, BytePath>;

// A song as a save writes it, taken on the message thread in one go, so that a worker can make
// its text while the song plays and changes on: the clips copied, everything else (plug-in
// states included, which only the message thread may ask for) already in its file form.
struct ProjectSnapshot
{
    juce::var value;                      // the project object; each track's "clips" still empty
    std::vector<std::vector<Clip>> clips; // each track's clips, in track order
    std::vector<SourcePath> sources;      // the audio the clips play, each with its path when taken
};

// Message thread, without the lock (only the message thread changes the tracks).
ProjectSnapshot takeProjectSnapshot (const Project& project);

// Writes the snapshot's file text into `file` as writeProjectFile would have written the song when
// the snapshot was taken, straight through a temporary that replaces the file once whole: audio
// paths relative to the file's folder, each source where `files` says, else at its path when
// taken. Any thread. False with a Czech error, or with an empty one when progress (0 … 1, heard
// every few clips) asked to stop; the file is then as it was.
bool writeSnapshotFile (const ProjectSnapshot& snapshot, const juce::File& file, const SourceFiles& files,
                        const LoadProgress& progress, juce::String& error);

// What a save on a worker did.
struct SnapshotSave
{
    juce::String error;             // Czech, empty on success
    bool cancelled = false;         // progress asked to stop; the file on disk is as it was
    std::vector<BytePath> placed;   // the copy each snapshot source got (empty where none was made)
};

// The worker half of saving into the project's folder: creates the folder, copies the audio beside
// the file (as placeAudioInFolder), and writes the file through a temporary file that replaces it.
// Progress runs 0 … 1 over the whole save. Changes no live source.
SnapshotSave saveSnapshotToFolder (ProjectSnapshot& snapshot, const juce::File& file, const LoadProgress& progress);

// Message thread, after a save: points the sources at the copies it made, except a source whose
// path changed meanwhile.
void adoptPlacedAudio (const std::vector<SourcePath>& sources, const std::vector<BytePath>& placed);

// "Uložení se nepovedlo" with the reason, and what became of the file on disk.
Notice saveFailedNotice (const juce::File& file, const juce::String& error, bool fileWasThere);
} // namespace brenvo
