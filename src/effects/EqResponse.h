#pragma once

namespace brenvo
{
// The equaliser's magnitude response in dB at a frequency, designed at 48 kHz as the effect
// designs its sections; params points to the effect's normalised values (at least six).
float eqResponseDb (const float* params, float frequencyHz);
} // namespace brenvo
