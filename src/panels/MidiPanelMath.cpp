/*
 * Converts between seconds, grid lines, sequencer steps and pitches, and limits zoom and
 * scrolling. The tempo at the clip's start drives grid and step lengths for the whole clip, so a
 * tempo change inside the clip does not bend them. Steps and cells share one tolerance, which must
 * stay the same in both tests. The functions keep no state of the panel; callers pass in the
 * current value and store the result.
 */
#include "panels/MidiPanelMath.h"

#include "engine/synth/Instrument.h"

#include <algorithm>
#include <cmath>

namespace brenvo::midipanel
{
const TempoPoint& clipTempo (const std::vector<TempoPoint>& map, const Clip* clip)
{
    // Static because a reference to it is returned and must outlive the call.
    static const TempoPoint fallback;
    if (map.empty())
        return fallback;
    return clip != nullptr ? tempoPointAtTime (map, clip->start) : map.front();
}

double gridSeconds (const std::vector<TempoPoint>& map, const Clip* clip, int gridIndex)
{
    static constexpr double fractions[numGrids] = { 1.0, 0.5, 0.25, 0.125 };
    // At 120 bpm a beat lasts 0.5 s, so index 2 gives 0.125 s.
    return 60.0 / clipTempo (map, clip).bpm * fractions[juce::jlimit (0, numGrids - 1, gridIndex)];
}

juce::String gridName (int gridIndex)
{
    static const char* const names[numGrids] = { "1/4", "1/8", "1/16", "1/32" };
    return names[juce::jlimit (0, numGrids - 1, gridIndex)];
}

double gridAnchor (const std::vector<TempoPoint>& map, double clipStart)
{
    return secondsAtBar (map, barAtTime (map, clipStart));
}

double snapTime (const std::vector<TempoPoint>& map, const Clip& clip, int gridIndex, double t, bool nearest)
{
    const double g = gridSeconds (map, &clip, gridIndex);
    const double a = gridAnchor (map, clip.start);
    // The position is counted in grid cells from the bar line. With the bar at 4.0 s, the clip at
    // 4.1 s, cells of 0.25 s and t = 0.6, u is 2.8: nearest gives 0.65, the line before gives 0.4.
    const double u = (clip.start + t - a) / g;
    // The small addition keeps a time already on a line from dropping to the previous one through
    // rounding. Near the clip's start the result can be negative, as the line may lie before the
    // clip.
    const double snapped = nearest ? std::round (u) : std::floor (u + 1e-6);
    return snapped * g + a - clip.start;
}

double stepSeconds (const std::vector<TempoPoint>& map, const Clip* clip)
{
    return 60.0 / clipTempo (map, clip).bpm * 0.25;
}

int stepCount (const std::vector<TempoPoint>& map, const Clip* clip)
{
    if (clip == nullptr)
        return 16;
    const double steps = std::round (clip->length / stepSeconds (map, clip));
    // A broken tempo or length must not turn into an undefined cast or a endless grid.
    if (! (steps >= 1.0))
        return 1;
    // A clip of 2 s at 120 bpm has 16 steps; the cap applies before the cast so that the value
    // fits an int.
    return (int) std::min (steps, 1.0e7);
}

int stepOfTime (double t, double stepLength)
{
    // With steps of 0.125 s, a start at 0.1249995 counts for step 1.
    const double s = std::floor ((t + stepTolerance) / stepLength);
    return (int) juce::jlimit (-1.0e9, 1.0e9, s);
}

bool startsInStep (const Clip& clip, double start, int step, double stepLength)
{
    const double t = start - clip.offset;
    // Both ends shift by the same tolerance, so neighbouring windows neither overlap nor leave a
    // gap.
    return t >= step * stepLength - stepTolerance && t < (step + 1) * stepLength - stepTolerance;
}

bool cellIsOn (const Clip& clip, int pitch, int step, double stepLength)
{
    // Only the start counts, so a long note lights a single cell.
    return std::any_of (clip.notes.begin(), clip.notes.end(), [&] (const ClipNote& n) {
        return n.pitch == pitch && startsInStep (clip, n.start, step, stepLength);
    });
}

int velocityFromY (float laneY, float laneHeight, float y)
{
    // In a lane at y 246 with height 52, zero lies at 294, and a press at 274 gives 63.5, rounded
    // to 64. The minimum is 1 because MIDI reads a note-on with velocity 0 as a note-off.
    const double v = (double) (laneY + laneHeight - 4.0f - y) / 40.0 * 127.0;
    return (int) juce::jlimit (1.0, 127.0, std::round (v));
}

double zoomedPixelsPerSecond (double pixelsPerSecond, float deltaY)
{
    // The exponential makes equal wheel steps up and down cancel out, except at the limits.
    return juce::jlimit (minPixelsPerSecond, maxPixelsPerSecond, pixelsPerSecond * std::exp (0.6 * (double) deltaY));
}

double clampScrollX (double scrollX, double clipLength)
{
    if (scrollX < 0.0)
        return 0.0;
    // An 8 s clip scrolls to 7.5 at most, and one shorter than half a second stays at 0.
    return std::min (scrollX, std::max (clipLength - 0.5, 0.0));
}

int scrolledTopNote (int topNote, float deltaY, float gridHeight)
{
    const int n = topNote + (deltaY > 0.0f ? 2 : (deltaY < 0.0f ? -2 : 0));
    // A 182 px grid holds 13 rows, so the top note stops at 12 with pitch 0 in the last row.
    const int lowest = (int) (gridHeight / 14.0f) - 1;
    return n < lowest ? lowest : std::min (n, 127);
}

int scrolledStep (int stepScroll, float delta, int numSteps, int wholeCells)
{
    const int e = stepScroll + (delta > 0.0f ? -2 : (delta < 0.0f ? 2 : 0));
    if (e < 0)
        return 0;
    // With 32 steps and 12 whole cells the scroll ends at 20; when all steps fit it stays at 0.
    return std::min (e, std::max (numSteps - wholeCells, 0));
}

int topNoteForInstrument (int instrumentType)
{
    if (instrumentType == Instrument::drums)
        return 52;
    return instrumentType == Instrument::bass ? 55 : 77;
}
} // namespace brenvo::midipanel
