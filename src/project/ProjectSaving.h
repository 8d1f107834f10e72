#pragma once

#include "platform/AtomicFile.h"
#include "project/Project.h"
#include "project/Source.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace brenvo
{
struct Source;

// Documents/Brenvo/Projekty: where the save chooser starts and packages are unpacked. Not created.
juce::File projectsFolder();

// The song's name shown to the user: the file name without extension, "Nová skladba" without a file.
juce::String songNameOf (const juce::File& projectFile);

// The audio folder of D/N.brenvo: D/Zvuk when D is named exactly N, otherwise D/N_zvuk.
// Names compare case-sensitively: "song" and "Song" are different folders here.
juce::File projectAudioFolder (const juce::File& projectFile);

// Where a file picked in the save chooser is saved: with the extension "brenvo", moved one level
// down into a folder of its own name unless it already lies in one (Projekty/Song.brenvo becomes
// Projekty/Song/Song.brenvo). A file that is already there is saved onto where it lies, as the
// overwrite question asks: the song's own file (reached through a link too) is currentFile.
juce::File projectFileForChoice (const juce::File& chosen, const juce::File& currentFile = {});

// True when saving to file would replace another project, so the user must be asked first.
bool needsOverwriteQuestion (const juce::File& file, const juce::File& currentFile);

// The distinct audio sources the project plays, in track and clip order, each clip's unedited
// (note-editor) source before its playing one.
std::vector<std::shared_ptr<Source>> projectSources (const Project& project);

// One source with the path it had when it was collected.
struct SourcePath
{
    std::shared_ptr<Source> source;
    BytePath file;
};

// Puts a copy of every listed source that does not yet lie inside folder (at any depth, on real
// locations) into it, under the first free name made of the same bytes (take.wav, take(2).wav,
// ...); sources already inside map to their own file. Sources sharing one path share one copy. A source whose file is gone or unreadable is
// written from its audio in memory as a 32-bit float WAV, which keeps every sample exact. Each
// copy appears whole or not at all. Changes no source. placed[i] is the new file of sources[i]
// (empty for a source with neither file nor audio). False with a Czech error text on the first
// failure; copies made before it stay.
// progress hears the share done at least once per 64 KB copied; when it answers false the
// placing stops there, returning false with an empty error (the copies made before stay).
bool placeAudioInFolder (const std::vector<SourcePath>& sources, const BytePath& folder,
                         std::vector<BytePath>& placed, juce::String& error, const LoadProgress& progress = {});

// Writes the source's audio from memory as a 32-bit float WAV through a hidden temporary file
// that replaces target only once complete.
// A stop (keepGoing answering false) returns false with an empty error and leaves nothing.
bool writeSourceAsWav (const Source& source, const BytePath& target, juce::String& error, const KeepGoing& keepGoing = {});

// Saves the project into its folder in one go (saveSnapshotToFolder on a snapshot, then
// adoptPlacedAudio): stores the layout, copies the audio beside the file and writes the file
// through a temporary file that replaces it. Returns the empty string on success, else the Czech
// error text, which says why. Does not touch the autosave: the caller deletes it after a success.
juce::String saveProjectFolder (Project& project, const juce::File& file, const juce::var& layout);
} // namespace brenvo
