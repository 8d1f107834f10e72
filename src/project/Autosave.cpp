/*
 * Keeps a recovery copy of the song for a run that ends without cleaning up, and offers it to the
 * user later. AutosaveClock says when to write or delete the copy, and BackgroundAutosave writes a
 * project snapshot on a worker thread, with an info file naming the song it belongs to. setAside
 * moves a waiting autosave to a numbered name so a new one cannot overwrite it, and takeBack
 * reverses that. readOffer gathers what offerNotice tells the user, and restoreAutosave loads the
 * copy as an unsaved song.
 */
#include "project/Autosave.h"

#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/Memory.h"
#include "platform/UserFolders.h"
#include "project/ProjectJson.h"
#include "project/ProjectSaving.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace brenvo::recovery
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The info file holds a path and a song name.
constexpr juce::int64 maxInfoFileBytes = 65536;
} // namespace

juce::File folder() { return platform::appDataFolder().getChildFile ("obnova"); }

// Both files are needed: a marker alone leaves nothing to recover, and an autosave alone does not
// show that the run was cut short. Ask this before writeRunningMarker, which would make an
// autosave left lying there look like a crash.
bool previousRunCrashed (const juce::File& f)
{
    return f.getChildFile (markerFileName).existsAsFile() && f.getChildFile (autosaveFileName).existsAsFile();
}

// Only the marker's existence is tested, not its content. A failed write is ignored, and a crash
// of that run then goes unnoticed.
void writeRunningMarker (const juce::File& f)
{
    f.createDirectory();
    juce::String ignored;
    writeTextFileAtomically (f.getChildFile (markerFileName), "1", ignored);
}

void deleteRunningMarker (const juce::File& f) { f.getChildFile (markerFileName).deleteFile(); }

void deleteAutosaveFiles (const juce::File& f)
{
    f.getChildFile (autosaveFileName).deleteFile();
    f.getChildFile (infoFileName).deleteFile();
}

juce::String infoText (const juce::File& projectFile, juce::Time recoveredFrom)
{
    // readOffer finds the parts by line position: path, song name, then the optional time in
    // milliseconds. A carriage return would count as a line end there and shift the lines after
    // it. A song never saved has an empty first line.
    auto text = (projectFile.getFullPathName() + "\n" + songNameOf (projectFile)).removeCharacters ("\r");
    if (recoveredFrom != juce::Time())
        text << "\n" << recoveredFrom.toMilliseconds();
    return text;
}

bool writeAutosaveFiles (Project& project, const juce::File& f, const juce::var& layout, const juce::File& projectFile,
                         juce::String& error)
{
    // The layout has to be in the project before the snapshot is taken, or the autosave would
    // carry the previous one.
    project.layout = layout;
    auto snapshot = takeProjectSnapshot (project);
    return writeAutosaveSnapshot (snapshot, f, projectFile, nullptr, error);
}

bool writeAutosaveSnapshot (ProjectSnapshot& snapshot, const juce::File& f, const juce::File& projectFile,
                            const std::function<bool()>& keepGoing, juce::String& error, juce::Time recoveredFrom)
{
    error.clear();
    if (! f.createDirectory())
    {
        error = cz ("Složku ") + f.getFullPathName() + cz (" se nepodařilo vytvořit.");
        return false;
    }
    // A run killed or abandoned while writing left its temporary here.
    removeStaleTemporariesIn (f);
    // The amount of progress is ignored; the callback serves only to stop the write. Without
    // keepGoing the write runs to its end.
    const auto progress = [&keepGoing] (double) { return keepGoing == nullptr || keepGoing(); };
    // A failed or stopped write returns here, before the info file is touched.
    if (! writeSnapshotFile (snapshot, f.getChildFile (autosaveFileName), {}, progress, error))
        return false;

    juce::String ignored; // the offer reads a missing info as a never-saved song
    writeTextFileAtomically (f.getChildFile (infoFileName), infoText (projectFile, recoveredFrom), ignored);
    return true;
}

// State shared by the worker and its owner through a shared_ptr, so it lasts as long as either
// needs it. told belongs to the owner's side alone.
struct BackgroundAutosave::Run
{
    std::atomic<bool> ended { false };
    bool written = false, stopped = false, told = false; // the first two set before ended
    juce::String error;
};

