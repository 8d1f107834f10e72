/*
 * Settles which envelope a track can show, names it, finds its points and maps values to row
 * pixels and back; during playback it also writes moved effect values into the lanes. laneTitle
 * resolves the wanted target itself, while lanePointsOf expects one that resolveLaneTarget has
 * already settled. Recording relies on the caller passing the same two maps on each tick of a
 * pass, because a change is measured against the value stored there.
 */
#include "arrangement/AutomationLanes.h"

#include "effects/EffectTypes.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
constexpr float laneMargin = 8.0f;
constexpr float hitRadius = 10.0f;
constexpr int watchedValues = 2 + numEffectParams; // strength, level, parameters
constexpr float touchThreshold = 0.0005f;

bool validTrack (const std::vector<Track>& tracks, int track) noexcept
{
    return track >= 0 && track < (int) tracks.size();
}

const Effect* findEffect (const Track& track, int effectId) noexcept
{
    for (auto& e : track.effects)
        if (e.id == effectId)
            return &e;
    return nullptr;
}

float watchedValue (const EffectParams& p, int index) noexcept
{
    if (index == 0)
        return p.strength.load();
    if (index == 1)
        return p.level.load();
    return p.params[(size_t) (index - 2)].load();
}
} // namespace

AutomationTarget resolveLaneTarget (const std::vector<Track>& tracks, int track, AutomationTarget wanted) noexcept
{
    if (wanted.target == 1)
        return { 1, 0 };
    if (wanted.target < 2)
        return {};
    // The track index is checked first, since the effect search indexes the vector with it.
    if (! validTrack (tracks, track) || findEffect (tracks[(size_t) track], wanted.effectId) == nullptr)
        return {};
    return wanted;
}

juce::String effectTitle (const Effect& effect)
{
    return effect.name.isNotEmpty() ? effect.name : effectTypeInfo (effect.type).name;
}

juce::String laneTitle (const std::vector<Track>& tracks, int track, AutomationTarget wanted)
{
    const auto resolved = resolveLaneTarget (tracks, track, wanted);
    if (resolved.target == 0)
        return "Hlasitost";
    if (resolved.target == 1)
        return "Panorama";

    // A resolved target of 2 or more means the track and its effect were both found, so neither
    // lookup can fail here.
    const auto& effect = *findEffect (tracks[(size_t) track], resolved.effectId);
    juce::String what;
    if (resolved.target == 2)
        what = juce::String::fromUTF8 ("síla");
    else if (resolved.target == 3)
        what = "hlasitost";
    else
    {
        const int n = resolved.target - 4;
        const auto& info = effectTypeInfo (effect.type);
        // Plug-in parameters and numbers past the type's own list get the general word, which also
        // keeps the index inside info.params.
        what = n < info.paramCount && effect.type != EffectType::plugin ? info.params[(size_t) n].name : "hodnota";
    }
    return effectTitle (effect) + juce::String::fromUTF8 (" – ") + what;
}

const std::vector<AutomationPoint>* lanePointsOf (const Track& track, AutomationTarget resolved)
{
    if (resolved.target == 0)
        return &track.autoVolume;
    for (auto& lane : track.autoLanes)
        if (lane.target == resolved.target && lane.effect == resolved.effectId)
            return &lane.points;
    return nullptr;
}

LaneScale laneScale (const TimelineGeometry& geo, int track) noexcept
{
    return { geo.trackTop (track) + laneMargin, geo.trackHeight (track) - 2.0f * laneMargin };
}

float laneValueToY (const TimelineGeometry& geo, int track, float value) noexcept
{
    return laneScale (geo, track).y (value);
}

float laneYToValue (const TimelineGeometry& geo, int track, float y) noexcept
{
    const float span = geo.trackHeight (track) - 2.0f * laneMargin;
    // A row of 16 px or less has no room between its margins; returning here avoids dividing by
    // zero or flipping the scale.
    if (! (span > 0.0f))
        return 0.0f;
    // In a row at 100 with height 56 the span is 40, so y 118 gives 1 - 10 / 40 = 0.75; a y in the
    // margins or beyond clamps to 0 or 1.
    return juce::jlimit (0.0f, 1.0f, 1.0f - (y - geo.trackTop (track) - laneMargin) / span);
}

int envelopePointAt (const TimelineGeometry& geo, const std::vector<AutomationPoint>& points, int track,
                     juce::Point<float> p)
{
    int best = -1;
    float bestDistance = hitRadius;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> at (geo.timeToX (points[i].time), laneValueToY (geo, track, points[i].value));
        const float d = at.getDistanceFrom (p);
        // Starting from the hit radius, each closer point tightens the limit, and the strict
        // comparison lets the earlier of two equal ones win.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = (int) i;
        }
    }
    return best;
}

//==============================================================================
bool recordAutomationTick (Track& track, double position, TouchRecording state)
{
    bool wrote = false;
    for (size_t e = 0; e < track.effects.size(); ++e)
    {
        const auto params = track.effects[e].params;
        const int effectId = track.effects[e].id;
        if (params == nullptr)
            continue;

        for (int index = 0; index < watchedValues; ++index)
        {
            const float value = watchedValue (*params, index);
            // Level of effect 3 becomes 301; keys of different effects stay apart only while
            // watchedValues is at most 100.
            const int key = effectId * 100 + index;

            const auto last = state.lastValues.find (key);
            if (last == state.lastValues.end())
            {
                // The first sighting only sets the baseline, so an untouched knob writes no point
                // when a pass begins.
                state.lastValues[key] = value;
                continue;
            }
            // The baseline stays put on a small change, so slow drift adds up: from 0.5, a tick at
            // 0.5003 writes nothing but 0.5006 does. The touch ends here, and the next move starts
            // a new one.
            if (std::abs (value - last->second) < touchThreshold)
            {
                state.touchStart.erase (key);
                continue;
            }

            // Adding 2 turns the watched index into the lane's target number: strength 0 becomes
            // 2, parameter 3 at index 5 becomes 7.
            auto& points = *track.lanePoints (index + 2, effectId, true);
            // Until the touch the effect kept the value it had, not whatever the lane defaults to.
            if (points.empty())
                points.push_back ({ 0.0, last->second, 1 });

            // try_emplace keeps the start already stored, so only the first move of a touch sets
            // it.
            const double from = state.touchStart.try_emplace (key, position).first->second;
            // A touch begun at 2.0 and now at 2.5 clears that whole stretch, including points its
            // own earlier ticks wrote. If the position has jumped back before the start, nothing
            // matches.
            points.erase (std::remove_if (points.begin(), points.end(),
                                          [from, position] (const AutomationPoint& p)
                                          { return p.time >= from && p.time <= position; }),
                          points.end());
            // Inserting before the first later point keeps a time-ordered list in order; with none
            // later, the point goes at the end.
            const auto at = std::find_if (points.begin(), points.end(),
                                          [position] (const AutomationPoint& p) { return p.time > position; });
            points.insert (at, { position, value, 0 });

            last->second = value;
            wrote = true;
        }
    }
    return wrote;
}
} // namespace brenvo
