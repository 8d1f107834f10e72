#include "effects/EffectSlots.h"

#include "effects/EffectFactory.h"
#include "effects/EffectTypes.h"

#include <cmath>

namespace brenvo
{
namespace
{
void copyValues (const EffectParams& from, EffectParams& to)
{
    to.on.store (from.on.load());
    to.strength.store (from.strength.load());
    to.level.store (from.level.load());
    for (size_t i = 0; i < to.params.size(); ++i)
        to.params[i].store (from.params[i].load());
}

// The pitch correction's "Moderní" style, which every new pitch-correction slot starts with.
void applyModernTuneStyle (EffectParams& p)
{
    constexpr double retuneMs = 6.0, amount = 1.0, hold = 0.0, naturalness = 0.2;
    constexpr int vibratoChoice = 0, stabiliserChoice = 1;
    constexpr double transitionMs = 6.0;
    constexpr int style = 2;

    p.params[0].store ((float) std::pow (juce::jlimit (0.0, 1.0, (retuneMs + 3.0) / 403.0), 1.0 / 2.2));
    p.params[1].store ((float) amount);
    p.params[2].store ((float) (hold * 0.5 + 0.5));
    p.params[10].store ((float) naturalness);
    p.params[11].store ((float) vibratoChoice * 0.5f);
    p.params[8].store ((float) stabiliserChoice / 3.0f);
    p.params[21].store ((float) (transitionMs / 250.0));
    p.params[9].store ((float) style * 0.25f);
}
} // namespace

PluginEffectFactory& pluginEffectFactory()
{
    static PluginEffectFactory factory;
    return factory;
}

bool& deferPluginLoading()
{
    static bool defer = false;
    return defer;
}

Effect makeEffect (int type, int id)
{
    const auto& info = effectTypeInfo (type);

    Effect e;
    e.id = id;
    e.type = type;
    e.name = info.name;
    e.params = std::make_shared<EffectParams>();
    e.params->strength.store (info.defaultStrength);
    for (int i = 0; i < info.paramCount; ++i)
        e.params->params[(size_t) i].store (info.params[(size_t) i].defaultValue);

    if (type == EffectType::tune)
        applyModernTuneStyle (*e.params);

    e.processor = createEffect (type);
    return e;
}

Effect duplicateEffect (const Effect& source, int newId, bool keepLink)
{
    Effect copy = source;
    copy.id = newId;

    if (source.type == EffectType::plugin)
    {
        copy.processor.reset();

        if (source.processor != nullptr)
        {
            const auto state = source.processor->getState();

            if (auto& factory = pluginEffectFactory())
                copy.processor = factory (source.plugin, state);

            // Without its own instance the copy must still carry the settings it was copied with.
            if (copy.processor == nullptr)
                copy.keptState = state.toBase64Encoding();
        }
    }
    else
    {
        copy.processor = createEffect (source.type);
    }

    if (! keepLink || source.params == nullptr)
    {
        copy.link = 0;
        copy.params = std::make_shared<EffectParams>();
        if (source.params != nullptr)
            copyValues (*source.params, *copy.params);
    }

    return copy;
}
} // namespace brenvo
