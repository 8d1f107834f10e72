#pragma once

#include "tune/notes/EditNote.h"
#include "tune/notes/PitchTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace brenvo::notes
{
// A piecewise-linear map between source time and edited time, slope 1 beyond its ends.
struct TimeMap
{
    std::vector<double> source; // anchors in seconds, increasing
    std::vector<double> dest;   // the edited time of each anchor
    bool identity = true;

    double toSource (double editedTime) const;
    double toDest (double sourceTime) const;
};

// The map of the notes' moves and stretches over the excerpt [a, b]; a and b stay in place.
TimeMap buildTimeMap (const std::vector<EditNote>& notes, double a, double b);
// Whether the notes' timing edits give a map that keeps order and stays within 0.25...4 times.
bool timeMapValid (const std::vector<EditNote>& notes, double a, double b);

// Re-times audio along the map by overlap-add of Hann frames placed by a correlation search.
// The result has the input's channels and length; stopped, it is empty.
juce::AudioBuffer<float> warpTime (const juce::AudioBuffer<float>& input, double sampleRate, double startTime,
                                   const TimeMap& map, const ShouldStop& shouldStop = {});
} // namespace brenvo::notes
