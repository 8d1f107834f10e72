// The song's file side: opening, saving, packages, new songs and templates, the unsaved-changes
// question, quitting, autosave and crash recovery. The work itself is done by project/; this file
// adds the choosers, the questions and the main component's own state.
#include "app/MainComponent.h"

#include "app/JobOverlay.h"
#include "app/MessageOverlay.h"
#include "app/PresetBrowserOverlay.h"
#include "app/StartupTrace.h"
#include "effects/plugins/PluginRegistry.h"
#include "effects/plugins/PluginWindow.h"
#include "platform/Memory.h"
#include "platform/SamePath.h"
#include "platform/UserFolders.h"
#include "project/Autosave.h"
#include "project/ProjectOpening.h"
#include "project/ProjectPackage.h"
#include "project/ProjectSaving.h"
#include "project/ProjectSnapshot.h"
#include "project/ProjectTemplates.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr int saveChooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               | juce::FileBrowserComponent::warnAboutOverwriting;
constexpr int openChooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

// A package unpacked for a song that was then not opened (cancelled, refused, or the window went)
// leaves nothing of what it made behind. Off the message thread: it may be long recordings.
void discardUnpackedPackage (const brenvo::UnpackedPackage& unpacked)
{
    juce::Thread::launch ([unpacked] { brenvo::removeUnpackedPackage (unpacked); });
}
} // namespace

juce::String MainComponent::getSongName() const
{
    return brenvo::songNameOf (projectFile);
}

//==============================================================================
// Opening

void MainComponent::loadProjectFile (const juce::File& file, std::function<void (LoadOutcome)> done, juce::String stoppedNote,
                                     juce::File package)
{
    if (const auto problem = brenvo::frameworkPathProblem (file); problem.isNotEmpty())
    {
        showMessage (cz ("Projekt se nepodařilo otevřít"), problem, {});
        if (done)
            done (LoadOutcome::failed);
        return;
    }
    auto contents = std::make_shared<brenvo::ProjectFileContents>();
    auto work = [core = core, file, contents] (const JobOverlay::Progress& progress) {
        *contents = brenvo::readProjectContents (file, core->engine.formatManager, progress);
    };

    juce::Component::SafePointer<MainComponent> self (this);
    showJob (std::make_unique<JobOverlay> (cz ("Otevírám projekt…"), std::move (work),
                                               [self, file, contents, done = std::move (done), package] (bool cancelled)
    {
        if (self == nullptr)
            return;
        self->closeOverlay();
        auto outcome = LoadOutcome::cancelled;
        if (! cancelled && ! contents->cancelled)
            outcome = self->installProjectFile (file, *contents, package) ? LoadOutcome::opened : LoadOutcome::failed;
        // The text read and its value are done with: their pages go back to the system.
        *contents = {};
        brenvo::platform::releaseFreedMemory();
        if (done)
            done (outcome);
    }), WindowLifecycle::JobKind::other, [contents] (bool cancelled) { return cancelled || contents->cancelled; },
       stoppedNote.isNotEmpty() ? stoppedNote : cz ("Otevírání projektu jsem kvůli zavírání přerušil, projekt se neotevřel."));
}

bool MainComponent::installProjectFile (const juce::File& file, const brenvo::ProjectFileContents& contents,
                                        const juce::File& package)
{
    fxWindow.reset();

    auto opened = brenvo::openReadContents (contents, project);
    if (! opened.ok)
    {
        const auto notice = package != juce::File() ? brenvo::packageSongFailedNotice (package, file, opened)
                                                    : brenvo::openFailedNotice (file, opened);
        showMessage (notice.title, notice.text, notice.detail);
        return false;
    }
    // Only once the other song is in: a file that fails to open keeps the editor and its edits.
    closeNoteEditor();

    // A running take is finished into the old song before it goes.
    stop();
    // The old song's plug-in windows would edit effects that are no longer in the project.
    pluginWindows.clear();
    waitingLayoutWindows.clear();

    pendingPluginsLoaded = 0;
    pendingPluginTotal = brenvo::installLoadedTracks (project, opened.tracks);

    undoHistory.clear();
    engine.clearMeters(); // the old song's levels are not this one's

    projectFile = file;
    recoveredSong.reset();
    leftTakes.songGone();
    timeline.view.resetForNewProject();
    unsavedChanges = false;
    repaint();

    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self, layout = project.layout]
    {
        if (self != nullptr)
            self->applyLayout (layout, true);
    });

    brenvo::startup::mark ("project opened");
    if (const auto notice = brenvo::openedNotice (opened); notice.title.isNotEmpty())
        showMessage (notice.title, notice.text, notice.detail);
    return true;
}

