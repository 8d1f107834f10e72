#pragma once

#include "app/ActionMenu.h"
#include "project/ProjectRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The effect panels' menus as data: adding an effect, copying or linking effects from another
// track, and the menu of one effect. Their items reach the chain operations through these
// callbacks, which the main component fills with actions that hold a safe pointer to it. Tracks
// travel by uid, so an action finds its track again when it runs (a gone track is index -1).
struct EffectMenuActions
{
    std::function<void (int trackUid, int type)> addBuiltin;
    std::function<void (int trackUid, const juce::PluginDescription&)> addPlugin;
    std::function<void()> scanPlugins;
    std::function<void (int targetUid, int sourceUid, int effectId, bool linked)> copyEffects;
    std::function<void (std::shared_ptr<brenvo::EffectParams>)> toggle;
    std::function<void (int trackUid, int effectId)> openEditor, duplicate, unlink, remove;
    std::function<void (int trackUid, int effectId, int step)> move;
};

namespace effectmenus
{
// Up to this many plug-ins the "Pluginy VST3" submenu is one flat list; above it, one submenu
// per manufacturer.
constexpr int flatPluginLimit = 14;

// The ten built-in effects, then the plug-ins (the list in its order) or the scan item.
ActionMenu addMenu (int trackUid, const juce::Array<juce::PluginDescription>& plugins, const EffectMenuActions&);

// A submenu per other track with its effects to copy or link onto the target track.
ActionMenu copyMenu (const std::vector<brenvo::Track>& tracks, int targetTrack, const EffectMenuActions&);

// The menu of one effect; empty (no items) when the track or the effect is not there.
ActionMenu effectMenu (const std::vector<brenvo::Track>& tracks, int track, int effectId, const EffectMenuActions&);
} // namespace effectmenus
