#include "project/Autosave.h"

#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"
#include "project/ProjectJson.h"
#include "project/ProjectSaving.h"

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
    f.createDirectory();
    project.layout = layout;
    if (! writeProjectFile (project, f.getChildFile (autosaveFileName), error))
        return false;

    juce::String ignored; // the offer reads a missing info as a never-saved song
    writeTextFileAtomically (f.getChildFile (infoFileName), infoText (projectFile), ignored);
    return true;
}

AutosaveClock::Action AutosaveClock::step (juce::uint32 nowMs, bool holdsInstanceLock, bool recording,
                                           bool unsavedChanges) noexcept
{
    if (! holdsInstanceLock || recording || recoveryPending)
        return Action::none;
    if ((juce::uint32) (nowMs - lastStepMs) < autosaveIntervalMs)
        return Action::none;
    lastStepMs = nowMs;
    return unsavedChanges ? Action::write : Action::deleteFiles;
}

Offer readOffer (const juce::File& f)
{
    juce::StringArray lines;
    lines.addLines (readSettingsText (f.getChildFile (infoFileName), maxInfoFileBytes));

    Offer offer;
    offer.projectPath = lines[0];
    offer.songName = lines[1].isNotEmpty() ? lines[1] : cz ("Nová skladba");
    offer.timeText = f.getChildFile (autosaveFileName).getLastModificationTime().formatted ("%d.%m. %H:%M");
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