void MainComponent::openProject()
{
    // A running take is a change to save, asked about with the rest, not lost with the old song.
    endRecordings();
    juce::Component::SafePointer<MainComponent> self (this);
    confirmSongGoes (SongGoes::otherSong, [self]
    {
        if (self != nullptr)
            self->chooseProjectFile();
    });
}

void MainComponent::openHandedOverSong (const juce::File& file)
{
    // Its plug-ins are made at the device's rate.
    lifecycle.songHandedOver (file);
    juce::Component::SafePointer<MainComponent> self (this);
    whenDeviceOpen ([self]
    {
        if (self == nullptr)
            return;
        self->lifecycle.deviceOpened();
        self->takeHandedOverSong();
    });
}

void MainComponent::takeHandedOverSong()
{
    // A recovery the user is asked about (or whose song is being read) and whatever dialog is up
    // come first; the song then asks what Ctrl+O asks about the one it would replace.
    const auto file = lifecycle.takeHandedOverSong (overlay == nullptr);
    if (file == juce::File())
        return;
    brenvo::startup::mark ("project");
    endRecordings();
    juce::Component::SafePointer<MainComponent> self (this);
    confirmSongGoes (SongGoes::otherSong, [self, file]
    {
        if (self != nullptr)
            self->loadProjectFile (file);
    });
}

void MainComponent::chooseProjectFile()
{
    fileChooser = std::make_unique<juce::FileChooser> (cz ("Otevřít projekt"),
                                                       brenvo::platform::chooserStart (brenvo::projectsFolder(), false),
                                                       "*.brenvo", true);
    juce::Component::SafePointer<MainComponent> self (this);
    brenvo::platform::launchChooser (*this, *fileChooser, openChooserFlags, [self] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        if (self != nullptr && file.getFullPathName().isNotEmpty() && file.existsAsFile())
            self->loadProjectFile (file);
    });
}

//==============================================================================
// Saving

void MainComponent::saveProject (bool saveAs, std::function<void (bool)> done)
{
    if (lifecycle.isSaving())
    {
        if (done)
            done (false);
        return;
    }
    if (! saveAs && projectFile != juce::File())
    {
        saveToFile (projectFile, std::move (done));
        return;
    }

    const auto folder = brenvo::projectsFolder();
    folder.createDirectory();
    fileChooser = std::make_unique<juce::FileChooser> (cz ("Uložit projekt"),
                                                       brenvo::platform::chooserStart (folder.getChildFile (getSongName() + ".brenvo"), true),
                                                       "*.brenvo", true);
    juce::Component::SafePointer<MainComponent> self (this);
    brenvo::platform::launchChooser (*this, *fileChooser, saveChooserFlags, [self, done] (const juce::FileChooser& chooser)
    {
        if (self != nullptr)
            self->saveChosenFile (chooser, done);
    });
}

void MainComponent::saveChosenFile (const juce::FileChooser& chooser, std::function<void (bool)> done)
{
    saveChosenFile (chooser.getResult(), std::move (done));
}

void MainComponent::saveChosenFile (const juce::File& chosen, std::function<void (bool)> done)
{
    if (chosen.getFullPathName().isEmpty())
    {
        if (done)
            done (false);
        return;
    }
    if (const auto problem = brenvo::frameworkPathProblem (chosen); problem.isNotEmpty())
    {
        showMessage (cz ("Uložení se nepovedlo"), problem, {});
        if (done)
            done (false);
        return;
    }

    const auto file = brenvo::projectFileForChoice (chosen, projectFile);
    if (! brenvo::needsOverwriteQuestion (file, projectFile))
    {
        saveToFile (file, done);
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (
        cz ("Projekt už existuje"),
        cz ("Ve složce „") + file.getParentDirectory().getFileName() + cz ("“ už je projekt stejného názvu."),
        cz ("Když ho přepíšeš, původní se nedá vrátit."),
        std::vector<MessageOverlay::Button> { { cz ("Zrušit"), MessageOverlay::Button::link },
                                              { cz ("Přepsat"), MessageOverlay::Button::primary } },
        [self, file, done] (int choice)
        {
            if (self == nullptr)
                return;
            // "Přepsat" hands the slot straight to what saves (a close waiting meanwhile hears
            // of the save, not of a free slot).
            if (choice == 1)
                return self->saveToFile (file, done);
            self->closeOverlay();
            if (done)
                done (false);
        }));
}

std::optional<juce::Time> MainComponent::newerSaveReplacedBy (const juce::File& target) const
{
    if (! recoveredSong.has_value() || ! brenvo::platform::samePlace (target, recoveredSong->file))
        return std::nullopt;
    return brenvo::recovery::savedAfter (recoveredSong->file, recoveredSong->autosaveTime);
}

