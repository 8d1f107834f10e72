/*
 * Checks how effects and effect chains turn into JSON and back: values, plug-in state, link groups
 * and malformed input. Small helpers parse text, push a var through its text form and read one
 * effect with an empty link map, so a test can build an Effect, write it, read it and compare the
 * two. Ids are supplied by the caller, and link groups live in an EffectLinkMap that the caller
 * keeps for as long as several chains should share parameter blocks. Plug-in creation is steered
 * by a PluginScope, which has to be in place before the read it should affect.
 */
#include "effects/EffectJson.h"
#include "effects/EffectSlots.h"
#include "effects/EffectTypes.h"

#include "effects/PluginStandIns.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace brenvo;
using namespace brenvo::effectstest;

namespace
{
// A text that fails to parse comes back as a void var, which is reported here with the text
// itself. The check does not stop the test, so the caller still receives the void var. A bare null
// literal also parses to void and would be reported too.
juce::var parseText (const juce::String& text)
{
    auto v = juce::JSON::parse (text);
    EXPECT_FALSE (v.isVoid()) << text;
    return v;
}

juce::var parse (const char* utf8)
{
    return parseText (juce::String::fromUTF8 (utf8));
}

// Goes through real text rather than handing over the same var, so number formatting, escaping and
// non-ASCII names are part of what is checked.
juce::var throughText (const juce::var& v)
{
    return parseText (juce::JSON::toString (v));
}

// Each call starts with an empty link map, so effects read by separate calls never join the same
// group. Tests about shared groups keep their own map instead.
Effect readOne (const juce::var& v, int id = 77)
{
    EffectLinkMap links;
    Effect e;
    EXPECT_TRUE (effectFromVar (v, e, id, links));
    return e;
}

juce::MemoryBlock stateBytes()
{
    // The zero byte and the 0xff catch any handling of the state as plain text, which could stop
    // early or alter it. The array has no terminator, so sizeof gives exactly these 8 bytes.
    const char raw[] = { 'V', 'S', 'T', '3', 0, (char) 0xff, 17, 42 };
    return juce::MemoryBlock (raw, sizeof (raw));
}

// Hands out the current value, then advances it. It holds a reference, so next must outlive the
// returned function; tests read next afterwards to see how many ids were drawn.
std::function<int()> counter (int& next)
{
    return [&next] { return next++; };
}
} // namespace

TEST (EffectJson, EveryBuiltInTypeSurvivesTheTextRoundTrip)
{
    for (int t = 0; t < EffectType::plugin; ++t)
    {
        SCOPED_TRACE ("type " + std::to_string (t));
        auto e = makeEffect (t, 3);
        // Odd types get a custom non-ASCII name, while even ones keep the name makeEffect gave
        // them, so both kinds pass through the text.
        if (t % 2 == 1)
            e.name = juce::String::fromUTF8 ("Můj efekt ") + juce::String (t);
        auto& p = *e.params;
        p.on.store (t % 3 != 0);
        p.strength.store (0.1234567f + 0.05f * (float) t);
        p.level.store (t == 0 ? 0.0f : 1.0f / (float) (t + 1));
        // 7 and 24 have no common factor, so the 24 slots get 24 different values from 0 to 1 and
        // a swapped or shifted slot shows up. For type 0, slot 1 gets 7/23 and slot 7 gets 49 % 24
        // = 1, so 1/23.
        for (size_t i = 0; i < p.params.size(); ++i)
            p.params[i].store ((float) ((i * 7 + (size_t) t) % 24) / 23.0f);

        const auto written = effectToVar (e);
        const auto read = readOne (throughText (written), 500 + t);

        // The id is not part of the JSON: the slot was made with id 3 and takes the one passed to
        // the reader.
        EXPECT_EQ (read.id, 500 + t);
        EXPECT_EQ (read.type, t);
        EXPECT_EQ (read.name, e.name);
        EXPECT_EQ (read.link, 0);
        EXPECT_FALSE (written.hasProperty ("link"));
        EXPECT_FALSE (written.hasProperty ("plugin"));
        // Must be a block of its own, otherwise the comparison of values below would compare the
        // block with itself.
        ASSERT_NE (read.params, e.params);
        expectSameValues (*read.params, *e.params);
        EXPECT_EQ (read.processor != nullptr, e.processor != nullptr);
        if (e.processor != nullptr)
        {
            EXPECT_NE (read.processor, e.processor);
        }
        // Writing what was read gives the same text again, so repeated saving and loading does not
        // drift.
        EXPECT_EQ (juce::JSON::toString (effectToVar (read)), juce::JSON::toString (written));
    }
}