BackgroundAutosave::~BackgroundAutosave() { stop (platform::DetachableThread::stopWaitMs); }

// Refuses while a run is going on instead of queueing, and the snapshot passed in is then dropped.
bool BackgroundAutosave::start (ProjectSnapshot snapshot, const juce::File& f, const juce::File& projectFile,
                                juce::Time recoveredFrom)
{
    if (isBusy())
        return false;
    auto r = std::make_shared<Run>();
    // The copy is large: the worker owns it, so it is also freed there.
    auto copy = std::make_shared<ProjectSnapshot> (std::move (snapshot));
    // Captures no pointer to this object, only shared or copied values, so a worker that outlasts
    // its owner still has all it uses.
    const bool started = thread.start ([r, copy, f, projectFile, recoveredFrom] (const platform::DetachableThread::StopFlag& stopFlag) {
        const auto keepGoing = [&stopFlag] { return ! stopFlag->load(); };
        r->written = writeAutosaveSnapshot (*copy, f, projectFile, keepGoing, r->error, recoveredFrom);
        // What the write and the copy took goes back to the system, not only to the allocator.
        *copy = {};
        platform::releaseFreedMemory();
        // Told to go while it wrote: what it has just put in place goes too.
        r->stopped = stopFlag->load();
        if (r->written && r->stopped)
            deleteAutosaveFiles (f);
        // Stored last: whoever sees ended as true also sees written, stopped and error, which are
        // plain fields without a lock.
        r->ended.store (true);
    });
    // A run that did not start leaves the previous one in place. One that did replaces it together
    // with an outcome not yet taken, so call takeOutcome before starting again.
    if (started)
        run = std::move (r);
    return started;
}

bool BackgroundAutosave::isBusy() const { return thread.isRunning(); }

// No value means nothing to report: no run, one still going, one already told, or one that was
// stopped. An empty string means the autosave was written, and other text is the error. Each run
// is reported once at most.
std::optional<juce::String> BackgroundAutosave::takeOutcome()
{
    if (run == nullptr || ! run->ended.load() || run->told)
        return std::nullopt;
    run->told = true;
    if (run->stopped)
        return std::nullopt;
    if (run->written)
        return juce::String();
    return run->error.isNotEmpty() ? run->error : cz ("Zálohu se nepodařilo zapsat.");
}

// Only signals and does not wait. The worker itself deletes the files if it finds the flag set
// after writing.
void BackgroundAutosave::discard() { thread.signalStop(); }

void BackgroundAutosave::stop (int timeoutMs) { thread.release (timeoutMs); }

AutosaveClock::Action AutosaveClock::step (juce::uint32 nowMs, bool holdsInstanceLock, bool recording,
                                           bool unsavedChanges) noexcept
{
    // Returns without moving lastStepMs, so once a long recording ends, the overdue step comes at
    // the next call.
    if (! holdsInstanceLock || recording)
        return Action::none;
    // Unsigned subtraction survives the wrap of the millisecond counter: from 4,294,967,196 to 100
    // it gives 200.
    if ((juce::uint32) (nowMs - lastStepMs) < autosaveIntervalMs)
        return Action::none;
    lastStepMs = nowMs;
    // Without unsaved changes the autosave holds nothing that the song's file lacks, so it is
    // removed.
    return unsavedChanges ? Action::write : Action::deleteFiles;
}

