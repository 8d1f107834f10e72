// The command layer: keys, the command ids, the rename editor and the dialogs opened from here.
#include "app/MainComponent.h"

#include "app/AudioSettingsOverlay.h"
#include "app/ExportOverlay.h"
#include "look/Palette.h"
#include "app/ShortcutManager.h"
#include "arrangement/ClipEdits.h"
#include "project/TempoMap.h"

using brenvo::Palette;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A clip edit that changed the project: it took its own undo step.
void edited (MainComponent& main, bool changed)
{
    if (! changed)
        return;
    main.unsavedChanges = true;
    main.repaint();
}

void showEditResult (MainComponent& main, const brenvo::ClipEditResult& result)
{
    if (result.messageTitle.isNotEmpty())
        main.showMessage (result.messageTitle, result.messageText, {});
    if (result.bottomTab >= 0)
        main.setBottomTab (result.bottomTab);
}
} // namespace

//==============================================================================
// Keys and command ids

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (overlay != nullptr || renameEditor != nullptr)
        return false;

    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && timeline.view.tool != brenvo::toolSelect)
    {
        timeline.view.tool = brenvo::toolSelect;
        repaint();
        return true;
    }

    const auto id = ShortcutManager::instance().commandForKey (key);
    return id.isNotEmpty() && runCommand (id);
}

MainComponent::ClipRef MainComponent::targetClip (double t) const
{
    return brenvo::targetClip (project.tracks, timeline.view.selectedClip, timeline.view.selectedTrack, t);
}

bool MainComponent::runCommand (const juce::String& id)
{
    const double p = engine.position.load();
    const auto zoomCentre = timelineRect.getX() + timelineRect.getWidth() / 2.0f;

    if (id == "play")                togglePlay();
    else if (id == "stop")           stop();
    else if (id == "record")         startRecording();
    else if (id == "toStart")
    {
        engine.setPosition (0.0);
        timeline.view.viewStart = 0.0;
        repaint();
    }
    else if (id == "toEnd")          setPlayhead (projectEnd());
    else if (id == "barBack")        stepBar (-1);
    else if (id == "barForward")     stepBar (1);
    else if (id == "split" || id == "cut" || id == "copy" || id == "duplicate" || id == "muteClip")
        clipCommand (id, targetClip (p), p);
    else if (id == "delete")         clipCommand (id, timeline.view.selectedClip, p); // only the selection, never the clip under the playhead
    else if (id == "paste")          pasteAt (-1.0, -1);
    else if (id == "clipUp" || id == "clipDown")
    {
        const int direction = id == "clipUp" ? -1 : 1;
        edited (*this, brenvo::moveClipToTrack (project, undoHistory, direction, timeline.view.selectedTrack, timeline.view.selectedClip));
    }
    else if (id == "loopToggle")     toggleLoop();
    else if (id == "autoRecord")     toggleAutomationRecord();
    else if (id == "metronome")      toggleMetronome();
    else if (id == "addMarker")      addMarker (p);
    else if (id == "undo")           undo();
    else if (id == "redo")           redo();
    else if (id == "toolSelect" || id == "toolCut" || id == "toolErase" || id == "toolEnvelope")
    {
        timeline.view.tool = id == "toolSelect" ? brenvo::toolSelect
             : id == "toolCut"    ? brenvo::toolCut
             : id == "toolErase"  ? brenvo::toolErase
                                  : brenvo::toolEnvelope;
        repaint();
    }
    else if (id == "zoomIn")         zoomAbout (1.5, zoomCentre);
    else if (id == "zoomOut")        zoomAbout (2.0 / 3.0, zoomCentre);
    else if (id == "fit")            zoomToFit();
    else if (id == "trackFx")
    {
        if (fxWindow != nullptr && fxWindow->getTrack() == timeline.view.selectedTrack)
            closeFxWindow();
        else
            fxOpenTable (timeline.view.selectedTrack);
        repaint();
    }
    else if (id == "trackRename")    startRename (timeline.view.selectedTrack);
    else if (id == "newTrack")       addTrack (0, 0);
    else if (id == "trackMute")      mixToggleFlag (timeline.view.selectedTrack, 0);
    else if (id == "trackSolo")      mixToggleFlag (timeline.view.selectedTrack, 1);
    else if (id == "trackArm")       armTrack (timeline.view.selectedTrack);
    else if (id == "newProject")     newProject (-1);
    else if (id == "openProject")    openProject();
    else if (id == "save")           saveProject (false, nullptr);
    else if (id == "saveAs")         saveProject (true, nullptr);
    else if (id == "export")         openExport();
    else if (id == "shortcuts")      openShortcuts();
    else if (id == "mixerView")      setMixerView (! mixerShown);
    else if (id == "bottomPanel")
    {
        bottomCollapsed = ! bottomCollapsed;
        resized();
        repaint();
    }
    else
        return false;

    return true;
}

