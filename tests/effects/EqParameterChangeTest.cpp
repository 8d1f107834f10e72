#include "effects/EffectFactory.h"
#include "effects/EqResponse.h"

#include "FxSignalKit.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::fxkit;

// The equaliser redesigns its filters only when a value changed. Changes that leave a weighted sum
// of the six values the same (bass up 7/64 and mids down 1/64 here: 0.5 + 7 * 0.5 equals
// 0.609375 + 7 * 0.484375 exactly) must still reach the sound.
TEST (Eq, EveryParameterChangeReachesTheSound)
{
    constexpr double rate = 48000.0;
    auto fx = createEffect (EffectType::eq);
    ASSERT_NE (fx, nullptr);
    fx->prepare (rate, 512);

    const auto measuredDb = [&fx] (const Params& p, double freq) {
        const int n = 48000, from = 24000;
        Stereo s (test::sine (freq, rate, n, 0.25f), test::sine (freq, rate, n, 0.25f));
        run (*fx, s, p);
        return test::toDb (toneAmplitude (s.l, from, n, freq, rate) / 0.25);
    };

    auto p = defaultsOf (EffectType::eq);
    EXPECT_NEAR (measuredDb (p, 60.0), 0.0, 0.02);

    p[0] = 0.609375f;
    p[1] = 0.484375f;
    const double expected = eqResponseDb (p.data(), 60.0f);
    EXPECT_GT (expected, 1.5);
    EXPECT_NEAR (measuredDb (p, 60.0), expected, 0.02);
}
