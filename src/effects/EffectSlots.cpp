/*
 * Builds and copies the slots of an effect chain. A new slot takes its name and starting values
 * from the type table, then gets its processor. A copy starts as a memberwise copy that still
 * shares the source's processor and parameter block, and each shared part is then replaced unless
 * the link is kept.
 */
#include "effects/EffectSlots.h"

#include "effects/EffectFactory.h"
#include "effects/EffectTypes.h"
#include "effects/TuneParams.h"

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
    // Values past paramCount keep the 0.5 of the EffectParams constructor: an equaliser sets 0 to
    // 5 and leaves 6 to 23.
    for (int i = 0; i < info.paramCount; ++i)
        e.params->params[(size_t) i].store (info.params[(size_t) i].defaultValue);

    if (type == EffectType::tune)
        applyTuneStyle (*e.params, 2); // every new pitch correction starts as "Moderní"

    e.processor = createEffect (type);
    return e;
}

Effect duplicateEffect (const Effect& source, int newId, bool keepLink)
{
    Effect copy = source;
    copy.id = newId;

    if (source.type == EffectType::plugin)
    {
        // Drops the shared instance first, so a source without a processor gives a copy without
        // one, still holding the source's kept state text.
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

    // A source without a parameter block is unlinked even when keepLink is set, as there is
    // nothing to share.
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