void MainComponent::saveToFile (const juce::File& file, std::function<void (bool)> done)
{
    const auto newerSave = newerSaveReplacedBy (file);
    if (! newerSave.has_value())
    {
        writeSongFile (file, std::move (done));
        return;
    }

    const auto notice = brenvo::recovery::newerSaveNotice (file, *newerSave, recoveredSong->autosaveTime);
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (
        notice.title, notice.text, notice.detail,
        std::vector<MessageOverlay::Button> { { cz ("Zrušit"), MessageOverlay::Button::link },
                                              { cz ("Uložit jako…"), MessageOverlay::Button::secondary },
                                              { cz ("Přepsat"), MessageOverlay::Button::primary } },
        [self, file, done] (int choice)
        {
            if (self == nullptr)
                return;
            // The save's card or chooser takes over from the question before the slot is free.
            if (choice == 2)
                return self->writeSongFile (file, done);
            if (choice == 1)
                self->saveProject (true, done);
            self->closeOverlay();
            if (choice != 1 && done)
                done (false);
        }));
}

void MainComponent::writeSongFile (const juce::File& file, std::function<void (bool)> done)
{
    project.layout = layoutToVar (true);
    auto snapshot = std::make_shared<brenvo::ProjectSnapshot> (brenvo::takeProjectSnapshot (project));
    // Handed back by the worker, not copied here: a song of many takes has as many sources.
    auto sources = std::make_shared<std::vector<brenvo::SourcePath>>();
    auto outcome = std::make_shared<brenvo::SnapshotSave>();
    outcome->cancelled = true; // until the work says otherwise
    const bool fileWasThere = file.existsAsFile();
    const int placedTakes = leftTakes.placementMark(); // the takes this copy came after
    // What changes while the copy is written was not saved: it marks the song changed again.
    const bool wasChanged = std::exchange (unsavedChanges, false);

    auto work = [snapshot, file, outcome, sources] (const JobOverlay::Progress& progress) mutable
    {
        *outcome = brenvo::saveSnapshotToFolder (*snapshot, file, progress);
        *sources = std::move (snapshot->sources); // as taken: the save changes no path in the copy
        snapshot.reset(); // large: freed here, not on the message thread
        brenvo::platform::releaseFreedMemory();
    };

    juce::Component::SafePointer<MainComponent> self (this);
    showJob (std::make_unique<JobOverlay> (cz ("Ukládám projekt…"), std::move (work),
                                           [self, file, sources, outcome, done, wasChanged, fileWasThere, placedTakes] (bool)
    {
        if (self == nullptr)
            return;
        self->closeOverlay();
        // Copies that were made are whole: the song plays from them, so a second try makes no more.
        brenvo::adoptPlacedAudio (*sources, outcome->placed);

        // The work's own outcome decides: "Zrušit" pressed as the file went into place is too late.
        const bool saved = ! outcome->cancelled && outcome->error.isEmpty();
        if (saved)
        {
            std::vector<std::shared_ptr<brenvo::Source>> written;
            written.reserve (sources->size());
            for (const auto& s : *sources)
                written.push_back (s.source);
            self->leftTakes.songWritten (placedTakes, written);
            self->projectFile = file;
            self->recoveredSong.reset(); // asked, or written elsewhere
            if (! self->unsavedChanges)
                self->deleteAutosave();
        }
        else
        {
            self->unsavedChanges = self->unsavedChanges || wasChanged;
            if (outcome->error.isNotEmpty())
            {
                const auto notice = brenvo::saveFailedNotice (file, outcome->error, fileWasThere);
                self->showMessage (notice.title, notice.text, notice.detail);
            }
        }
        self->repaint();
        if (done)
            done (saved);
    }), WindowLifecycle::JobKind::save, [outcome] (bool) { return outcome->cancelled; });
}

juce::String MainComponent::writeProjectFile (const juce::File& target)
{
    const int placedTakes = leftTakes.placementMark();
    const auto sources = brenvo::projectSources (project);
    const auto error = brenvo::saveProjectFolder (project, target, layoutToVar (true));
    if (error.isEmpty())
    {
        leftTakes.songWritten (placedTakes, sources);
        deleteAutosave();
    }
    return error;
}

//==============================================================================
// Packages

void MainComponent::packProject()
{
    fileChooser = std::make_unique<juce::FileChooser> (cz ("Uložit balík projektu"),
                                                       brenvo::platform::chooserStart (brenvo::defaultPackageFile (projectFile), true),
                                                       juce::String ("*") + brenvo::packageExtension, true);
    juce::Component::SafePointer<MainComponent> self (this);
    brenvo::platform::launchChooser (*this, *fileChooser, saveChooserFlags, [self] (const juce::FileChooser& chooser)
    {
        if (self != nullptr)
            self->writePackage (chooser);
    });
}

