/*
 * Holds the ready-made voice chains as a constant table and turns one of them into effect slots.
 * Both makePresetChain overloads end in the one that takes a function, which looks the index up,
 * makes one slot per step in table order and stores the step's numbers over the type's defaults.
 */
#include "effects/presets/BuiltinChainPresets.h"

#include "effects/EffectSlots.h"

namespace brenvo
{
const std::vector<ChainPreset>& builtinChainPresets()
{
    const auto text = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    // A function-local static is built once, on the first call, even when threads race for it. It
    // then lives until the program ends, so the returned reference stays valid.
    static const std::vector<ChainPreset> presets {
        { text ("Hlas – čistý a jasný"), text ("Brána, zjemnění S, kompresor, jemná výška"),
          { { gate, { 1.0f, 0.4f, 0.7f, 0.4f, 0.2f } },
            { deesser, { 1.0f, 0.45f, 0.55f, 0.55f } },
            { compressor, { 1.0f, 0.55f, 0.42f, 0.35f, 0.45f, 0.3f } },
            { eq, { 1.0f, 0.46f, 0.5f, 0.62f, 0.5f, 0.45f, 0.18f } },
            { reverb, { 0.18f, 0.35f, 0.4f, 0.5f, 0.2f, 1.0f } } } },
        { text ("Hlas – rap a mluvené slovo"), text ("Hutný střed, pevná dynamika, krátká ozvěna"),
          { { gate, { 1.0f, 0.42f, 0.75f, 0.3f, 0.15f } },
            { compressor, { 1.0f, 0.62f, 0.55f, 0.3f, 0.4f, 0.35f } },
            { eq, { 1.0f, 0.58f, 0.55f, 0.58f, 0.45f, 0.5f, 0.2f } },
            { saturation, { 0.45f, 0.3f, 0.8f, 0.3f } },
            { delay, { 0.16f, 0.3f, 0.25f, 0.55f, 0.5f } },
            { limiter, { 1.0f, 0.93f, 0.2f, 0.4f } } } },
        { text ("Streamovací mikrofon"), text ("Do hovoru a streamu: ztiší šum, zpevní hlas, ohlídá špičky"),
          { { eq, { 1.0f, 0.5f, 0.5f, 0.55f, 0.4f, 0.45f, 0.3f } },
            { gate, { 1.0f, 0.48f, 0.65f, 0.35f, 0.25f } },
            { deesser, { 1.0f, 0.42f, 0.55f, 0.5f } },
            { compressor, { 1.0f, 0.58f, 0.45f, 0.3f, 0.45f, 0.35f } },
            { limiter, { 1.0f, 0.9f, 0.15f, 0.4f } } } },
        { text ("Vokál s prostorem"), text ("Jemný kompresor, chorus a velký prostor do písničky"),
          { { compressor, { 1.0f, 0.55f, 0.4f, 0.4f, 0.5f, 0.25f } },
            { chorus, { 0.25f, 0.3f, 0.4f, 0.4f, 0.8f } },
            { delay, { 0.22f, 0.45f, 0.4f, 0.5f, 0.8f } },
            { reverb, { 0.3f, 0.62f, 0.6f, 0.45f, 0.3f, 1.0f } } } },
    };
    return presets;
}

EffectChain makePresetChain (int index, int& nextId)
{
    // nextId holds the last id given out. With nextId at 7, the first preset's five steps get 8 to
    // 12 and nextId ends at 12.
    return makePresetChain (index, [&nextId] { return ++nextId; });
}

EffectChain makePresetChain (int index, const std::function<int()>& newId)
{
    const auto& presets = builtinChainPresets();
    if (index < 0 || index >= (int) presets.size())
        return {};

    EffectChain chain;
    for (const auto& step : presets[(size_t) index].steps)
    {
        // Calling an empty std::function would throw, so without one the slots get id 0.
        auto slot = makeEffect (step.type, newId ? newId() : 0);
        if (! step.values.empty())
            slot.params->strength.store (step.values.front());
        // The strength at index 0 shifts the parameters by one: the first preset's reverb stores
        // 0.18 as strength, 0.35 in params[0] and 1.0 in params[4]. Values beyond numEffectParams
        // are ignored.
        for (size_t i = 1; i < step.values.size() && i <= (size_t) numEffectParams; ++i)
            slot.params->params[i - 1].store (step.values[i]);
        chain.push_back (std::move (slot));
    }
    return chain;
}
} // namespace brenvo