TEST (EffectJson, ObjectKeysComeInTheirOrder)
{
    // A non-zero link, a plug-in text and a live processor together bring out the optional keys,
    // so the full order can be checked at once.
    auto e = makeEffect (EffectType::plugin, 1);
    e.link = 4;
    e.plugin = "<PLUGIN/>";
    e.processor = std::make_shared<StubPlugin> (stateBytes());
    const auto written = effectToVar (e);
    const auto& props = written.getDynamicObject()->getProperties();

    const char* expected[] = { "type", "name", "on", "strength", "level", "params", "link", "plugin", "state" };
    // Stops the test on a wrong count, since the loop below indexes nine names.
    ASSERT_EQ (props.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (props.getName (i).toString(), expected[i]);
    EXPECT_EQ (props["type"].toString(), "plugin");
    EXPECT_EQ (props["params"].getArray()->size(), 24);
    EXPECT_TRUE (props["link"].isInt());
}

// Each row writes a slot, reads it back under one combination of factory and deferral, then writes
// it again. The state has to survive even when no processor could be created.
TEST (EffectJson, PluginSlotsRoundTripWithTheirState)
{
    struct Case
    {
        const char* label;
        bool factory;
        bool defer;
        const char* pluginXml;
        bool running;       // the written slot has a live processor
        const char* kept;   // otherwise its kept text, nullptr = no "state" key
        bool expectProcessor;
    };
    const juce::String liveText = stateBytes().toBase64Encoding();
    const Case cases[] = {
        { "live, read with factory", true, false, "<PLUGIN name=\"A\"/>", true, nullptr, true },
        { "live, read deferred", true, true, "<PLUGIN name=\"A\"/>", true, nullptr, false },
        { "live, read without factory", false, false, "<PLUGIN name=\"A\"/>", true, nullptr, false },
        { "live, plug-in not installed", true, false, "missing", true, nullptr, false },
        { "kept malformed text, deferred", true, true, "<PLUGIN/>", false, "12.@@not memory", false },
        { "kept empty text, deferred", true, true, "<PLUGIN/>", false, "", false },
        { "no state, read with factory", true, false, "<PLUGIN/>", false, nullptr, true },
        { "no state, read without factory", false, false, "<PLUGIN/>", false, nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto source = makeEffect (EffectType::plugin, 1);
        source.plugin = c.pluginXml;
        source.params->strength.store (0.25f);
        if (c.running)
            source.processor = std::make_shared<StubPlugin> (stateBytes());
        else if (c.kept != nullptr)
        {
            source.hasKeptState = true;
            source.keptState = c.kept;
        }

        const auto written = effectToVar (source);
        // A kept text counts as state whenever its pointer is set, whatever it contains; only
        // nullptr means that no key is written.
        const bool hasState = c.running || c.kept != nullptr;
        const auto stateText = c.running ? liveText : juce::String (c.kept);
        ASSERT_EQ (written.hasProperty ("state"), hasState);
        if (hasState)
        {
            EXPECT_EQ (written["state"].toString(), stateText);
        }

        PluginScope scope (c.factory, c.defer);
        const auto read = readOne (throughText (written));

        EXPECT_EQ (read.plugin, source.plugin);
        EXPECT_EQ (read.processor != nullptr, c.expectProcessor);
        // Follows the deferral alone. Rows that simply could not create the plug-in expect false
        // here, yet still expect their state text in the second save below.
        EXPECT_EQ (read.hasKeptState, c.defer);
        EXPECT_FLOAT_EQ (read.params->strength.load(), 0.25f);
        // Not created now: silent until it is; deferred slots keep their switch for later.
        EXPECT_EQ (read.params->on.load(), c.expectProcessor || c.defer);

        if (c.defer)
        {
            EXPECT_TRUE (scope.calls.empty()) << "deferred plug-ins are created later, not by the reader";
        }
        else if (c.factory)
        {
            // Also holds for the row whose plug-in is not installed: the factory is asked once and
            // yields no processor.
            ASSERT_EQ (scope.calls.size(), 1u);
            EXPECT_EQ (scope.calls[0].state, c.running ? stateBytes() : juce::MemoryBlock());
        }

        // Whatever happened, the next save writes the state it was read with.
        const auto rewritten = effectToVar (read);
        if (hasState)
        {
            EXPECT_EQ (rewritten["state"].toString(), stateText);
        }
        else if (! c.expectProcessor)
        {
            // Without state and without a processor, no key may be invented. The row that did get
            // a processor is left out, as a live plug-in can supply a state of its own.
            EXPECT_FALSE (rewritten.hasProperty ("state"));
        }
        EXPECT_EQ (rewritten["plugin"].toString(), source.plugin);
    }
}

TEST (EffectJson, LinkGroupsShareOneBlockWithinOneMap)
{
    const auto chainText = R"([
        { "type": "delay", "strength": 0.2, "link": 5 },
        { "type": "delay", "strength": 0.9, "link": 5, "name": "Druhá" },
        { "type": "delay", "strength": 0.9, "link": 6 },
        { "type": "eq" }
    ])";

    int next = 1;
    EffectLinkMap project;
    const auto first = effectChainFromVar (parse (chainText), counter (next), project);
    ASSERT_EQ (first.size(), 4u);
    EXPECT_EQ (first[0].params, first[1].params);
    EXPECT_EQ (first[1].link, 5);
    EXPECT_EQ (first[1].name, juce::String::fromUTF8 ("Druhá"));
    EXPECT_FLOAT_EQ (first[1].params->strength.load(), 0.2f) << "the first object of the group defines it";
    EXPECT_NE (first[0].params, first[2].params);
    // Members share their parameter block but not their processor, since each runs at its own
    // place in the chain.
    EXPECT_NE (first[0].processor, first[1].processor);

    first[0].params->strength.store (0.6f);
    EXPECT_FLOAT_EQ (first[1].params->strength.load(), 0.6f);

    // A second chain of the same document joins the group; one of another document does not.
    const auto sameDoc = effectChainFromVar (parse (chainText), counter (next), project);
    // Joining must not reload the group's values either: strength was set to 0.6 above, and the
    // check on the rewritten chain at the end would fail if this read had put back 0.2.
    EXPECT_EQ (sameDoc[0].params, first[0].params);
    EXPECT_EQ (sameDoc[2].params, first[2].params);

    EffectLinkMap otherDoc;
    const auto other = effectChainFromVar (parse (chainText), counter (next), otherDoc);
    EXPECT_NE (other[0].params, first[0].params);
    EXPECT_EQ (other[0].params, other[1].params);

    // Written back, members keep their group number and the shared values.
    const auto back = effectChainFromVar (throughText (effectChainToVar (first)), counter (next), otherDoc = {});
    // The map was emptied in the call above. Had it still held group 5 from the other document,
    // these members would have joined that block and read 0.2 instead of 0.6.
    EXPECT_EQ (back[0].params, back[1].params);
    EXPECT_FLOAT_EQ (back[1].params->strength.load(), 0.6f);
    EXPECT_EQ (back[3].link, 0);
}