void MainComponent::writePackage (const juce::FileChooser& chooser)
{
    writePackage (chooser.getResult());
}

void MainComponent::writePackage (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;
    if (const auto problem = brenvo::frameworkPathProblem (chosen); problem.isNotEmpty())
    {
        const auto notice = brenvo::packFailedNotice (problem);
        showMessage (notice.title, notice.text, notice.detail);
        return;
    }

    const auto target = brenvo::packageFileForChoice (chosen);
    project.layout = layoutToVar (true);
    auto snapshot = std::make_shared<brenvo::ProjectSnapshot> (brenvo::takeProjectSnapshot (project));
    struct Outcome
    {
        juce::String error;
        bool cancelled = true; // until the work says otherwise
    };
    auto outcome = std::make_shared<Outcome>();
    auto work = [snapshot, target, outcome] (const JobOverlay::Progress& progress) mutable
    {
        outcome->error = brenvo::writeSnapshotPackage (*snapshot, target, progress, outcome->cancelled);
        snapshot.reset(); // large: freed here, not on the message thread
        brenvo::platform::releaseFreedMemory();
    };

    juce::Component::SafePointer<MainComponent> self (this);
    auto job = std::make_unique<JobOverlay> (cz ("Balím projekt…"), std::move (work), [self, target, outcome] (bool)
    {
        // The work's own outcome decides: a stop asked for after its last step is too late.
        if (self == nullptr)
            return;
        self->closeOverlay();
        if (outcome->cancelled)
            return;
        const auto notice = outcome->error.isEmpty() ? brenvo::packDoneNotice (target) : brenvo::packFailedNotice (outcome->error);
        self->showMessage (notice.title, notice.text, notice.detail);
    });
    showJob (std::move (job), WindowLifecycle::JobKind::other, [outcome] (bool) { return outcome->cancelled; },
             cz ("Balení projektu jsem kvůli zavírání přerušil, balík ") + target.getFullPathName() + cz (" nevznikl."));
}

void MainComponent::openPackage()
{
    endRecordings();
    juce::Component::SafePointer<MainComponent> self (this);
    confirmSongGoes (SongGoes::otherSong, [self]
    {
        if (self != nullptr)
            self->choosePackageFile();
    });
}

void MainComponent::choosePackageFile()
{
    fileChooser = std::make_unique<juce::FileChooser> (cz ("Otevřít balík projektu"),
                                                       brenvo::platform::chooserStart (brenvo::platform::appDocumentsFolder(), false),
                                                       juce::String ("*") + brenvo::packageExtension, true);
    juce::Component::SafePointer<MainComponent> self (this);
    brenvo::platform::launchChooser (*this, *fileChooser, openChooserFlags, [self] (const juce::FileChooser& chooser)
    {
        if (self != nullptr)
            self->openPackageFile (chooser);
    });
}

void MainComponent::openPackageFile (const juce::FileChooser& chooser)
{
    openPackageFile (chooser.getResult());
}

void MainComponent::openPackageFile (const juce::File& package)
{
    if (const auto problem = brenvo::frameworkPathProblem (package); problem.isNotEmpty())
    {
        const auto notice = brenvo::unpackFailedNotice (problem);
        showMessage (notice.title, notice.text, notice.detail);
        return;
    }
    if (package.getFullPathName().isEmpty() || ! package.existsAsFile())
        return;

    struct Unpacked
    {
        bool ok = false;
        brenvo::UnpackedPackage made;
        juce::String error; // empty after a cancel
    };
    auto unpacked = std::make_shared<Unpacked>();
    auto work = [package, projects = brenvo::projectsFolder(), unpacked] (const JobOverlay::Progress& progress) {
        unpacked->ok = brenvo::unpackProjectPackage (package, projects, unpacked->made, unpacked->error, progress);
    };

    juce::Component::SafePointer<MainComponent> self (this);
    showJob (std::make_unique<JobOverlay> (cz ("Rozbaluji balík…"), std::move (work), [self, unpacked, package] (bool cancelled)
    {
        if (self != nullptr)
            self->closeOverlay();
        // The worker has ended by now. A cancel that came after it had unpacked everything (the
        // card replaced by another dialog, say) takes the folder away all the same.
        if (self == nullptr || cancelled)
        {
            if (unpacked->ok)
                discardUnpackedPackage (unpacked->made);
            return;
        }
        if (! unpacked->ok)
        {
            if (unpacked->error.isNotEmpty())
            {
                const auto notice = brenvo::unpackFailedNotice (unpacked->error);
                self->showMessage (notice.title, notice.text, notice.detail);
            }
            return;
        }
        // The opening's card follows this one without the window showing in between.
        // A song that does not open leaves its unpacked folder behind no more than a cancel does.
        self->loadProjectFile (unpacked->made.projectFile, [made = unpacked->made] (LoadOutcome outcome)
        {
            if (outcome != LoadOutcome::opened)
                discardUnpackedPackage (made);
        }, {}, package);
        if (auto* job = dynamic_cast<JobOverlay*> (self->getOverlay()))
            job->showCardNow();
    }), WindowLifecycle::JobKind::other,
       // What was unpacked before a stop goes again, so a stop counts as soon as it was asked.
       [unpacked] (bool cancelled) { return cancelled || (! unpacked->ok && unpacked->error.isEmpty()); },
       cz ("Rozbalování balíku jsem kvůli zavírání přerušil, projekt z něj se neotevřel."));
}

