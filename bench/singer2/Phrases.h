#pragma once

#include "Take.h"
#include "Voice.h"

#include <vector>

namespace singer2
{
// What a take asks of the singer before it is sung.
struct Song
{
    Voice voice;
    double sampleRate = 44100.0;
    double seconds = 0.0;
    double peak = 0.5;
    std::vector<PlanNote> plan;
};

// The phrases of one take of `kind`: its voice (bass to soprano), sample rate (44.1 or 48 kHz),
// melody, syllables and timing all follow from the seed.
Song compose (Kind kind, unsigned seed);

// The ground truth of a plan: each vowel as a note, a consonant between notes belonging to none.
std::vector<SungNote> truthOf (const std::vector<PlanNote>& plan);

// compose and render: the dry take with its truth.
Take sing (Kind kind, unsigned seed);
} // namespace singer2
