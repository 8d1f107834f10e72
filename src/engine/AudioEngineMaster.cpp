#include "engine/AudioEngine.h"
#include "engine/ReferenceLoader.h"

#include "effects/DspBlocks.h"
#include "effects/EffectProcessor.h"
#include "platform/Denormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
void raiseToAtLeast (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}

constexpr float limiterCeiling = 0.966f;
constexpr float bandDisplayDecay = 0.88f; // per chunk

using brenvo::floatOfBits;
using brenvo::magnitudeBits;
} // namespace

//==============================================================================
void AudioEngine::processMaster (float* left, float* right, int count, double rate)
{
    // The gain pass below works in one chunk of scratch on the stack.
    if (count > chunkSize)
    {
        jassertfalse;
        processMaster (left, right, chunkSize, rate);
        processMaster (left + chunkSize, right + chunkSize, count - chunkSize, rate);
        return;
    }

    for (const auto& fx : project.masterChain)
        if (fx.processor != nullptr && fx.params != nullptr && fx.params->on.load())
            fx.processor->runBlock (left, right, count, *fx.params, rate);

    const float width = project.stereoWidth.load();
    if (std::abs (width - 1.0f) > 0.01f)
    {
        for (int i = 0; i < count; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * width;
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

    const float volume = project.masterVolume.load();
    const float target = (volume / 0.8f) * (volume / 0.8f);
    if (masterGainState < 0.0f)
        masterGainState = target;
    const float step = count > 0 ? (target - masterGainState) / (float) count : 0.0f;

    const bool limiterOn = project.masterLimiter.load();
    const float recovery = (float) (1.0 - std::exp (-1.0 / (0.12 * rate)));

    // Gain and spike guard in a loop without branches, so that it vectorises; the rare chunk with
    // a spike is gone over again sample by sample. The gains are the running sum of the steps,
    // as the limiter's pass below would form them.
    // The peaks come along as the bits of |sample|, which order like the magnitudes, NaN above
    // them all, so a chunk holding a spike (NaN included) shows in them.
    float gainState = masterGainState;
    float gains[chunkSize];
    for (int i = 0; i < count; ++i)
    {
        gainState += step;
        gains[i] = gainState;
    }
    std::int32_t peakBitsL = 0, peakBitsR = 0;
    for (int i = 0; i < count; ++i)
    {
        const float l = left[i] * gains[i];
        const float r = right[i] * gains[i];
        left[i] = l;
        right[i] = r;
        peakBitsL = std::max (peakBitsL, magnitudeBits (l));
        peakBitsR = std::max (peakBitsR, magnitudeBits (r));
    }
    float peakL = floatOfBits (peakBitsL), peakR = floatOfBits (peakBitsR);
    if (std::max (peakBitsL, peakBitsR) >= magnitudeBits (spikeLimit))
    {
        peakL = peakR = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            if (! (std::abs (left[i]) < spikeLimit && std::abs (right[i]) < spikeLimit))
            {
                raiseSpike (0, std::max (std::abs (left[i]), std::abs (right[i])));
                left[i] = right[i] = 0.0f;
            }
            peakL = std::max (peakL, std::abs (left[i]));
            peakR = std::max (peakR, std::abs (right[i]));
        }
    }

    // At full gain and below the ceiling the limiter leaves every sample and its gain as they are.
    if (limiterOn && (limiterGain != 1.0f || std::max (peakL, peakR) > limiterCeiling))
    {
        peakL = peakR = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            float l = left[i], r = right[i];
            const float peak = std::max (std::abs (l), std::abs (r));
            const float wanted = peak > limiterCeiling ? limiterCeiling / peak : 1.0f;
            // Recovery never lifts the gain above what this sample allows, so a held loud
            // signal stays at the ceiling instead of creeping over it by one recovery step.
            if (limiterGain > wanted)
                limiterGain = wanted;
            else
                limiterGain = std::min (limiterGain + (1.0f - limiterGain) * recovery, wanted);
            l *= limiterGain;
            r *= limiterGain;
            left[i] = l;
            right[i] = r;
            peakL = std::max (peakL, std::abs (l));
            peakR = std::max (peakR, std::abs (r));
        }
    }

    masterGainState = target;

    if (std::abs (rate - loudnessMeterRate) > 0.5)
    {
        loudnessMeter.prepare (rate);
        loudnessMeterRate = rate;
    }
    if (meterResetRequested.exchange (false))
    {
        loudnessMeter.reset();
        bandResetRequested.exchange (true);
    }
    loudnessMeter.process (left, right, count);
    shortTermLufs.exchange (loudnessMeter.shortTerm);
    integratedLufs.exchange (loudnessMeter.integrated);

    if (std::abs (rate - bandMeterRate) > 0.5)
    {
        bandMeter.prepare (rate);
        bandMeterRate = rate;
    }
    double midSum = 0.0;
    float energies[BandMeter::numBands] = {};
    bandMeter.process (left, right, count, energies, &midSum);
    const double perSample = count < 1 ? 0.0 : 1.0 / count;

    if (bandResetRequested.exchange (false))
    {
        longTermBandSums.fill (0.0);
        longTermCount.exchange (0);
    }
    if (meterClearRequested.exchange (false))
    {
        bandDisplayState.fill (0.0f);
        midRmsState = 0.0f;
    }

    for (size_t b = 0; b < (size_t) BandMeter::numBands; ++b)
    {
        const float rms = (float) std::sqrt (energies[b] * perSample);
        const float display = std::max (bandDisplayDecay * bandDisplayState[b], 2.0f * rms);
        bandDisplayState[b] = display;
        bandLevels[b].exchange (display);
        longTermBandSums[b] += energies[b] * perSample;
    }

    const int summed = longTermCount.fetch_add (1) + 1;
    for (size_t b = 0; b < (size_t) BandMeter::numBands; ++b)
        longTermBandRms[b].exchange ((float) std::sqrt (longTermBandSums[b] / summed));

    midRmsState += ((float) std::sqrt (midSum * perSample) - midRmsState) * 0.02f;
    midRms.exchange (midRmsState);

    raiseToAtLeast (masterPeakLeft, peakL);
    raiseToAtLeast (masterPeakRight, peakR);
}