//==============================================================================
// New songs and templates

void MainComponent::newProject (int templateIndex)
{
    endRecordings();
    juce::Component::SafePointer<MainComponent> self (this);
    confirmSongGoes (SongGoes::newSong, [self, templateIndex]
    {
        if (self != nullptr)
            self->startNewProject (templateIndex);
    });
}

void MainComponent::startNewProject (int templateIndex)
{
    stop();
    closeNoteEditor();
    fxWindow.reset();
    pluginWindows.clear();

    brenvo::startNewProject (project, templateIndex);
    recoveredSong.reset();
    leftTakes.songGone();
    // Plug-ins still waiting from a loaded song went with its tracks.
    pendingPluginTotal = pendingPluginsLoaded = 0;

    undoHistory.clear();
    engine.clearMeters();
    projectFile = juce::File();
    timeline.view.resetForNewProject();
    unsavedChanges = false;
    repaint();
}

void MainComponent::applyTemplate (int templateIndex)
{
    brenvo::applyProjectTemplate (project, templateIndex);
    unsavedChanges = false;
    repaint();
}

//==============================================================================
// Unsaved changes and quitting

void MainComponent::confirmUnsaved (const juce::String& saveLabel, std::function<void()> then, const juce::String& quitNote,
                                    std::function<void()> declined, bool askEvenIfSaved)
{
    juce::Component::SafePointer<MainComponent> self (this);
    if (! unsavedChanges)
    {
        if (quitNote.isEmpty() || ! askEvenIfSaved)
        {
            if (then)
                then();
            return;
        }
        // Nothing to save, but the quit stopped work the user asked for: they decide.
        showOverlay (std::make_unique<MessageOverlay> (
            cz ("Zavřít Brenvo?"), quitNote, cz ("Projekt je uložený. Když Brenvo nezavřeš, můžeš práci spustit znovu."),
            std::vector<MessageOverlay::Button> { { cz ("Zrušit"), MessageOverlay::Button::link },
                                                  { cz ("Zavřít"), MessageOverlay::Button::primary } },
            [self, then, declined] (int choice)
            {
                if (self == nullptr)
                    return;
                self->closeOverlay();
                if (choice == 1 && then)
                    then();
                else if (choice != 1 && declined)
                    declined();
            }));
        return;
    }

    showOverlay (std::make_unique<MessageOverlay> (
        cz ("Uložit změny?"),
        cz ("Projekt „") + getSongName() + cz ("“ má neuložené změny."),
        quitNote.isNotEmpty() ? quitNote + "\n" + cz ("Když změny neuložíš, zmizí poslední úpravy.")
                              : cz ("Když je neuložíš, zmizí poslední úpravy."),
        std::vector<MessageOverlay::Button> { { cz ("Zrušit"), MessageOverlay::Button::link },
                                              { cz ("Neukládat"), MessageOverlay::Button::secondary },
                                              { saveLabel, MessageOverlay::Button::primary } },
        [self, then, declined] (int choice)
        {
            if (self != nullptr)
                self->handleUnsavedChoice (choice, then, declined);
        }));
}

void MainComponent::handleUnsavedChoice (int choice, std::function<void()> then, std::function<void()> declined)
{
    closeOverlay();
    if (choice == 1)
    {
        if (then)
            then();
    }
    else if (choice == 2)
    {
        saveProject (false, [then, declined] (bool saved)
        {
            if (saved && then)
                then();
            else if (! saved && declined)
                declined();
        });
    }
    else if (declined)
    {
        declined();
    }
}

JobCard* MainComponent::activeJob() const
{
    JobCard* card = dynamic_cast<JobCard*> (overlay.get());
    if (auto* browser = dynamic_cast<brenvo::PresetBrowserOverlay*> (overlay.get()))
        card = browser->getFileJob();
    // Only a card whose work the lifecycle still follows: a finished export's card is its message.
    return card != nullptr && lifecycle.hasJob (card->getJobId()) ? card : nullptr;
}

JobCard* MainComponent::jobCard (int id) const
{
    auto* card = activeJob();
    return card != nullptr && id != 0 && card->getJobId() == id ? card : nullptr;
}

