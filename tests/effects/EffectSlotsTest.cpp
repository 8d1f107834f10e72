/*
 * Checks how effect slots are created and copied, and how the process-wide plug-in settings start
 * out. A slot ties an id, type, name and link number to a shared parameter block and a processor.
 * Copies get a processor of their own in the built-in cases, while the parameter block is shared
 * or cloned depending on whether the link is kept. Plug-in copies take another path: the source's
 * state goes through a factory that exists while a PluginScope is alive, or is carried along as
 * kept text when no instance can be made.
 */
#include "effects/EffectFactory.h"
#include "effects/EffectJson.h"
#include "effects/EffectSlots.h"
#include "effects/EffectTypes.h"

#include "effects/PluginStandIns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace brenvo;
using namespace brenvo::effectstest;

namespace
{
// Each int is narrowed to one byte, so values belong in 0 to 255.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (int v : values)
    {
        const auto b = (uint8_t) v;
        block.append (&b, 1);
    }
    return block;
}

// Gives neighbouring parameters different values, so a skipped or swapped one shows up in a copy.
// The remainder keeps them below 1: with base 0.37, parameter 22 would be 1.03 and becomes 0.03.
void setValues (EffectParams& p, float base)
{
    p.on.store (false);
    p.strength.store (base);
    p.level.store (base + 0.1f);
    for (size_t i = 0; i < p.params.size(); ++i)
        p.params[i].store (std::fmod (base + 0.03f * (float) i, 1.0f));
}
} // namespace

TEST (EffectSlots, MakeEffectGivesTableDefaultsAndOwnProcessorPerType)
{
    for (int t = 0; t < numEffectTypes; ++t)
    {
        SCOPED_TRACE ("type " + std::to_string (t));
        const auto& info = effectTypeInfo (t);
        const auto a = makeEffect (t, 40 + t);
        const auto b = makeEffect (t, 60);

        EXPECT_EQ (a.id, 40 + t);
        EXPECT_EQ (a.type, t);
        EXPECT_EQ (a.name, info.name);
        EXPECT_EQ (a.link, 0);
        EXPECT_TRUE (a.plugin.isEmpty());
        EXPECT_FALSE (a.hasKeptState);
        ASSERT_NE (a.params, nullptr);
        EXPECT_NE (a.params, b.params);
        EXPECT_TRUE (a.params->on.load());
        EXPECT_EQ (a.params->strength.load(), info.defaultStrength);
        EXPECT_FLOAT_EQ (a.params->level.load(), 0.6667f);

        // Pitch correction is left out because makeEffect gives it start values that differ from
        // the table; the next test covers them.
        if (t != EffectType::tune)
        {
            for (int i = 0; i < info.paramCount; ++i)
                EXPECT_EQ (a.params->params[(size_t) i].load(), info.params[(size_t) i].defaultValue) << i;
        }

        if (t == EffectType::plugin)
        {
            EXPECT_EQ (a.processor, nullptr) << "a plug-in slot gets its instance from the registry";
        }
        else
        {
            ASSERT_NE (a.processor, nullptr) << "every built-in type, pitch correction included, has a processor";
            EXPECT_EQ (a.processor->type, t);
            // A rate of 0 marks a processor that has not been prepared; its first enabled runBlock
            // does that.
            EXPECT_EQ (a.processor->preparedRate, 0.0);
            EXPECT_NE (a.processor, b.processor);
        }
    }
}