//==============================================================================
// The edits the commands reach in the arrangement, on the main component's state

void MainComponent::clipCommand (const juce::String& id, ClipRef ref, double t)
{
    if (id == "split")
        edited (*this, brenvo::splitClip (project, undoHistory, ref, t));
    else if (id == "cut")
        edited (*this, brenvo::cutClip (project, undoHistory, ref, clipboard, timeline.view.selectedClip));
    else if (id == "copy")
        brenvo::copyClip (project, ref, clipboard);
    else if (id == "duplicate")
        edited (*this, brenvo::duplicateClip (project, undoHistory, ref, timeline.view.selectedClip));
    else if (id == "delete")
        edited (*this, brenvo::deleteClip (project, undoHistory, ref, timeline.view.selectedClip));
    else if (id == "muteClip")
        edited (*this, brenvo::toggleClipMute (project, undoHistory, ref));
}

void MainComponent::pasteAt (double time, int track)
{
    const auto result = brenvo::pasteClip (project, undoHistory, clipboard.get(), time, track, engine.position.load(),
                                           timeline.view.selectedTrack, timeline.view.selectedClip);
    edited (*this, result.changed);
    showEditResult (*this, result);
}

void MainComponent::zoomAbout (double factor, float anchorX)
{
    timeline.zoomBy (factor, anchorX);
    repaint();
}

//==============================================================================
// Automation recording switch

void MainComponent::toggleAutomationRecord()
{
    autoRecordOn = ! autoRecordOn;
    autoRecordLastValues.clear();
    autoRecordTouchStart.clear();
    // One undo step takes back a whole recording pass.
    if (autoRecordOn)
        pushUndo();
    repaint();
}

//==============================================================================
// Dialogs

void MainComponent::openAudioSettings()
{
    // The dialog lists the drivers, which are still being scanned for the first open.
    if (engine.isOpeningDevices())
    {
        whenDeviceOpen ([this] { openAudioSettings(); });
        return;
    }
    // Every change in the dialog restarts the device, which would end a take midway: the
    // recordings are finished into the song first, as before opening another song.
    endRecordings();

    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<AudioSettingsOverlay> (
        engine.deviceManager,
        [self] { return self != nullptr ? self->inputLevel : 0.0f; },
        [self] { return self != nullptr ? self->engine.recordBits.load() : 24; },
        [self] (int bits)
        {
            if (self != nullptr)
                self->engine.setRecordBits (bits);
        },
        [self]
        {
            if (self == nullptr)
                return;
            self->deviceError.clear();
            self->closeOverlay();
        }));
}

