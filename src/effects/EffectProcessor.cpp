#include "effects/EffectProcessor.h"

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

    inline bool isBroken (float s) noexcept
    {
        return ! (std::abs (s) < brokenSampleLimit); // also true for NaN
    }

    void sanitise (float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (isBroken (data[i]))
                data[i] = 0.0f;
    }

    bool anyBroken (const float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (isBroken (data[i]))
                return true;
        return false;
    }

    float outputGain (float level) noexcept
    {
        if (level <= 0.004f)
            return 0.0f;
        return std::pow (10.0f, (level * 36.0f - 24.0f) / 20.0f);
    }
} // namespace

EffectProcessor::~EffectProcessor() = default;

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
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return;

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

    for (int offset = 0; offset < numSamples; offset += maxChunk)
    {
        const int c = std::min (maxChunk, numSamples - offset);
        float* l = left + offset;
        float* r = right + offset;

        sanitise (l, c);
        sanitise (r, c);
        std::copy (l, l + c, dryLeft.data());
        std::copy (r, r + c, dryRight.data());

        if (selfMixing)
            mix = targetMix;

        process (l, r, c, snapshot);

        if (anyBroken (l, c) || anyBroken (r, c))
        {
            reset();
            std::fill (l, l + c, 0.0f);
            std::fill (r, r + c, 0.0f);
        }

        const float mixStart = lastMix, mixStep = targetMix - lastMix;
        const float gainStart = lastGain, gainStep = targetGain - lastGain;
        const float* dl = dryLeft.data();
        const float* dr = dryRight.data();

        for (int i = 0; i < c; ++i)
        {
            const float t = (float) (i + 1) / (float) c;
            const float m = mixStart + t * mixStep;
            const float g = gainStart + t * gainStep;

            if (selfMixing)
            {
                l[i] *= g;
                r[i] *= g;
            }
            else if (sendStyle)
            {
                l[i] = m * l[i] * g + dl[i];
                r[i] = m * r[i] * g + dr[i];
            }
            else
            {
                l[i] = ((1.0f - m) * dl[i] + m * l[i]) * g;
                r[i] = ((1.0f - m) * dr[i] + m * r[i]) * g;
            }
        }

        lastMix = targetMix;
        lastGain = targetGain;
    }
}
} // namespace brenvo
