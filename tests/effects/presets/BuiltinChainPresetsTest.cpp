// The voice chains that ship with the program: their content, fresh slots on every use, and what
// the streaming chain does to a hot voice.
#include "effects/presets/BuiltinChainPresets.h"

#include "effects/EffectProcessor.h"
#include "effects/EffectTypes.h"
#include "../TuneTestKit.h"

#include <gtest/gtest.h>

#include <set>

using namespace brenvo;

namespace
{
// Finds a preset by its displayed name, so the tests do not depend on its place in the list. It
// gives -1 for an unknown name, and makePresetChain answers that with an empty chain instead of
// some other preset.
int presetIndex (const char* utf8Name)
{
    const auto& presets = builtinChainPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == juce::String::fromUTF8 (utf8Name))
            return (int) i;
    return -1;
}
} // namespace

TEST (BuiltinChainPresets, FourVoiceChainsInMenuOrder)
{
    const auto& presets = builtinChainPresets();
    ASSERT_EQ (presets.size(), 4u);
    const std::vector<std::pair<const char*, size_t>> expected {
        { "Hlas – čistý a jasný", 5 }, { "Hlas – rap a mluvené slovo", 6 },
        { "Streamovací mikrofon", 5 }, { "Vokál s prostorem", 4 } };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, juce::String::fromUTF8 (expected[i].first));
        EXPECT_EQ (presets[i].steps.size(), expected[i].second) << i;
        EXPECT_TRUE (presets[i].description.isNotEmpty());
        // The bound is one value more than the type has parameters; a shorter list passes.
        for (const auto& step : presets[i].steps)
            EXPECT_LE (step.values.size(), (size_t) effectTypeInfo (step.type).paramCount + 1)
                << "a step lists more parameters than its type has";
    }
    // Compares addresses, not contents: both calls must hand out the same list.
    EXPECT_EQ (&presets, &builtinChainPresets()) << "built once";
}

TEST (BuiltinChainPresets, AppliedChainTakesStrengthsAndParametersAndKeepsTheRest)
{
    // Ids are counted up before use: starting from 40, the four slots get 41 to 44, and the
    // counter stays on the last id given out.
    int nextId = 40;
    const auto chain = makePresetChain (presetIndex ("Vokál s prostorem"), nextId);
    ASSERT_EQ (chain.size(), 4u);
    const int types[] = { compressor, chorus, delay, reverb };
    const float strengths[] = { 1.0f, 0.25f, 0.22f, 0.3f };
    for (size_t i = 0; i < chain.size(); ++i)
    {
        EXPECT_EQ (chain[i].type, types[i]);
        EXPECT_EQ (chain[i].id, 41 + (int) i);
        EXPECT_FLOAT_EQ (chain[i].params->strength.load(), strengths[i]);
        EXPECT_FLOAT_EQ (chain[i].params->level.load(), 0.6667f) << "0 dB";
        EXPECT_TRUE (chain[i].params->on.load());
        EXPECT_EQ (chain[i].link, 0);
        EXPECT_NE (chain[i].processor, nullptr);
    }
    EXPECT_EQ (nextId, 44);
    // Parameters are kept as normalised positions from 0 to 1, so 1.0 here is the top of the
    // range.
    EXPECT_FLOAT_EQ (chain[3].params->params[0].load(), 0.62f);   // Doznívání
    EXPECT_FLOAT_EQ (chain[3].params->params[4].load(), 1.0f);    // Šířka

}

TEST (BuiltinChainPresets, EveryUseGivesNewSlotsAndABadIndexGivesNothing)
{
    int nextId = 0;
    // The counter runs on from the first chain to the second. A set drops duplicates, so its size
    // equals the sum of both chains only when no id repeats within a chain or between them.
    const auto first = makePresetChain (0, nextId);
    const auto second = makePresetChain (0, nextId);
    std::set<int> ids;
    for (const auto* chain : { &first, &second })
        for (const auto& slot : *chain)
            ids.insert (slot.id);
    EXPECT_EQ (ids.size(), first.size() + second.size());
    EXPECT_NE (first[0].params, second[0].params) << "two applications never share a parameter block";
    EXPECT_NE (first[0].processor, second[0].processor);

    // With four presets, 4 is the first index past the end. A refused request must not use up ids
    // either.
    for (int bad : { -1, 4, 1000 })
    {
        const int before = nextId;
        EXPECT_TRUE (makePresetChain (bad, nextId).empty());
        EXPECT_EQ (nextId, before);
    }
}

// A loud voice (peaks at +6 dBFS, with breath noise) through the streaming chain never passes
// the chain's own limiter ceiling.
TEST (BuiltinChainPresets, StreamingChainHoldsAHotVoiceUnderItsCeiling)
{
    constexpr double fs = 48000.0;
    std::vector<float> voice;
    // Each of the four notes is followed by 4800 zero samples, a tenth of a second at 48 kHz.
    for (double midi : { 57.0, 62.0, 55.0, 64.0 })
    {
        tunekit::Note note;
        note.midi = midi;
        note.seconds = 0.7;
        note.vibratoCents = 30.0;
        note.noise = 0.02;
        const auto sung = tunekit::sing (note, fs);
        voice.insert (voice.end(), sung.begin(), sung.end());
        voice.insert (voice.end(), 4800, 0.0f);
    }
    // Scaling the peak to 2.0 gives 20 * log10 (2), about 6.02 dB over full scale.
    const float gain = 2.0f / test::peakOf (voice.data(), (int) voice.size()); // +6 dBFS
    for (auto& s : voice)
        s *= gain;

    int nextId = 0;
    const auto chain = makePresetChain (presetIndex ("Streamovací mikrofon"), nextId);
    ASSERT_EQ (chain.back().type, limiter);
    const auto& ceilingSpec = effectTypeInfo (limiter).params[0];
    // Turns the limiter's normalised first parameter back into dB with the range from its type, so
    // the limits below follow the preset's own setting.
    const float ceilingDb = ceilingSpec.minValue + chain.back().params->params[0].load() * (ceilingSpec.maxValue - ceilingSpec.minValue);
    ASSERT_NEAR (ceilingDb, -1.2f, 1e-4f);

    std::vector<float> left = voice, right = voice;
    // Feeds blocks of 480 samples, 10 ms each, through every slot in chain order. The same
    // processors serve the whole signal, so what they remember carries over from block to block;
    // the last block may be shorter.
    for (size_t i = 0; i < left.size(); i += 480)
    {
        const int n = (int) std::min<size_t> (480, left.size() - i);
        for (const auto& slot : chain)
            slot.processor->runBlock (left.data() + i, right.data() + i, n, *slot.params, fs);
    }
    const float peak = std::max (test::peakOf (left.data(), (int) left.size()), test::peakOf (right.data(), (int) right.size()));
    EXPECT_LE (test::toDb (peak), ceilingDb + 0.01) << "the chain lets the voice through above its ceiling";
    EXPECT_GT (test::toDb (peak), ceilingDb - 6.0) << "the voice must reach the limiter to prove anything";
}