namespace
{
// N of "odlozena-N.brenvo" without its leading zeros ("0" for only zeros); empty for any other name.
juce::String setAsideNumber (const juce::File& file)
{
    const auto name = file.getFileName();
    const juce::String prefix (setAsidePrefix), extension (".brenvo");
    if (! name.startsWith (prefix) || ! name.endsWith (extension))
        return {};
    const auto digits = name.substring (prefix.length(), name.length() - extension.length());
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return {};
    // The number stays text, so a file name with very many digits cannot overflow. "007" becomes
    // "7", which makes names that differ only in leading zeros count as equal.
    const auto number = digits.trimCharactersAtStart ("0");
    return number.isEmpty() ? juce::String ("0") : number;
}

// Numbers of any length compared as numbers.
bool lowerNumber (const juce::String& a, const juce::String& b)
{
    // Holds only without leading zeros, as setAsideNumber delivers them: the longer number is then
    // the larger, so "9" comes before "10", and equal lengths compare digit by digit.
    return a.length() != b.length() ? a.length() < b.length() : a.compare (b) < 0;
}

// Adds one as on paper: "129" turns its 9 into 0 and the 2 into 3, giving "130". When every digit
// was a 9, a new 1 goes in front, so "99" gives "100".
juce::String nextNumber (const juce::String& number)
{
    auto digits = number.toStdString();
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
    {
        if (*it != '9')
        {
            ++*it;
            return digits;
        }
        *it = '0';
    }
    return "1" + digits;
}

juce::File setAsideFile (const juce::File& f, const juce::String& number)
{
    return f.getChildFile (setAsidePrefix + number + ".brenvo");
}
} // namespace

juce::File infoFileOf (const juce::File& autosave) { return autosave.withFileExtension ("info"); }

juce::Array<juce::File> setAsideAutosaves (const juce::File& f)
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (f, false, juce::String (setAsidePrefix) + "*.brenvo", juce::File::findFiles))
        if (setAsideNumber (entry.getFile()).isNotEmpty())
            found.add (entry.getFile());
    // Highest number first, by swapping the arguments. setAside relies on this when it takes the
    // first entry as the newest.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto na = setAsideNumber (a), nb = setAsideNumber (b);
        if (na != nb)
            return lowerNumber (nb, na);
        return b.getFileName().compare (a.getFileName()) < 0; // "odlozena-7" before "odlozena-007"
    });
    return found;
}

juce::File setAside (const juce::File& f)
{
    const auto autosave = f.getChildFile (autosaveFileName);
    if (! autosave.existsAsFile())
        return {};
    const auto newest = setAsideAutosaves (f);
    // Goes on from the highest number and leaves gaps unfilled, so a higher number means set aside
    // later: with 3 and 10 present the next is 11.
    auto number = newest.isEmpty() ? juce::String ("1") : nextNumber (setAsideNumber (newest.getFirst()));
    // A name taken otherwise ("odlozena-07" beside "odlozena-7", a lone info) is passed over, never replaced.
    while (setAsideFile (f, number).exists() || infoFileOf (setAsideFile (f, number)).exists())
        number = nextNumber (number);
    // moveFileTo deletes a file already standing at its target, which is why the name had to be
    // free.
    const auto target = setAsideFile (f, number);
    // Within one folder, so the autosave's relative audio paths still lead to the audio.
    if (! autosave.moveFileTo (target))
        return {};
    const auto info = f.getChildFile (infoFileName);
    if (info.existsAsFile())
        info.moveFileTo (infoFileOf (target)); // without it the offer names a never-saved song
    return target;
}

bool takeBack (const juce::File& setAsideAutosave, const juce::File& f)
{
    const auto info = infoFileOf (setAsideAutosave);
    // The autosave moves first, so if that fails the set-aside copy keeps its info file.
    if (! setAsideAutosave.moveFileTo (f.getChildFile (autosaveFileName)))
        return false;
    // Goes even when the set-aside autosave has no info of its own; otherwise the autosave would
    // be offered under another song's name and path.
    f.getChildFile (infoFileName).deleteFile();
    if (info.existsAsFile())
        info.moveFileTo (f.getChildFile (infoFileName));
    return true;
}

void discard (const juce::File& setAsideAutosave)
{
    setAsideAutosave.deleteFile();
    infoFileOf (setAsideAutosave).deleteFile();
}

juce::String timeText (juce::Time time) { return time.formatted ("%d.%m. %H:%M"); }

namespace
{
// Two times the user compares: with seconds when they fall within one minute.
std::pair<juce::String, juce::String> timeTexts (juce::Time first, juce::Time second)
{
    if (timeText (first) != timeText (second))
        return { timeText (first), timeText (second) };
    return { first.formatted ("%d.%m. %H:%M:%S"), second.formatted ("%d.%m. %H:%M:%S") };
}
} // namespace

