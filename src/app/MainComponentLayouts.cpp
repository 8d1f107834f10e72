// Window layouts: the layout state to and from its JSON form, the built-in and user layouts and
// the commands of the menu "Rozložení".
#include "app/MainComponent.h"

#include "app/Layouts.h"
#include "app/TextPromptOverlay.h"
#include "app/WindowPlacement.h"
#include "effects/TuneFx.h"
#include "effects/plugins/PluginEffect.h"
#include "effects/plugins/PluginWindow.h"

namespace
{
// The Czech texts are UTF-8 literals. juce::String's plain const char* constructor expects ASCII,
// so accented letters have to come through fromUTF8().
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

// Packs the window's layout choices into a var of the form applyLayout() takes. Open plug-in
// windows are added on request, by their place in the song. saveLayoutFile() leaves them out, so a
// named layout does not depend on one song's effects.
juce::var MainComponent::layoutToVar (bool withPluginWindows) const
{
    brenvo::LayoutState state;
    state.mainRatio = mainRatio;
    state.autoRatio = autoRatio;
    state.bottomCollapsed = bottomCollapsed;
    state.transportFloating = transportFloating;
    state.transportFloatPos = transportFloatPos;
    state.bottomTab = bottomTab;
    state.mixerMode = mixerShown;
    auto layout = brenvo::layoutStateToVar (state);

    if (withPluginWindows)
    {
        std::vector<brenvo::LayoutWindow> windows;
        for (const auto& [effectId, window] : pluginWindows)
        {
            if (window == nullptr)
                continue;
            const auto at = window->getScreenPosition();
            // Windows are keyed by effect id but stored by position: the third effect of the first
            // track becomes track 0, effect 2. A window whose id is in no chain matches nothing
            // and is left out.
            for (size_t t = 0; t < project.tracks.size(); ++t)
            {
                const auto& chain = project.tracks[t].effects;
                for (size_t e = 0; e < chain.size(); ++e)
                    if (chain[e].id == effectId)
                        windows.push_back ({ (int) t, (int) e, at.x, at.y });
            }
        }
        // Relies on layoutStateToVar() returning an object, since getDynamicObject() gives null
        // for other kinds of var.
        layout.getDynamicObject()->setProperty ("pluginWindows", brenvo::layoutWindowsToVar (windows));
    }
    return layout;
}

// The values go into a separate state first, so a layout that applyLayoutValue() refuses leaves
// the window untouched. Whether the new layout counts as an unsaved change is left to the caller.
void MainComponent::applyLayout (const juce::var& layout, bool withPluginWindows)
{
    brenvo::LayoutState state;
    state.mainRatio = mainRatio;
    state.autoRatio = autoRatio;
    if (! brenvo::applyLayoutValue (layout, state))
        return;

    mainRatio = state.mainRatio;
    autoRatio = state.autoRatio;
    bottomCollapsed = state.bottomCollapsed;
    transportFloating = state.transportFloating;
    transportFloatPos = state.transportFloatPos;
    setBottomTab (state.bottomTab);
    if (state.mixerMode != mixerShown)
        setMixerView (state.mixerMode);
    resized();
    repaint();

    if (! withPluginWindows)
        return;

    // Open windows and requests still waiting from an earlier layout both go, so they cannot mix
    // with those of this one.
    pluginWindows.clear();
    waitingLayoutWindows.clear();
    for (const auto& entry : brenvo::layoutWindows (layout))
    {
        // The layout may name tracks or effects that this song does not have, and those entries
        // are skipped. The others change from positions to effect ids, so a waiting request still
        // finds its effect after a reorder.
        if (entry.track < 0 || entry.track >= (int) project.tracks.size())
            continue;
        const auto& chain = project.tracks[(size_t) entry.track].effects;
        if (entry.effect >= 0 && entry.effect < (int) chain.size())
            waitingLayoutWindows.push_back ({ chain[(size_t) entry.effect].id, { entry.x, entry.y } });
    }
    openWaitingLayoutWindows();
}

void MainComponent::openWaitingLayoutWindows()
{
    // The loop below can add to waitingLayoutWindows, so it walks a list of its own. Walking the
    // member would break its iterators on the first push_back().
    auto waiting = std::move (waitingLayoutWindows);
    waitingLayoutWindows.clear();
    for (const auto& [effectId, position] : waiting)
    {
        int track = -1;
        const brenvo::Effect* effect = nullptr;
        for (size_t t = 0; t < project.tracks.size() && effect == nullptr; ++t)
            for (const auto& e : project.tracks[t].effects)
                if (e.id == effectId)
                {
                    track = (int) t;
                    effect = &e;
                    break;
                }
        // The effect was removed while its request waited, so the request is dropped.
        if (effect == nullptr)
            continue;

        // Still starting: it waits. An effect that has no editor, or whose plug-in did not
        // start, opens nothing and says nothing.
        if (effect->hasKeptState && pendingPluginTotal > 0)
        {
            waitingLayoutWindows.push_back ({ effectId, position });
            continue;
        }
        // The processor's type tells whether there is an editor to open. A null processor fails
        // both casts and is skipped as well.
        if (std::dynamic_pointer_cast<brenvo::PluginEffect> (effect->processor) == nullptr
            && std::dynamic_pointer_cast<brenvo::TuneFx> (effect->processor) == nullptr)
            continue;

        fxOpenPluginEditor (track, effectId);
        // Opening may leave no window, so the map is asked again. keepPosition() comes last, after
        // the window has been moved onto a display.
        if (const auto it = pluginWindows.find (effectId); it != pluginWindows.end() && it->second != nullptr)
        {
            it->second->setTopLeftPosition (position);
            constrainToDisplay (*it->second);
            it->second->keepPosition();
        }
    }
}

void MainComponent::applyLayoutPreset (int n)
{
    // Passing false leaves the plug-in windows as they are, because a preset belongs to no
    // particular song.
    if (n >= 0 && n <= brenvo::defaultLayoutPreset)
        applyLayout (brenvo::layoutPreset (n), false);
    unsavedChanges = true;
}

void MainComponent::askLayoutName()
{
    juce::Component::SafePointer<MainComponent> self (this);
    // The prompt opens from a later message, once the menu command that asked for it has returned.
    // The window may be gone by then, which the SafePointer shows as null.
    juce::MessageManager::callAsync ([self]
    {
        if (self == nullptr)
            return;
        self->showOverlay (std::make_unique<TextPromptOverlay> (
            cz ("Uložit rozložení"), cz ("Název rozložení:"), cz ("Moje rozložení"), cz ("Uložit"),
            [self] (const juce::String& name)
            {
                if (self == nullptr)
                    return;
                self->closeOverlay();
                if (name.isNotEmpty())
                    self->saveLayoutFile (name);
            }));
    });
}

void MainComponent::saveLayoutFile (const juce::String& name)
{
    juce::File written;
    const auto folder = brenvo::layoutsFolder();
    const auto error = brenvo::writeLayoutFile (folder, name, layoutToVar (false), written);
    // The message names the file that was tried, or the folder if the failure came before a file
    // was settled.
    if (error.isNotEmpty())
        showMessage (cz ("Rozložení se nepodařilo uložit"),
                     (written != juce::File() ? written : folder).getFullPathName(), error);
}

void MainComponent::runLayoutCommand (int id)
{
    // Preset ids count up from 701, so 703 applies preset 2.
    if (id >= 701 && id < 701 + brenvo::numLayoutPresets)
    {
        applyLayoutPreset (id - 701);
    }
    else if (id == 790)
    {
        askLayoutName();
    }
    else if (id == 791)
    {
        transportFloating = ! transportFloating;
        // Puts the floating position at the bar's present left edge, 60 pixels below the top bar.
        transportFloatPos = { juce::roundToInt (transportRect.getX()), juce::roundToInt (topBarRect.getBottom() + 60.0f) };
        resized();
        repaint();
    }
    else if (id == 792)
    {
        applyLayoutPreset (brenvo::defaultLayoutPreset);
    }
    else if (id >= brenvo::firstUserLayoutId && id < brenvo::firstUserLayoutId + brenvo::maxListedLayouts)
    {
        // The id is an index into the list made when the menu was built. The file may have been
        // deleted since, so both the index and the file are checked.
        const auto index = (size_t) (id - brenvo::firstUserLayoutId);
        if (index >= listedLayouts.size() || ! listedLayouts[index].existsAsFile())
            return;
        juce::String error;
        const auto layout = brenvo::readLayoutFile (listedLayouts[index], error);
        if (layout.isVoid())
        {
            showMessage (cz ("Rozložení se nepodařilo načíst"), error, listedLayouts[index].getFullPathName());
            return;
        }
        applyLayout (layout, false);
        unsavedChanges = true;
    }
}
