#pragma once

#include "effects/EffectProcessor.h"

#include <memory>

namespace brenvo
{
// Makers of the nine built-in effects; each class lives in its own file, out of sight.
std::shared_ptr<EffectProcessor> makeEqFx();
std::shared_ptr<EffectProcessor> makeCompressorFx();
std::shared_ptr<EffectProcessor> makeLimiterFx();
std::shared_ptr<EffectProcessor> makeReverbFx();
std::shared_ptr<EffectProcessor> makeDelayFx();
std::shared_ptr<EffectProcessor> makeSaturationFx();
std::shared_ptr<EffectProcessor> makeChorusFx();
std::shared_ptr<EffectProcessor> makeGateFx();
std::shared_ptr<EffectProcessor> makeDeEsserFx();
} // namespace brenvo
