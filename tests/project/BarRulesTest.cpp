/*
 * Runs one bar rule per table row against a tempo map and checks whether the bar fires and, if so,
 * where its window starts and how long it lasts, in seconds. Bars count from 0, so an every of 4
 * fires in bars 3 and 7.
 */
#include "project/BarRules.h"

#include <gtest/gtest.h>

using brenvo::BarRule;
using brenvo::TempoPoint;

TEST (BarRules, FiringWindow)
{
    const std::vector<TempoPoint> fourFour = brenvo::defaultTempoMap();
    const std::vector<TempoPoint> threeFour { { 0, 120.0, 3, 4 } };
    // Bars 0-1 in 4/4 at 120 (2 s), then 6/8 at 120 (1.5 s bars, 0.25 s beats).
    const std::vector<TempoPoint> change { { 0, 120.0, 4, 4 }, { 2, 120.0, 6, 8 } };

    struct Case { int every, when; const std::vector<TempoPoint>* map; int bar; bool fires; double start, length; };
    // A when of 0 covers the whole bar, positive values count beats from 1 and negative ones from
    // the end, held to the bar's beats: 9 in 4/4 gives beat 4, at 6.0 + 3 * 0.5 = 7.5.
    const Case cases[] = {
        { 4, 0, &fourFour, 3, true, 6.0, 2.0 },    { 4, 0, &fourFour, 7, true, 14.0, 2.0 },
        { 4, 0, &fourFour, 4, false, 0, 0 },       { 4, 0, &fourFour, 0, false, 0, 0 },
        { 4, 3, &fourFour, 3, true, 7.0, 0.5 },    { 4, 9, &fourFour, 3, true, 7.5, 0.5 },
        { 4, -1, &fourFour, 3, true, 7.5, 0.5 },   { 4, 1, &fourFour, 3, true, 6.0, 0.5 },
        { 2, -1, &threeFour, 1, true, 2.5, 0.5 },  { 1, -5, &fourFour, 0, true, 0.0, 0.5 },
        { 1, 0, &fourFour, 0, true, 0.0, 2.0 },    { 0, 0, &fourFour, 3, false, 0, 0 },
        { -2, 0, &fourFour, 3, false, 0, 0 },      { 64, 0, &fourFour, 63, true, 126.0, 2.0 },
        { 3, -1, &change, 2, true, 4.0 + 5 * 0.25, 0.25 },     { 3, 0, &change, 5, true, 8.5, 1.5 },
    };
    for (const auto& c : cases)
    {
        BarRule rule;
        rule.every = c.every;
        rule.when = c.when;
        // No expected window has these values, so finding them afterwards shows that a bar that
        // does not fire leaves both outputs untouched.
        double start = -99.0, length = -99.0;
        const bool fires = rule.windowAt (*c.map, c.bar, start, length);
        EXPECT_EQ (fires, c.fires) << "every " << c.every << " when " << c.when << " bar " << c.bar;
        if (c.fires)
        {
            EXPECT_DOUBLE_EQ (start, c.start) << "every " << c.every << " when " << c.when << " bar " << c.bar;
            EXPECT_DOUBLE_EQ (length, c.length) << "every " << c.every << " when " << c.when << " bar " << c.bar;
        }
        else
        {
            EXPECT_EQ (start, -99.0);
            EXPECT_EQ (length, -99.0);
        }
    }
}
