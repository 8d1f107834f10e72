#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"
#include "effects/TanhLanes.h"
#include "platform/CpuFeatures.h"

#include <array>
#include <cmath>
#include <cstring>

// The eight-lane vectors never cross a call that is not inlined (see TanhLanes.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brenvo
{
namespace
{
using lanes::Float4;
using lanes::Float8;
using lanes::Int4;
using lanes::Int8;

// flushDenormal on every lane.
inline Float4 flushLanes (Float4 v) noexcept
{
    const Float4 magnitude = lanes::floatsOf<Float4, Int4> (lanes::bitsOf<Float4, Int4> (v) & 0x7fffffff);
    return lanes::pick<Float4, Int4> (magnitude < 1.0e-20f, Float4 {}, v);
}

// Four biquads in one vector: the tone filter of both sides in lanes 0 and 1, the low cut in lanes
// 2 and 3. Each step filters one sample's tone and the previous sample's low cut, so one chain of
// dependent arithmetic carries all four, each lane's arithmetic being Biquad::process's.
struct FilterLanes
{
    Float4 b0, b1, b2, a1, a2, z1, z2;

    FilterLanes (const Biquad& toneL, const Biquad& toneR, const Biquad& lowL, const Biquad& lowR)
        : b0 { toneL.c.b0, toneR.c.b0, lowL.c.b0, lowR.c.b0 }, b1 { toneL.c.b1, toneR.c.b1, lowL.c.b1, lowR.c.b1 },
          b2 { toneL.c.b2, toneR.c.b2, lowL.c.b2, lowR.c.b2 }, a1 { toneL.c.a1, toneR.c.a1, lowL.c.a1, lowR.c.a1 },
          a2 { toneL.c.a2, toneR.c.a2, lowL.c.a2, lowR.c.a2 }, z1 { toneL.z1, toneR.z1, lowL.z1, lowR.z1 },
          z2 { toneL.z2, toneR.z2, lowL.z2, lowR.z2 }
    {
    }

    Float4 process (Float4 x) noexcept
    {
        const Float4 y = b0 * x + z1;
        z1 = flushLanes (b1 * x - a1 * y + z2);
        z2 = flushLanes (b2 * x - a2 * y);
        return y;
    }

    // The same where `only` is set; the other lanes keep their state.
    Float4 processLanes (Float4 x, Int4 only) noexcept
    {
        const Float4 was1 = z1, was2 = z2;
        const Float4 y = process (x);
        z1 = lanes::pick<Float4, Int4> (only, z1, was1);
        z2 = lanes::pick<Float4, Int4> (only, z2, was2);
        return y;
    }

    void storeInto (Biquad& toneL, Biquad& toneR, Biquad& lowL, Biquad& lowR) const noexcept
    {
        toneL.z1 = z1[0], toneR.z1 = z1[1], lowL.z1 = z1[2], lowR.z1 = z1[3];
        toneL.z2 = z2[0], toneR.z2 = z2[1], lowL.z2 = z2[2], lowR.z2 = z2[3];
    }
};

// std::tanh over count samples (padded to whole vectors), a vector at a time.
template <typename F, typename I>
[[gnu::always_inline]] inline void saturateLoop (float* data, int count) noexcept
{
    for (int k = 0; k < count; k += (int) (sizeof (F) / sizeof (float)))
    {
        F v;
        std::memcpy (&v, data + k, sizeof (v));
        v = lanes::tanhLanes<F, I> (v);
        std::memcpy (data + k, &v, sizeof (v));
    }
}

// Eight lanes for processors with AVX2: the same values (no fused multiply-adds there).
BRENVO_TARGET_AVX2 void saturateAvx2 (float* data, int count) noexcept
{
    saturateLoop<Float8, Int8> (data, count);
}

void saturate (float* data, int count) noexcept
{
    if (platform::hasAvx2())
        saturateAvx2 (data, count);
    else
        saturateLoop<Float4, Int4> (data, count);
}

// Stereo echo. "Odskok" crosses the feedback between the lines: at 1 the mono sum enters
// the left line only and every repeat moves to the other side.
class DelayFx final : public EffectProcessor
{
public:
    DelayFx() : EffectProcessor (EffectType::delay) {}

    bool hasTail() const override { return true; }

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        delayLeft.resize ((int) (1.4 * fs));
        delayRight.resize ((int) (1.4 * fs));
        reset();
    }

    void reset() override
    {
        delayLeft.clear();
        delayRight.clear();
        for (auto& f : toneFilter)
            f.reset();
        for (auto& f : lowCutFilter)
            f.reset();
        lastTone = -1.0f;
        smoothedDelay = -1.0f;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float fs = (float) sampleRate;
        const float target = 30.0f * std::pow (40.0f, clamp01 (p[0])) * 0.001f * fs;
        const float feedback = clamp01 (p[1]) * 92.0f * 0.01f;
        const float tone = 800.0f * std::pow (17.5f, clamp01 (p[2]));
        const float m = p[3];

        if (smoothedDelay < 0.0f)
            smoothedDelay = target;

        if (tone != lastTone || std::isnan (lastTone))
        {
            lastTone = tone;
            const auto lowPass = designLowPass (sampleRate, std::min (0.45f * fs, tone), 0.707f);
            const auto highPass = designHighPass (sampleRate, std::min (0.45f * fs, 140.0f), 0.707f);
            for (auto& f : toneFilter)
                f.setCoeffs (lowPass);
            for (auto& f : lowCutFilter)
                f.setCoeffs (highPass);
        }

        for (int done = 0; done < numSamples;)
        {
            const int count = stretchLength (numSamples - done, target);
            runStretch (left + done, right + done, count, target, feedback, m);
            done += count;
        }
    }

private:
    static float clamp01 (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

    // The longest run of samples from here whose reads all find samples written before it, so
    // that reading, filtering, saturating and writing can each run over the whole stretch. A read
    // d samples back touches at most d - 1 samples ahead of the oldest it needs; the smoothed time
    // only moves towards the target, so the smaller of the two bounds every read.
    int stretchLength (int wanted, float target) const noexcept
    {
        const float shortest = std::max (std::min (std::min (smoothedDelay, target), (float) (delayLeft.size - 3)), 1.0f);
        return std::min (wanted, std::max ((int) shortest - 1, 1));
    }

    // Sample for sample what one loop of read, filter, tanh and write per sample gives.
    void runStretch (float* left, float* right, int count, float target, float feedback, float m) noexcept
    {
        const int size = delayLeft.size;
        const float* lineL = delayLeft.buffer.data();
        const float* lineR = delayRight.buffer.data();
        int at = delayLeft.pos;
        float d = smoothedDelay;
        FilterLanes filters (toneFilter[0], toneFilter[1], lowCutFilter[0], lowCutFilter[1]);
        Float4 y {};
        for (int k = 0; k < count; ++k)
        {
            // A time change glides (a pitch sweep) instead of jumping to another place in the line.
            d += (target - d) * 0.0006f;
            const auto tap = delayLeft.tapAt (at, d);
            const Float4 a { lineL[tap.i], lineR[tap.i] }, b { lineL[tap.j], lineR[tap.j] };
            const Float4 heard = a + (b - a) * tap.frac;
            heardL[k] = heard[0];
            heardR[k] = heard[1];
            const Float4 x = __builtin_shufflevector (heard, y, 0, 1, 4, 5);
            y = k == 0 ? filters.processLanes (x, Int4 { -1, -1, 0, 0 }) : filters.process (x);
            if (k > 0)
            {
                loopL[k - 1] = y[2];
                loopR[k - 1] = y[3];
            }
            if (++at >= size)
                at = 0;
        }
        y = filters.processLanes (__builtin_shufflevector (y, y, 0, 1, 0, 1), Int4 { 0, 0, -1, -1 });
        loopL[count - 1] = y[2];
        loopR[count - 1] = y[3];
        smoothedDelay = d;
        filters.storeInto (toneFilter[0], toneFilter[1], lowCutFilter[0], lowCutFilter[1]);

        // tanh keeps the loop bounded even at the highest feedback.
        const int padded = (count + 7) & ~7;
        std::fill (loopL + count, loopL + padded, 0.0f);
        std::fill (loopR + count, loopR + padded, 0.0f);
        saturate (loopL, count);
        saturate (loopR, count);

        const auto entering = [feedback, m] (auto fL, auto fR, auto inL, auto inR, auto& toL, auto& toR)
        {
            toL = (fR * m + fL * (1.0f - m)) * feedback + 0.5f * (inL + inR) * m + (1.0f - m) * inL;
            toR = (fR * (1.0f - m) + fL * m) * feedback + (1.0f - m) * inR;
        };
        int k = 0;
        for (; k + 4 <= count; k += 4)
        {
            Float4 fL, fR, inL, inR, toL, toR;
            std::memcpy (&fL, loopL + k, sizeof (fL));
            std::memcpy (&fR, loopR + k, sizeof (fR));
            std::memcpy (&inL, left + k, sizeof (inL));
            std::memcpy (&inR, right + k, sizeof (inR));
            entering (fL, fR, inL, inR, toL, toR);
            toL = flushLanes (toL);
            toR = flushLanes (toR);
            std::memcpy (loopL + k, &toL, sizeof (toL));
            std::memcpy (loopR + k, &toR, sizeof (toR));
        }
        for (; k < count; ++k)
        {
            float toL, toR;
            entering (loopL[k], loopR[k], left[k], right[k], toL, toR);
            loopL[k] = flushDenormal (toL);
            loopR[k] = flushDenormal (toR);
        }

        at = delayLeft.pos;
        const int beforeEnd = std::min (count, size - at);
        std::copy (loopL, loopL + beforeEnd, delayLeft.buffer.begin() + at);
        std::copy (loopR, loopR + beforeEnd, delayRight.buffer.begin() + at);
        std::copy (loopL + beforeEnd, loopL + count, delayLeft.buffer.begin());
        std::copy (loopR + beforeEnd, loopR + count, delayRight.buffer.begin());
        at = beforeEnd < count ? count - beforeEnd : at + count;
        delayLeft.pos = delayRight.pos = at >= size ? 0 : at;

        std::copy (heardL, heardL + count, left);
        std::copy (heardR, heardR + count, right);
    }

    double sampleRate = 44100.0;
    float smoothedDelay = -1.0f;
    float lastTone = -1.0f;
    DelayLine delayLeft, delayRight;
    std::array<Biquad, 2> toneFilter, lowCutFilter;
    // One stretch: what the lines give, then what goes back into them.
    alignas (32) float heardL[maxChunk], heardR[maxChunk], loopL[maxChunk], loopR[maxChunk];
};
} // namespace

std::shared_ptr<EffectProcessor> makeDelayFx()
{
    return std::make_shared<DelayFx>();
}
} // namespace brenvo
