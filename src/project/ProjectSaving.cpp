/*
 * Puts a song on disk in its own folder: works out where the project file and its audio belong,
 * brings outside audio in, then has the project text written against the new paths. The disk work
 * runs on a snapshot, and live sources change afterwards, in adoptPlacedAudio. The lists of
 * sources and placed files match by index along that path. A failure must set its error text,
 * since an empty one means that progress asked to stop.
 */
#include "project/ProjectSaving.h"

#include "platform/AtomicFile.h"
#include "platform/SamePath.h"
#include "platform/UserFolders.h"
#include "project/ProjectJson.h"
#include "project/ProjectSnapshot.h"
#include "project/Source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <unordered_set>

namespace brenvo
{
namespace
{
// The literals hold UTF-8 Czech letters, which juce::String's plain char constructor would not
// decode.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// access alone would also pass a folder, so the regular-file test goes with it.
bool isReadableRegularFile (const BytePath& f)
{
    return f.isRegularFile() && ::access (f.c_str(), R_OK) == 0;
}
} // namespace

juce::File projectsFolder() { return platform::appDocumentsFolder().getChildFile ("Projekty"); }

juce::String songNameOf (const juce::File& projectFile)
{
    if (projectFile == juce::File())
        return cz ("Nová skladba");
    return projectFile.getFileNameWithoutExtension();
}

juce::File projectAudioFolder (const juce::File& projectFile)
{
    const auto folder = projectFile.getParentDirectory();
    const auto name = projectFile.getFileNameWithoutExtension();
    // For example, Song/Song.brenvo uses Song/Zvuk, while Demo/Song.brenvo uses Demo/Song_zvuk,
    // which keeps songs sharing a folder apart.
    if (folder.getFileName() == name) // String::operator== is case-sensitive, as the file system is
        return folder.getChildFile ("Zvuk");
    return folder.getChildFile (name + "_zvuk");
}

juce::File projectFileForChoice (const juce::File& chosen, const juce::File& currentFile)
{
    const auto file = chosen.withFileExtension ("brenvo");
    if (currentFile != juce::File() && platform::samePlace (file, currentFile))
        return currentFile;
    // Must come before the folder step: an existing Projekty/Song.brenvo would otherwise become
    // Projekty/Song/Song.brenvo, which is not the file the user picked.
    if (file.existsAsFile())
        return file;
    const auto name = file.getFileNameWithoutExtension();
    if (file.getParentDirectory().getFileName() == name)
        return file;
    return file.getParentDirectory().getChildFile (name).getChildFile (file.getFileName());
}

bool needsOverwriteQuestion (const juce::File& file, const juce::File& currentFile)
{
    // juce::File compares paths case-sensitively on Linux: Song.brenvo and song.brenvo are two files.
    return file.existsAsFile() && ! platform::samePlace (file, currentFile);
}

std::vector<std::shared_ptr<Source>> projectSources (const Project& project)
{
    // Taken on the message thread for every save: a song may hold tens of thousands of clips.
    size_t clips = 0;
    for (const auto& track : project.tracks)
        clips += track.clips.size();
    std::vector<std::shared_ptr<Source>> result;
    result.reserve (clips);
    std::unordered_set<const Source*> seen;
    seen.reserve (2 * clips);
    // insert reports true only for a pointer not met before, so the halves of a split clip that
    // share a source give one entry. A clip without audio brings null, which is skipped.
    auto add = [&] (const std::shared_ptr<Source>& s) {
        if (s != nullptr && seen.insert (s.get()).second)
            result.push_back (s);
    };
    for (const auto& track : project.tracks)
        for (const auto& clip : track.clips)
        {
            add (clip.tuneSource);
            add (clip.source);
        }
    return result;
}

bool writeSourceAsWav (const Source& source, const BytePath& target, juce::String& error, const KeepGoing& keepGoing)
{
    error.clear();
    const auto failed = [&] {
        error = cz ("Nepodařilo se zapsat zvuk ") + target.displayText();
        return false;
    };

    if (source.buffer.getNumChannels() == 0 || source.sampleRate <= 0.0)
        return failed();
    if (! target.parent().createFolder())
        return failed();

    ReplacementFile file (target);
    const auto failedBecause = [&] {
        failed();
        if (const auto reason = file.getProblem(); reason.isNotEmpty())
            error << ": " << reason;
        return false;
    };
    if (! file.isOpen())
        return failedBecause();
    {
        // Written through the temporary's descriptor: its name is as free in its bytes as the target's.
        auto stream = std::make_unique<ReplacementStream> (file);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), source.sampleRate, (unsigned int) source.buffer.getNumChannels(), 32, {}, 0));
        // createWriterFor takes the stream over only when it succeeds, so the unique_ptr keeps it
        // until this check has passed.
        if (writer == nullptr)
            return failed();
        stream.release(); // the writer owns it now

        // In pieces, so that a stop is heard between them.
        constexpr int piece = 1 << 18;
        for (int at = 0; at < source.buffer.getNumSamples(); at += piece)
        {
            if (keepGoing && ! keepGoing())
                return false;
            if (! writer->writeFromAudioSampleBuffer (source.buffer, at, juce::jmin (piece, source.buffer.getNumSamples() - at)))
                return failed();
        }
        if (! writer->flush())
            return failed();
    }

    // The writer ignores a full disk once the header is out: check the size the data must take.
    const auto expected = (juce::int64) source.buffer.getNumSamples() * source.buffer.getNumChannels() * 4;
    // One second of 48 kHz stereo needs 48000 * 2 * 4 = 384000 bytes, and the header comes on top,
    // so a whole file is larger than this. The cast precedes the multiplication because two hours,
    // 2764800000 bytes, would overflow an int.
    if (file.writtenSize() < expected)
        return failed();

    if (! file.finish (0644) || ! file.putInPlace())
        return failedBecause();
    return true;
}

