#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace brenvo
{
// A polyline whose vertices run left to right (a vertical edge may repeat an x), in an image's
// pixel space (pixel centres at .5), and how to stroke it.
struct PolylineStroke
{
    const std::vector<juce::Point<float>>* vertices = nullptr;
    float thickness = 1.0f;
    juce::Colour colour;
};

// The rows of each column of an image that each stroke has touched, [top, end) at
// column × strokes + stroke; none where top ≥ end. Strokes far apart leave the rows between clean.
struct InkedColumns
{
    size_t strokes = 0;
    std::vector<int> top, end;
};

// Replaces the strokes drawn into an ARGB image before (those `inked` marks) by these, stroked in
// order, anti-aliased, with round joins and caps: a pixel's coverage falls from full to none
// over the pixel beside a stroke's edge. Looks as JUCE path strokes of the same lines do, without
// building and flattening an outline around every vertex, and passes over each column once.
void redrawPolylines (juce::Image& image, const std::vector<PolylineStroke>& strokes, InkedColumns& inked);
} // namespace brenvo
