#pragma once

#include "project/Project.h"

#include <juce_core/juce_core.h>

#include <vector>

// The MIDI panels' time arithmetic, free of components: the snapping grid, the sequencer's steps
// and which cells hold notes, velocity from the lane, and the limits of zoom and scrolling.
// Clip time is seconds from the clip's start on the timeline; a note sounds at clip time
// note start - clip offset.
namespace brenvo::midipanel
{
constexpr double minPixelsPerSecond = 40.0;
constexpr double maxPixelsPerSecond = 600.0;
constexpr int numGrids = 4;
// Half a step of slack so that a note a hair before a step boundary belongs to the later step.
constexpr double stepTolerance = 1e-6;

// The tempo point in force at the clip's start, the map's first point without a clip. Works
// on an empty map too (the default tempo).
const TempoPoint& clipTempo (const std::vector<TempoPoint>& map, const Clip* clip);

// One cell of the snapping grid: a quarter, eighth, sixteenth or thirty-second note at the
// clip's tempo (gridIndex clamped to 0 … 3).
double gridSeconds (const std::vector<TempoPoint>& map, const Clip* clip, int gridIndex);
juce::String gridName (int gridIndex);

// Timeline time of the bar that holds the clip's start: the grid's origin.
double gridAnchor (const std::vector<TempoPoint>& map, double clipStart);

// Clip time t on the grid anchored at the bar holding the clip start: the nearest line, or the
// line at or before it.
double snapTime (const std::vector<TempoPoint>& map, const Clip& clip, int gridIndex, double t, bool nearest);

// A sequencer step is a quarter of a beat at the clip's tempo, whatever the metre.
double stepSeconds (const std::vector<TempoPoint>& map, const Clip* clip);
// The clip's length in steps, rounded, at least 1; 16 without a clip.
int stepCount (const std::vector<TempoPoint>& map, const Clip* clip);
// The step a note starting at clip time t counts for (may be negative or past the end).
int stepOfTime (double t, double stepLength);
// Whether a note starting at content time `start` lies in the step's window.
bool startsInStep (const Clip& clip, double start, int step, double stepLength);
bool cellIsOn (const Clip& clip, int pitch, int step, double stepLength);

// Velocity of a lane press: 40 px from the lane's foot span 0 … 127, clamped to 1 … 127.
int velocityFromY (float laneY, float laneHeight, float y);

// Zoom after a wheel step of deltaY, kept within 40 … 600 px/s.
double zoomedPixelsPerSecond (double pixelsPerSecond, float deltaY);
// Horizontal scroll kept between 0 and half a second before the clip's end.
double clampScrollX (double scrollX, double clipLength);
// The top row after a wheel step: two notes a step, never above 127 nor so low that the rows
// run below pitch 0.
int scrolledTopNote (int topNote, float deltaY, float gridHeight);
// The first visible step after a wheel step of two steps, kept so that the last step stays in view.
int scrolledStep (int stepScroll, float delta, int numSteps, int wholeCells);

// The top row a fresh clip opens with: the drum rows, the bass register, or around the treble.
int topNoteForInstrument (int instrumentType);
} // namespace brenvo::midipanel