std::optional<juce::Time> savedAfter (const juce::File& projectFile, juce::Time autosaveTime)
{
    if (projectFile == juce::File() || ! projectFile.existsAsFile())
        return std::nullopt;
    const auto saved = projectFile.getLastModificationTime();
    // A save at exactly the autosave's time does not count as later.
    if (saved <= autosaveTime)
        return std::nullopt;
    return saved;
}

Offer readOffer (const juce::File& autosave)
{
    juce::StringArray lines;
    lines.addLines (readSettingsText (infoFileOf (autosave), maxInfoFileBytes));

    Offer offer;
    offer.autosave = autosave;
    // StringArray answers an index past its end with an empty string, so a short or empty info
    // file gives no path and the default name.
    offer.projectPath = lines[0];
    offer.songName = lines[1].isNotEmpty() ? lines[1] : cz ("Nová skladba");
    const auto made = autosave.getLastModificationTime();
    offer.timeText = timeText (made);
    offer.autosaveTime = made;
    const auto recoveredFrom = lines[2].trim();
    // An autosave made after a recovery still builds on the older version. If the 10:00 autosave
    // was recovered, the song's file saved at 10:15 and a new autosave made at 10:30, comparing
    // with 10:00 still reports the 10:15 save. The text shown keeps 10:30.
    if (recoveredFrom.isNotEmpty() && recoveredFrom.containsOnly ("0123456789"))
        offer.autosaveTime = std::min (made, juce::Time (recoveredFrom.getLargeIntValue()));
    if (const auto saved = savedAfter (recoveredProjectFile (offer.projectPath), offer.autosaveTime))
        std::tie (offer.timeText, offer.savedLaterText) = timeTexts (made, *saved);
    return offer;
}

Notice offerNotice (const Offer& offer)
{
    Notice notice;
    if (offer.fromLastRun)
    {
        notice.title = cz ("Program minule skončil neočekávaně");
        notice.text = cz ("Našel jsem automatickou zálohu skladby „") + offer.songName + cz ("“ z ") + offer.timeText + ".";
    }
    else
    {
        notice.title = cz ("Čeká záloha z dřívějšího pádu");
        notice.text = cz ("Z dřívějšího neočekávaného konce programu zůstala automatická záloha skladby „") + offer.songName
                      + cz ("“ z ") + offer.timeText + ".";
    }
    notice.detail = cz ("Obnovit ji, nebo zahodit?");
    // The warning goes in front so that the question stays last.
    if (offer.savedLaterText.isNotEmpty())
        notice.detail = cz ("Soubor skladby je ale uložený později než verze, ze které záloha vychází: ") + offer.savedLaterText
                        + cz (". Obnovená záloha ho bez tvého souhlasu nepřepíše. ") + notice.detail;
    return notice;
}

Notice newerSaveNotice (const juce::File& file, juce::Time savedAt, juce::Time autosaveTime)
{
    const auto [saved, autosaved] = timeTexts (savedAt, autosaveTime);
    return { cz ("Přepsat novější uložení?"),
             cz ("Soubor „") + file.getFileName() + cz ("“ ve složce „") + file.getParentDirectory().getFileName()
                 + cz ("“ je uložený ") + saved + cz (", později než obnovená záloha z ") + autosaved + ".",
             cz ("Když ho přepíšeš, novější uložení se nedá vrátit.") };
}

juce::File recoveredProjectFile (const juce::String& projectPath)
{
    // A relative path would depend on the current working folder, so it counts as no file.
    // Existence is not checked here; savedAfter does that itself.
    if (projectPath.isEmpty() || ! juce::File::isAbsolutePath (projectPath))
        return {};
    return juce::File (projectPath);
}

bool restoreAutosave (const juce::File& f, const juce::String& projectPath, Project& project,
                      juce::AudioFormatManager& formats, SongFile& song, OpenedProject& result)
{
    result = readProjectForOpening (f.getChildFile (autosaveFileName), project, formats);
    if (! result.ok)
        return false;
    // Runs only after a successful read; on failure song is left as it was.
    installLoadedTracks (project, result.tracks);
    song.file = recoveredProjectFile (projectPath);
    // The recovered content is not in the song's own file yet, so the song must count as changed
    // although it already has its path.
    song.unsaved = true;
    return true;
}
} // namespace brenvo::recovery
