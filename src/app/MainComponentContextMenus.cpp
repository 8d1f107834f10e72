// The arrangement's right-click menus: the track header, the ruler, an empty lane spot and an
// automation point, the edits only they make, and fitting the song into the view.
#include "app/MainComponent.h"

#include "app/ContextMenus.h"
#include "app/ShortcutManager.h"
#include "app/TextPromptOverlay.h"
#include "arrangement/ClipEdits.h"

//==============================================================================
// Opening the menus

ContextMenuActions MainComponent::contextMenuActions()
{
    // The actions outlive this call and may run when the component has gone, so they hold it
    // through a pointer that turns null on deletion.
    juce::Component::SafePointer<MainComponent> self (this);
    // The track of a uid now: -1 when it is gone, which every operation takes as no track.
    const auto at = [self] (int uid) { return self->trackIndexOf (uid); };
    // Opens the next menu or prompt once this one has fully gone.
    const auto later = [self] (std::function<void (MainComponent&)> step)
    {
        juce::MessageManager::callAsync ([self, step] { if (self != nullptr) step (*self); });
    };

    // Track actions carry a uid, not an index, because the track order can change while the menu
    // is open. The index is looked up when the action runs.
    ContextMenuActions ops;
    ops.keyText = [] (const juce::String& id) { return ShortcutManager::instance().shortcutText (id); };

    // The null check must come first in each of these conditions, since at() dereferences self
    // without checking it.
    ops.openEffects = [self, at] (int uid) { if (self != nullptr && at (uid) >= 0) self->fxOpenTable (at (uid)); };
    ops.rename = [self, at] (int uid) { if (self != nullptr && at (uid) >= 0) self->startRename (at (uid)); };
    // The step is relative to the track's place at the time of the click: index 2 with step -1
    // moves to index 1.
    ops.moveTrack = [self, at] (int uid, int step) {
        if (self != nullptr && at (uid) >= 0)
            self->moveTrack (at (uid), at (uid) + step, true);
    };
    ops.setInstrument = [self, at] (int uid, int type) { if (self != nullptr && at (uid) >= 0) self->setTrackInstrument (at (uid), type); };
    // The uid is resolved inside the deferred step, so a track deleted in the meantime is skipped.
    // later has already checked the component by then.
    ops.showInput = [later, at] (int uid) { later ([at, uid] (MainComponent& m) { if (at (uid) >= 0) m.showInputMenu (at (uid)); }); };
    ops.setColour = [self, at] (int uid, juce::uint32 argb) { if (self != nullptr) self->setTrackColour (at (uid), argb); };
    ops.setHeight = [self, at] (int uid, float height) { if (self != nullptr) self->setTrackHeight (at (uid), height); };
    // The last argument picks the flag: 0 is mute and 1 is solo, as in runCommand.
    ops.toggleMute = [self, at] (int uid) { if (self != nullptr && at (uid) >= 0) self->mixToggleFlag (at (uid), 0); };
    ops.toggleSolo = [self, at] (int uid) { if (self != nullptr && at (uid) >= 0) self->mixToggleFlag (at (uid), 1); };
    ops.addTrack = [later] { later ([] (MainComponent& m) { m.showAddTrackMenu(); }); };
    ops.deleteTrack = [self, at] (int uid) { if (self != nullptr && at (uid) >= 0) self->deleteTrack (at (uid)); };

    ops.setPlayhead = [self] (double t) { if (self != nullptr) self->setPlayhead (t); };
    ops.addMarker = [self] (double t) { if (self != nullptr) self->addMarker (t); };
    // The menu passes the time first, while setLoopEdge takes the edge first.
    ops.setLoopEdge = [self] (double t, bool start) { if (self != nullptr) self->setLoopEdge (start, t); };
    ops.toggleLoop = [self] { if (self != nullptr) self->toggleLoop(); };
    ops.insertGap = [self] (double t, double length) { if (self != nullptr) self->insertGap (t, length); };
    ops.openTempoDialog = [later] (int bar) { later ([bar] (MainComponent& m) { m.openTempoDialog (bar); }); };
    ops.setSnap = [self] (int mode) {
        if (self == nullptr)
            return;
        // Snap belongs to the view, so changing it takes no undo step and doesn't mark the song as
        // unsaved.
        self->timeline.view.snap = mode;
        self->repaint();
    };
    ops.zoomToFit = [self] { if (self != nullptr) self->zoomToFit(); };
    // Passes the clicked time and track, unlike the keyboard's paste command, which gives -1 for
    // both.
    ops.paste = [self, at] (int uid, double t) { if (self != nullptr && at (uid) >= 0) self->pasteAt (t, at (uid)); };
    ops.importAudio = [later, at] (int uid, double t) {
        later ([at, uid, t] (MainComponent& m) { if (at (uid) >= 0) m.importAudio (t, at (uid)); });
    };
    // Needs no index check here, because newMidiClipAt turns a negative track away.
    ops.newMidiClip = [self, at] (int uid, double t) { if (self != nullptr) self->newMidiClipAt (at (uid), t); };

    ops.askPointValue = [later] (ContextMenuActions::PointRef ref, float value) {
        later ([ref, value] (MainComponent& m) { m.askPointValue (ref, value); });
    };
    ops.setCurve = [self] (ContextMenuActions::PointRef ref, int curve) {
        if (self != nullptr)
            self->editEnvPoints (ref, [curve] (std::vector<brenvo::AutomationPoint>& points, int point) {
                // A negative index means the point was not found, and the curve change is then
                // dropped.
                if (point >= 0)
                    points[(size_t) point].curve = curve;
            });
    };
    ops.deletePoint = [self] (ContextMenuActions::PointRef ref) {
        if (self != nullptr)
            self->editEnvPoints (ref, [] (std::vector<brenvo::AutomationPoint>& points, int point) {
                // Without this check, an index of -1 would make erase work on an iterator before
                // the start of the vector.
                if (point >= 0)
                    points.erase (points.begin() + point);
            });
    };
    ops.clearEnvelope = [self] (ContextMenuActions::PointRef ref) {
        // Clears the whole envelope and ignores the point index, so it works even if the clicked
        // point has gone.
        if (self != nullptr)
            self->editEnvPoints (ref, [] (std::vector<brenvo::AutomationPoint>& points, int) { points.clear(); });
    };
    return ops;
}

