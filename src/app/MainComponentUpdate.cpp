// The update check, the update dialog and the hand-over to the installer.

#include "app/MainComponent.h"

#include "app/MessageOverlay.h"
#include "app/ShellRules.h"
#include "app/UpdateOverlay.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Processes.h"
#include "platform/UserFolders.h"

#include <sys/stat.h>
#include <sys/time.h>

namespace
{
// Runs the manual update check and takes its result through to starting the installer and
// quitting. checkUpdateNow starts a checker thread whose result reaches onManualCheckResult; a
// newer version is kept in pendingUpdate, which openUpdate and showUpdateDialog need. The dialog
// calls installUpdate, which saves the song before anything is launched. Callbacks hold a
// SafePointer, because the component may be gone by the time they run.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

void MainComponent::checkUpdateNow()
{
    if (overlay != nullptr)
        return;
    // A version already found is offered straight away, without asking the web again.
    if (pendingUpdate != nullptr)
    {
        openUpdate();
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    auto box = std::make_unique<MessageOverlay> (
        cz ("Hledám novou verzi…"), cz ("Ptám se webu ") + brenvo::update::websiteHost + ".", juce::String(),
        std::vector<MessageOverlay::Button> { { cz ("Zavřít"), MessageOverlay::Button::secondary } },
        [self] (int)
        {
            if (self != nullptr)
                self->closeOverlay();
        });
    // The serial is read before the box is moved away. It later tells whether the dialog on screen
    // is still this one.
    updateCheckBox = box->getSerial();
    showOverlay (std::move (box));

    manualUpdateChecker.reset(); // stops and waits for the previous check
    manualUpdateChecker = std::make_unique<UpdateChecker> (
        nullptr,
        [self] (int code, const brenvo::update::Info& info)
        {
            if (self != nullptr)
                self->onManualCheckResult (code, info);
        });
    // Set before the thread starts, so that the check already runs with it.
    manualUpdateChecker->caFile = updateCaFile;
    manualUpdateChecker->startThread();
}

void MainComponent::onManualCheckResult (int code, const brenvo::update::Info& info)
{
    // The find is stored even if the user has closed the waiting box, and the top bar is redrawn;
    // the next manual check then opens it directly.
    if (code == UpdateChecker::newer)
    {
        pendingUpdate = std::make_unique<brenvo::update::Info> (info);
        repaint (topBarRect.getSmallestIntegerContainer());
    }
    // The result opens a dialog only while the waiting box is still showing. If the user closed it
    // or another dialog took its place, the answer stays silent.
    if (updateCheckBox == 0 || overlay == nullptr || overlay->getSerial() != updateCheckBox)
        return;
    updateCheckBox = 0;
    closeOverlay();

    if (code == UpdateChecker::newer)
    {
        openUpdate();
    }
    else if (code == UpdateChecker::current)
    {
        showMessage (cz ("Máš nejnovější verzi"),
                     cz ("Používáš Brenvo ") + brenvo::update::installedVersion + cz (", novější na webu není."), {});
    }
    else
    {
        juce::Component::SafePointer<MainComponent> self (this);
        showOverlay (std::make_unique<MessageOverlay> (
            cz ("Web teď nejde zkontrolovat"), cz ("Zkontroluj připojení k internetu a zkus to za chvíli znovu."),
            juce::String(),
            std::vector<MessageOverlay::Button> { { cz ("Zavřít"), MessageOverlay::Button::secondary },
                                                  { cz ("Zkusit znovu"), MessageOverlay::Button::primary } },
            [self] (int choice)
            {
                if (self == nullptr)
                    return;
                self->closeOverlay();
                // Choice 1 is the second button. The retry is posted, so this button callback
                // returns before a new dialog is built, and the overlay is closed first because
                // checkUpdateNow does nothing while one is open.
                if (choice == 1)
                    juce::MessageManager::callAsync ([self]
                    {
                        if (self != nullptr)
                            self->checkUpdateNow();
                    });
            }));
    }
}

// Refuses during a recording, stops playback and lets unapplied note edits be settled before the
// dialog is shown.
void MainComponent::openUpdate()
{
    if (overlay != nullptr || pendingUpdate == nullptr)
        return;
    if (engine.recording.load() || engine.midiRecording.load())
    {
        showMessage (cz ("Teď nejde aktualizovat"), cz ("Nejdřív zastav nahrávání."), {});
        return;
    }
    engine.playing.store (false);

    juce::Component::SafePointer<MainComponent> self (this);
    confirmNoteEditsGo (SongGoes::update, [self]
    {
        if (self != nullptr)
            self->showUpdateDialog();
    });
}

void MainComponent::showUpdateDialog()
{
    // Checked again, since the state may have changed while the note edits were being confirmed.
    if (overlay != nullptr || pendingUpdate == nullptr)
        return;
    juce::Component::SafePointer<MainComponent> self (this);
    auto dialog = std::make_unique<UpdateOverlay> (
        *pendingUpdate, brenvo::update::installedVersion,
        [self] (const juce::File& installer)
        {
            // The returned text is the error to show; an empty string means that the installer was
            // started.
            return self != nullptr ? self->installUpdate (installer) : cz ("Instalátor se nepodařilo spustit.");
        },
        [self]
        {
            if (self != nullptr)
                self->closeOverlay();
        });
    dialog->caFile = updateCaFile;
    showOverlay (std::move (dialog));
}

// Order matters: unapplied edits are refused, the song is saved, its path is noted for reopening,
// and only then is the installer started. Any failure returns its text and leaves the program
// running.
juce::String MainComponent::installUpdate (const juce::File& installer)
{
    // Edits made in the note editor while the update downloaded are not the song's: nothing saves them.
    if (noteEditorWindow.hasUnappliedEdits())
        return cz ("Editor tónů má nepoužité úpravy. Použij je nebo zavři editor a aktualizuj potom.");
    if (unsavedChanges)
    {
        auto target = projectFile;
        // A song never saved gets a dated name in the projects folder, picked so as not to collide
        // with an existing file.
        if (target == juce::File())
        {
            const auto folder = brenvo::platform::appDocumentsFolder().getChildFile ("Projekty");
            folder.createDirectory();
            target = brenvo::platform::freeChildFileNamed (
                folder, "Neulozeny-projekt-" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M"), ".brenvo", true);
        }
        // The update saves unasked: never over a save newer than the recovered song.
        if (newerSaveReplacedBy (target).has_value())
            return cz ("Obnovená skladba by přepsala novější uložení souboru „") + target.getFileName()
                   + cz ("“. Ulož ji nejdřív pomocí „Uložit jako…“ a aktualizuj potom.");
        // An empty target here means that no usable file name was obtained, so writing is not
        // attempted.
        const auto problem = target == juce::File() ? cz ("Složku pro projekty nejde vytvořit.") : writeProjectFile (target);
        if (problem.isNotEmpty())
            return cz ("Projekt se nepodařilo uložit, takže jsem nic nespouštěl. ") + problem;
        // The song takes the new file and counts as saved only after the write has succeeded.
        projectFile = target;
        unsavedChanges = false;
        repaint();
    }

    const auto afterUpdate = brenvo::shell::afterUpdateFile();
    // Written before the launch, so the path is already in place when the installer runs.
    if (projectFile != juce::File())
    {
        juce::String ignored; // the update itself still matters more than reopening the song
        brenvo::writeTextFileAtomically (afterUpdate, projectFile.getFullPathName().removeCharacters ("\r"), ignored);
    }

    // Only the owner may run or change it: it waits in the private temporary folder. Touched, so
    // that the minute after which a check of a later run clears it away counts from here.
    const bool started = installer != juce::File() && installer.existsAsFile()
                         && ::chmod (installer.getFullPathName().toRawUTF8(), 0700) == 0
                         && ::utimes (installer.getFullPathName().toRawUTF8(), nullptr) == 0
                         && brenvo::platform::startDetachedProcess ({ installer.getFullPathName(), "--update" });
    if (! started)
    {
        // Nothing replaced the program, so the next start must not reopen anything by itself.
        afterUpdate.deleteFile();
        return cz ("Instalátor se nepodařilo spustit.");
    }

    juce::Component::SafePointer<MainComponent> self (this);
    // Quitting is posted rather than done here, so the dialog that called this gets its empty
    // result first.
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr && self->quitApplication)
            self->quitApplication();
    });
    return {};
}
