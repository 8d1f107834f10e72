#include "FxSignalKit.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::fxkit;

// Loud programme, then a long silence, through each of the four effects at their smallest,
// default and largest settings: nothing broken comes out, no sample is a denormal, and the
// output dies to exact silence unless the tail is still legitimately ringing.
TEST (BuiltinFxSignals, LongSilenceEndsCleanWithoutDenormals)
{
    constexpr double fs = 44100.0;
    const auto prog = test::programme (2.0, fs);
    const int silence = (int) (40.0 * fs);

    struct Case { int type; const char* name; bool longTailAtMax; };
    const Case cases[] = {
        { EffectType::reverb, "reverb", true },       // 10 s decay: about -240 dB by the end
        { EffectType::delay, "delay", true },         // 92 % feedback every 1.2 s still rings
        { EffectType::chorus, "chorus", false },
        { EffectType::saturation, "saturation", false },
    };

    for (const auto& c : cases)
        for (int setting = 0; setting < 3; ++setting)
        {
            Params p = defaultsOf (c.type);
            if (setting != 1)
                p.fill (setting == 0 ? 0.0f : 1.0f);
            Stereo in ((size_t) (prog.getNumSamples() + silence));
            std::copy_n (prog.getReadPointer (0), prog.getNumSamples(), in.l.begin());
            std::copy_n (prog.getReadPointer (1), prog.getNumSamples(), in.r.begin());
            const auto out = processed (c.type, in, p, fs);

            SCOPED_TRACE (testing::Message() << c.name << (setting == 0 ? " smallest" : setting == 1 ? " defaults" : " largest"));
            const auto all = healthOf (out);
            EXPECT_TRUE (all.finite);
            EXPECT_EQ (all.denormals, 0);
            EXPECT_LT (all.peak, 4.0f);

            const auto lastSecond = healthOf (out, out.size() - (int) fs);
            if (setting == 2 && c.longTailAtMax)
                EXPECT_LT (lastSecond.peak, healthOf (out, prog.getNumSamples() + (int) fs).peak * 0.1f);
            else
                EXPECT_EQ (lastSecond.peak, 0.0f);
        }
}
