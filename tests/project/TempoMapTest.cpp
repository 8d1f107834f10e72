/*
 * Checks the conversions between bar numbers and seconds over a list of tempo points, where a
 * point applies from its bar until the next point's bar. Most tests read three constant maps with
 * one, two and three points, so expected times can be worked out by adding up whole bars.
 * Bar-to-time and time-to-bar are tested apart and then against each other at the bar lines.
 * Editing is tested on a local copy, since it changes the map in place.
 */
#include "project/TempoMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using brenvo::TempoPoint;

namespace
{
const std::vector<TempoPoint> defaultMap = brenvo::defaultTempoMap();
// 4/4 at 120 for two bars, then 3/4 at 60 (3 s bars) from bar 2.
const std::vector<TempoPoint> metreChange { { 0, 120.0, 4, 4 }, { 2, 60.0, 3, 4 } };
// Three changes: 2 s bars (bars 0-1), 1.5 s bars of 6/8 at 120 (bars 2-4), 0.5 s bars of 2/4 at 240 from bar 5.
const std::vector<TempoPoint> threeChanges { { 0, 120.0, 4, 4 }, { 2, 120.0, 6, 8 }, { 5, 240.0, 2, 4 } };
} // namespace

TEST (TempoMap, DefaultMapIsOnePointAt120InFourFour)
{
    ASSERT_EQ (defaultMap.size(), 1u);
    EXPECT_EQ (defaultMap[0].bar, 0);
    EXPECT_EQ (defaultMap[0].bpm, 120.0);
    EXPECT_EQ (defaultMap[0].numerator, 4);
    EXPECT_EQ (defaultMap[0].denominator, 4);
    EXPECT_DOUBLE_EQ (brenvo::secondsPerBar (defaultMap[0]), 2.0);
}

TEST (TempoMap, BeatAndBarLengthFollowTheNoteValue)
{
    const TempoPoint sixEight { 0, 120.0, 6, 8 };
    // The tempo counts quarter notes, so an eighth at 120 lasts 60 / 120 * 4 / 8 = 0.25 s, and six
    // of them make a 1.5 s bar.
    EXPECT_DOUBLE_EQ (brenvo::secondsPerBeat (sixEight), 0.25);
    EXPECT_DOUBLE_EQ (brenvo::secondsPerBar (sixEight), 1.5);
}

