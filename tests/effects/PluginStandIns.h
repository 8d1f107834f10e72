#pragma once

// A hosted plug-in stand-in and a factory that makes it, for the tests of effect records.

#include "effects/EffectProcessor.h"
#include "effects/EffectRecords.h"
#include "effects/EffectSlots.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brenvo::effectstest
{
// A plug-in whose whole state is a byte block.
class StubPlugin final : public EffectProcessor
{
public:
    explicit StubPlugin (juce::MemoryBlock s) : EffectProcessor (EffectType::plugin), state (std::move (s)) {}
    juce::MemoryBlock getState() const override { return state; }
    void prepare (double, int) override {}
    void reset() override {}
    void process (float*, float*, int, const float*) override {}
    juce::MemoryBlock state;
};

// Installs a factory (which fails for the description "missing") and a deferral setting for one
// test, and restores both afterwards.
struct PluginScope
{
    explicit PluginScope (bool installFactory = true, bool defer = false)
    {
        deferPluginLoading() = defer;
        if (installFactory)
            pluginEffectFactory() = [this] (const juce::String& xml, const juce::MemoryBlock& state) -> std::shared_ptr<EffectProcessor>
            {
                calls.push_back ({ xml, state });
                return xml == "missing" ? nullptr : std::make_shared<StubPlugin> (state);
            };
    }
    ~PluginScope()
    {
        pluginEffectFactory() = nullptr;
        deferPluginLoading() = false;
    }

    struct Call
    {
        juce::String xml;
        juce::MemoryBlock state;
    };
    std::vector<Call> calls;
};

inline void expectSameValues (const EffectParams& a, const EffectParams& b)
{
    EXPECT_EQ (a.on.load(), b.on.load());
    EXPECT_EQ (a.strength.load(), b.strength.load());
    EXPECT_EQ (a.level.load(), b.level.load());
    for (size_t i = 0; i < a.params.size(); ++i)
        EXPECT_EQ (a.params[i].load(), b.params[i].load()) << "param " << i;
}
} // namespace brenvo::effectstest
