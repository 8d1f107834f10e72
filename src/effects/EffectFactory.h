#pragma once

#include "effects/EffectProcessor.h"

#include <memory>

namespace brenvo
{
// A new, unprepared processor of a built-in type (the block runner prepares it on first use);
// null for plug-ins (which the plug-in registry makes) and unknown types.
std::shared_ptr<EffectProcessor> createEffect (int type);
} // namespace brenvo
