// A bar rule and the automation curve made from it drive an effect alike: rendered offline
// through a real EQ, the two agree block by block except where the curve eases back down.
#include "engine/EngineTestKit.h"
#include "support/Signals.h"

#include "effects/EffectSlots.h"
#include "project/BarRules.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
std::vector<float> renderLeft (Rig& rig)
{
    std::vector<float> left;
    EXPECT_TRUE (rig.engine.renderOffline (kRate, [&left] (const float* l, const float*, int count, double) {
        left.insert (left.end(), l, l + count);
        return true;
    }));
    return left;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}
} // namespace

TEST (BarRuleCurve, TheManualCurveRendersAsTheRuleDid)
{
    Rig rig;
    auto& track = rig.addAudioTrack();
    const auto tone = brenvo::test::sine (440.0, kRate, (int) (9.0 * kRate), 0.25f);
    track.clips.push_back (audioClip (makeSource (tone), 0.0, 9.0));
    track.effects.push_back (brenvo::makeEffect (brenvo::EffectType::eq, 5)); // flat by default
    const float base = track.effects[0].params->level.load();

    brenvo::BarRule rule;
    rule.every = 2;
    rule.when = 0;
    rule.effect = 5;
    rule.target = 3;   // level: from 0 dB up to +4.8 dB
    rule.value = 0.8f;
    rule.ramp = 1;     // over 35 % of the bar
    track.barRules.push_back (rule);
    const auto byRule = renderLeft (rig);

    // The rule does something: bar 2 (2 … 4 s) is louder than bar 1 once its ramp is done.
    const double gain = rms (byRule, (size_t) (3.0 * kRate), (size_t) (3.9 * kRate)) / rms (byRule, (size_t) (0.5 * kRate), (size_t) (1.5 * kRate));
    EXPECT_NEAR (20.0 * std::log10 (gain), 4.8, 0.1);

    track.barRules[0].on = false;
    *track.lanePoints (3, 5, true) = brenvo::barRulePoints (rule, rig.project.tempoMap, base, 16);
    const auto byCurve = renderLeft (rig);
    ASSERT_EQ (byCurve.size(), byRule.size());

    // Block by block, leaving out each window's last 5 ms (where the curve eases down and the rule
    // steps) and the few blocks the effect needs to settle after it.
    const int block = 512;
    int compared = 0;
    for (size_t start = 0; start + block <= byRule.size(); start += block)
    {
        const double t0 = start / kRate, t1 = (start + block) / kRate;
        bool nearDrop = false;
        for (double end = 4.0; end < 20.0; end += 4.0)
            nearDrop = nearDrop || (t1 > end - 0.005 && t0 < end + 0.05);
        if (nearDrop)
            continue;
        float worst = 0.0f;
        for (size_t i = start; i < start + block; ++i)
            worst = std::max (worst, std::abs (byRule[i] - byCurve[i]));
        EXPECT_LT (worst, 1e-5f) << "block at " << t0 << " s";
        ++compared;
    }
    EXPECT_GT (compared, 800);
}
