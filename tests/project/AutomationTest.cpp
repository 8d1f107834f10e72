/*
 * Checks how automationValueAt reads a value from a list of points ordered by time, and how the
 * two sort functions bring points into that order. The lookups cover the curve numbers, times
 * outside the list, equal or nearly equal times, and a time that is not a number. The sorting
 * tests use points whose values record their original index, so a swapped pair of equal times
 * becomes visible.
 */
#include "project/Automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using brenvo::AutomationPoint;

TEST (Automation, ValueAtTime)
{
    const std::vector<AutomationPoint> linear { { 1.0, 0.2f, 0 }, { 3.0, 0.6f, 0 } };
    const std::vector<AutomationPoint> hold { { 1.0, 0.2f, 1 }, { 3.0, 0.6f, 0 } };
    const std::vector<AutomationPoint> smooth { { 1.0, 0.2f, 2 }, { 3.0, 0.6f, 0 } };
    // A curve number without a meaning of its own is expected to read as linear: 0.4 halfway.
    const std::vector<AutomationPoint> unknownCurve { { 1.0, 0.2f, 7 }, { 3.0, 0.6f, 0 } };
    const std::vector<AutomationPoint> single { { 2.0, 0.3f, 1 } };
    const std::vector<AutomationPoint> empty;

    struct Case { const std::vector<AutomationPoint>* points; double t; float expected; };
    // Before the first and after the last point the end values hold, and an empty list gives 1.0.
    // The smooth factors follow x * x * (3 - 2x): x = 0.25 gives 0.0625 * 2.5 = 0.15625, and x =
    // 0.75 gives 0.84375.
    const Case cases[] = {
        { &linear, 0.0, 0.2f },       { &linear, 1.0, 0.2f },  { &linear, 2.0, 0.4f },
        { &linear, 2.5, 0.5f },       { &linear, 3.0, 0.6f },  { &linear, 5.0, 0.6f },
        { &hold, 2.9, 0.2f },         { &hold, 3.0, 0.6f },    { &hold, 0.5, 0.2f },
        { &smooth, 2.0, 0.4f },       { &smooth, 1.5, 0.2f + 0.4f * 0.15625f },
        { &smooth, 2.5, 0.2f + 0.4f * 0.84375f },              { &unknownCurve, 2.0, 0.4f },
        { &single, -1.0, 0.3f },      { &single, 9.0, 0.3f },  { &empty, 1.0, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (brenvo::automationValueAt (*c.points, c.t), c.expected, 1e-6f) << "t " << c.t;
}

TEST (Automation, ManyPointsFindTheRightSegment)
{
    // A saw of 1000 segments: each rises 0 -> 1 over one second, so the value is the fractional part.
    std::vector<AutomationPoint> saw;
    for (int i = 0; i < 1000; ++i)
    {
        saw.push_back ({ (double) i, 0.0f, 0 });
        // Ends just short of the next second, so the drop back to 0 has its own tiny segment.
        saw.push_back ({ i + 1.0 - 1e-6, 1.0f, 0 });
    }
    // The step of 7.3 moves the fraction through ten values from 0.05 to 0.95, clear of the drops.
    for (double t = 0.25; t < 999.0; t += 7.3)
        EXPECT_NEAR (brenvo::automationValueAt (saw, t), t - std::floor (t), 1e-4) << "t " << t;
}

TEST (Automation, EqualTimesStepToTheLaterPoint)
{
    const std::vector<AutomationPoint> step { { 1.0, 0.2f, 0 }, { 2.0, 0.5f, 0 }, { 2.0, 0.9f, 0 }, { 3.0, 0.1f, 0 } };
    EXPECT_NEAR (brenvo::automationValueAt (step, 1.999999), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ (brenvo::automationValueAt (step, 2.0), 0.9f);
    // Halfway from the later point's 0.9 to 0.1; starting from the earlier 0.5 would give 0.3.
    EXPECT_NEAR (brenvo::automationValueAt (step, 2.5), 0.5f, 1e-6f);

    // Closer than the division guard: the left value holds until the right point's time.
    const std::vector<AutomationPoint> tiny { { 1.0, 0.2f, 0 }, { 1.0 + 1e-10, 0.6f, 0 } };
    EXPECT_FLOAT_EQ (brenvo::automationValueAt (tiny, 1.0 + 0.5e-10), 0.2f);
    EXPECT_FLOAT_EQ (brenvo::automationValueAt (tiny, 1.0 + 1e-10), 0.6f);
}

TEST (Automation, NotANumberTimeGivesAFiniteValue)
{
    const std::vector<AutomationPoint> linear { { 1.0, 0.2f, 0 }, { 2.0, 0.4f, 0 }, { 3.0, 0.6f, 0 } };
    EXPECT_FLOAT_EQ (brenvo::automationValueAt (linear, std::numeric_limits<double>::quiet_NaN()), 0.2f);
}

TEST (Automation, StableSortKeepsTheOrderOfEqualTimes)
{
    std::vector<AutomationPoint> points;
    // The times run 0, 2, 4, 1, 3 and repeat, so each is shared by eight points.
    for (int i = 0; i < 40; ++i)
        points.push_back ({ (double) ((i * 7) % 5), (float) i / 100.0f, 0 });

    auto stable = points;
    brenvo::stableSortPoints (stable);
    for (size_t i = 1; i < stable.size(); ++i)
    {
        ASSERT_LE (stable[i - 1].time, stable[i].time);
        if (stable[i - 1].time == stable[i].time)
        {
            EXPECT_LT (stable[i - 1].value, stable[i].value); // values rise with the original index
        }
    }

    auto loaded = points;
    // Only the time order is checked here, not the order among equal times.
    brenvo::sortAutomationPoints (loaded);
    for (size_t i = 1; i < loaded.size(); ++i)
        EXPECT_LE (loaded[i - 1].time, loaded[i].time);
}
