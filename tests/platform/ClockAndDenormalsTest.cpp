/*
 * Checks the platform's two millisecond counters against a real sleep and each other, and the
 * scoped denormal guard by counting the denormal results of one decay before, inside and after it.
 */
#include "platform/Clock.h"
#include "platform/Denormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brenvo;

TEST (Clock, CounterAdvancesWithSleep)
{
    const auto start = platform::millisecondCounter();
    const auto start64 = platform::monotonicMilliseconds();
    platform::sleepMilliseconds (60);
    // Unsigned subtraction stays right when the 32-bit counter wraps between the two readings:
    // from 0xFFFFFFF0 to 0x2C it gives 60.
    const std::uint32_t elapsed = platform::millisecondCounter() - start;
    EXPECT_GE (elapsed, 60u);
    EXPECT_LT (elapsed, 5000u);
    EXPECT_GE (platform::monotonicMilliseconds() - start64, 60);
    EXPECT_EQ ((std::uint32_t) platform::monotonicMilliseconds() - platform::millisecondCounter(), 0u);
}

#if defined(__x86_64__) || defined(__aarch64__)
namespace
{
// A one-pole decay as in a filter or reverb tail; returns how many outputs were denormal.
int denormalOutputs (int steps)
{
    // Volatile, so the compiler cannot work out the decay at build time, where the guard has no
    // effect.
    volatile float coefficient = 0.5f;
    float y = 1.0f;
    int count = 0;
    // Halving from 1.0 reaches 2^-127, the first denormal, at step 127 and rounds to 0 at step
    // 150: 23 denormals unless they are flushed.
    for (int i = 0; i < steps; ++i)
    {
        y = y * coefficient;
        if (std::fpclassify (y) == FP_SUBNORMAL)
            ++count;
    }
    return count;
}
} // namespace

TEST (Denormals, FlushedInsideScopeAndRestoredAfter)
{
    ASSERT_GT (denormalOutputs (200), 0) << "the decay must pass through denormals without the guard";

    {
        platform::ScopedNoDenormals guard;
        EXPECT_EQ (denormalOutputs (200), 0);

#if defined(__x86_64__)
        // Denormal inputs count as zero too.
        volatile float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
        volatile float one = 1.0f;
        EXPECT_EQ (denormal * one, 0.0f);
#endif
        {
            platform::ScopedNoDenormals nested;
            EXPECT_EQ (denormalOutputs (200), 0);
        }
        EXPECT_EQ (denormalOutputs (200), 0) << "a nested guard must not undo the outer one";
    }

    EXPECT_GT (denormalOutputs (200), 0) << "the previous mode comes back after the scope";
}
#endif
