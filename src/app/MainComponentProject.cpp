// The song's file side: opening, saving, the unsaved-changes question, quitting, autosave and
// crash recovery.
#include "app/MainComponent.h"

#include "app/InstanceGuard.h"
#include "app/MessageOverlay.h"
#include "effects/EffectSlots.h"
#include "effects/plugins/PluginRegistry.h"
#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"
#include "project/ProjectJson.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::File projectsFolder() { return brenvo::platform::appDocumentsFolder().getChildFile ("Projekty"); }

constexpr juce::uint32 autosaveIntervalMs = 90000;
} // namespace

juce::String MainComponent::getSongName() const
{
    if (projectFile == juce::File())
        return cz ("Nová skladba");
    return projectFile.getFileNameWithoutExtension();
}

//==============================================================================
// Opening

bool MainComponent::loadProjectFile (const juce::File& file)
{
    std::vector<brenvo::Track> loaded;
    int missing = 0;
    juce::String error;

    fxWindow.reset();
    noteEditorWindow.reset();

    brenvo::deferPluginLoading() = true;
    const bool ok = brenvo::readProjectFile (file, project, engine.formatManager, loaded, missing, error);
    brenvo::deferPluginLoading() = false;

    if (! ok)
    {
        showMessage (cz ("Projekt se nepodařilo otevřít"),
                     cz ("Soubor není projekt Brenvo nebo je poškozený: ") + file.getFullPathName(), {});
        return false;
    }

    endAudioRecording();
    engine.stop();
    engine.setPosition (0.0);

    {
        const brenvo::ScopedLock hold (project.lock);
        project.tracks.swap (loaded);
        loaded.clear(); // the old tracks go while the audio thread is kept out
    }

    pendingPluginTotal = pendingPluginsLoaded = 0;
    {
        const brenvo::ScopedLock hold (project.lock);
        for (auto& track : project.tracks)
            for (auto& effect : track.effects)
                if (effect.hasKeptState)
                    ++pendingPluginTotal;
    }

    undoStack.clear();
    redoStack.clear();

    projectFile = file;
    scrollY = 0.0f;
    selectedTrack = 0;
    selectedClip = {};
    viewStart = 0.0;
    unsavedChanges = false;
    repaint();

    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self, layout = project.layout]
    {
        if (self != nullptr)
            self->applyLayout (layout, true);
    });

    if (missing > 0)
        showMessage (cz ("Chybí zvukové soubory"),
                     cz ("Počet chybějících částí: ") + juce::String (missing) + cz (". Byly přeskočeny."),
                     cz ("Zvuk je ve složce Zvuk vedle souboru projektu (u starších projektů název projektu a _zvuk)."));
    return true;
}

//==============================================================================
// Saving

void MainComponent::saveProject (bool saveAs, std::function<void (bool)> done)
{
    auto report = [done] (bool ok)
    {
        if (done)
            done (ok);
    };

    if (! saveAs && projectFile != juce::File())
    {
        const auto error = writeProjectFile (projectFile);
        if (error.isNotEmpty())
        {
            showMessage (cz ("Uložení se nepovedlo"), error, {});
            report (false);
            return;
        }
        unsavedChanges = false;
        repaint();
        report (true);
        return;
    }

    projectsFolder().createDirectory();
    fileChooser = std::make_unique<juce::FileChooser> (cz ("Uložit projekt"),
                                                       projectsFolder().getChildFile (getSongName() + ".brenvo"),
                                                       "*.brenvo", true);
    juce::Component::SafePointer<MainComponent> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [self, done] (const juce::FileChooser& chooser)
                              {
                                  if (self != nullptr)
                                      self->saveChosenFile (chooser, done);
                              });
}

void MainComponent::saveChosenFile (const juce::FileChooser& chooser, std::function<void (bool)> done)
{
    auto file = chooser.getResult();
    if (file.getFullPathName().isEmpty())
    {
        if (done)
            done (false);
        return;
    }

    file = file.withFileExtension ("brenvo");
    if (file.getParentDirectory().getFileName() != file.getFileNameWithoutExtension())
        file = file.getParentDirectory().getChildFile (file.getFileNameWithoutExtension()).getChildFile (file.getFileName());

    if (file.existsAsFile() && ! file.getFullPathName().equalsIgnoreCase (projectFile.getFullPathName()))
    {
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
                self->closeOverlay();
                if (choice == 1)
                    self->saveToFile (file, done);
                else if (done)
                    done (false);
            }));
        return;
    }
    saveToFile (file, done);
}

void MainComponent::saveToFile (const juce::File& file, std::function<void (bool)> done)
{
    const auto error = writeProjectFile (file);
    if (error.isNotEmpty())
    {
        showMessage (cz ("Uložení se nepovedlo"), error, {});
        if (done)
            done (false);
        return;
    }
    projectFile = file;
    unsavedChanges = false;
    repaint();
    if (done)
        done (true);
}

