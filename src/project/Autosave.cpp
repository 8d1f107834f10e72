#include "project/Autosave.h"

#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"
#include "project/ProjectJson.h"
#include "project/ProjectSaving.h"

#include <algorithm>

namespace brenvo::recovery
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The info file holds a path and a song name.
constexpr juce::int64 maxInfoFileBytes = 65536;
} // namespace

juce::File folder() { return platform::appDataFolder().getChildFile ("obnova"); }

bool previousRunCrashed (const juce::File& f)
{
    return f.getChildFile (markerFileName).existsAsFile() && f.getChildFile (autosaveFileName).existsAsFile();
}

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

juce::String infoText (const juce::File& projectFile)
{
    return (projectFile.getFullPathName() + "\n" + songNameOf (projectFile)).removeCharacters ("\r");
}

bool writeAutosaveFiles (Project& project, const juce::File& f, const juce::var& layout, const juce::File& projectFile,
                         juce::String& error)
{
    project.layout = layout;
    auto snapshot = takeProjectSnapshot (project);
    return writeAutosaveSnapshot (snapshot, f, projectFile, nullptr, error);
}

bool writeAutosaveSnapshot (ProjectSnapshot& snapshot, const juce::File& f, const juce::File& projectFile,
                            const std::function<bool()>& keepGoing, juce::String& error)
{
    error.clear();
    if (! f.createDirectory())
    {
        error = cz ("Složku ") + f.getFullPathName() + cz (" se nepodařilo vytvořit.");
        return false;
    }
    const auto autosave = f.getChildFile (autosaveFileName);
    juce::String text;
    const auto progress = [&keepGoing] (double) { return keepGoing == nullptr || keepGoing(); };
    if (! snapshotToText (snapshot, autosave, {}, progress, text))
        return false;
    error = projectTextProblem (text);
    // A run killed or abandoned while writing left its temporary here.
    removeStaleTemporariesIn (f);
    if (error.isNotEmpty() || (keepGoing != nullptr && ! keepGoing())
        || ! writeTextFileAtomically (autosave, text, error, -1, keepGoing != nullptr ? KeepGoing (keepGoing) : KeepGoing()))
        return false;

    juce::String ignored; // the offer reads a missing info as a never-saved song
    writeTextFileAtomically (f.getChildFile (infoFileName), infoText (projectFile), ignored);
    return true;
}

struct BackgroundAutosave::Run
{
    std::atomic<bool> ended { false };
    bool written = false, stopped = false, told = false; // the first two set before ended
    juce::String error;
};

BackgroundAutosave::~BackgroundAutosave() { stop (platform::DetachableThread::stopWaitMs); }

bool BackgroundAutosave::start (ProjectSnapshot snapshot, const juce::File& f, const juce::File& projectFile)
{
    if (isBusy())
        return false;
    auto r = std::make_shared<Run>();
    // The copy is large: the worker owns it, so it is also freed there.
    auto copy = std::make_shared<ProjectSnapshot> (std::move (snapshot));
    const bool started = thread.start ([r, copy, f, projectFile] (const platform::DetachableThread::StopFlag& stopFlag) {
        const auto keepGoing = [&stopFlag] { return ! stopFlag->load(); };
        r->written = writeAutosaveSnapshot (*copy, f, projectFile, keepGoing, r->error);
        // Told to go while it wrote: what it has just put in place goes too.
        r->stopped = stopFlag->load();
        if (r->written && r->stopped)
            deleteAutosaveFiles (f);
        r->ended.store (true);
    });
    if (started)
        run = std::move (r);
    return started;
}

bool BackgroundAutosave::isBusy() const { return thread.isRunning(); }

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

void BackgroundAutosave::discard() { thread.signalStop(); }

void BackgroundAutosave::stop (int timeoutMs) { thread.release (timeoutMs); }

AutosaveClock::Action AutosaveClock::step (juce::uint32 nowMs, bool holdsInstanceLock, bool recording,
                                           bool unsavedChanges) noexcept
{
    if (! holdsInstanceLock || recording)
        return Action::none;
    if ((juce::uint32) (nowMs - lastStepMs) < autosaveIntervalMs)
        return Action::none;
    lastStepMs = nowMs;
    return unsavedChanges ? Action::write : Action::deleteFiles;
}

namespace
{
// N of "odlozena-N.brenvo"; 0 for any other name.
int setAsideNumber (const juce::File& file)
{
    const auto name = file.getFileName();
    if (! name.startsWith (setAsidePrefix) || ! name.endsWith (".brenvo"))
        return 0;
    const auto digits = name.fromFirstOccurrenceOf (setAsidePrefix, false, false).upToLastOccurrenceOf (".", false, false);
    return digits.containsOnly ("0123456789") && digits.length() <= 9 ? digits.getIntValue() : 0;
}
} // namespace

juce::File infoFileOf (const juce::File& autosave) { return autosave.withFileExtension ("info"); }

juce::Array<juce::File> setAsideAutosaves (const juce::File& f)
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (f, false, juce::String (setAsidePrefix) + "*.brenvo", juce::File::findFiles))
        if (setAsideNumber (entry.getFile()) > 0)
            found.add (entry.getFile());
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) { return setAsideNumber (a) > setAsideNumber (b); });
    return found;
}

juce::File setAside (const juce::File& f)
{
    const auto autosave = f.getChildFile (autosaveFileName);
    if (! autosave.existsAsFile())
        return {};
    const auto newest = setAsideAutosaves (f);
    const int number = newest.isEmpty() ? 1 : setAsideNumber (newest.getFirst()) + 1;
    const auto target = f.getChildFile (setAsidePrefix + juce::String (number) + ".brenvo");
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
    if (! setAsideAutosave.moveFileTo (f.getChildFile (autosaveFileName)))
        return false;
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

Offer readOffer (const juce::File& autosave)
{
    juce::StringArray lines;
    lines.addLines (readSettingsText (infoFileOf (autosave), maxInfoFileBytes));

    Offer offer;
    offer.autosave = autosave;
    offer.projectPath = lines[0];
    offer.songName = lines[1].isNotEmpty() ? lines[1] : cz ("Nová skladba");
    offer.timeText = autosave.getLastModificationTime().formatted ("%d.%m. %H:%M");
    return offer;
}

Notice offerNotice (const Offer& offer)
{
    return { cz ("Program minule skončil neočekávaně"),
             cz ("Našel jsem automatickou zálohu skladby „") + offer.songName + cz ("“ z ") + offer.timeText + ".",
             cz ("Obnovit ji, nebo zahodit?") };
}

juce::File recoveredProjectFile (const juce::String& projectPath)
{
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
    installLoadedTracks (project, result.tracks);
    song.file = recoveredProjectFile (projectPath);
    song.unsaved = true;
    return true;
}
} // namespace brenvo::recovery
