#pragma once

#include "platform/DetachableThread.h"
#include "project/Project.h"
#include "project/ProjectOpening.h"
#include "project/ProjectSnapshot.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <optional>

// Autosave of the unsaved song and recovery after a run that did not end normally.
namespace brenvo::recovery
{
constexpr const char* markerFileName = "bezi.flag";
constexpr const char* autosaveFileName = "autosave.brenvo";
constexpr const char* infoFileName = "autosave.info";

constexpr juce::uint32 autosaveIntervalMs = 90000;

// The application-data folder "obnova". Not created here.
juce::File folder();

// The previous lock-holding run ended without its shutdown and left an autosave to offer.
bool previousRunCrashed (const juce::File& folder);

// Creates the folder and writes the running marker ("1"); failures are silent.
void writeRunningMarker (const juce::File& folder);
void deleteRunningMarker (const juce::File& folder);

// Deletes "autosave.brenvo" and "autosave.info"; failures are silent.
void deleteAutosaveFiles (const juce::File& folder);

// "autosave.info": the project file's full path (empty for a never-saved song), a line feed and
// the song name; no carriage return, no final line feed. A recovered song whose file holds a newer
// save adds a third line, the time (ms since 1970) of the autosave it came from, so that after a
// further crash it still asks before that save goes.
juce::String infoText (const juce::File& projectFile, juce::Time recoveredFrom = {});

// Writes the project into "autosave.brenvo" (audio paths relative to the folder, no audio
// copied) after storing the layout in it, then "autosave.info" once the project is safely there.
// Both appear whole or not at all. False with a Czech reason; nothing is shown to the user.
bool writeAutosaveFiles (Project& project, const juce::File& folder, const juce::var& layout,
                         const juce::File& projectFile, juce::String& error);

// The same from a snapshot, on any thread; stops without writing (false, no error) once
// keepGoing answers false.
bool writeAutosaveSnapshot (ProjectSnapshot& snapshot, const juce::File& folder, const juce::File& projectFile,
                            const std::function<bool()>& keepGoing, juce::String& error, juce::Time recoveredFrom = {});

// Writes autosaves from snapshots on a worker, one at a time, so that a large song never holds the
// window; the owner's timer starts runs and hears how they ended. Message thread.
class BackgroundAutosave
{
public:
    ~BackgroundAutosave();

    // Starts writing the snapshot as the folder's autosave; false while a run is still busy.
    bool start (ProjectSnapshot snapshot, const juce::File& folder, const juce::File& projectFile,
                juce::Time recoveredFrom = {});
    bool isBusy() const;

    // How the last run ended, once, after it has: empty when it wrote the autosave, else the
    // Czech reason it could not. Nothing while a run is busy, after a stopped one, or when there
    // is nothing new to tell.
    std::optional<juce::String> takeOutcome();

    // The song's autosave must go (it was saved, or it is quitting cleanly): a busy run stops, and
    // whatever it still puts in place it deletes again.
    void discard();

    // Stops a busy run, waiting at most timeoutMs (quitting); a run still busy then ends alone.
    void stop (int timeoutMs);

private:
    struct Run;
    std::shared_ptr<Run> run;
    platform::DetachableThread thread { "Brenvo autosave" };
};

// When the 33 ms timer writes or deletes the autosave. The clock runs only for the instance that
// holds the inter-process lock, and stands still while recording.
class AutosaveClock
{
public:
    enum class Action
    {
        none,
        deleteFiles, // the song has no unsaved changes
        write
    };

    // The instance lock was taken at nowMs: the first step comes 90 s later, never at once.
    void start (juce::uint32 nowMs) noexcept { lastStepMs = nowMs; }

    // One timer tick. The interval is measured as an unsigned 32-bit difference, so the
    // millisecond counter may wrap.
    Action step (juce::uint32 nowMs, bool holdsInstanceLock, bool recording, bool unsavedChanges) noexcept;

    juce::uint32 lastStep() const noexcept { return lastStepMs; }

private:
    juce::uint32 lastStepMs = 0;
};

// The autosave of a run that crashed waits for the user's answer beside the autosave of the run
// that offers it, as "odlozena-N.brenvo" with its "odlozena-N.info" (N from 1, the newest the
// highest, as many digits as it takes): this run autosaves its own song meanwhile, and only
// "Zahodit" deletes it.
constexpr const char* setAsidePrefix = "odlozena-";

// Moves "autosave.brenvo" and its info to a set-aside name above every one in use that neither it
// nor its info has; returns where the autosave went, or none when there was none or it could not
// be moved (it then stays where it was).
juce::File setAside (const juce::File& folder);

// The set-aside autosaves, newest (the highest number) first; every "odlozena-<digits>.brenvo".
juce::Array<juce::File> setAsideAutosaves (const juce::File& folder);

// The info file beside an autosave or a set-aside one.
juce::File infoFileOf (const juce::File& autosave);

// "Obnovit" brought the set-aside song back: it becomes the autosave again (replacing the one of
// the song it replaced), so that a crash before the next step still leaves it to offer.
bool takeBack (const juce::File& setAsideAutosave, const juce::File& folder);

// "Zahodit": the set-aside autosave and its info are deleted.
void discard (const juce::File& setAsideAutosave);

// What the recovery question shows, read beside the autosave it offers.
struct Offer
{
    juce::String projectPath; // line 1 of its info, empty when missing
    juce::String songName;    // line 2, "Nová skladba" when missing or empty
    juce::String timeText;    // the autosave's modification time, "%d.%m. %H:%M" in local time
    juce::File autosave;      // the offered file
    // When the song's state dates from: the autosave's time, or the older one of its info's third line.
    juce::Time autosaveTime;
    // The song's own file was saved after the autosave was made: that time as timeText; else empty.
    juce::String savedLaterText;
    // Set aside at this start because the last run crashed; false for one left from an earlier run.
    bool fromLastRun = true;
};

Offer readOffer (const juce::File& autosave);

// The song's own file when it was saved after `autosaveTime` (a later run opened the song and
// saved it): its modification time; none when it is not there or not newer.
std::optional<juce::Time> savedAfter (const juce::File& projectFile, juce::Time autosaveTime);

// The times the questions show, "%d.%m. %H:%M" in local time.
juce::String timeText (juce::Time time);

// The question's title, text and detail; its buttons are "Obnovit" (primary) and "Zahodit".
Notice offerNotice (const Offer& offer);

// Before a recovered song is saved over its file that was saved after its autosave was made.
// Buttons: "Zrušit", "Uložit jako…", "Přepsat".
Notice newerSaveNotice (const juce::File& file, juce::Time savedAt, juce::Time autosaveTime);

// The song's own file after "Obnovit": the path of "autosave.info" when it is absolute, else none
// (a never-saved song then goes to the save chooser on its first save).
juce::File recoveredProjectFile (const juce::String& projectPath);

// "Obnovit": opens "autosave.brenvo" of the folder. On success the tracks are swapped in,
// song.file is the song's own file (recoveredProjectFile) and song.unsaved true. On failure
// nothing changes — neither the project nor song — so a later save cannot write a wrong project
// over the song's file; result.error tells why.
bool restoreAutosave (const juce::File& folder, const juce::String& projectPath, Project& project,
                      juce::AudioFormatManager& formats, SongFile& song, OpenedProject& result);
} // namespace brenvo::recovery