TEST (EffectSlots, NewPitchCorrectionStartsInModernStyle)
{
    const auto e = makeEffect (EffectType::tune, 1);
    const auto& info = effectTypeInfo (EffectType::tune);
    const auto value = [&] (int i) { return e.params->params[(size_t) i].load(); };

    // Retune time back in milliseconds through the control's own curve: x^2.2 * 403 - 3.
    EXPECT_NEAR (std::pow (value (0), 2.2) * 403.0 - 3.0, 6.0, 0.01);
    EXPECT_FLOAT_EQ (value (1), 1.0f);
    EXPECT_FLOAT_EQ (value (2), 0.5f);
    EXPECT_FLOAT_EQ (value (8), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (value (9), 0.5f);
    EXPECT_FLOAT_EQ (value (10), 0.2f);
    EXPECT_FLOAT_EQ (value (11), 0.0f);
    EXPECT_NEAR (value (21) * 250.0f, 6.0f, 1e-4f);

    // The sixteen indices not set by the style; with the eight checked above they make up the full
    // 24.
    for (int i : { 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23 })
        EXPECT_EQ (value (i), info.params[(size_t) i].defaultValue) << i;
}

TEST (EffectSlots, DuplicateBuiltInWithAndWithoutLink)
{
    struct Case
    {
        int type;
        int sourceLink;
        bool keepLink;
    };
    const Case cases[] = {
        { EffectType::delay, 3, false },
        { EffectType::delay, 3, true },
        { EffectType::eq, 0, false },
        { EffectType::reverb, 7, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.type) + (c.keepLink ? " linked" : " independent"));
        auto source = makeEffect (c.type, 5);
        source.link = c.sourceLink;
        source.name = "Moje";
        setValues (*source.params, 0.37f);

        // A used source: its copy must still start unprepared.
        std::vector<float> l (64, 0.1f), r (64, 0.1f);
        // setValues switched the source off, and a bypassed call never prepares, so it has to be
        // on for this one run.
        source.params->on.store (true);
        source.processor->runBlock (l.data(), r.data(), 64, *source.params, 48000.0);
        source.params->on.store (false);
        ASSERT_EQ (source.processor->preparedRate, 48000.0);

        const auto copy = duplicateEffect (source, 9, c.keepLink);

        EXPECT_EQ (copy.id, 9);
        EXPECT_EQ (copy.type, c.type);
        EXPECT_EQ (copy.name, "Moje");
        ASSERT_NE (copy.processor, nullptr);
        EXPECT_NE (copy.processor, source.processor);
        EXPECT_EQ (copy.processor->type, c.type);
        EXPECT_EQ (copy.processor->preparedRate, 0.0);
        expectSameValues (*copy.params, *source.params);

        // Changed after the copy was compared, to separate the two modes: an independent copy
        // stays at 0.37, a linked one points to the same block and follows.
        source.params->strength.store (0.9f);
        if (c.keepLink)
        {
            EXPECT_EQ (copy.link, c.sourceLink);
            EXPECT_EQ (copy.params, source.params);
        }
        else
        {
            EXPECT_EQ (copy.link, 0);
            EXPECT_NE (copy.params, source.params);
            EXPECT_FLOAT_EQ (copy.params->strength.load(), 0.37f) << "the copy holds the values of the moment";
        }
    }
}

TEST (EffectSlots, DuplicatePluginMakesItsOwnInstanceFromTheSourceState)
{
    auto source = makeEffect (EffectType::plugin, 2);
    source.plugin = "<PLUGIN name=\"Synth\"/>";
    // Byte 250 is not valid text, so a state handled as a string instead of raw bytes would not
    // come through unchanged.
    source.processor = std::make_shared<StubPlugin> (bytes ({ 1, 2, 3, 250 }));

    {
        PluginScope factory;
        const auto copy = duplicateEffect (source, 3, false);
        ASSERT_EQ (factory.calls.size(), 1u);
        EXPECT_EQ (factory.calls[0].xml, source.plugin);
        EXPECT_EQ (factory.calls[0].state, bytes ({ 1, 2, 3, 250 }));
        ASSERT_NE (copy.processor, nullptr);
        EXPECT_NE (copy.processor, source.processor);
        EXPECT_EQ (copy.plugin, source.plugin);
    }

    // No factory: the copy cannot run, but saving it keeps the source's settings.
    const auto orphan = duplicateEffect (source, 4, false);
    EXPECT_EQ (orphan.processor, nullptr);
    EXPECT_EQ (effectToVar (orphan)["state"].toString(), bytes ({ 1, 2, 3, 250 }).toBase64Encoding());

    // A source still waiting for deferred creation hands its kept text on.
    auto pending = makeEffect (EffectType::plugin, 5);
    pending.plugin = "<PLUGIN/>";
    pending.hasKeptState = true;
    pending.keptState = "3.xyz";
    PluginScope factory;
    // With no source instance there is no state to read, so the factory is not called and the text
    // passes on unparsed. Keeping the link shares the parameter block even though the link number
    // is still 0.
    const auto pendingCopy = duplicateEffect (pending, 6, true);
    EXPECT_TRUE (factory.calls.empty());
    EXPECT_EQ (pendingCopy.processor, nullptr);
    EXPECT_TRUE (pendingCopy.hasKeptState);
    EXPECT_EQ (pendingCopy.keptState, "3.xyz");
    EXPECT_EQ (pendingCopy.params, pending.params);
}

// Holds only if tests that ran earlier in the same process put both settings back.
TEST (EffectSlots, ProcessWideSwitchesStartEmpty)
{
    EXPECT_FALSE ((bool) pluginEffectFactory());
    EXPECT_FALSE (deferPluginLoading());
    // Equal addresses show that the function returns a reference to one lasting flag, so writing
    // through it affects later callers.
    EXPECT_EQ (&deferPluginLoading(), &deferPluginLoading());
}
