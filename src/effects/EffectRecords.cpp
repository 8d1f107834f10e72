#include "effects/EffectRecords.h"

namespace brenvo
{
EffectParams::EffectParams()
{
    // std::atomic in an array starts uninitialised; every value must begin at the neutral middle.
    for (auto& p : params)
        p.store (0.5f, std::memory_order_relaxed);
}
} // namespace brenvo
