// Effect chains: the operations that change them, the menus that offer them, the plug-in and
// pitch-correction windows, and the pitch-correction groups kept in step.
#include "app/MainComponent.h"

#include "app/PluginScanOverlay.h"
#include "app/WindowPlacement.h"
#include "effects/EffectSlots.h"
#include "effects/TuneFx.h"
#include "effects/plugins/PluginEffect.h"
#include "effects/plugins/PluginRegistry.h"
#include "effects/plugins/PluginWindow.h"
#include "platform/WindowOwner.h"
#include "project/EffectEdits.h"
#include "project/ProcessorPreparation.h"
#include "tune/TuneEditor.h"

#include <algorithm>

namespace
{
// Changes effect chains, builds the menus that ask for those changes and keeps the effect windows.
// A change to a chain builds and prepares what enters it first, then calls pushUndo, and holds
// project.lock just for the edit itself. Menu actions carry track uids, which effectMenuActions
// turns into indexes when an item is chosen. Open windows are owned by pluginWindows under their
// effect id, while pluginWindowOrder remembers when each was opened, so that raisePluginWindows
// can restack them.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

void flipOn (brenvo::EffectParams& params)
{
    bool was = params.on.load();
    // A failed exchange reloads was, so the flip applies to the value really there. If was is true
    // and another thread stores false first, the exchange fails, was becomes false, and the next
    // pass stores true. A separate load and store could lose one of the two changes.
    while (! params.on.compare_exchange_weak (was, ! was))
    {
    }
}
} // namespace

//==============================================================================
// Chain operations

// Effects entering a chain are sized for the engine's rate here, on the message thread, before
// the audio thread can reach them. A plug-in asked for another rate than its instance runs at
// is prepared again at once, instead of passing its first blocks through untouched.
static void prepareEnteringEffects (std::vector<brenvo::Effect>& chain, double rate)
{
    brenvo::prepareChain (chain, rate);
    for (auto& effect : chain)
        if (auto* plugin = dynamic_cast<brenvo::PluginEffect*> (effect.processor.get()))
            plugin->service();
}

