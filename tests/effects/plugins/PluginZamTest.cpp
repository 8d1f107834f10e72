#include "PluginHostFixture.h"

#include "effects/EffectJson.h"
#include "support/Signals.h"

namespace brenvo::test
{
namespace
{
constexpr double rate = 44100.0;

juce::AudioProcessorParameter* parameterNamed (PluginEffect& fx, const juce::String& name)
{
    for (auto* p : fx.getInstance()->getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

// Runs a 500 Hz tone at -20 dBFS through the chain as the engine does (runBlock per effect)
// and returns the steady-state level of both outputs in dB.
std::pair<double, double> chainLevelDb (const std::vector<Effect>& chain)
{
    const int n = (int) rate;
    auto left = sine (500.0, rate, n, 0.1f);
    auto right = left;
    for (int offset = 0; offset < n; offset += 4096)
    {
        const int count = std::min (4096, n - offset);
        for (const auto& slot : chain)
            if (slot.processor != nullptr)
                slot.processor->runBlock (left.data() + offset, right.data() + offset, count, *slot.params, rate);
    }
    for (float v : left)
        EXPECT_TRUE (std::isfinite (v));
    return { toDb (rmsOf (left.data() + n / 2, n / 2)), toDb (rmsOf (right.data() + n / 2, n / 2)) };
}
} // namespace

// Real plug-ins from the system's VST3 folder: a chain of three processes audio, and its saved
// form (effect JSON with the plug-in state) rebuilds plug-ins that sound the same.
TEST_F (PluginHostTest, SystemPluginChainKeepsItsSoundThroughSaveAndRestore)
{
    if (! zamPluginsInstalled())
        GTEST_SKIP() << "zam-plugins is not installed";
    scanPlugins (juce::FileSearchPath ("/usr/lib/vst3"));

    std::vector<Effect> chain (3);
    const char* names[] = { "ZamEQ2", "ZamComp", "ZamDelay" };
    for (int i = 0; i < 3; ++i)
        ASSERT_NE (makeKnownPluginEffect (names[i], &chain[(size_t) i]), nullptr) << names[i];

    const auto defaults = chainLevelDb (chain);
    // Mono plug-ins are heard on both sides.
    EXPECT_NEAR (defaults.first, defaults.second, 1.0e-6);

    // The first band of the equaliser sits at 500 Hz: turn it fully up.
    auto& eq = dynamic_cast<PluginEffect&> (*chain[0].processor);
    auto* boost = parameterNamed (eq, "Boost/Cut 1");
    ASSERT_NE (boost, nullptr);
    boost->setValue (1.0f);
    const auto boosted = chainLevelDb (chain);
    EXPECT_GT (boosted.first - defaults.first, 6.0);

    const auto saved = effectChainToVar (chain);
    ASSERT_TRUE (saved[0]["state"].toString().isNotEmpty());

    EffectLinkMap links;
    int nextId = 100;
    const auto restored = effectChainFromVar (juce::JSON::parse (juce::JSON::toString (saved)), [&] { return ++nextId; }, links);
    ASSERT_EQ (restored.size(), 3u);
    for (const auto& slot : restored)
    {
        ASSERT_NE (slot.processor, nullptr) << slot.name;
        EXPECT_TRUE (slot.params->on.load());
    }
    EXPECT_EQ (restored[0].name, "ZamEQ2");

    const auto again = chainLevelDb (restored);
    EXPECT_NEAR (again.first, boosted.first, 0.05);
    EXPECT_NEAR (again.second, boosted.second, 0.05);
}
} // namespace brenvo::test