void AudioEngine::decayIdleBands (int numSamples) noexcept
{
    // A dark display stays dark without asking for the lock.
    bool lit = false;
    for (const auto& level : bandLevels)
        lit = lit || level.load() > 0.0f;
    if (! lit)
        return;

    const brenvo::ScopedTryLock hold (project.lock);
    if (! hold.isLocked())
        return;
    // The factor of the master bus's band display per chunk of silence, over this many samples.
    const float factor = std::pow (bandDisplayDecay, (float) numSamples / (float) chunkSize);
    for (size_t b = 0; b < (size_t) BandMeter::numBands; ++b)
    {
        const float display = bandDisplayState[b] * factor;
        bandDisplayState[b] = display < 1.0e-6f ? 0.0f : display;
        bandLevels[b].exchange (bandDisplayState[b]);
    }
}

//==============================================================================
void AudioEngine::clearPeaks() noexcept
{
    masterPeakLeft.store (0.0f);
    masterPeakRight.store (0.0f);
    for (auto* peaks : { &trackPeakLeft, &trackPeakRight })
        for (auto& peak : *peaks)
            peak.store (0.0f);
}

void AudioEngine::clearMeters() noexcept
{
    // The states behind these belong to the lock's holder, which clears them before its next chunk.
    meterResetRequested.store (true);
    meterClearRequested.store (true);

    clearPeaks();
    for (auto* bands : { &bandLevels, &longTermBandRms })
        for (auto& band : *bands)
            band.store (0.0f);
    longTermCount.store (0);
    midRms.store (0.0f);
    shortTermLufs.store (LoudnessMeter::noReading);
    integratedLufs.store (LoudnessMeter::noReading);
    meterClears.fetch_add (1);
}

//==============================================================================
void AudioEngine::setReference (std::shared_ptr<brenvo::Source> reference, float referenceLoudness)
{
    ReferenceMeasure measured;
    if (reference != nullptr)
        measureReference (*reference, measured);
    setReference (std::move (reference), referenceLoudness, measured.bands);
}

bool AudioEngine::setReference (std::shared_ptr<brenvo::Source> reference, float referenceLoudness,
                                const std::array<float, BandMeter::numBands>& profile)
{
    // A file without samples is no reference.
    if (reference != nullptr && (reference->getNumSamples() < 1 || reference->buffer.getNumChannels() < 1
                                 || ! (reference->sampleRate > 0.0)))
        reference.reset();

    const bool isSet = reference != nullptr;
    {
        const brenvo::ScopedLockUnlessHeldLong hold (project.lock);
        if (! hold.isLocked())
            return false;
        referenceBandRms = isSet ? profile : std::array<float, BandMeter::numBands> {};
        abActive.exchange (false);
        std::swap (referenceSource, reference);
        referenceLufs = referenceLoudness;
        hasReference.exchange (isSet);
    }
    // The previous reference is freed here, outside the lock.
    return true;
}

void AudioEngine::setReferenceActive (bool on)
{
    if (on && hasReference.load())
    {
        const float measured = integratedLufs.load();
        const float mix = measured > -69.0f ? measured : -14.0f;
        referenceGain.exchange (juce::jlimit (0.25f, 4.0f, std::pow (10.0f, (mix - referenceLufs) / 20.0f)));
        abActive.exchange (true);
    }
    else
    {
        abActive.exchange (false);
    }
}
