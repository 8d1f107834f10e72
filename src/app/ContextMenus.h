#pragma once

#include "app/ActionMenu.h"
#include "project/PointKey.h"
#include "project/Project.h"

#include <functional>
#include <optional>

// The arrangement's right-click menus as data: the track header, the bar ruler, an empty spot of a
// lane and an automation point. Every builder reads the project as it is now; the items reach the
// main component through these callbacks, which it fills with actions holding a safe pointer to
// it. Tracks travel by uid, so an action finds its track again when it runs.
struct ContextMenuActions
{
    // The display text of the first key bound to a command id; empty when unset.
    std::function<juce::String (const juce::String& commandId)> keyText;

    // Track header
    std::function<void (int trackUid)> openEffects, rename, showInput, toggleMute, toggleSolo, deleteTrack;
    std::function<void (int trackUid, int step)> moveTrack;
    std::function<void (int trackUid, int type)> setInstrument;
    std::function<void (int trackUid, juce::uint32 argb)> setColour;
    std::function<void (int trackUid, float height)> setHeight;
    std::function<void()> addTrack;

    // Ruler and empty spot
    std::function<void (double time)> setPlayhead, addMarker;
    std::function<void (double time, bool loopStart)> setLoopEdge;
    std::function<void()> toggleLoop, zoomToFit;
    std::function<void (double time, double length)> insertGap;
    std::function<void (int bar)> openTempoDialog;
    std::function<void (int mode)> setSnap;
    std::function<void (int trackUid, double time)> paste, importAudio, newMidiClip;

    // Automation point: the list is found again from the track, the target and the effect id, and
    // the point in it by its time and value (touch recording may shift it meanwhile).
    struct PointRef
    {
        int trackUid = 0, target = 0, effectId = 0;
        brenvo::PointKey point;
    };
    std::function<void (PointRef, float capturedValue)> askPointValue;
    std::function<void (PointRef, int curve)> setCurve;
    std::function<void (PointRef)> deletePoint, clearEnvelope;
};

namespace contextmenus
{
// Minimum widths of the shown menus.
constexpr int trackMenuWidth = 230, pointMenuWidth = 230, rulerMenuWidth = 250, emptyMenuWidth = 250;

struct TrackHeight
{
    const char* name; // UTF-8
    float height;
};
constexpr TrackHeight trackHeights[] { { "Malá", 52.0f }, { "Normální", 76.0f }, { "Velká", 120.0f }, { "Obrovská", 220.0f } };

// Empty (no items) when the index names no track.
ActionMenu trackMenu (const brenvo::Project&, int track, const ContextMenuActions&);
ActionMenu rulerMenu (const brenvo::Project&, double time, int snapMode, const ContextMenuActions&);
ActionMenu emptySpotMenu (const brenvo::Project&, int track, double time, bool clipboardHasClip, const ContextMenuActions&);
// target 0 is the track volume, any other an automation lane of that target and effect id.
ActionMenu pointMenu (const brenvo::Project&, int track, int point, int target, int effectId, const ContextMenuActions&);
// The point's reference; its key's index is -1 when the track, list or point does not exist.
ContextMenuActions::PointRef pointRefOf (const brenvo::Project&, int track, int point, int target, int effectId);
// The list and the point's index in it now; null and -1 when either went.
std::pair<std::vector<brenvo::AutomationPoint>*, int> findRefPoint (brenvo::Project&, int track, const ContextMenuActions::PointRef&);

// The seconds that n bars take from the bar holding `time`.
double gapLength (const std::vector<brenvo::TempoPoint>& tempoMap, double time, int bars);

// The prompt's text as a point value 0 … 1: a comma reads as a decimal point, text that does not
// begin with a finite number reads as 0; nothing for text that is empty once trimmed.
std::optional<float> readPointValue (const juce::String& text);
// The prompt's first text for a value: the percentage, rounded half to even.
juce::String pointValueText (float value);

// The point list of a track's volume (target 0) or lane; null when the lane is missing.
const std::vector<brenvo::AutomationPoint>* pointsOf (const brenvo::Track&, int target, int effectId);
} // namespace contextmenus