TEST (EffectJson, ChainSkipsWhatIsNoEffectButUsesUpItsId)
{
    int next = 10;
    EffectLinkMap links;
    // Type names are case-sensitive and must be strings, so only the first and last of the seven
    // entries are effects. Every entry draws an id, which gives 10 to the first, 16 to the last
    // and leaves next at 17.
    const auto chain = effectChainFromVar (
        parse (R"([ { "type": "eq" }, "text", { "type": "Eq" }, { "type": 3 }, { "name": "x" }, [], { "type": "gate" } ])"),
        counter (next), links);

    ASSERT_EQ (chain.size(), 2u);
    EXPECT_EQ (chain[0].id, 10);
    EXPECT_EQ (chain[1].type, EffectType::gate);
    EXPECT_EQ (chain[1].id, 16);
    EXPECT_EQ (next, 17);

    // Something that is not an array is no chain at all, so not even one id is drawn.
    for (const auto& notAChain : { juce::var(), juce::var ("eq"), parse (R"({ "type": "eq" })") })
    {
        next = 1;
        EXPECT_TRUE (effectChainFromVar (notAChain, counter (next), links).empty());
        EXPECT_EQ (next, 1);
    }
    // The id source is an empty function, which would throw if called, so an empty array must not
    // ask for an id.
    EXPECT_TRUE (effectChainFromVar (juce::var (juce::Array<juce::var>()), {}, links).empty());
}

TEST (EffectJson, NonEffectsLeaveTheOutSlotAlone)
{
    for (const auto& v : { juce::var(), juce::var (4), juce::var ("eq"), parse ("[1]"), parse ("{}"),
                           parse (R"({ "type": "EQ" })"), parse (R"({ "type": null })"), parse (R"({ "type": { "id": "eq" } })") })
    {
        SCOPED_TRACE (juce::JSON::toString (v, true).toStdString());
        EffectLinkMap links;
        // Filled with recognisable values, so any write to the slot before the type is accepted
        // would show. The link map has to stay untouched as well.
        Effect out = makeEffect (EffectType::chorus, 99);
        EXPECT_FALSE (effectFromVar (v, out, 1, links));
        EXPECT_EQ (out.id, 99);
        EXPECT_EQ (out.type, EffectType::chorus);
        EXPECT_TRUE (links.empty());
    }
}

