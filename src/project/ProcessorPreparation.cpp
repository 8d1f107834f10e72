/*
 * Walks tracks and chains and hands the given rate to every instrument and processor present,
 * skipping empty slots; prepareProject reads the rate once for both tracks and master chain.
 */
#include "project/ProcessorPreparation.h"

#include "effects/EffectProcessor.h"
#include "engine/synth/Instrument.h"

namespace brenvo
{
void prepareChain (std::vector<Effect>& chain, double rate)
{
    for (auto& effect : chain)
        if (effect.processor != nullptr)
            effect.processor->prepareFor (rate);
}

void prepareTracks (std::vector<Track>& tracks, double rate)
{
    // Written as a negation so that NaN returns here too, along with zero and negative rates.
    if (! (rate > 0.0))
        return;
    for (auto& track : tracks)
    {
        if (track.instrument != nullptr)
            track.instrument->prepare (rate);
        prepareChain (track.effects, rate);
    }
}

void prepareProject (Project& project)
{
    const double rate = project.processingRate.load();
    prepareTracks (project.tracks, rate);
    prepareChain (project.masterChain, rate);
}
} // namespace brenvo
