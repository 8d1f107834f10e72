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