bool placeAudioInFolder (const std::vector<SourcePath>& sources, const BytePath& folder, std::vector<BytePath>& placed,
                         juce::String& error, const LoadProgress& progress)
{
    error.clear();
    placed.clear();
    std::map<std::string, BytePath> copiedPaths;

    // The share heard by progress: of the sources, and within a copy of its 64 KB pieces.
    const auto count = (double) juce::jmax<size_t> (1, sources.size());
    size_t index = 0;
    juce::int64 pieces = 0, piecesOfThis = 1;
    // Shares index and the piece counts with the loop below. With four sources, the eighth call
    // during the second one, 1 MB or 16 pieces long, reports (1 + 8/16) / 4 = 0.375. The cap at 1
    // is needed because calls can outnumber pieces: the loop's own call counts as one too.
    const KeepGoing keepGoing = [&] {
        ++pieces;
        const auto within = juce::jmin (1.0, (double) pieces / (double) piecesOfThis);
        return progress == nullptr || progress (((double) index + within) / count);
    };

    for (const auto& entry : sources)
    {
        // Each pass that goes on adds exactly one entry to placed, so its size is the index of the
        // current source.
        index = placed.size();
        pieces = 0;
        piecesOfThis = juce::jmax<juce::int64> (1, entry.file.size() >> 16);
        if (! keepGoing())
            return false;
        const auto& from = entry.file;
        const bool present = isReadableRegularFile (from);

        if (present && from.liesInside (folder))
        {
            placed.push_back (from);
            continue;
        }

        // Sources with no path are left out, or they would all pass for one file and share the
        // first one's audio.
        if (! from.isEmpty())
        {
            const auto known = copiedPaths.find (from.bytes());
            if (known != copiedPaths.end())
            {
                placed.push_back (known->second);
                continue;
            }
        }

        const bool inMemory = entry.source != nullptr && entry.source->getNumSamples() > 0;
        if (! present && ! inMemory)
        {
            placed.push_back ({}); // nothing to save: the file keeps pointing where it did
            continue;
        }

        // Made only once something has to go in, so a song without outside audio gets no empty
        // folder.
        if (! folder.createFolder())
        {
            error = cz ("Nepodařilo se vytvořit složku ") + folder.displayText();
            return false;
        }

        BytePath destination;
        juce::String why;
        bool ok = false;
        if (present)
        {
            destination = folder.freeChild (from.stem(), from.extension());
            ok = copyFileAtomically (from, destination, why, -1, keepGoing);
            // An empty reason is a stop and ends the placing; a copy that failed with a reason
            // falls through to the audio in memory.
            if (! ok && why.isEmpty())
                return false; // stopped
        }
        if (! ok && inMemory)
        {
            // The file is gone (or unreadable) but its audio is still held: save that instead.
            const auto base = from.stem();
            // The extension is .wav whatever the original had, since that is the format written; a
            // source without a path is named after "zvuk".
            destination = folder.freeChild (! base.empty() ? base : std::string ("zvuk"), ".wav");
            ok = writeSourceAsWav (*entry.source, destination, why, keepGoing);
            if (! ok && why.isEmpty())
                return false; // stopped
        }
        if (! ok)
        {
            error = cz ("Nepodařilo se zkopírovat zvuk do složky projektu: ") + destination.displayText()
                  + (why.isNotEmpty() ? " (" + why.trimCharactersAtEnd (".") + ")" : juce::String());
            return false;
        }

        // Recorded only after success, so a later source with the same path never gets a copy that
        // was not finished.
        if (! from.isEmpty())
            copiedPaths[from.bytes()] = destination;
        placed.push_back (destination);
    }
    return true;
}