TEST (EffectJson, BadValuesAreClampedOrFallBackToDefaults)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const float defaultLevel = EffectParams().level.load();
    const float compStrength = effectTypeInfo (EffectType::compressor).defaultStrength;

    struct Case
    {
        const char* key;
        juce::var value;
        float expected;
    };
    // Finite numbers are clamped to 0..1, while NaN, infinity and anything not wholly numeric give
    // the default: " 0.25 " is read as 0.25, but "0.25 dB" is refused. An array is not unpacked,
    // even with a single number in it.
    const Case cases[] = {
        { "level", 100, 1.0f },           // would be an infinite gain
        { "level", -3.5, 0.0f },
        { "level", "abc", defaultLevel },
        { "level", nan, defaultLevel },
        { "level", juce::var(), defaultLevel },
        { "strength", 7, 1.0f },
        { "strength", " 0.25 ", 0.25f },
        { "strength", "0.25 dB", compStrength },
        { "strength", juce::var (juce::Array<juce::var> { 0.5 }), compStrength },
        { "strength", true, 1.0f },
        { "strength", std::numeric_limits<double>::infinity(), compStrength },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.value.toString());
        auto* o = new juce::DynamicObject();
        juce::var v (o);
        o->setProperty ("type", "compressor");
        o->setProperty ("strength", 0.5);
        o->setProperty ("level", 0.5);
        // Replaces one of the two valid values set above. The var is read directly, not through
        // text, because JSON has no notation for NaN or infinity.
        o->setProperty (c.key, c.value);
        const auto e = readOne (v);
        EXPECT_FLOAT_EQ (juce::String (c.key) == "level" ? e.params->level.load() : e.params->strength.load(), c.expected);
    }

    const auto& eqInfo = effectTypeInfo (EffectType::eq);
    const auto eq = readOne (parse (R"({ "type": "eq", "params": [2, -1, "0.7", "x", null, true, { }], "on": "false" })"));
    // In order: 2 and -1 are clamped, "0.7" is parsed, "x" and null take the table's defaults,
    // true counts as 1, and the object falls back to 0.5. The eighth slot is absent from the list
    // and gets 0.5 too.
    const float expected[] = { 1.0f, 0.0f, 0.7f, eqInfo.params[3].defaultValue, eqInfo.params[4].defaultValue, 1.0f, 0.5f, 0.5f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (eq.params->params[(size_t) i].load(), expected[i]) << "param " << i;
    for (int i = 8; i < numEffectParams; ++i)
        EXPECT_FLOAT_EQ (eq.params->params[(size_t) i].load(), 0.5f) << "param " << i;
    EXPECT_FALSE (eq.params->on.load());

    // Each key has the wrong kind of value, yet the effect still loads: the parameters equal a new
    // gate's, the number becomes the name "12", and the unusable link means no group.
    const auto odd = readOne (parse (R"({ "type": "gate", "params": "loud", "on": [], "name": 12, "link": "x" })"));
    const auto fresh = makeEffect (EffectType::gate, 1);
    expectSameValues (*odd.params, *fresh.params);
    EXPECT_EQ (odd.name, "12");
    EXPECT_EQ (odd.link, 0);
}

TEST (EffectJson, LoadedPitchCorrectionUsesTableDefaultsNotTheNewEffectStyle)
{
    const auto& info = effectTypeInfo (EffectType::tune);
    // Gives only the first parameter, so the remaining slots show which defaults the reader fills
    // in.
    const auto loaded = readOne (parse (R"({ "type": "tune", "params": [0.9] })"));
    EXPECT_FLOAT_EQ (loaded.params->params[0].load(), 0.9f);
    for (int i = 1; i < numEffectParams; ++i)
        EXPECT_EQ (loaded.params->params[(size_t) i].load(), info.params[(size_t) i].defaultValue) << i;

    // Guards the loop above: if a new effect matched the table in these slots, the loop could not
    // tell the two sources of defaults apart.
    const auto fresh = makeEffect (EffectType::tune, 1);
    // Naturalness and amount are where the new-effect style differs from the table.
    EXPECT_NE (fresh.params->params[1].load(), info.params[1].defaultValue);
    EXPECT_NE (fresh.params->params[10].load(), info.params[10].defaultValue);
}
