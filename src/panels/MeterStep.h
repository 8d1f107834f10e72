#pragma once

// How every meter the program draws follows the levels the engine hands over, one timer step at
// a time, and when it is worth drawing again.
namespace brenvo
{
// A shown level falls by this factor per step (2.5 dB): a full-scale peak is at the floor after 22
// steps, three quarters of a second of the 33 ms timer, and still within a second when a busy
// machine lets the timer run late.
constexpr float meterDecay = 0.75f;
// Below this a shown level rests at 0.
constexpr float meterFloor = 0.002f;
// A meter is drawn again once its level is this far from the level it was last drawn at.
constexpr float meterChange = 0.003f;

// One step of a shown level: it rises to a new peak at once, otherwise falls, and rests at 0 below
// the floor.
float meterStep (float shown, float peak);

// Whether a value on a meter's scale is worth drawing again: it moved more than `change` from the
// value last drawn, or it lit up or went dark since. When it is, it counts as drawn from then on.
// Comparing with the previous step instead would let a slow fall stay drawn where it was.
bool redrawDue (float value, float& drawn, float change);

// A meter's shown level and the level it was last drawn at.
struct MeterLevel
{
    float level = 0.0f, drawn = 0.0f;

    // One timer step with the peak since the last one; true when the meter must be drawn again
    // (the caller repaints it).
    bool step (float peak);
    // Dark at once, as after the song or the sound it showed went away.
    void clear() noexcept { level = 0.0f; }
};
} // namespace brenvo
