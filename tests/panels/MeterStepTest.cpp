// The meter step every meter view shares, run as the views run it: a "screen" takes the shown
// level whenever the step asks for a repaint, and what the screen shows is what the user sees.
#include "panels/MeterStep.h"
#include "panels/MixerMeters.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
bool lit (float level) { return meterFraction (level) > 0.0f; }
} // namespace

TEST (MeterStep, SilenceAfterALevelIsDrawnAtTheFloorWithinASecond)
{
    // 0.0214 and below used to stay drawn where they were: each step fell by less than the change
    // that asks for a repaint.
    for (const float peak : { 1.0f, 0.5f, 0.05f, 0.0214f, 0.01f, 0.0025f })
    {
        SCOPED_TRACE (peak);
        MeterLevel meter;
        float screen = 0.0f;
        ASSERT_TRUE (meter.step (peak)) << "a new peak is drawn at once, even one just above the dark";
        screen = meter.level;
        EXPECT_EQ (screen, peak);

        int steps = 0;
        for (; steps < 30 && screen > 0.0f; ++steps) // 30 steps of the 33 ms timer: a second
        {
            if (meter.step (0.0f))
                screen = meter.level;
            EXPECT_EQ (lit (screen), lit (meter.level)) << "after step " << steps + 1;
            EXPECT_LE (std::abs (screen - meter.level), meterChange) << "after step " << steps + 1;
        }
        EXPECT_EQ (screen, 0.0f) << "still drawn after a second of silence";
        EXPECT_EQ (meter.level, 0.0f);
        if (peak == 1.0f)
        {
            EXPECT_EQ (steps, 22) << "a full-scale peak reaches the floor in 22 steps";
        }
        EXPECT_FALSE (meter.step (0.0f)) << "a dark meter is not drawn again";
    }
}

TEST (MeterStep, PeaksRiseAtOnceFallByTheDecayAndRestAtTheFloor)
{
    EXPECT_EQ (meterStep (0.5f, 0.9f), 0.9f);
    EXPECT_FLOAT_EQ (meterStep (1.0f, 0.0f), meterDecay);
    EXPECT_FLOAT_EQ (meterStep (0.5f, 0.3f), 0.5f * meterDecay) << "a lower peak does not pull the level down";
    EXPECT_EQ (meterStep (meterFloor / meterDecay * 0.99f, 0.0f), 0.0f) << "below the floor it rests at 0";

    MeterLevel held;
    EXPECT_TRUE (held.step (0.5f));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (held.step (0.5f)) << "a steady level needs no repaint";

    // Small rises and falls around the drawn level add up until they are worth a repaint.
    MeterLevel creeping;
    creeping.step (0.1f);
    EXPECT_FALSE (creeping.step (0.102f));
    EXPECT_TRUE (creeping.step (0.1035f));
    EXPECT_EQ (creeping.drawn, 0.1035f);

    // Dark at once on a clear; the next step draws it so.
    MeterLevel cleared;
    cleared.step (0.7f);
    cleared.clear();
    EXPECT_EQ (cleared.level, 0.0f);
    EXPECT_TRUE (cleared.step (0.0f));
    EXPECT_EQ (cleared.drawn, 0.0f);
}

TEST (MeterStep, RedrawDueComparesWithWhatWasDrawn)
{
    struct Case
    {
        float drawn, value, change;
        bool due;
    };
    const Case cases[] = {
        { 0.020f, 0.018f, 0.003f, false },  // a small fall
        { 0.020f, 0.0165f, 0.003f, true },  // several small falls since the last drawing
        { 0.0025f, 0.0f, 0.003f, true },    // went dark
        { 0.0f, 0.0015f, 0.003f, true },    // lit up
        { 0.0f, 0.0008f, 0.003f, false },   // still below the meter's scale
        { 0.5f, 0.5035f, 0.003f, true },
    };
    for (const auto& c : cases)
    {
        float drawn = c.drawn;
        EXPECT_EQ (redrawDue (c.value, drawn, c.change), c.due) << c.drawn << " -> " << c.value;
        EXPECT_EQ (drawn, c.due ? c.value : c.drawn);
    }
}