void MainComponent::followJob (JobCard& card, WindowLifecycle::JobKind kind, const juce::String& stoppedNote)
{
    const int id = card.getJobId();
    juce::Component::SafePointer<MainComponent> self (this);
    card.onWorkEnded = [self, id] {
        if (self != nullptr)
            self->lifecycle.jobWorkEnded (id);
    };
    card.onQuitAnswered = [self, id] (WindowLifecycle::QuitAnswer answer) {
        if (self == nullptr)
            return;
        // Work that returned meanwhile keeps its result, whatever the answer.
        if (auto* shown = self->jobCard (id); shown != nullptr && shown->isWorkDone())
            self->lifecycle.jobWorkEnded (id);
        self->follow (self->lifecycle.jobQuitAnswered (id, answer));
    };
    // Work started from a job's report (the opening of an unpacked package) follows that job.
    follow (lifecycle.jobStarted (id, kind, stoppedNote, ModalOverlay::reportingSerial()));
}

void MainComponent::followJobCard (JobOverlay& job, WindowLifecycle::JobKind kind, std::function<bool (bool)> workStopped,
                                   juce::String stoppedNote)
{
    const int id = job.getSerial();
    if (stoppedNote.isEmpty())
        stoppedNote = cz ("Rozdělanou práci („") + job.getTitle().trimCharactersAtEnd (cz ("…")) + cz ("“) jsem kvůli zavírání přerušil.");
    juce::Component::SafePointer<MainComponent> self (this);
    job.setAfterReport ([self, id, workStopped = std::move (workStopped)] (bool cancelled) {
        if (self != nullptr)
            self->jobReported (id, workStopped ? workStopped (cancelled) : cancelled, false);
    });
    followJob (job, kind, stoppedNote);
}

void MainComponent::showJob (std::unique_ptr<JobOverlay> job, WindowLifecycle::JobKind kind,
                             std::function<bool (bool)> workStopped, juce::String stoppedNote)
{
    // Shown first: what the lifecycle says at the start (a quit on its way) goes to the card.
    auto& card = *job;
    showOverlay (std::move (job));
    jobCardShadow = card.cardShadow();
    followJobCard (card, kind, std::move (workStopped), std::move (stoppedNote));
}

void MainComponent::jobReported (int id, bool stopped, bool outcomeOnCard)
{
    // A message the job's own report put up (the package is ready, a save failed) is read first.
    const bool messageLeft = outcomeOnCard
                          || (overlay != nullptr && overlayShownByReport == id && dynamic_cast<JobCard*> (overlay.get()) == nullptr);
    follow (lifecycle.jobReported (id, stopped, messageLeft));
}

void MainComponent::follow (const WindowLifecycle::Step& step)
{
    using Do = WindowLifecycle::Step::Do;
    auto* card = jobCard (step.job);
    switch (step.what)
    {
        case Do::nothing:
            break;
        case Do::waitOnCard:
            if (card != nullptr)
                card->waitForQuit (lifecycle.isSaving() ? cz ("Po uložení se Brenvo zavře.") : cz ("Pak se Brenvo zavře."));
            break;
        case Do::stopJob:
            if (card != nullptr)
                card->cancelForQuit();
            break;
        case Do::askOnCard:
            if (card != nullptr)
                card->askAboutQuit();
            break;
        case Do::showChooser:
            brenvo::platform::bringChoosersForward();
            break;
        case Do::ask:
            proceedToQuit (step);
            break;
    }
}

void MainComponent::chooserOpened()
{
    lifecycle.chooserOpened();
    overlayBeforeChooser = overlay != nullptr ? overlay->getSerial() : 0;
}

void MainComponent::chooserClosed()
{
    // A question its answer put up (the chosen song exists) belongs to the choice: a close that
    // waited for the chooser waits for it too.
    const int shown = overlay != nullptr ? overlay->getSerial() : 0;
    const bool dialogLeft = shown != 0 && shown != overlayBeforeChooser && activeJob() == nullptr;
    follow (lifecycle.chooserClosed (dialogLeft));
}

void MainComponent::requestQuit()
{
    auto* card = activeJob();
    // Work that returned before the card's next tick has nothing left to stop: its report says what it did.
    if (card != nullptr && card->isWorkDone())
        lifecycle.jobWorkEnded (card->getJobId());
    follow (lifecycle.close (card != nullptr ? card->getJobId() : 0));
}

