#pragma once

#include <array>
#include <cstddef>

// The motion of the pitch-correction editor's orb and pitch strips, one frame at a time: level
// smoothing, onset kicks, damped springs, the note-change flash, ripples, band levels and the
// trails the strips glow along. Plain values, no allocation; the OpenGL thread owns one state.
namespace brenvo
{
struct OrbSpring
{
    float position = 0.0f, velocity = 0.0f;
};

struct OrbRipple
{
    float radius = 0.0f, age = 0.0f;
    bool noteChange = false;
};

struct OrbInputs
{
    bool voiced = false;
    float level = 0.0f;     // the published input level, 0 ... 1
    float sung = 0.0f, corrected = 0.0f; // MIDI units
    float speedMs = 0.0f;   // retune speed
    float amount = 0.0f;    // correction amount 0 ... 1
    int voiceType = 1;      // sets the keyboard axis of the trails
};

struct OrbState
{
    static constexpr int trailBins = 556;
    static constexpr int maxRipples = 32;

    double elapsed = 0.0;
    float level = 0.0f, previousRaw = 0.0f, cooldown = 0.0f;
    OrbSpring radius { 52.0f, 0.0f }, squashX { 1.0f, 0.0f }, squashY { 1.0f, 0.0f };
    OrbSpring sungCents, correctedCents, glow;
    float flash = 0.0f, previousCorrected = -1000.0f;
    std::array<float, 24> bands {};
    // Oldest first; when full the oldest gives way.
    std::array<OrbRipple, maxRipples> ripples {};
    int rippleCount = 0;
    std::array<std::array<float, trailBins>, 2> trails {}; // 0 input (sung), 1 output (corrected)

    void addRipple (OrbRipple r) noexcept;
    // The newest ripple is index 0; null when there are fewer.
    const OrbRipple* newestRipple (int back) const noexcept;
};

// dt in seconds, clamped to 1 ... 50 ms, so a stall never makes the springs or trails explode.
void stepOrb (OrbState& state, double dt, const OrbInputs& in) noexcept;
// The shaders' time: the elapsed animation time modulo an hour.
float orbShaderTime (const OrbState& state) noexcept;
} // namespace brenvo
