// The menu bar: its seven drop-downs, their items, and the clicks that open them.
#include "app/MainComponent.h"

#include "app/AboutOverlay.h"
#include "app/BlockedPluginsOverlay.h"
#include "app/Layouts.h"
#include "app/PluginScanOverlay.h"
#include "app/ShortcutManager.h"
#include "app/ShortcutsOverlay.h"
#include "effects/plugins/PluginRegistry.h"

// Builds the menu bar's drop-downs, shows them and turns the chosen item id into a call on the
// main component. menuBarMenu() collects the state of the song, undo, clipboard and plug-ins, from
// which buildMenuBarMenu() makes the menu. showMenu() notes the playhead and returns while the
// menu is open, and its callback passes the result to runMenuCommand(). Ids 701 to 799 go on to
// runLayoutCommand(), which looks user layouts up in the list that building menu 5 has refreshed.
// The dialogs opened here close through callbacks that first check whether the window still
// exists.
MenuModel MainComponent::menuBarMenu (int index)
{
    MenuBarState state;
    state.canUndo = undoHistory.canUndo();
    state.canRedo = undoHistory.canRedo();
    state.hasTargetClip = ! targetClip (engine.position.load()).isNone();
    state.clipboardHasClip = clipboard != nullptr;
    state.trackCount = (int) project.tracks.size();
    state.metronomeOn = metronomeOn;
    state.loopOn = project.loopOn;
    state.autoRecordOn = autoRecordOn;
    state.anyPluginBlocked = ! PluginRegistry::instance().getBlockedNames().isEmpty();
    state.transportFloating = transportFloating;
    // The keys are read when the builder asks for them, so the menu shows the current assignment.
    // One command may have several.
    state.keysOf = [] (const juce::String& id)
    {
        juce::StringArray texts;
        for (const auto& key : ShortcutManager::instance().keysFor (id))
            texts.add (ShortcutManager::keyText (key));
        return texts;
    };
    if (index == 5)
    {
        // The list is kept in a member because a layout id is later turned back into an index into
        // it. It is cut to maxListedLayouts, the size of the id range that runLayoutCommand()
        // accepts.
        listedLayouts = brenvo::listLayoutFiles();
        if ((int) listedLayouts.size() > brenvo::maxListedLayouts)
            listedLayouts.resize ((size_t) brenvo::maxListedLayouts);
        state.layoutNames = brenvo::userLayoutNames (listedLayouts);
    }
    return buildMenuBarMenu (index, state);
}

juce::Rectangle<int> MainComponent::menuTitleScreenArea (int index)
{
    // The title rectangles may be fewer than the menus asked for. Such an index gets an empty
    // area.
    if (index < 0 || index >= (int) menuTitleRects.size())
        return {};
    return localAreaToGlobal (menuTitleRects[(size_t) index].getSmallestIntegerContainer());
}

void MainComponent::showMenu (int index)
{
    auto menu = menuBarMenu (index);
    // Playback can go on while the menu is open, so the clip commands use the playhead as it was
    // at this moment.
    menuTime = engine.position.load();
    lastShownMenu = menu;

    juce::Component::SafePointer<MainComponent> self (this);
    // An index above 6 opens its menu under the title with index 6.
    menu.show (juce::PopupMenu::Options()
                   .withTargetScreenArea (menuTitleScreenArea (std::min (index, 6)))
                   .withMinimumWidth (240),
               [self] (int result)
               {
                   // Closing the menu without a choice gives 0, which matches no command and falls
                   // through to the default.
                   if (self != nullptr)
                       self->runMenuCommand (result);
               });
}

void MainComponent::runMenuCommand (int itemId)
{
    const double m = menuTime;
    // A menu command has no mouse position to zoom about, so the middle of the timeline serves
    // instead.
    const auto zoomCentre = timelineRect.getX() + timelineRect.getWidth() / 2.0f;
    const auto fxTitle = menuTitleScreenArea (4);

    switch (itemId)
    {
        case 101: newProject (-1); break;
        // Ids 116 to 118 become the arguments 0 to 2, while 101 passes -1.
        case 116: case 117: case 118: newProject (itemId - 116); break;
        case 102: openProject(); break;
        case 103: saveProject (false, nullptr); break;
        case 104: saveProject (true, nullptr); break;
        case 105: importAudio (-1.0, -1); break;
        case 106: requestQuit(); break;
        case 107: openExport(); break;
        case 119: packProject(); break;
        case 120: openPackage(); break;

        case 201: undo(); break;
        case 202: redo(); break;
        // The target clip is looked up only now, but at the time noted when the menu opened, the
        // same one the command gets.
        case 203: clipCommand ("split", targetClip (m), m); break;
        case 204: clipCommand ("copy", targetClip (m), m); break;
        case 206: clipCommand ("duplicate", targetClip (m), m); break;
        case 207: clipCommand ("delete", targetClip (m), m); break;
        case 208: clipCommand ("muteClip", targetClip (m), m); break;
        case 205: pasteAt (-1.0, -1); break;

        case 301: zoomAbout (1.5, zoomCentre); break;
        // The inverse of the step above: 1.5 times 2/3 is 1, so zooming in and out once comes back
        // to the same scale.
        case 302: zoomAbout (2.0 / 3.0, zoomCentre); break;
        case 303: openAudioSettings(); break;
        case 304: setMixerView (! mixerShown); break;
        case 305: openShortcuts(); break;
        case 306: toggleMetronome(); break;
        case 307: toggleLoop(); break;
        // Uses the playhead at the moment of the choice, not menuTime: during playback the marker
        // lands where the song has got to.
        case 308: addMarker (engine.position.load()); break;

        case 401: showAddTrackMenu(); break;
        case 402: deleteTrack (timeline.view.selectedTrack); break;
        case 403: startRename (timeline.view.selectedTrack); break;
        case 410: freezeTrack (timeline.view.selectedTrack); break;

        case 501: fxOpenTable (timeline.view.selectedTrack); break;
        case 502: fxShowAddMenu (timeline.view.selectedTrack, fxTitle); break;
        case 503: fxShowPresetMenu (timeline.view.selectedTrack, fxTitle); break;
        case 504: openPluginScan(); break;
        case 505: openBlockedPlugins(); break;
        case 506: toggleAutomationRecord(); break;

        case 601: showAbout(); break;
        case 602: checkUpdateNow(); break;

        default:
            if (itemId >= 701 && itemId <= 799)
                runLayoutCommand (itemId);
            break;
    }
}

//==============================================================================
// Dialogs of the menus

void MainComponent::openBlockedPlugins()
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<BlockedPluginsOverlay> (PluginRegistry::instance().getBlockedNames(), [self] (int choice)
    {
        // The registry does not belong to the window, so the plug-ins are unblocked even if the
        // window has gone. Closing the dialog does need the window.
        if (choice == 0)
            PluginRegistry::instance().unblockAll();
        if (self != nullptr)
            self->closeOverlay();
    }));
}

void MainComponent::showAbout()
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<AboutOverlay> ([self] (int)
    {
        if (self != nullptr)
            self->closeOverlay();
    }));
}

void MainComponent::openShortcuts()
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<brenvo::ShortcutsOverlay> ([self]
    {
        if (self != nullptr)
            self->closeOverlay();
    }));
}
