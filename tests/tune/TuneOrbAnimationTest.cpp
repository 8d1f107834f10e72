/*
 * Drives an OrbState through hand-picked time steps and inputs, then reads the state left behind
 * to check onsets, flashes, ripples, trails and the limits on dt. State carries over between
 * stepOrb calls, so silence before a loud frame makes an onset, and a flash needs an earlier
 * corrected pitch to differ from.
 */
#include "tune/TuneOrbAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using brenvo::OrbInputs;
using brenvo::OrbState;

namespace
{
OrbInputs singing (float level, float pitch = 60.0f)
{
    OrbInputs in;
    in.voiced = true;
    in.level = level;
    in.sung = pitch;
    in.corrected = pitch;
    in.speedMs = 20.0f;
    in.amount = 1.0f;
    return in;
}

// Counts the ripples started by a jump in level, not by a note change; slots from rippleCount on
// are not live.
int onsetRipples (const OrbState& s)
{
    int n = 0;
    for (int i = 0; i < s.rippleCount; ++i)
        n += s.ripples[(size_t) i].noteChange ? 0 : 1;
    return n;
}

// The 0.0f start value makes std::accumulate sum in float; an int 0 would drop the fraction at
// each addition.
float trailSum (const OrbState& s, int k)
{
    return std::accumulate (s.trails[(size_t) k].begin(), s.trails[(size_t) k].end(), 0.0f);
}
} // namespace

TEST (TuneOrbAnimation, OneOnsetPerCooldownAndNoFlashOnTheFirstVoicedFrame)
{
    OrbState s;
    brenvo::stepOrb (s, 0.016, OrbInputs {});
    brenvo::stepOrb (s, 0.016, singing (0.9f));
    EXPECT_EQ (onsetRipples (s), 1);
    EXPECT_GT (s.radius.velocity, 60.0f);
    EXPECT_FLOAT_EQ (s.flash, 0.0f); // the previous corrected pitch was "none"

    // Silence and a second jump within 0.12 s: no second kick.
    brenvo::stepOrb (s, 0.03, OrbInputs {});
    brenvo::stepOrb (s, 0.03, singing (0.9f));
    EXPECT_EQ (onsetRipples (s), 1);

    // After the cooldown the next jump kicks again.
    brenvo::stepOrb (s, 0.05, OrbInputs {});
    // This jump comes 0.16 s after the first kick (0.03 + 0.03 + 0.05 + 0.05), the ignored one
    // came after 0.06 s.
    brenvo::stepOrb (s, 0.05, singing (0.9f));
    EXPECT_EQ (onsetRipples (s), 2);
}

TEST (TuneOrbAnimation, ANoteChangeFlashesOnceAndRipplesFromThirty)
{
    OrbState s;
    brenvo::stepOrb (s, 0.02, singing (0.5f, 60.0f));
    brenvo::stepOrb (s, 0.02, singing (0.5f, 60.0f));
    EXPECT_FLOAT_EQ (s.flash, 0.0f);
    brenvo::stepOrb (s, 0.02, singing (0.5f, 62.0f));
    // The flash starts at 1 and fades within the same step, to 0.94; the new ripple has likewise
    // already grown from 30 to 31.
    EXPECT_NEAR (s.flash, 1.0f - 3.0f * 0.02f, 1.0e-5f);
    const auto* newest = s.newestRipple (0);
    ASSERT_NE (newest, nullptr);
    EXPECT_TRUE (newest->noteChange);
    EXPECT_NEAR (newest->radius, 30.0f + 50.0f * 0.02f, 1.0e-4f);
    // A quiet change does not flash.
    OrbState quiet;
    brenvo::stepOrb (quiet, 0.02, singing (0.1f, 60.0f));
    brenvo::stepOrb (quiet, 0.02, singing (0.1f, 62.0f));
    EXPECT_FLOAT_EQ (quiet.flash, 0.0f);
}

TEST (TuneOrbAnimation, TrailsGlowWhereTheVoiceIsAndDecayInSilence)
{
    OrbState s;
    for (int i = 0; i < 30; ++i)
        brenvo::stepOrb (s, 0.02, singing (0.8f, 60.0f));
    const auto& input = s.trails[0];
    const auto peak = std::max_element (input.begin(), input.end()) - input.begin();
    EXPECT_NEAR ((double) peak, 14.5 / 21.0 * OrbState::trailBins, 1.5);
    const float before = trailSum (s, 1);
    ASSERT_GT (before, 0.0f);
    // Steps of 0.042 s stay under the 0.05 s limit on dt, so the whole 2.1 s counts and the trail
    // falls to 1/e.
    for (int i = 0; i < 50; ++i)
        brenvo::stepOrb (s, 0.042, OrbInputs {}); // 2.1 s of silence
    EXPECT_NEAR (trailSum (s, 1), before * std::exp (-1.0f), before * 0.01f);
    EXPECT_EQ (s.rippleCount, 0);
    EXPECT_FLOAT_EQ (s.sungCents.position, s.sungCents.position); // no NaN
}

TEST (TuneOrbAnimation, DtIsClampedSoAStallDoesNotExplode)
{
    OrbState a, b;
    brenvo::stepOrb (a, 5.0, singing (1.0f));
    brenvo::stepOrb (b, 0.05, singing (1.0f));
    EXPECT_FLOAT_EQ (a.radius.position, b.radius.position);
    EXPECT_DOUBLE_EQ (a.elapsed, b.elapsed);
    OrbState c, d;
    // A negative dt acts as a step of 0.001 s.
    brenvo::stepOrb (c, -1.0, singing (1.0f));
    brenvo::stepOrb (d, 0.001, singing (1.0f));
    EXPECT_FLOAT_EQ (c.level, d.level);
    for (int i = 0; i < 200; ++i)
        brenvo::stepOrb (a, 10.0, singing (i % 2 == 0 ? 1.0f : 0.0f, 60.0f + (float) (i % 7)));
    EXPECT_LT (std::abs (a.radius.position), 200.0f);
    EXPECT_LE (a.rippleCount, OrbState::maxRipples);
}