juce::String MainComponent::writeProjectFile (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.createDirectory())
        return cz ("Nepodařilo se vytvořit složku ") + folder.getFullPathName();

    // Copying the clips' audio beside the project comes with the project's audio folder rules.

    project.layout = layoutToVar (true);

    juce::String error;
    if (! brenvo::writeProjectFile (project, target, error))
        return cz ("Nepodařilo se zapsat soubor ") + target.getFullPathName();

    deleteAutosave();
    return {};
}

//==============================================================================
// Unsaved changes and quitting

void MainComponent::confirmUnsaved (const juce::String& saveLabel, std::function<void()> then)
{
    if (! unsavedChanges)
    {
        if (then)
            then();
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (
        cz ("Uložit změny?"),
        cz ("Projekt „") + getSongName() + cz ("“ má neuložené změny."),
        cz ("Když je neuložíš, zmizí poslední úpravy."),
        std::vector<MessageOverlay::Button> { { cz ("Zrušit"), MessageOverlay::Button::link },
                                              { cz ("Neukládat"), MessageOverlay::Button::secondary },
                                              { saveLabel, MessageOverlay::Button::primary } },
        [self, then] (int choice)
        {
            if (self != nullptr)
                self->handleUnsavedChoice (choice, then);
        }));
}

void MainComponent::handleUnsavedChoice (int choice, std::function<void()> then)
{
    closeOverlay();
    if (choice == 1)
    {
        if (then)
            then();
    }
    else if (choice == 2)
    {
        saveProject (false, [then] (bool saved)
        {
            if (saved && then)
                then();
        });
    }
}

void MainComponent::requestQuit()
{
    endAudioRecording();
    confirmUnsaved (cz ("Uložit a zavřít"), [this] { if (quitApplication) quitApplication(); });
}

//==============================================================================
// Autosave and recovery

void MainComponent::deleteAutosave()
{
    brenvo::deleteAutosaveFiles (brenvo::recoveryFolder());
}

void MainComponent::writeAutosave()
{
    if (! holdsInstanceLock || engine.recording.load() || recoveryPending)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    if ((juce::uint32) (now - lockTakenMs) < autosaveIntervalMs)
        return;
    lockTakenMs = now;

    if (! unsavedChanges)
    {
        deleteAutosave();
        return;
    }

    const auto folder = brenvo::recoveryFolder();
    folder.createDirectory();
    project.layout = layoutToVar (true);

    const auto autosave = folder.getChildFile (brenvo::autosaveProjectName);
    juce::String error;
    if (! brenvo::writeProjectFile (project, autosave, error))
        return;

    const auto info = (projectFile.getFullPathName() + "\n" + getSongName()).removeCharacters ("\r");
    brenvo::writeTextFileAtomically (folder.getChildFile (brenvo::autosaveInfoName), info, error);
}

void MainComponent::runStartupChecks (bool crashed)
{
    if (crashed)
    {
        offerRecovery();
        return;
    }

    const auto name = PluginRegistry::instance().takeCrashedPluginName();
    if (name.isNotEmpty())
        showMessage (cz ("Plugin shodil program"),
                     cz ("Při minulém běhu spadl program při načítání pluginu „") + name + cz ("“. Příště se už nenačte."),
                     cz ("Povolit ho jde v nabídce Efekty."));
}

void MainComponent::offerRecovery()
{
    if (overlay != nullptr)
        return;

    const auto folder = brenvo::recoveryFolder();
    juce::StringArray lines;
    lines.addLines (folder.getChildFile (brenvo::autosaveInfoName).loadFileAsString());
    const auto projectPath = lines[0];
    const auto songName = lines[1].isNotEmpty() ? lines[1] : cz ("Nová skladba");
    const auto time = folder.getChildFile (brenvo::autosaveProjectName).getLastModificationTime().formatted ("%d.%m. %H:%M");

    recoveryPending = true;
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (
        cz ("Program minule skončil neočekávaně"),
        cz ("Našel jsem automatickou zálohu skladby „") + songName + cz ("“ z ") + time + ".",
        cz ("Obnovit ji, nebo zahodit?"),
        std::vector<MessageOverlay::Button> { { cz ("Obnovit"), MessageOverlay::Button::primary },
                                              { cz ("Zahodit"), MessageOverlay::Button::secondary } },
        [self, projectPath] (int choice)
        {
            if (self != nullptr)
                self->applyRecoveryChoice (choice, projectPath);
        }));
}

void MainComponent::applyRecoveryChoice (int choice, const juce::String& projectPath)
{
    recoveryPending = false;
    closeOverlay();

    if (choice == 0)
    {
        // A failed load keeps the song in memory as it is; pointing it at the project's file
        // would let the next save overwrite that song with something else.
        if (! loadProjectFile (brenvo::recoveryFolder().getChildFile (brenvo::autosaveProjectName)))
            return;
        projectFile = juce::File::isAbsolutePath (projectPath) ? juce::File (projectPath) : juce::File();
        unsavedChanges = true;
        repaint();
    }
    else if (choice == 1)
    {
        deleteAutosave();
    }
}

//==============================================================================
// Window layouts: the layout value passes through unchanged until the layout code exists.

juce::var MainComponent::layoutToVar (bool) const
{
    return project.layout;
}

void MainComponent::applyLayout (const juce::var&, bool) {}
