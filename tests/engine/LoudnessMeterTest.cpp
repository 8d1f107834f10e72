/*
 * Synthesises tones and programme material, runs them through LoudnessMeter and checks the
 * readings against fixed targets, and against libebur128 where BRENVO_HAVE_EBUR128 is set.
 * toneSequence builds the test tones; measureOurs and measureReference each turn the same signal
 * into Readings, so the two can be compared field by field. A meter has to be prepared with the
 * sample rate before its first process call. The last tests drive the meter directly to check
 * sub-block length, reset and silence.
 */
#include "engine/LoudnessMeter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#if BRENVO_HAVE_EBUR128
 #include <ebur128.h>
#endif

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// A stereo 1 kHz sine assembled from (seconds, dBFS peak per channel) segments, with a 10 ms
// fade-in so the start carries no click.
struct Segment
{
    double seconds;
    double leftDb, rightDb;
};

// Both channels must have the same length: the measuring functions take the sample count from left
// and index right with it.
struct Stereo
{
    std::vector<float> left, right;
};

Stereo toneSequence (const std::vector<Segment>& segments)
{
    Stereo s;
    // Runs on across segments, so the sine keeps its phase at a level change and the fade-in
    // happens just once.
    long index = 0;
    for (auto& seg : segments)
    {
        // Rounds because a product such as 20.1 * 48000 can land a hair below 964800, and
        // truncation would then lose a sample.
        const long n = std::lround (seg.seconds * rate);
        // Decibels to amplitude: -20 gives 0.1, while -200 gives 1e-10, which is tiny but not
        // zero.
        const float gl = (float) std::pow (10.0, seg.leftDb / 20.0);
        const float gr = (float) std::pow (10.0, seg.rightDb / 20.0);
        for (long i = 0; i < n; ++i, ++index)
        {
            // Climbs from 0 to 1 over the first 480 samples and stays at 1 from there on.
            const float fade = (float) std::min (1.0, index / (0.010 * rate));
            const float v = fade * (float) std::sin (2.0 * M_PI * 1000.0 * index / rate);
            s.left.push_back (v * gl);
            s.right.push_back (v * gr);
        }
    }
    return s;
}

// Joins the repeats into one segment list before synthesis, so there is no phase jump or new
// fade-in where one repeat meets the next.
Stereo repeatPattern (int times, const std::vector<Segment>& pattern)
{
    std::vector<Segment> all;
    for (int i = 0; i < times; ++i)
        all.insert (all.end(), pattern.begin(), pattern.end());
    return toneSequence (all);
}

struct Readings
{
    double integrated, shortTerm, momentary;
};

Readings measureOurs (const Stereo& s)
{
    LoudnessMeter meter;
    meter.prepare (rate);
    // Odd block sizes: sub-blocks must not depend on how the caller slices the signal.
    const int n = (int) s.left.size();
    for (int pos = 0; pos < n;)
    {
        // 333 does not divide the 4800-sample sub-block: 14 calls cover 4662 samples and the 15th
        // crosses into the next sub-block. The minimum trims the last call to what is left.
        const int count = std::min (n - pos, 333);
        meter.process (s.left.data() + pos, s.right.data() + pos, count);
        pos += count;
    }
    // Momentary and short-term values describe the end of the signal, integrated loudness the
    // whole of it.
    return { meter.integrated, meter.shortTerm, meter.momentary };
}

#if BRENVO_HAVE_EBUR128
Readings measureReference (const Stereo& s)
{
    // Each mode flag enables one of the three queries below; without its flag a query returns an
    // error instead of a value.
    ebur128_state* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_M);
    std::vector<float> interleaved (s.left.size() * 2);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        interleaved[2 * i] = s.left[i];
        interleaved[2 * i + 1] = s.right[i];
    }
    // The length counts frames, not floats, so it is half the size of the interleaved buffer.
    ebur128_add_frames_float (st, interleaved.data(), s.left.size());
    Readings r {};
    ebur128_loudness_global (st, &r.integrated);
    ebur128_loudness_shortterm (st, &r.shortTerm);
    ebur128_loudness_momentary (st, &r.momentary);
    ebur128_destroy (&st);
    return r;
}
#endif

struct ReferenceCase
{
    const char* name;
    Stereo signal;
};

