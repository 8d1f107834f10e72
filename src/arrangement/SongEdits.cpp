/*
 * Edits the markers, the loop range and song-wide gaps directly on a Project. Marker ids and the
 * ids of clips cut by a gap come from the same counter, project.nextId. A gap takes three steps:
 * gapSplits finds the clips to cut and reserves ids, insertGapEdit cuts and moves clips and
 * automation, and shiftMarkersAndLoop moves markers and loop edges. All three need the same time,
 * and the last two the same gap, or the song's parts drift against each other.
 */
#include "arrangement/SongEdits.h"

#include "arrangement/ClipEdits.h"
#include "project/ProjectJson.h"

#include <algorithm>

namespace brenvo
{
namespace
{
constexpr double roomForLoop = 0.05;   // a loop edge this close to the other leaves no loop
constexpr int barsOfNewLoop = 4;
constexpr double spanMargin = 0.01;    // a gap at a clip's very edge moves it instead of cutting it
// Lets a clip whose start lies a rounding error before the gap still move with it.
constexpr double startTolerance = 0.000001;
} // namespace

int addMarker (Project& project, double time)
{
    // A song holding more would be cut when it is opened again.
    if ((int) project.markers.size() >= maxProjectMarkers)
        return 0;
    Marker marker;
    marker.id = ++project.nextId;
    marker.time = std::max (time, 0.0);
    marker.name = juce::String::fromUTF8 ("Značka ") + juce::String ((int) project.markers.size() + 1);
    project.markers.push_back (marker);
    sortMarkersByTime (project.markers);
    return marker.id;
}

bool renameMarker (Project& project, int markerId, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return false;
    for (auto& m : project.markers)
        if (m.id == markerId)
        {
            m.name = trimmed;
            break;
        }
    return true;
}

void deleteMarker (Project& project, int markerId)
{
    auto& list = project.markers;
    list.erase (std::remove_if (list.begin(), list.end(), [markerId] (const Marker& m) { return m.id == markerId; }),
                list.end());
}

const Marker* findMarker (const Project& project, int markerId) noexcept
{
    for (auto& m : project.markers)
        if (m.id == markerId)
            return &m;
    return nullptr;
}

void setLoopEdge (Project& project, bool start, double time)
{
    const auto& map = project.tempoMap;
    const double t = std::max (time, 0.0);
    if (start)
    {
        project.loopStart = t;
        // With bars of 2 s and the end at 10, a start at 9.97 leaves too little room. It lies in
        // bar 4 counted from 0, so the end goes to bar 8, at 16 s: the distance is counted from
        // the bar line, not from t.
        if (project.loopEnd <= t + roomForLoop)
            project.loopEnd = secondsAtBar (map, barAtTime (map, t) + barsOfNewLoop);
    }
    else
    {
        project.loopEnd = t;
        if (project.loopStart >= t - roomForLoop)
            project.loopStart = std::max (secondsAtBar (map, std::max (barAtTime (map, t) - barsOfNewLoop, 0)), 0.0);
    }
    project.loopOn = true;
}

void toggleLoop (Project& project, ClipRef selectedClip)
{
    if (project.loopEnd <= project.loopStart + roomForLoop)
    {
        if (auto* clip = resolveClip (project.tracks, selectedClip))
        {
            project.loopStart = clip->start;
            project.loopEnd = clip->start + clip->length;
        }
        else
        {
            project.loopStart = 0.0;
            project.loopEnd = secondsAtBar (project.tempoMap, barsOfNewLoop);
        }
    }
    project.loopOn = ! project.loopOn;
}

double gapOfBars (const std::vector<TempoPoint>& map, double time, int bars) noexcept
{
    // Measuring between two bar lines gives whole bars even when time falls inside one, and counts
    // tempo changes along the way.
    const int bar = barAtTime (map, time);
    return secondsAtBar (map, bar + bars) - secondsAtBar (map, bar);
}

std::vector<GapSplit> gapSplits (Project& project, double time)
{
    std::vector<GapSplit> splits;
    for (size_t t = 0; t < project.tracks.size(); ++t)
        for (auto& c : project.tracks[t].clips)
            if (c.start < time - spanMargin && c.start + c.length > time + spanMargin)
                splits.push_back ({ (int) t, c.id, 0 });
    // Ids are drawn here so that insertGapEdit receives them ready and leaves the counter alone.
    for (auto& s : splits)
        s.newId = ++project.nextId;
    return splits;
}

void insertGapEdit (Project& project, const std::vector<GapSplit>& splits, double time, double gap)
{
    // Cutting comes first: the right parts then start at time and the loop below carries them past
    // the gap. Shifting first would leave them behind.
    for (auto& s : splits)
        if (s.track >= 0 && s.track < (int) project.tracks.size())
            splitClipEdit (project, s.track, s.clipId, time, s.newId);

    const auto shift = [time, gap] (std::vector<AutomationPoint>& points)
    {
        for (auto& p : points)
            if (p.time >= time)
                p.time += gap;
    };
    for (auto& track : project.tracks)
    {
        for (auto& c : track.clips)
            if (c.start >= time - startTolerance)
                c.start += gap;
        shift (track.autoVolume);
        for (auto& lane : track.autoLanes)
            shift (lane.points);
    }
}

void shiftMarkersAndLoop (Project& project, double time, double gap)
{
    for (auto& m : project.markers)
        if (m.time >= time)
            m.time += gap;
    // A gap inside the loop stretches it: for a loop from 4 to 8, a gap of 2 at 6 moves only the
    // end, to 10. At 4 or earlier both edges move.
    if (time <= project.loopStart)
        project.loopStart += gap;
    if (project.loopEnd >= time)
        project.loopEnd += gap;
}
} // namespace brenvo