TEST (TempoMap, SecondsAtBar)
{
    struct Case { const std::vector<TempoPoint>* map; int bar; double seconds; };
    // Bar 9 of threeChanges: two bars of 2 s, three of 1.5 s and four of 0.5 s give 4 + 4.5 + 2 =
    // 10.5 s. A negative bar gives the start of the song.
    const Case cases[] = {
        { &defaultMap, 0, 0.0 },     { &defaultMap, 3, 6.0 },      { &defaultMap, -4, 0.0 },
        { &metreChange, 1, 2.0 },    { &metreChange, 2, 4.0 },     { &metreChange, 3, 7.0 },
        { &metreChange, 4, 10.0 },   { &threeChanges, 2, 4.0 },    { &threeChanges, 5, 8.5 },
        { &threeChanges, 6, 9.0 },   { &threeChanges, 9, 10.5 },   { &threeChanges, 4, 7.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (brenvo::secondsAtBar (*c.map, c.bar), c.seconds) << "bar " << c.bar;

    EXPECT_EQ (brenvo::secondsAtBar ({}, 5), 0.0);
}

TEST (TempoMap, BarAtTime)
{
    struct Case { const std::vector<TempoPoint>* map; double seconds; int bar; };
    // A bar owns its start but not its end: 3.999 s is still bar 1 and 4.0 s is bar 2. At 10.75 s,
    // 2.25 s past bar 5, four and a half 0.5 s bars have gone by, hence bar 9.
    const Case cases[] = {
        { &defaultMap, -1.0, 0 },    { &defaultMap, 0.0, 0 },      { &defaultMap, 5.999, 2 },
        { &defaultMap, 6.0, 3 },     { &defaultMap, 1e6, 500000 }, { &metreChange, 3.999, 1 },
        { &metreChange, 4.0, 2 },    { &metreChange, 9.9, 3 },     { &metreChange, 10.0, 4 },
        { &threeChanges, 8.49, 4 },  { &threeChanges, 8.5, 5 },    { &threeChanges, 10.75, 9 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (brenvo::barAtTime (*c.map, c.seconds), c.bar) << "t " << c.seconds;

    EXPECT_EQ (brenvo::barAtTime ({}, 5.0), 0);
}

TEST (TempoMap, BarLinesLandInTheBarThatStartsThere)
{
    // Times produced by adding up beat lengths carry rounding error; they still belong to the new bar.
    for (const auto* map : { &defaultMap, &metreChange, &threeChanges })
        for (int bar = 0; bar < 40; ++bar)
        {
            const double start = brenvo::secondsAtBar (*map, bar);
            EXPECT_EQ (brenvo::barAtTime (*map, start), bar);
            // One representable step early must still count as the new bar, while 1e-6 s early
            // must not, so the tolerance lies between the two. For bar 0 the step stays at 0.
            EXPECT_EQ (brenvo::barAtTime (*map, std::nextafter (start, 0.0)), bar);
            if (bar > 0)
            {
                EXPECT_EQ (brenvo::barAtTime (*map, start - 1e-6), bar - 1);
            }
        }

    double t = 0.0;
    for (int step = 0; step < 60; ++step)
        t += 0.1; // sums to just below 6 s, the start of bar 3
    // Guards the premise: if the sum reached 6.0, the next check would pass without needing any
    // tolerance.
    ASSERT_LT (t, 6.0);
    EXPECT_EQ (brenvo::barAtTime (defaultMap, t), 3);
}

TEST (TempoMap, TempoPointInForce)
{
    // Comparing addresses shows that the result refers to the element inside the given map, not to
    // a copy.
    EXPECT_EQ (&brenvo::tempoPointAt (metreChange, 1), &metreChange[0]);
    EXPECT_EQ (&brenvo::tempoPointAt (metreChange, 2), &metreChange[1]);
    EXPECT_EQ (&brenvo::tempoPointAt (metreChange, 7), &metreChange[1]);
    EXPECT_EQ (&brenvo::tempoPointAt (metreChange, -3), &metreChange[0]);

    EXPECT_EQ (&brenvo::tempoPointAtTime (threeChanges, 3.99), &threeChanges[0]);
    EXPECT_EQ (&brenvo::tempoPointAtTime (threeChanges, 4.0), &threeChanges[1]);
    EXPECT_EQ (&brenvo::tempoPointAtTime (threeChanges, 100.0), &threeChanges[2]);
}

TEST (TempoMap, SetTempoPoint)
{
    auto map = std::vector<TempoPoint> { { 0, 120.0, 4, 4 }, { 8, 90.0, 3, 4 } };

    // A negative bar lands on bar 0 and replaces the point there, so the size stays at 2.
    brenvo::setTempoPoint (map, { -3, 100.0, 7, 8 });
    ASSERT_EQ (map.size(), 2u);
    EXPECT_EQ (map[0].bar, 0);
    EXPECT_EQ (map[0].bpm, 100.0);
    EXPECT_EQ (map[0].numerator, 7);
    EXPECT_EQ (map[0].denominator, 8);

    // A new bar is inserted in bar order, between 0 and 8.
    brenvo::setTempoPoint (map, { 5, 140.0, 4, 4 });
    ASSERT_EQ (map.size(), 3u);
    EXPECT_EQ (map[0].bar, 0);
    EXPECT_EQ (map[1].bar, 5);
    EXPECT_EQ (map[2].bar, 8);

    brenvo::setTempoPoint (map, { 8, 60.0, 2, 2 });
    ASSERT_EQ (map.size(), 3u);
    EXPECT_EQ (map[2].bpm, 60.0);
    EXPECT_EQ (map[2].denominator, 2);
}

TEST (TempoMap, DegenerateInputsGiveUsableBars)
{
    // NaN and absurd times must not turn into undefined int conversions.
    EXPECT_EQ (brenvo::barAtTime (defaultMap, std::numeric_limits<double>::quiet_NaN()), 0);
    // Too many bars for an int saturate at its maximum.
    EXPECT_EQ (brenvo::barAtTime (defaultMap, 1e300), std::numeric_limits<int>::max());
    EXPECT_EQ (brenvo::barAtTime (defaultMap, std::numeric_limits<double>::infinity()),
               std::numeric_limits<int>::max());

    // No beats make a bar of zero length, so any positive time lies past every bar.
    const std::vector<TempoPoint> zeroBeats { { 0, 120.0, 0, 4 } };
    EXPECT_EQ (brenvo::barAtTime (zeroBeats, 1.0), std::numeric_limits<int>::max());
}