std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;
    // EBU Tech 3341 cases 1-5, 9 and 12.
    cases.push_back ({ "3341-1", toneSequence ({ { 20, -23, -23 } }) });
    cases.push_back ({ "3341-2", toneSequence ({ { 20, -33, -33 } }) });
    cases.push_back ({ "3341-3", toneSequence ({ { 10, -36, -36 }, { 60, -23, -23 }, { 10, -36, -36 } }) });
    cases.push_back ({ "3341-4", toneSequence ({ { 10, -72, -72 }, { 10, -36, -36 }, { 60, -23, -23 }, { 10, -36, -36 }, { 10, -72, -72 } }) });
    cases.push_back ({ "3341-5", toneSequence ({ { 20, -26, -26 }, { 20.1, -20, -20 }, { 20, -26, -26 } }) });
    // 20 repeats of 3 s make 60 s; the next case makes 59.5 s from 25 repeats of 2.38 s.
    cases.push_back ({ "3341-9", repeatPattern (20, { { 1.34, -20, -20 }, { 1.66, -30, -30 } }) });
    cases.push_back ({ "3341-12", repeatPattern (25, { { 0.18, -20, -20 }, { 2.2, -30, -30 } }) });
    // EBU Tech 3342 cases 1-4 (loudness-range material; integrated loudness compared here).
    cases.push_back ({ "3342-1", toneSequence ({ { 20, -20, -20 }, { 20, -30, -30 } }) });
    cases.push_back ({ "3342-2", toneSequence ({ { 20, -20, -20 }, { 20, -15, -15 } }) });
    cases.push_back ({ "3342-3", toneSequence ({ { 20, -40, -40 }, { 20, -20, -20 } }) });
    cases.push_back ({ "3342-4", toneSequence ({ { 20, -50, -50 }, { 20, -35, -35 }, { 20, -20, -20 }, { 20, -35, -35 }, { 20, -50, -50 } }) });
    // Channels at different levels.
    cases.push_back ({ "unbalanced", toneSequence ({ { 15, -18, -30 } }) });
    auto prog = brenvo::test::programme (60.0, rate);
    Stereo p;
    p.left.assign (prog.getReadPointer (0), prog.getReadPointer (0) + prog.getNumSamples());
    p.right.assign (prog.getReadPointer (1), prog.getReadPointer (1) + prog.getNumSamples());
    cases.push_back ({ "programme", std::move (p) });
    return cases;
}
} // namespace

#if BRENVO_HAVE_EBUR128
TEST (LoudnessMeter, AgreesWithLibebur128OnEbuCasesAndProgramme)
{
    for (auto& c : referenceCases())
    {
        SCOPED_TRACE (c.name);
        const auto ours = measureOurs (c.signal);
        const auto ref = measureReference (c.signal);
        EXPECT_NEAR (ours.integrated, ref.integrated, 0.1);
        EXPECT_NEAR (ours.shortTerm, ref.shortTerm, 0.1);
        EXPECT_NEAR (ours.momentary, ref.momentary, 0.1);
    }
}
#endif

// Needs no reference library, so these targets are checked in every build.
TEST (LoudnessMeter, NominalEbuValues)
{
    EXPECT_NEAR (measureOurs (toneSequence ({ { 20, -23, -23 } })).integrated, -23.0, 0.1);
    EXPECT_NEAR (measureOurs (toneSequence ({ { 20, -33, -33 } })).integrated, -33.0, 0.1);
    // The -72 parts fall below the absolute gate at -70. The rest averages about -24.2, which puts
    // the relative gate near -34.2 and drops the -36 parts too, leaving -23.
    EXPECT_NEAR (measureOurs (toneSequence ({ { 10, -72, -72 }, { 10, -36, -36 }, { 60, -23, -23 }, { 10, -36, -36 }, { 10, -72, -72 } })).integrated, -23.0, 0.1);
    // Nothing is gated here: 40 s at -26 and 20.1 s at -20 average to -23.0 in power.
    EXPECT_NEAR (measureOurs (toneSequence ({ { 20, -26, -26 }, { 20.1, -20, -20 }, { 20, -26, -26 } })).integrated, -23.0, 0.1);
}

TEST (LoudnessMeter, SubBlockFollowsRate)
{
    LoudnessMeter meter;
    meter.prepare (44100.0);
    EXPECT_EQ (meter.subBlockLength, 4410);
    // Preparing the same meter again must replace the earlier length, not keep it.
    meter.prepare (48000.0);
    EXPECT_EQ (meter.subBlockLength, 4800);
}

TEST (LoudnessMeter, NoReadingBefore400msAndAfterReset)
{
    auto s = toneSequence ({ { 2, -20, -20 } });
    LoudnessMeter meter;
    meter.prepare (rate);
    meter.process (s.left.data(), s.right.data(), (int) s.left.size());
    EXPECT_NEAR (meter.momentary, -20.0, 0.2); // two channels add 3 dB to each channel's -23 dB mean square

    // Has to discard the two seconds already heard, or the next 300 ms would complete a window
    // with old sub-blocks.
    meter.reset();
    // Three 100 ms sub-blocks, one short of the 400 ms that a momentary reading needs.
    const int n300ms = (int) (0.3 * rate);
    meter.process (s.left.data(), s.right.data(), n300ms);
    EXPECT_EQ (meter.momentary, LoudnessMeter::noReading);
    EXPECT_EQ (meter.shortTerm, LoudnessMeter::noReading);
    EXPECT_EQ (meter.integrated, LoudnessMeter::noReading);
}

TEST (LoudnessMeter, SilenceNeverReadsAndSilentHalfIsGatedOut)
{
    // Five seconds is longer than both the 400 ms and the 3 s window, so a missing reading comes
    // from the silence and not from too little signal.
    std::vector<float> silence ((size_t) (5 * rate), 0.0f);
    LoudnessMeter meter;
    meter.prepare (rate);
    meter.process (silence.data(), silence.data(), (int) silence.size());
    EXPECT_EQ (meter.integrated, LoudnessMeter::noReading);
    EXPECT_EQ (meter.momentary, LoudnessMeter::noReading);

    const auto steady = measureOurs (toneSequence ({ { 10, -25, -25 } })).integrated;
    // Without gating, the near-silent half would halve the mean power and lower the result by
    // about 3 dB.
    const auto halfSilent = measureOurs (toneSequence ({ { 10, -200, -200 }, { 10, -25, -25 } })).integrated;
    // Only the three 400 ms blocks that straddle the start pull it down a little.
    EXPECT_NEAR (halfSilent, steady, 0.1);
}