SnapshotSave saveSnapshotToFolder (ProjectSnapshot& snapshot, const juce::File& file, const LoadProgress& progress)
{
    SnapshotSave result;
    // Maps a stage's own 0 to 1 onto its slice of the whole save: step (0.1, 0.9) turns 0.5 into
    // 0.1 + 0.9 * 0.5 = 0.55. The returned function refers to progress, so it must not outlive
    // this call.
    const auto step = [&] (double from, double span) {
        return [&progress, from, span] (double done) { return progress == nullptr || progress (from + span * done); };
    };
    if (const auto problem = frameworkPathProblem (file); problem.isNotEmpty())
    {
        result.error = problem;
        return result;
    }

    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
    {
        result.error = cz ("Nepodařilo se vytvořit složku ") + folder.getFullPathName();
        return result;
    }
    // A killed save's leftovers beside the song and in its audio folder go first.
    removeStaleTemporariesOf (file);
    removeStaleTemporariesIn (projectAudioFolder (file));
    // The audio goes first because the project text needs its final paths. result.placed holds the
    // finished copies even when this fails, so the caller can still adopt them.
    if (! placeAudioInFolder (snapshot.sources, BytePath::of (projectAudioFolder (file)), result.placed, result.error, step (0.0, 0.1)))
    {
        result.cancelled = result.error.isEmpty();
        return result;
    }
    if (! step (0.0, 0.1) (1.0))
    {
        result.cancelled = true;
        return result;
    }

    SourceFiles files;
    // A source that got no copy keeps its path from the snapshot, so the saved text still names
    // the file it came from.
    for (size_t i = 0; i < snapshot.sources.size(); ++i)
        files[snapshot.sources[i].source.get()] = ! result.placed[i].isEmpty() ? result.placed[i] : snapshot.sources[i].file;

    if (! writeSnapshotFile (snapshot, file, files, step (0.1, 0.9), result.error))
    {
        result.cancelled = result.error.isEmpty();
        if (! result.cancelled)
            markLeftAloneTold (file); // the save's own message says why
        return result;
    }
    // The answer is ignored: the file is already replaced and nothing is left to stop.
    if (progress != nullptr)
        progress (1.0);
    return result;
}

// placed is shorter than sources when the placing ended early, and the loop then covers just the
// entries made. A source whose path no longer equals the snapshot's was changed during the save,
// and that newer path wins over the copy.
void adoptPlacedAudio (const std::vector<SourcePath>& sources, const std::vector<BytePath>& placed)
{
    // Only the message thread reads or changes a source's path (workers get theirs in a
    // snapshot), so no lock is needed, and the window never waits for one.
    for (size_t i = 0; i < placed.size() && i < sources.size(); ++i)
        if (! placed[i].isEmpty() && sources[i].source->file == sources[i].file)
            sources[i].source->file = placed[i];
}

juce::String saveProjectFolder (Project& project, const juce::File& file, const juce::var& layout)
{
    auto kept = layout;
    // From here kept holds the old layout, and the snapshot below takes the new one.
    std::swap (kept, project.layout);
    auto snapshot = takeProjectSnapshot (project);
    const auto saved = saveSnapshotToFolder (snapshot, file, nullptr);
    // Runs after a failure too: finished copies stay on disk, and a retry into the same folder
    // then finds them in place instead of copying again.
    adoptPlacedAudio (snapshot.sources, saved.placed);
    if (saved.error.isNotEmpty())
        std::swap (kept, project.layout); // the song keeps the layout it was last saved with
    return saved.error;
}

Notice saveFailedNotice (const juce::File& file, const juce::String& error, bool fileWasThere)
{
    return { cz ("Uložení se nepovedlo"), error,
             fileWasThere ? cz ("Soubor „") + file.getFileName() + cz ("“ na disku zůstal, jak byl. Skladba je dál otevřená i se změnami.")
                          : cz ("Skladba je dál otevřená i se změnami, jen zatím není uložená.") };
}
} // namespace brenvo
