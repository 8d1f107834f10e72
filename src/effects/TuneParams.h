#pragma once

#include "effects/EffectRecords.h"

#include <juce_core/juce_core.h>

#include <utility>

// Conversions between the pitch correction's 24 normalised values and what they mean, their
// display names, scale masks and note snapping, and the style presets. Pure functions unless
// they take a parameter block; any thread.
namespace brenvo
{
// The MIDI target options packed into the choice of parameter 18 as on * 4 + leave * 2 + exact.
struct TuneMidiOptions
{
    bool on = false;              // the target comes from the notes held on a MIDI track
    bool leaveWhenSilent = false; // with no held note, leave the voice alone instead of snapping to the scale
    bool exactOctave = false;     // the held note's own octave instead of the one nearest the voice
};

// Number of choices of a parameter; 0 for continuous ones.
int tuneParamChoiceCount (int index);
int tuneChoiceFromNormalised (int index, float x);
float tuneChoiceToNormalised (int index, int choice);

float normalisedToRetuneMs (float x);
float retuneMsToNormalised (float ms);
float tuneTransitionMs (float x);
int tuneToleranceCents (float x);
int tuneToleranceMs (float x);
int tuneStyleFromNormalised (float x);
float tuneStyleToNormalised (int style);
int tuneMidiTrackFromNormalised (float x);
float tuneMidiTrackToNormalised (int trackId);
TuneMidiOptions decodeTuneMidiOptions (float x);
float tuneMidiOptionsToNormalised (const TuneMidiOptions& options);

// How strongly the learned voice profile acts under a style.
float tuneStyleWeight (int style);
// Lowest and highest frequency in Hz of a voice type.
std::pair<double, double> voiceRangeHz (int voiceType);

juce::String tuneStyleName (int style);
juce::String tuneVibratoName (int choice);
juce::String tuneStabiliserName (int choice);
juce::String tuneVoiceName (int voiceType);
juce::String tuneScaleName (int scale);
// Czech pitch-class names: "B" is B flat, "H" is B natural. Any integer, taken modulo 12.
juce::String pitchClassName (int pitchClass);
// Pitch-class name and octave: 60 is "C4", 69 "A4".
juce::String midiNoteName (int note);

// 12-bit pitch-class mask (bit k = pitch class k above C) of a root and scale
// (0 chromatic, 1 minor, 2 major, 3 the custom mask).
int scaleMask (int root, int scale, int customMask);
// The scale note nearest to a pitch in MIDI units (the lower one on a tie); -1 for an empty mask.
int snapToScale (float pitch, int mask);
// The held note nearest to the pitch, moved by whole octaves towards the voice unless exact;
// the earlier note wins a tie; -1 without notes.
int nearestMidiTarget (float pitch, const int* notes, int count, bool exact);

// Whether pitch-correction effects of one group keep this value in step.
bool isTuneParamShared (int index);

// Writes a style preset's values into the block (atomic stores); other values stay.
void applyTuneStyle (EffectParams& params, int style);
// Stores the type table's 24 defaults.
void resetTuneParams (EffectParams& params);
} // namespace brenvo
