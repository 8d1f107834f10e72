#pragma once

#include "arrangement/TimelineGeometry.h"
#include "project/Project.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace brenvo
{
// What an envelope drives: 0 the track volume, 1 its pan, 2 an effect's strength, 3 its level,
// 4 + n its parameter n. Effect targets name the effect by id; volume and pan carry 0.
struct AutomationTarget
{
    int target = 0;
    int effectId = 0;

    bool operator== (const AutomationTarget& o) const noexcept { return target == o.target && effectId == o.effectId; }
    bool operator!= (const AutomationTarget& o) const noexcept { return ! operator== (o); }
};

// The arrangement's one target as it applies to a track: an effect the track's chain lacks (or a
// track that does not exist) falls back to volume, without forgetting the wanted target.
AutomationTarget resolveLaneTarget (const std::vector<Track>& tracks, int track, AutomationTarget wanted) noexcept;

// The effect's own name, else its type's.
juce::String effectTitle (const Effect& effect);

// "Hlasitost", "Panorama" or "<effect> – <what>", of the target as resolved for the track.
juce::String laneTitle (const std::vector<Track>& tracks, int track, AutomationTarget wanted);

// The point list the resolved target edits on the track; null when its lane does not exist yet.
const std::vector<AutomationPoint>* lanePointsOf (const Track& track, AutomationTarget resolved);

// Envelope value 0…1 ↔ y inside a track's row, 8 px clear of its top and bottom.
float laneValueToY (const TimelineGeometry& geo, int track, float value) noexcept;
// The same mapping worked out once, for many values of one row.
struct LaneScale
{
    float top, span;
    float y (float value) const noexcept { return top + span * (1.0f - value); }
};
LaneScale laneScale (const TimelineGeometry& geo, int track) noexcept;
float laneYToValue (const TimelineGeometry& geo, int track, float y) noexcept;

// The point of the list nearest to p and strictly closer than 10 px; the earlier one on a tie; -1.
int envelopePointAt (const TimelineGeometry& geo, const std::vector<AutomationPoint>& points, int track,
                     juce::Point<float> p);

// Paints the track's envelopes in its row: the wanted target's list strongly, the others faintly;
// with the envelope tool on the selected track, also its guide lines, title and point handles.
void drawAutomationLane (juce::Graphics& g, const TimelineGeometry& geo, int track, AutomationTarget wanted);
// Rows whose envelopes look as last drawn reuse that drawing; this forgets every one (tests draw
// a state afresh with it).
void forgetDrawnEnvelopes();

//==============================================================================
// Touch recording of effect knobs while the song plays.

// What one recording pass remembers between timer ticks: the last value of every watched effect
// value and where the present touch of it began. Keys are effect id × 100 + value index (0
// strength, 1 level, 2 + n parameter n).
struct TouchRecording
{
    std::map<int, float>& lastValues;
    std::map<int, double>& touchStart;
};

// One tick over the track's effects at play position `position` (run under the project lock).
// A value that moved by 0.0005 or more since the last tick replaces the points of its present
// touch with one point at the position; an empty lane first gets a hold point at 0 with the old
// value. True when any point was written.
bool recordAutomationTick (Track& track, double position, TouchRecording state);
} // namespace brenvo