// The common way to the screen for the menus below. The menu and its actions are stored before it
// is shown.
void MainComponent::showContextMenu (const ActionMenu& menu, int minimumWidth)
{
    lastShownMenu = menu.menu;
    lastShownActions = menu.actions;
    showActionMenuAtMouse (menu, minimumWidth);
}

void MainComponent::showTrackMenu (int track)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    timeline.view.selectedTrack = track;
    repaint();
    showContextMenu (contextmenus::trackMenu (project, track, contextMenuActions()), contextmenus::trackMenuWidth);
}

void MainComponent::showRulerMenu (double time)
{
    showContextMenu (contextmenus::rulerMenu (project, time, timeline.view.snap, contextMenuActions()),
                     contextmenus::rulerMenuWidth);
}

void MainComponent::showEmptyMenu (int track, double time)
{
    timeline.view.selectedTrack = track;
    // The spot holds no clip, so the old selection is dropped. The delete command acts on
    // selectedClip and would otherwise still be given the earlier clip.
    timeline.view.selectedClip = {};
    menuTime = time;
    repaint();
    showContextMenu (contextmenus::emptySpotMenu (project, track, time, clipboard != nullptr, contextMenuActions()),
                     contextmenus::emptyMenuWidth);
}

void MainComponent::showEnvPointMenu (int track, int point, int target, int effectId)
{
    showContextMenu (contextmenus::pointMenu (project, track, point, target, effectId, contextMenuActions()),
                     contextmenus::pointMenuWidth);
}

//==============================================================================
// The edits only these menus make: each one undo step

void MainComponent::setTrackColour (int track, juce::uint32 argb)
{
    // Comes before the change, so that undo brings the old colour back.
    pushUndo();
    if (track >= 0 && track < (int) project.tracks.size())
    {
        const brenvo::ScopedLock hold (project.lock);
        project.tracks[(size_t) track].colour = argb;
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::setTrackHeight (int track, float height)
{
    pushUndo();
    if (track >= 0 && track < (int) project.tracks.size())
    {
        const brenvo::ScopedLock hold (project.lock);
        project.tracks[(size_t) track].height = height;
    }
    unsavedChanges = true;
    // Track heights shape the layout, so it is worked out again before painting; a new colour
    // needs only the repaint.
    resized();
    repaint();
}

// Finds the envelope again from the reference and hands its points to the change under the project
// lock. The change must cope with a negative point index, which can come with a valid envelope.
void MainComponent::editEnvPoints (ContextMenuActions::PointRef ref,
                                   const std::function<void (std::vector<brenvo::AutomationPoint>&, int point)>& change)
{
    pushUndo();
    // A null points pointer means the envelope was not found, and the change is then not called.
    if (const auto [points, point] = contextmenus::findRefPoint (project, trackIndexOf (ref.trackUid), ref); points != nullptr)
    {
        const brenvo::ScopedLock hold (project.lock);
        change (*points, point);
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::newMidiClipAt (int track, double time)
{
    if (track < 0)
        return;
    auto& view = timeline.view;
    // newClip is given the undo history, so no pushUndo is made here. It also receives the view's
    // selected track and clip.
    const auto result = brenvo::newClip (project, undoHistory, track, time, view.selectedTrack, view.selectedClip);
    // If nothing was created, the song isn't marked as unsaved and the bottom tab stays as it is.
    if (! result.changed)
        return;
    unsavedChanges = true;
    // A negative tab means the panel should stay on its current one.
    if (result.bottomTab >= 0)
        setBottomTab (result.bottomTab);
    repaint();
}

//==============================================================================
// Fitting the whole song

void MainComponent::zoomToFit()
{
    // The floor of 8 seconds keeps an empty song from dividing by zero and a very short one from
    // being stretched across the view.
    const double end = std::max (projectEnd(), 8.0);
    // Using 0.94 of the width leaves some room after the end. With a width of 1000, a 100 s song
    // gets 9.4 pixels per second, and an empty one 117.5, before the limits apply. At the lower
    // limit, a very long song may still not fit.
    timeline.view.pixelsPerSecond = juce::jlimit (brenvo::TimelineMetrics::minFitZoom, brenvo::TimelineMetrics::maxFitZoom,
                                                  0.94 * timelineRect.getWidth() / end);
    timeline.view.viewStart = 0.0;
    // Comes after the new zoom and start are set, so that the scroll position is checked against
    // them.
    clampScroll();
    repaint();
}