void MainComponent::appendEffect (int track, brenvo::Effect effect)
{
    // A chain of one, because prepareEnteringEffects works on a vector. It outlives the locked
    // block, so an effect that found no track is destroyed after the lock is released.
    std::vector<brenvo::Effect> entering;
    entering.push_back (std::move (effect));
    prepareEnteringEffects (entering, project.processingRate.load());

    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        if (track >= 0 && track < (int) project.tracks.size())
            project.tracks[(size_t) track].effects.push_back (std::move (entering.front()));
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::addBuiltinEffect (int track, int type)
{
    // nextId holds the last id given out, hence the increment first: at 41, the new effect gets
    // 42.
    appendEffect (track, brenvo::makeEffect (type, ++project.nextId));
}

void MainComponent::addPluginEffect (int track, const juce::PluginDescription& description)
{
    const int id = ++project.nextId;
    juce::String error;
    auto effect = PluginRegistry::instance().makePluginEffect (description, id, error);
    // A null processor means the plug-in did not load. Returning before appendEffect leaves the
    // chain and the undo history as they were; the id already taken is simply not used.
    if (effect.processor == nullptr)
    {
        showMessage (cz ("Plugin se nepodařilo načíst"),
                     description.name + ": " + (error.isNotEmpty() ? error : cz ("neznámá chyba")), {});
        return;
    }
    appendEffect (track, std::move (effect));
}

void MainComponent::copyEffectsToTrack (int targetTrack, int sourceTrack, int effectId, bool linked)
{
    // Copies are made and prepared while the audio thread can still run, and the locked edit then
    // takes them over, with project.lastLink updated under the same lock if it needs to be.
    auto copies = brenvo::makeEffectCopies (project.tracks, targetTrack, sourceTrack, effectId, linked, project.nextId);
    prepareEnteringEffects (copies.copies, project.processingRate.load());

    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        brenvo::copyEffectsEdit (project.tracks, std::move (copies), project.lastLink);
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::duplicateTrackEffect (int track, int effectId)
{
    const int id = ++project.nextId;
    // The duplicate gets its own id and is prepared before the lock; effectId still names the
    // original for the edit.
    std::vector<brenvo::Effect> entering { brenvo::makeDuplicate (project.tracks, track, effectId, id) };
    prepareEnteringEffects (entering, project.processingRate.load());

    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        brenvo::duplicateEffectEdit (project.tracks, track, effectId, std::move (entering.front()));
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::unlinkEffect (int track, int effectId)
{
    // Made ahead of the lock, so that the locked part only has to hand it over.
    auto own = brenvo::ownParamsFor (project.tracks, track, effectId);
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        brenvo::unlinkEffectEdit (project.tracks, track, effectId, std::move (own));
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::moveEffect (int track, int effectId, int step)
{
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        brenvo::moveEffectEdit (project.tracks, track, effectId, step);
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::removeEffect (int track, int effectId)
{
    pushUndo();
    // Declared outside the locked block on purpose: inside it, the effects' destructors, a
    // plug-in's teardown among them, could run while the lock is held.
    std::vector<brenvo::Effect> removed;
    {
        const brenvo::ScopedLock hold (project.lock);
        removed = brenvo::removeEffectEdit (project.tracks, track, effectId);
    }
    removed.clear(); // the undo snapshot holds them; whatever was their last owner ends out of the lock
    unsavedChanges = true;
    repaint();
}

void MainComponent::toggleEffect (std::shared_ptr<brenvo::EffectParams> params)
{
    // Works on the parameter block itself, so it needs no track or effect lookup. The flip is
    // atomic and takes neither project.lock nor an undo step.
    if (params != nullptr)
        flipOn (*params);
    unsavedChanges = true;
    repaint();
}

//==============================================================================
// Effect menus

EffectMenuActions MainComponent::effectMenuActions()
{
    // A menu can outlive this component; the SafePointer then reads as null. The at helper uses
    // self unchecked, so each action has to test self before calling it.
    juce::Component::SafePointer<MainComponent> self (this);
    // The track of a uid now: -1 when it is gone, which every operation takes as no track.
    const auto at = [self] (int uid) { return self->trackIndexOf (uid); };

    EffectMenuActions ops;
    // The uid is resolved on choice, not when the menu is built: if a track was at index 2 and the
    // one at index 0 has gone since, the action gets index 1.
    ops.addBuiltin = [self, at] (int uid, int type) { if (self != nullptr) self->addBuiltinEffect (at (uid), type); };
    ops.addPlugin = [self, at] (int uid, const juce::PluginDescription& d) { if (self != nullptr) self->addPluginEffect (at (uid), d); };
    ops.scanPlugins = [self] { if (self != nullptr) self->openPluginScan(); };
    ops.copyEffects = [self, at] (int targetUid, int sourceUid, int effectId, bool linked) {
        if (self != nullptr)
            self->copyEffectsToTrack (at (targetUid), at (sourceUid), effectId, linked);
    };
    // The flip reaches the effect even when the window is gone: the menu holds its block.
    ops.toggle = [self] (std::shared_ptr<brenvo::EffectParams> params) {
        if (self != nullptr)
            self->toggleEffect (std::move (params));
        else if (params != nullptr)
            flipOn (*params);
    };
    ops.openEditor = [self, at] (int uid, int effectId) { if (self != nullptr) self->fxOpenPluginEditor (at (uid), effectId); };
    ops.duplicate = [self, at] (int uid, int effectId) { if (self != nullptr) self->duplicateTrackEffect (at (uid), effectId); };
    ops.unlink = [self, at] (int uid, int effectId) { if (self != nullptr) self->unlinkEffect (at (uid), effectId); };
    ops.remove = [self, at] (int uid, int effectId) { if (self != nullptr) self->removeEffect (at (uid), effectId); };
    ops.move = [self, at] (int uid, int effectId, int step) { if (self != nullptr) self->moveEffect (at (uid), effectId, step); };
    return ops;
}

void MainComponent::fxShowAddMenu (int track, juce::Rectangle<int> area)
{
    // An index outside the list gives uid 0 instead of reading past the vector.
    const int uid = track >= 0 && track < (int) project.tracks.size() ? project.tracks[(size_t) track].uid : 0;
    const auto menu = effectmenus::addMenu (uid, PluginRegistry::instance().getEffectPlugins(), effectMenuActions());
    lastShownMenu = menu.menu;
    showActionMenu (menu, area, 380);
}

void MainComponent::fxShowCopyMenu (int track, juce::Rectangle<int> area)
{
    const auto menu = effectmenus::copyMenu (project.tracks, track, effectMenuActions());
    lastShownMenu = menu.menu;
    showActionMenu (menu, area, 300);
}

void MainComponent::fxShowEffectMenu (int track, int effectId, juce::Rectangle<int> area)
{
    const auto menu = effectmenus::effectMenu (project.tracks, track, effectId, effectMenuActions());
    // Leaving here keeps lastShownMenu at the last menu that was really shown.
    if (menu.menu.items.empty())
        return;
    lastShownMenu = menu.menu;
    showActionMenu (menu, area, 260);
}

//==============================================================================
// Plug-in and pitch-correction windows

void MainComponent::fxOpenPluginEditor (int track, int effectId)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    const auto& t = project.tracks[(size_t) track];
    const auto it = std::find_if (t.effects.begin(), t.effects.end(), [effectId] (const brenvo::Effect& e) { return e.id == effectId; });
    if (it == t.effects.end())
        return;
    const auto& effect = *it;

    // Which cast succeeds decides the kind of window. Casting a null processor gives null too, so
    // an effect whose plug-in is absent ends in the message below. The results share ownership of
    // the processor with the chain.
    auto tune = std::dynamic_pointer_cast<brenvo::TuneFx> (effect.processor);
    auto plugin = std::dynamic_pointer_cast<brenvo::PluginEffect> (effect.processor);
    if (tune == nullptr && plugin == nullptr)
    {
        showMessage (cz ("Plugin není načtený"), cz ("Tenhle plugin se nepodařilo načíst, možná už není v počítači nainstalovaný."), {});
        return;
    }
    // One window per effect: a second request brings the open one forward, with keyboard focus.
    if (const auto open = pluginWindows.find (effectId); open != pluginWindows.end())
    {
        open->second->toFront (true);
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    const auto title = effect.name + cz (" – ") + t.name;
    // Erasing the entry destroys the window that pluginWindows owns, so whoever runs this callback
    // must not touch the window afterwards.
    auto onClose = [self, effectId] {
        if (self != nullptr)
            self->pluginWindows.erase (effectId);
    };

    std::unique_ptr<brenvo::PluginWindow> window;
    if (tune != nullptr)
    {
        // The editor's callbacks read the project when called, so its lists follow later track
        // changes; once this component is gone they return empty lists.
        auto editor = std::make_unique<TuneEditor> (
            tune, effect.params,
            [self] {
                if (self != nullptr)
                {
                    self->unsavedChanges = true;
                    self->repaint();
                }
            },
            [self] { return self != nullptr ? brenvo::midiTrackList (self->project.tracks) : std::vector<std::pair<int, juce::String>> {}; },
            [self] { return self != nullptr ? brenvo::tuneGroupMembers (self->project.tracks) : std::array<juce::StringArray, 5> {}; });
        window = std::make_unique<brenvo::PluginWindow> (title, tune, std::move (editor), true, std::move (onClose));
    }
    else
    {
        window = brenvo::openPluginWindow (title, plugin, std::move (onClose));
    }
    // Checked before pluginWindows[effectId] below, which would otherwise create an entry holding
    // no window.
    if (window == nullptr)
        return;

    auto& stored = pluginWindows[effectId];
    stored = std::move (window);
    // The counter grows with each window opened, and bringing one forward does not change its
    // number.
    pluginWindowOrder[effectId] = ++pluginWindowCounter;
    placePluginWindow (*stored);
    // Clicks into the main window's panels never reach raisePluginWindows: the window manager
    // keeps the window above the main window instead.
    brenvo::keepAboveOwner (*stored, *this);
    // Shown last, once its position and its owner are set.
    stored->showPlaced();
}

void MainComponent::placePluginWindow (juce::Component& window)
{
    // The new window is already stored, so it counts itself: the first one open is placed with
    // cascadeOffset (1). The shift can push it past an edge, so the display constraint has to
    // follow it.
    window.setTopLeftPosition (window.getPosition() + cascadeOffset ((int) pluginWindows.size()));
    constrainToDisplay (window);
}

void MainComponent::raisePluginWindows()
{
    if (pluginWindows.empty())
        return;

    std::vector<std::pair<int, juce::Component*>> shown;
    for (auto& [id, window] : pluginWindows)
        if (window != nullptr && window->isVisible())
        {
            const auto order = pluginWindowOrder.find (id);
            shown.emplace_back (order != pluginWindowOrder.end() ? order->second : 0, window.get());
        }
    // Raised from oldest to newest, because each toFront covers the ones before: numbers 3, 1, 2
    // are raised as 1, 2, 3 and the newest ends on top. A window without a number counts as 0 and
    // goes lowest. Passing false leaves the keyboard focus where it is.
    std::stable_sort (shown.begin(), shown.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : shown)
        entry.second->toFront (false);
}

void MainComponent::openPluginScan()
{
    juce::Component::SafePointer<MainComponent> self (this);
    // The callback's number is ignored: the overlay closes whatever the result.
    showOverlay (std::make_unique<brenvo::PluginScanOverlay> ([self] (int)
    {
        if (self != nullptr)
            self->closeOverlay();
    }));
}

void MainComponent::syncTuneGroups()
{
    // The namespace is required, since the plain name would find this method. The snapshots are a
    // member and so last from one call to the next; a repaint follows only when the call reports
    // true.
    if (brenvo::syncTuneGroups (project.tracks, tuneGroupSnapshots))
        repaint();
}