void MainComponent::proceedToQuit (const WindowLifecycle::Step& step)
{
    endRecordings();
    juce::Component::SafePointer<MainComponent> self (this);
    // Only the question up now counts: one a later close replaced is no answer.
    const int question = step.question;
    const auto quit = [self, question]
    {
        if (self != nullptr && self->lifecycle.quitAnswered (question, true) && self->quitApplication)
        {
            self->leftTakes.songGone();
            self->quitApplication();
        }
    };
    const auto declined = [self, question]
    {
        if (self != nullptr)
            self->lifecycle.quitAnswered (question, false);
    };
    confirmNoteEditsGo (SongGoes::quit, [self, quit, note = step.note, mustAsk = step.mustAsk, declined]
    {
        if (self != nullptr)
            self->confirmUnsaved (cz ("Uložit a zavřít"), quit, note, declined, mustAsk);
    }, declined);
}

void MainComponent::confirmSongGoes (SongGoes why, std::function<void()> then)
{
    juce::Component::SafePointer<MainComponent> self (this);
    confirmNoteEditsGo (why, [self, why, then]
    {
        if (self != nullptr)
            self->confirmUnsaved (why == SongGoes::quit ? cz ("Uložit a zavřít") : cz ("Uložit a pokračovat"), then);
    });
}

//==============================================================================
// Autosave and recovery

void MainComponent::deleteAutosave()
{
    // The files are the lock holder's: a second instance's save or quit must not take away the
    // autosave of the instance that may still crash.
    if (holdsInstanceLock)
    {
        backgroundAutosave.discard();
        brenvo::recovery::deleteAutosaveFiles (brenvo::recovery::folder());
        // The recovered song whose autosave was still to come back is saved now.
        if (takeBackOffered != juce::File())
            brenvo::recovery::discard (std::exchange (takeBackOffered, {}));
    }
}

void MainComponent::writeAutosave()
{
    if (const auto outcome = backgroundAutosave.takeOutcome())
        noteAutosaveOutcome (*outcome);
    if (autosaveFailure.isNotEmpty() && overlay == nullptr)
    {
        showMessage (cz ("Automatická záloha se nepovedla"), std::exchange (autosaveFailure, {}),
                     cz ("Poslední úpravy zatím nejsou nikde zálohované. Zkusím to znovu za minutu a půl."));
    }

    // One run at a time, and none while a save decides what becomes of the autosave.
    if (lifecycle.isSaving() || backgroundAutosave.isBusy())
        return;
    takeBackWhenFree();

    using Action = brenvo::recovery::AutosaveClock::Action;
    const auto action = autosaveClock.step (juce::Time::getMillisecondCounter(), holdsInstanceLock,
                                            engine.recording.load(), unsavedChanges);
    if (action == Action::deleteFiles)
    {
        deleteAutosave();
    }
    else if (action == Action::write)
    {
        // A failed run keeps the previous autosave; the next step tries again.
        project.layout = layoutToVar (true);
        // A recovered song facing a newer save of its file keeps asking after a further crash.
        const auto recoveredFrom = newerSaveReplacedBy (projectFile).has_value() ? recoveredSong->autosaveTime : juce::Time();
        backgroundAutosave.start (brenvo::takeProjectSnapshot (project), brenvo::recovery::folder(), projectFile, recoveredFrom);
    }
}

void MainComponent::takeBackWhenFree()
{
    // A run still writing the replaced song's autosave would put it over the recovered one.
    if (takeBackOffered == juce::File() || backgroundAutosave.isBusy())
        return;
    brenvo::recovery::takeBack (std::exchange (takeBackOffered, {}), brenvo::recovery::folder());
}

void MainComponent::noteAutosaveOutcome (const juce::String& error)
{
    if (error.isEmpty())
    {
        autosaveFailureTold = false;
        return;
    }
    if (! std::exchange (autosaveFailureTold, true))
        autosaveFailure = error;
}

void MainComponent::runStartupChecks (bool recoveryWaiting)
{
    juce::Component::SafePointer<MainComponent> self (this);
    // Left takes are another run's work, as its autosaves are: only the window holding the
    // instance lock offers them, so two windows never place one take.
    if (! holdsInstanceLock)
        leftTakes.found ({});
    else
    {
        leftTakeLook.start ([self, folder = brenvo::takes::folder(), recovery = brenvo::recovery::folder()] (const auto& stop)
        {
            auto offers = TakeRecovery::look (folder, brenvo::recovery::setAsideAutosaves (recovery), [stop] { return ! stop->load(); });
            juce::MessageManager::callAsync ([self, offers = std::move (offers)]() mutable
            {
                if (self != nullptr)
                    self->leftTakes.found (std::move (offers));
            });
        });
    }
    if (recoveryWaiting)
    {
        offerRecovery();
        return;
    }

    const auto notice = PluginRegistry::instance().takeCrashNotice();
    if (notice.title.isNotEmpty())
        showMessage (notice.title, notice.text, notice.detail);
}

