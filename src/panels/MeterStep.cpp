/*
 * Moves a shown level one step towards the latest peak and tells whether the change is worth
 * drawing.
 */
#include "panels/MeterStep.h"

#include "panels/MixerMeters.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
float meterStep (float shown, float peak)
{
    // From 0.8 with a peak of 0.1, the decayed 0.6 wins.
    const float next = std::max (shown * meterDecay, peak);
    return next < meterFloor ? 0.0f : next;
}

bool redrawDue (float value, float& drawn, float change)
{
    const bool lit = meterFraction (value) > 0.0f, wasLit = meterFraction (drawn) > 0.0f;
    if (! (std::abs (value - drawn) > change) && lit == wasLit)
        return false;
    drawn = value;
    return true;
}

bool MeterLevel::step (float peak)
{
    level = meterStep (level, peak);
    return redrawDue (level, drawn, meterChange);
}
} // namespace brenvo
