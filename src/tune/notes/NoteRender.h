#pragma once

#include "tune/notes/EditNote.h"
#include "tune/notes/PitchTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace brenvo::notes
{
// Pitch and formant corrections of the notes by pitch-synchronous overlap-add, only in the voiced
// runs that carry a correction; everything else is copied sample for sample. The track must come
// from the same excerpt (startTime on the same axis). Stopped, the result is empty.
juce::AudioBuffer<float> renderPitchEdits (const juce::AudioBuffer<float>& input, double sampleRate, double startTime,
                                           const PitchTrack& track, const std::vector<EditNote>& notes,
                                           const ShouldStop& shouldStop = {});

// The pitch render, then re-timed along the notes' time map when that map is valid.
juce::AudioBuffer<float> renderEdits (const juce::AudioBuffer<float>& input, double sampleRate, double startTime,
                                      const PitchTrack& track, const std::vector<EditNote>& notes,
                                      const ShouldStop& shouldStop = {});
} // namespace brenvo::notes
