/*
 * Advances the orb's animation by one frame from the current pitch, level and settings. stepOrb
 * changes OrbState in place: it smooths the level, lets a sudden rise kick the springs, moves the
 * springs towards their targets, then updates flash, bands, ripples and trails. The order matters,
 * since later stages use the level smoothed at the start.
 */
#include "tune/TuneOrbAnimation.h"

#include "tune/TuneEditorModel.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
void springStep (OrbSpring& s, float target, float k, float d, float h) noexcept
{
    // The new velocity moves the position; using the old one would feed energy into the spring.
    s.velocity += ((target - s.position) * k - s.velocity * d) * h;
    s.position += s.velocity * h;
}

float cents (float pitch) noexcept
{
    // Distance to the nearest semitone: 60.3 gives 30 and 60.7 gives -30.
    return std::clamp ((pitch - std::round (pitch)) * 100.0f, -50.0f, 50.0f);
}
} // namespace

void OrbState::addRipple (OrbRipple r) noexcept
{
    if (rippleCount == maxRipples)
    {
        // Drops the oldest ripple, at the front, so that the order stays oldest to newest, on
        // which newestRipple relies.
        std::move (ripples.begin() + 1, ripples.end(), ripples.begin());
        --rippleCount;
    }
    ripples[(size_t) rippleCount++] = r;
}

const OrbRipple* OrbState::newestRipple (int back) const noexcept
{
    const int i = rippleCount - 1 - back;
    return i >= 0 ? &ripples[(size_t) i] : nullptr;
}

float orbShaderTime (const OrbState& state) noexcept
{
    // Below 3600 a float still resolves about 0.00025 s, so motion stays smooth however long the
    // orb runs.
    return (float) std::fmod (state.elapsed, 3600.0);
}

void stepOrb (OrbState& st, double dtIn, const OrbInputs& in) noexcept
{
    // A long pause counts as 0.05 s at most, which keeps the spring steps small enough to stay
    // stable.
    const float dt = (float) std::clamp (dtIn, 0.001, 0.05);
    st.elapsed += dt;
    const float t = orbShaderTime (st);
    const float level = in.voiced ? in.level : 0.0f;

    // Rises fast and falls slowly. The exponential makes this independent of the frame rate: a 16
    // ms step closes about 47 % of the gap upwards and 8 % downwards.
    const float tau = level > st.level ? 0.025f : 0.2f;
    st.level += (1.0f - std::exp (-dt / tau)) * (level - st.level);

    st.cooldown -= dt;
    // Compares unsmoothed levels, since smoothing would hide the jump. A rise from 0.1 to 0.5 adds
    // 0.5 * 40 + 70 = 90 to the radius velocity.
    if (level - st.previousRaw > 0.25f && st.cooldown <= 0.0f)
    {
        st.cooldown = 0.12f;
        st.radius.velocity += level * 40.0f + 70.0f;
        st.squashY.velocity -= 2.2f;
        st.squashX.velocity += 1.6f;
        st.addRipple ({ st.radius.position, 0.0f, false });
    }
    st.previousRaw = level;

    const float sungC = in.voiced ? cents (in.sung) : 0.0f;
    const float corrC = in.voiced ? cents (in.corrected) : 0.0f;

    // Fast correction and a large pitch shift both raise the glow. With speedMs 50, amount 1, a
    // shift of 0.25 and level above 0.05: 0.3375 + 0.12 + 0.375 = 0.8325.
    const float g = std::min (1.0f, (1.0f - std::min (std::max (in.speedMs, 0.0f) / 200.0f, 1.0f)) * in.amount * 0.45f + 0.12f
                                        + std::min (2.0f * std::abs (in.sung - in.corrected), 1.0f) * 0.75f
                                              * (level > 0.05f ? 1.0f : 0.0f) * (in.amount * 0.5f + 0.5f));

    const float h = dt / 3.0f;
    const float radiusTarget = st.level * 9.0f + 52.0f + 0.8f * std::sin (1.4f * t);
    for (int i = 0; i < 3; ++i)
    {
        springStep (st.radius, radiusTarget, 230.0f, 9.0f, h);
        springStep (st.squashX, 1.0f, 320.0f, 13.0f, h);
        springStep (st.squashY, 1.0f, 320.0f, 13.0f, h);
        springStep (st.sungCents, sungC, 600.0f, 34.0f, h);
        springStep (st.correctedCents, corrC, 110.0f, 9.0f, h);
        springStep (st.glow, g, 60.0f, 11.0f, h);
    }

    // The -1000 stored while unvoiced keeps the first voiced frame after a pause from counting as
    // a note change.
    if (in.voiced && st.previousCorrected > -999.0f && std::abs (in.corrected - st.previousCorrected) > 0.3f && level > 0.2f)
    {
        st.flash = 1.0f;
        st.addRipple ({ 30.0f, 0.0f, true });
    }
    st.previousCorrected = in.voiced ? in.corrected : -1000.0f;
    st.flash = std::max (0.0f, st.flash - 3.0f * dt);

    // The bands are not measured from sound: two drifting bumps, a slope and a shimmer are scaled
    // by the level. They rise at once and fall by at most 1.8 per second.
    const float p1 = 0.45f + 0.1f * std::sin (0.5f * t + 1.0f), p2 = 0.12f + 0.05f * std::sin (0.7f * t);
    for (int i = 0; i < 24; ++i)
    {
        const float x = (float) i / 24.0f;
        const float a = (x - p1) / 0.16f, b = (x - p2) / 0.14f;
        const float v = 0.7f * std::exp (-a * a) + 0.9f * std::exp (-b * b) + 0.2f * (1.0f - x)
                        + 0.18f * (0.5f + 0.5f * std::sin (7.1f * (float) i + 11.0f * t));
        const float target = std::clamp (v, 0.0f, 1.0f) * st.level;
        auto& band = st.bands[(size_t) i];
        band = target > band ? target : std::max (target, band - 1.8f * dt);
    }

    int kept = 0;
    for (int i = 0; i < st.rippleCount; ++i)
    {
        auto r = st.ripples[(size_t) i];
        r.age += dt;
        r.radius += (r.noteChange ? 50.0f : 110.0f) * dt;
        if (r.age < 0.7f)
            st.ripples[(size_t) kept++] = r;
    }
    st.rippleCount = kept;

    const float decay = std::exp (-dt / 2.1f);
    for (int k = 0; k < 2; ++k)
    {
        auto& trail = st.trails[(size_t) k];
        for (auto& bin : trail)
            bin *= decay;
        if (! in.voiced || level <= 0.05f)
            continue;
        const float sigma = k == 0 ? 3.0f : 1.6f;
        const float centre = tuneeditor::keyboardFraction (k == 0 ? in.sung : in.corrected, in.voiceType) * (float) OrbState::trailBins;
        // The window reaches 12 bins to either side, at least four sigma. A centre far outside the
        // trail leaves from >= to, and nothing is added.
        const int from = std::max (0, (int) std::floor (centre - 12.0f));
        const int to = std::min (OrbState::trailBins, (int) (centre + 12.0f));
        for (int j = from; j < to; ++j)
        {
            const float z = ((float) j - centre) / sigma;
            const float a = std::min (std::exp (-0.5f * z * z) * 1.7f * dt * level, 1.0f);
            // Adding a share of what is left up to 1 keeps a bin from growing past 1, however long
            // a note is held.
            trail[(size_t) j] += a * (1.0f - trail[(size_t) j]);
        }
    }
}
} // namespace brenvo
