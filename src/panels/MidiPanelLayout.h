#pragma once

#include "project/Project.h"

#include <juce_graphics/juce_graphics.h>

// Where the MIDI panels put things, free of components: the rectangles of both modes, the piano
// roll's note boxes and hit tests, and the step sequencer's cells. Painting and the mouse
// handlers read the same functions, so what is hit is what is drawn.
namespace brenvo::midipanel
{
constexpr float keyRowHeight = 14.0f;
constexpr float knobHitMargin = 8.0f;
constexpr float rowNamesRight = 144.0f; // presses left of it in the sequencer land on the row names
constexpr int numDrumRows = 8;

struct Layout
{
    juce::Rectangle<float> header, keyboard, ruler, grid, velocityLane, gridSelector, knobA, knobB;
};

// Mode 0 is the piano roll, mode 1 the step sequencer (no keyboard, lane or grid selector).
Layout layoutFor (int mode, float width, float height);

// How the piano roll maps clip time and pitch onto its grid.
struct RollView
{
    juce::Rectangle<float> grid;
    double offset = 0.0; // the clip's content offset
    double scrollX = 0.0;
    double pixelsPerSecond = 130.0;
    int topNote = 77;

    float xAtTime (double clipTime) const;
    double timeAtX (float x) const;
    // The pitch of the row under y, clamped to 0 … 127.
    int pitchAtY (float y) const;
    // Top of the row that shows the pitch.
    float rowTop (int pitch) const;
    // The note's box: 12 px high inside its row, at least 4 px wide.
    juce::Rectangle<float> noteBounds (const ClipNote& note) const;
};

// A note that starts before the clip's offset lies in the hidden part: not drawn, not hit.
bool isHiddenNote (const Clip& clip, const ClipNote& note);

// The id of the note under the point, -1 for none. Later notes of the list lie on top, so they
// win; a box counts 1 px taller above and below.
int noteAt (const Clip& clip, const RollView& view, juce::Point<float> p);

// The id of the velocity bar nearest to x (within 7 px of its centre), -1 for none.
int velocityBarAt (const Clip& clip, const RollView& view, float x);

// Whether x is on the right 7 px of a note box wide enough to resize (over 14 px).
bool onResizeEdge (juce::Rectangle<float> box, float x);

// The step sequencer's cells over its grid rectangle.
struct StepGrid
{
    juce::Rectangle<float> grid;
    int numSteps = 16;
    int stepScroll = 0;
    float cellWidth = 26.0f;
    float rowHeight = 0.0f;
    int wholeCells = 0; // cells that fit completely

    float stepX (int step) const;
    float rowTop (int row) const;
    // The filled part of a cell, 2 px inside its slot.
    juce::Rectangle<float> cellBounds (int row, int step) const;
    // The row under y, any integer (test the range yourself).
    int rowAt (float y) const;
    // The cell under the point; false outside the grid, the eight rows or the clip's steps.
    bool cellAt (juce::Point<float> p, int& row, int& step) const;
    // The steps that overlap the grid, first included, end excluded.
    int firstVisibleStep() const;
    int endVisibleStep() const;
};

StepGrid stepGrid (juce::Rectangle<float> grid, int numSteps, int stepScroll);
} // namespace brenvo::midipanel
