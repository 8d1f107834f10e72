/*
 * Turns an effect type number into a processor by calling the maker for that type.
 */
#include "effects/EffectFactory.h"

#include "effects/BuiltinEffects.h"
#include "effects/EffectRecords.h"
#include "effects/TuneFx.h"

namespace brenvo
{
std::shared_ptr<EffectProcessor> createEffect (int type)
{
    switch (type)
    {
        case EffectType::eq:         return makeEqFx();
        case EffectType::compressor: return makeCompressorFx();
        case EffectType::limiter:    return makeLimiterFx();
        case EffectType::reverb:     return makeReverbFx();
        case EffectType::delay:      return makeDelayFx();
        case EffectType::saturation: return makeSaturationFx();
        case EffectType::chorus:     return makeChorusFx();
        case EffectType::gate:       return makeGateFx();
        case EffectType::deesser:    return makeDeEsserFx();
        // Built directly rather than through a maker function, which is why TuneFx.h is included
        // here.
        case EffectType::tune:       return std::make_shared<TuneFx>();
        // The type is a plain int, so any value can arrive; callers must check for null before
        // using the result.
        default:                     return nullptr;
    }
}
} // namespace brenvo
