#pragma once

#include "Random.h"
#include "Take.h"
#include "Voice.h"

#include <cstdint>
#include <vector>

namespace singer2
{
// How long a consonant lasts before its vowel, drawn for one syllable; `room` is the time the
// syllable leaves for it (fast notes get short consonants).
double drawConsonantLength (Consonant consonant, double room, Random& random);

// Sings the plan: glottal pulses through the vowels' formants, the consonants between the
// syllables, breath in the rests. `seconds` of samples at `sampleRate`, peak 1 before scaling
// by `peak`; the same seed gives the same samples.
std::vector<float> renderPlan (const Voice& voice, const std::vector<PlanNote>& plan, double sampleRate,
                               double seconds, double peak, std::uint64_t seed);
} // namespace singer2
