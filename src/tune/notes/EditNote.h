#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace brenvo::notes
{
// One sung note of a vocal clip and the corrections asked of it. Pitches are fractional MIDI
// numbers (69 = 440 Hz); times are seconds on the clip's source file axis.
struct EditNote
{
    double start = 0.0;
    double end = 0.0;
    float sungPitch = 0.0f;
    float targetPitch = 0.0f;
    float vibrato = 1.0f;      // factor on the fast movement around the smoothed contour
    float drift = 1.0f;        // factor on the slow movement away from the sung pitch
    float formant = 0.0f;      // semitones
    float transition = 0.04f;  // seconds of glide from the previous note
    double timeOffset = 0.0;   // seconds
    float lengthFactor = 1.0f;

    bool isEdited() const;
    bool hasTimeEdit() const;
};

// The clip's stored form: an array of ten-number arrays, one per note.
juce::var toVar (const std::vector<EditNote>& notes);
// Reads the stored form leniently: what it cannot trust it skips, ranges are clamped, the
// result is sorted by start.
std::vector<EditNote> fromVar (const juce::var& value);

// Limits every note to [from, to] (a stored note may carry any finite times) and drops those left
// with nothing inside; the order is kept.
void limitNotes (std::vector<EditNote>& notes, double from, double to);

double midiToHz (double midi);
float hzToMidi (double hz);
// The element nth_element puts at size / 2 (the upper middle for an even count); 0 when empty.
float median (std::vector<float> values);
} // namespace brenvo::notes
