#include "effects/EffectProcessor.h"

#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"
#include "effects/EffectTypes.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
    // Magnitudes this large only come from a broken source or a diverging effect.
    constexpr float brokenSampleLimit = 10000.0f;

    // Broken samples become silence on the way into dry: one pass over each channel, free of
    // branches so that it vectorises.
    void sanitiseInto (float* data, float* dry, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float s = data[i];
            const float clean = selectOf (std::abs (s) < brokenSampleLimit, s, 0.0f);
            data[i] = clean;
            dry[i] = clean;
        }
    }

    // The dry/wet mix and output level of one chunk, wet in l and r, written over it. Returns true
    // when a wet sample was broken; the output is then not usable and the caller mixes again from
    // silence. Ramp says whether mix or gain move over the chunk: when they hold still every sample
    // gets the value the ramp's formula gives at any position, so it is worked out once.
    enum class MixStyle { insert, send, self };

    template <MixStyle style, bool ramp>
    bool mixChunk (float* l, float* r, const float* dl, const float* dr, int c, float mixStart, float mixStep,
                   float gainStart, float gainStep) noexcept
    {
        // With a step of +-0, start + t * step is start + step for every t in (0, 1].
        const float steadyMix = mixStart + mixStep, steadyGain = gainStart + gainStep;
        const float fc = (float) c;
        int broken = 0;
        for (int i = 0; i < c; ++i)
        {
            const float t = ramp ? (float) (i + 1) / fc : 1.0f;
            const float m = ramp ? mixStart + t * mixStep : steadyMix;
            const float g = ramp ? gainStart + t * gainStep : steadyGain;
            const float wl = l[i], wr = r[i];
            broken |= (int) ! (std::abs (wl) < brokenSampleLimit) | (int) ! (std::abs (wr) < brokenSampleLimit);

            if (style == MixStyle::self)
            {
                l[i] = wl * g;
                r[i] = wr * g;
            }
            else if (style == MixStyle::send)
            {
                l[i] = m * wl * g + dl[i];
                r[i] = m * wr * g + dr[i];
            }
            else
            {
                l[i] = ((1.0f - m) * dl[i] + m * wl) * g;
                r[i] = ((1.0f - m) * dr[i] + m * wr) * g;
            }
        }
        return broken != 0;
    }

    template <MixStyle style>
    bool mixChunk (bool ramp, float* l, float* r, const float* dl, const float* dr, int c, float mixStart,
                   float mixStep, float gainStart, float gainStep) noexcept
    {
        return ramp ? mixChunk<style, true> (l, r, dl, dr, c, mixStart, mixStep, gainStart, gainStep)
                    : mixChunk<style, false> (l, r, dl, dr, c, mixStart, mixStep, gainStart, gainStep);
    }

    bool mixChunk (MixStyle style, bool ramp, float* l, float* r, const float* dl, const float* dr, int c,
                   float mixStart, float mixStep, float gainStart, float gainStep) noexcept
    {
        switch (style)
        {
            case MixStyle::self: return mixChunk<MixStyle::self> (ramp, l, r, dl, dr, c, mixStart, mixStep, gainStart, gainStep);
            case MixStyle::send: return mixChunk<MixStyle::send> (ramp, l, r, dl, dr, c, mixStart, mixStep, gainStart, gainStep);
            case MixStyle::insert: break;
        }
        return mixChunk<MixStyle::insert> (ramp, l, r, dl, dr, c, mixStart, mixStep, gainStart, gainStep);
    }

    float outputGain (float level) noexcept
    {
        if (level <= 0.004f)
            return 0.0f;
        return std::pow (10.0f, (level * 36.0f - 24.0f) / 20.0f);
    }
} // namespace

EffectProcessor::~EffectProcessor() = default;

bool EffectProcessor::prepareFor (double sampleRate)
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return false;

    if (sampleRate != preparedRate)
    {
        prepare (sampleRate, maxChunk);
        preparedRate = sampleRate;
        dryLeft.assign ((size_t) maxChunk, 0.0f);
        dryRight.assign ((size_t) maxChunk, 0.0f);
        reset();
        lastMix = -1.0f;
        lastGain = -1.0f;
    }
    return true;
}

void EffectProcessor::runBlock (float* left, float* right, int numSamples, const EffectParams& parameters, double sampleRate)
{
    if (! parameters.on.load())
    {
        if (wasEnabled)
        {
            wasEnabled = false;
            if (preparedRate > 0.0)
                reset();
        }
        return;
    }

    wasEnabled = true;

    // Preparing for a rate that is no rate would allocate again on every call and hand the
    // effects nonsense to size their delay lines by; the audio passes untouched instead.
    if (! prepareFor (sampleRate))
        return;

    if (resetRequested.exchange (false))
        reset();

    float snapshot[numParams];
    for (int i = 0; i < numParams; ++i)
        snapshot[i] = parameters.params[(size_t) i].load();

    const float targetMix = parameters.strength.load();
    const float targetGain = outputGain (parameters.level.load());
    const bool sendStyle = effectTypeInfo (type).sendStyle;
    const bool selfMixing = mixesItself();

    if (lastMix < 0.0f)
    {
        lastMix = targetMix;
        lastGain = targetGain;
    }

    if (left == nullptr || right == nullptr)
        return;

    const MixStyle style = selfMixing ? MixStyle::self : (sendStyle ? MixStyle::send : MixStyle::insert);

    for (int offset = 0; offset < numSamples; offset += maxChunk)
    {
        const int c = std::min (maxChunk, numSamples - offset);
        float* l = left + offset;
        float* r = right + offset;
        float* dl = dryLeft.data();
        float* dr = dryRight.data();

        sanitiseInto (l, dl, c);
        sanitiseInto (r, dr, c);

        if (selfMixing)
            mix = targetMix;

        process (l, r, c, snapshot);

        const float mixStart = lastMix, mixStep = targetMix - lastMix;
        const float gainStart = lastGain, gainStep = targetGain - lastGain;
        const bool ramp = ! (mixStep == 0.0f && gainStep == 0.0f);

        if (mixChunk (style, ramp, l, r, dl, dr, c, mixStart, mixStep, gainStart, gainStep))
        {
            // A broken output is thrown away whole: the effect starts over and this chunk is dry.
            reset();
            std::fill (l, l + c, 0.0f);
            std::fill (r, r + c, 0.0f);
            mixChunk (style, ramp, l, r, dl, dr, c, mixStart, mixStep, gainStart, gainStep);
        }

        lastMix = targetMix;
        lastGain = targetGain;
    }
}
} // namespace brenvo
