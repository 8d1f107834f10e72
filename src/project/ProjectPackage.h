#pragma once

#include "project/Project.h"
#include "project/ProjectOpening.h"
#include "project/ProjectSnapshot.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace brenvo
{
// A ".brenvobalik" package: a ZIP archive, every member stored uncompressed, holding
// "projekt.brenvo" (audio paths relative to the archive root) and one copy of every audio file
// the project plays under "projekt_zvuk/".
inline constexpr const char* packageExtension = ".brenvobalik";
inline constexpr const char* packageProjectName = "projekt.brenvo";

// What the pack chooser offers: Documents/Brenvo/<song name>.brenvobalik.
juce::File defaultPackageFile (const juce::File& currentProjectFile);

// The chosen name gets ".brenvobalik" only when it has no extension at all (Song.zip stays).
juce::File packageFileForChoice (const juce::File& chosen);

// Writes the project in memory into a package: stores the layout in the project, copies the
// audio into a private staging folder, zips it and replaces target with the complete archive.
// The live sources keep their paths; the staging folder is gone afterwards on every path.
// Returns the empty string on success, else the Czech error text.
juce::String writeProjectPackage (Project& project, const juce::File& target, const juce::var& layout);

// The same from a snapshot, on any thread; progress runs 0 … 1 over copying the audio, writing the
// project and writing the archive, and is asked at least once per megabyte in each. When it asks
// to stop, cancelled is set, nothing is written and the result is empty.
juce::String writeSnapshotPackage (ProjectSnapshot& snapshot, const juce::File& target, const LoadProgress& progress,
                                   bool& cancelled);

// The archive step of either: writes the stored archive of `files` under their member `names`
// ("/" between folders) over `target`, refused with the Czech reason before the target is
// touched when the reader would not read it back (storedZipLimitProblem); the target is replaced
// only by the complete archive. `goOn` hears the share written; when it answers false the write
// stops, the target stays as it was and the result is empty. Empty on success.
juce::String writePackageArchive (const juce::File& target, const std::vector<BytePath>& files,
                                  const std::vector<std::string>& names, const std::function<bool (double)>& goOn);

// Removes the staging folders of package writes whose process is gone (a killed run's); they
// lie in the program's private temporary folder. Returns how many went.
int removeStalePackageStaging();

// The new folder a package is unpacked into: projectsFolder/<package name>, numbered
// (Song, Song(2), ...) when taken.
juce::File unpackFolderFor (const juce::File& package, const juce::File& projectsFolder);

// What an unpack made: the song to open, and every file (known by its device and inode) and
// folder it made, the package's new folder first, so that exactly these can go again.
struct UnpackedPackage
{
    struct MadeFile
    {
        BytePath file; // a member's name may hold any bytes
        juce::uint64 device = 0, inode = 0;
    };
    juce::File projectFile;
    std::vector<MadeFile> files;
    std::vector<BytePath> folders;
};

// Unpacks into a new folder under projectsFolder and renames "projekt.brenvo" after the package.
// The archive is read within bounds (readZipDirectory): members that are absolute, climb out with
// "..", or are symbolic links make the whole package refused before anything is written, and each
// member is held to its recorded size and checksum. On any failure what the unpack made goes again
// and error holds the Czech text naming the cause (and the member); on success `unpacked` holds
// the project to open and what was made. The progress callback hears the share of the members'
// bytes written; when it answers false the unpacking stops, what it made goes and the result is
// false with an empty error.
bool unpackProjectPackage (const juce::File& package, const juce::File& projectsFolder, UnpackedPackage& unpacked,
                           juce::String& error, const LoadProgress& progress = {});

// Removes what an unpack made and nothing else: its files that are still the same files, then its
// folders, deepest first, once empty (a folder something else put a file into stays).
void removeUnpackedPackage (const UnpackedPackage& unpacked);

// The messages of packing and unpacking.
Notice packFailedNotice (const juce::String& error);
Notice packDoneNotice (const juce::File& target);
Notice unpackFailedNotice (const juce::String& error);
// The song of an unpacked package did not open and what was unpacked goes again: the package is
// named, and the reason names the song as the package holds it, not the unpacked copy.
Notice packageSongFailedNotice (const juce::File& package, const juce::File& unpackedSong, const OpenedProject& opened);
} // namespace brenvo
