#pragma once

#include "project/Project.h"

#include "platform/BytePath.h"

#include <juce_core/juce_core.h>

#include <array>

// Comparing the mix with a reference recording and tuning the master EQs towards it, apart from
// any window. Band levels are the engine's 16 RMS levels of the mid signal.
namespace brenvo::reference
{
using Bands = std::array<float, 16>;

// Reference menu ids.
constexpr int loadItemId = 1, removeItemId = 2, matchItemId = 3;
// The mix must have played this many 512-sample blocks before matching is offered.
constexpr int matchMinimumBlocks = 50;

struct Offsets
{
    float bass = 0.0f, mids = 0.0f, treble = 0.0f; // dB, each -4 … +4
};

// 0.7 × the mean over bands a … b-1 of how much more the reference has there than the mix, each
// measured from its own mean level in dB; clamped to -4 … +4.
float bandOffset (const Bands& mix, const Bands& reference, int first, int end);
// Bass bands 0-4, mids 5-11, treble 12-15.
Offsets matchOffsets (const Bands& mix, const Bands& reference);

// Adds the offsets (1/24 of the range per dB) to the "Basy", "Středy" and "Výšky" of every EQ of
// the master chain, each kept within 0 … 1. A master without a base first gets "Jemně (bez
// komprese)", so that there is an EQ to tune.
void applyOffsets (Project& project, const Offsets& offsets);

// "Basy +2.0 dB, středy -0.4 dB, výšky 0.0 dB\nPřehraj skladbu znovu …".
juce::String matchMessage (const Offsets& offsets);

// The name shown for a reference file: without folder and extension ("a.b.wav" gives "a.b";
// ".wav" stays ".wav"), each byte that is no UTF-8 as U+FFFD.
juce::String displayName (const BytePath& file);

// The reference button's text while a load runs, is loaded, or neither.
juce::String buttonText (bool loading, double progress, const juce::String& name);
} // namespace brenvo::reference