void MainComponent::openExport()
{
    if (overlay != nullptr)
        return;
    // A take running now ends first, as Stop ends it; what it had to say stays in view instead.
    endRecordings();
    if (overlay != nullptr)
        return;
    engine.stop();

    const auto folder = projectFile != juce::File() && projectFile.existsAsFile()
                          ? projectFile.getParentDirectory()
                          : juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    juce::Component::SafePointer<MainComponent> self (this);
    auto dialog = std::make_unique<ExportOverlay> (engine, getSongName(), folder, [self]
    {
        if (self != nullptr)
            self->closeOverlay();
    });
    // Work the user waits for: followed from its start, a close asks about it on the card.
    const int id = dialog->getSerial();
    auto target = std::make_shared<juce::File>();
    dialog->onJobStarted = [self, card = dialog.get(), target]
    {
        if (self == nullptr)
            return;
        *target = card->getJob()->target;
        self->followJob (*card, WindowLifecycle::JobKind::asked,
                         cz ("Export do „") + target->getFullPathName()
                             + (target->exists() ? cz ("“ jsem zastavil, dřívější soubor zůstal, jak byl.")
                                                 : cz ("“ jsem zastavil, soubor nevznikl.")));
    };
    dialog->onJobReported = [self, id, target] (const ExportOverlay::JobReport& report)
    {
        if (self == nullptr)
            return;
        using Outcome = ExportOverlay::JobReport::Outcome;
        // The card went while the work ended: what it did is said all the same, a file it made or
        // the error that ended it (which no stop of ours caused).
        if (! report.outcomeShown && report.outcome == Outcome::made)
            self->showMessage (cz ("Hotovo, hudba je vyexportovaná"), target->getFullPathName(), {});
        else if (! report.outcomeShown && report.outcome == Outcome::failed)
            self->showMessage (cz ("Export se nepovedl"), report.error, {});
        self->jobReported (id, report.outcome == Outcome::stopped, report.outcomeShown);
    };
    showOverlay (std::move (dialog));
}

//==============================================================================
// Track rename on the header

void MainComponent::startRename (int track)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    renameTrack = track;
    renameCommit = false;
    renameEditor = std::make_unique<juce::TextEditor>();
    auto& editor = *renameEditor;

    float top = timelineRect.getY() + 62.0f - timeline.view.scrollY;
    for (int i = 0; i < track; ++i)
        top += project.tracks[(size_t) i].height;
    editor.setBounds (juce::roundToInt (headerListRect.getX() + 53.0f), juce::roundToInt (top + 7.0f), 134, 22);

    editor.setFont (juce::Font (13.5f, juce::Font::bold));
    editor.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    editor.setColour (juce::TextEditor::textColourId, Palette::text);
    editor.setColour (juce::TextEditor::outlineColourId, Palette::accent);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    editor.setText (project.tracks[(size_t) track].name, false);
    editor.selectAll();

    juce::Component::SafePointer<MainComponent> self (this);
    editor.onReturnKey = [self] { if (self != nullptr) self->finishRename (true); };
    editor.onEscapeKey = [self] { if (self != nullptr) self->finishRename (false); };
    // Told after the fact: the focus may have come back meanwhile (a returning window hands it to
    // the main component, which passes it on to the field), and a window that lost the focus to
    // another program keeps the field for the user's return.
    editor.onFocusLost = [self]
    {
        if (self != nullptr && self->renameEditor != nullptr && ! self->renameEditor->hasKeyboardFocus (true)
            && juce::Component::getCurrentlyFocusedComponent() != nullptr)
            self->finishRename (true);
    };

    addAndMakeVisible (editor);
    if (isShowing())
        editor.grabKeyboardFocus();
}

void MainComponent::finishRename (bool commit)
{
    if (renameEditor == nullptr)
        return;
    renameCommit = commit;
    // A finished field takes no more keys, so the focus is not handed back to it.
    renameEditor->setWantsKeyboardFocus (false);
    // Never inside the editor's own callback, which would delete it under its feet.
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->commitRename();
    });
}

void MainComponent::commitRename()
{
    if (renameEditor == nullptr)
        return;

    const auto text = renameEditor->getText().trim();
    const int track = renameTrack;
    const bool commit = renameCommit;
    renameEditor.reset();
    renameTrack = -1;

    if (commit && text.isNotEmpty() && track >= 0 && track < (int) project.tracks.size()
        && text != project.tracks[(size_t) track].name)
    {
        pushUndo();
        {
            const brenvo::ScopedLock hold (project.lock);
            project.tracks[(size_t) track].name = text;
        }
        unsavedChanges = true;
        repaint();
    }
    if (isShowing())
        grabKeyboardFocus();
}