void MainComponent::offerRecovery()
{
    using Question = WindowLifecycle::StartQuestion;
    // Set-aside autosaves belong to the lock holder, as the autosave does. The question waits for
    // whatever comes first (a message shown at start-up, a quit) and is asked from the timer.
    if (holdsInstanceLock && ! brenvo::recovery::setAsideAutosaves (brenvo::recovery::folder()).isEmpty())
        lifecycle.startQuestionWaits (Question::recovery);
    else
        lifecycle.startQuestionAnswered (Question::recovery);
}

void MainComponent::askStartQuestion()
{
    using Question = WindowLifecycle::StartQuestion;
    // A take a killed run left waits to be asked about from when the look found it.
    if (leftTakes.hasOffer() && ! lifecycle.isWaiting (Question::leftTake))
        lifecycle.startQuestionWaits (Question::leftTake);
    const auto question = lifecycle.startQuestionDue (overlay == nullptr);
    if (question == Question::recovery)
        askRecovery();
    else if (question == Question::leftTake)
        offerLeftTake();
}

void MainComponent::askRecovery()
{
    const auto waiting = holdsInstanceLock ? brenvo::recovery::setAsideAutosaves (brenvo::recovery::folder())
                                           : juce::Array<juce::File>();
    if (waiting.isEmpty())
    {
        lifecycle.startQuestionAnswered (WindowLifecycle::StartQuestion::recovery);
        return;
    }
    const auto offered = waiting.getFirst();
    auto offer = brenvo::recovery::readOffer (offered);
    offer.fromLastRun = offered == crashSetAside;
    const auto notice = brenvo::recovery::offerNotice (offer);

    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (
        notice.title, notice.text, notice.detail,
        std::vector<MessageOverlay::Button> { { cz ("Obnovit"), MessageOverlay::Button::primary },
                                              { cz ("Zahodit"), MessageOverlay::Button::secondary } },
        [self, offer] (int choice)
        {
            if (self != nullptr)
                self->applyRecoveryChoice (choice, offer);
        }));
}

void MainComponent::applyRecoveryChoice (int choice, const brenvo::recovery::Offer& offer)
{
    using Question = WindowLifecycle::StartQuestion;
    // Another dialog took the question's place before the user answered (a quit's question, say):
    // that is no answer, and the question comes again once nothing holds it back.
    const int reporting = ModalOverlay::reportingSerial();
    if (reporting != 0 && (overlay == nullptr || overlay->getSerial() != reporting))
    {
        lifecycle.startQuestionWaits (Question::recovery);
        return;
    }

    closeOverlay();

    if (choice == 0)
    {
        juce::Component::SafePointer<MainComponent> self (this);
        confirmNoteEditsGo (SongGoes::otherSong, [self, offer]
        {
            if (self != nullptr)
                self->restoreOffered (offer);
        }, [self]
        {
            // Keeping the editor's edits is no answer to the recovery either.
            if (self != nullptr)
                self->lifecycle.startQuestionWaits (Question::recovery);
        });
        return;
    }

    lifecycle.startQuestionAnswered (Question::recovery);
    if (choice == 1 && holdsInstanceLock && offer.autosave != juce::File())
    {
        brenvo::recovery::discard (offer.autosave);
        offerRecovery(); // an older crash's autosave, if one still waits
    }
    // Escape or the close glyph: not now. The set-aside autosave waits for the next start.
}

void MainComponent::restoreOffered (const brenvo::recovery::Offer& offer)
{
    // The offer stays pending while the song loads. A failed load keeps the song in memory as it
    // is (pointing it at the project's file would let the next save overwrite that song with
    // something else) and the autosave for the next start; a cancelled one is no answer, so the
    // question comes again.
    juce::Component::SafePointer<MainComponent> self (this);
    loadProjectFile (offer.autosave, [self, offer] (LoadOutcome outcome)
    {
        if (self == nullptr)
            return;
        if (outcome == LoadOutcome::cancelled)
        {
            self->lifecycle.startQuestionWaits (WindowLifecycle::StartQuestion::recovery);
            return;
        }
        self->lifecycle.startQuestionAnswered (WindowLifecycle::StartQuestion::recovery);
        if (outcome != LoadOutcome::opened)
            return;
        // Until this run's next autosave step rewrites it, a crash still leaves it to offer.
        self->takeBackOffered = offer.autosave;
        self->takeBackWhenFree();
        self->projectFile = brenvo::recovery::recoveredProjectFile (offer.projectPath);
        if (self->projectFile != juce::File())
            self->recoveredSong = RecoveredSong { self->projectFile, offer.autosaveTime };
        self->unsavedChanges = true;
        self->repaint();
    }, cz ("Obnovení skladby ze zálohy jsem kvůli zavírání přerušil. Záloha počká na příští spuštění."));
}
