#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brenvo
{
namespace
{
// Four float lanes in the compiler's vector extension: SSE on x86-64, NEON on ARM.
using F4 = float __attribute__ ((vector_size (16)));
using I4 = std::int32_t __attribute__ ((vector_size (16)));

inline F4 broadcast (float v) noexcept { return F4 {} + v; }

inline F4 load4 (const float* p) noexcept
{
    F4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, F4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }
inline void storeInts (std::int32_t* p, I4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// std::min and std::max lane by lane, NaN cases included.
inline F4 min4 (F4 a, F4 b) noexcept { return b < a ? b : a; }
inline F4 max4 (F4 a, F4 b) noexcept { return a < b ? b : a; }

inline F4 flush4 (F4 v) noexcept
{
    const F4 magnitude = (F4) ((I4) v & 0x7fffffff);
    return magnitude < 1.0e-20f ? F4 {} : v;
}

// exp2Fast on four lanes, for x within -126 ... 126.
inline F4 exp2Lanes (F4 x) noexcept
{
    const F4 shifted = x + 12582912.0f;
    const F4 f = x - (shifted - 12582912.0f);
    const F4 p = ((((((1.535336188319500e-4f * f + 1.339887440266574e-3f) * f + 9.618437357674640e-3f) * f
                     + 5.550332471162809e-2f) * f + 2.402264791363012e-1f) * f + 6.931472028550421e-1f) * f);
    return (1.0f + p) * (F4) (((I4) shifted - 0x4b400000 + 127) << 23);
}

// sin (2 pi cycles) on four lanes for |cycles| < 2^22, within 2.1e-7: the integer part is dropped,
// the rest folded into -0.25 ... 0.25 cycles and taken by its Taylor series.
inline F4 sinCyclesLanes (F4 cycles) noexcept
{
    F4 c = cycles - ((cycles + 12582912.0f) - 12582912.0f);
    c = c > 0.25f ? 0.5f - c : (c < -0.25f ? -0.5f - c : c);
    const F4 c2 = c * c;
    return c * (6.283185307179586f + c2 * (-41.341702240399755f + c2 * (81.60524927607504f
                + c2 * (-76.70585975306136f + c2 * (42.058693944897634f + c2 * (-15.094642576822984f
                + c2 * 3.8199525848482803f))))));
}

// Eight-line feedback delay network with a lossless Householder matrix: the per-line gain
// alone sets the decay time, so RT60 follows "Doznívání" at every size.
class ReverbFx final : public EffectProcessor
{
public:
    ReverbFx() : EffectProcessor (EffectType::reverb) {}

    bool hasTail() const override { return true; }

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        // The eight lines share one length and one write position, so they are stored interleaved:
        // one sample of every line side by side, in rows, with a copy of the first row at the end.
        lineSize = (int) (0.14 * fs) + 4;
        lines.assign ((size_t) (lineSize + 1) * numLines, 0.0f);
        linePos = 0;
        for (auto& line : preDelay)
            line.resize ((int) (0.17 * fs));
        for (auto& channel : allpass)
            for (auto& stage : channel)
                stage.resize ((int) (0.012 * fs));
        allpassDelayA = (float) (0.0053 * fs);
        allpassDelayB = (float) (0.0079 * fs);
        // The all-pass delays are fixed, so where their four-sample reads fall depends on the write
        // position alone.
        for (int stage = 0; stage < 2; ++stage)
        {
            const auto& line = allpass[0][(size_t) stage];
            const float d = heldDelay (line, stage == 0 ? allpassDelayA : allpassDelayB);
            auto& reads = allpassReads[(size_t) stage];
            reads.resize ((size_t) line.size);
            for (int pos = 0; pos < line.size; ++pos)
                reads[(size_t) pos] = readPositions (line.size, pos, d);
        }
        reset();
    }

    void reset() override
    {
        std::fill (lines.begin(), lines.end(), 0.0f);
        linePos = 0; // as new: modulated reads round differently at other positions
        for (auto& line : preDelay)
            line.clear();
        for (auto& channel : allpass)
            for (auto& stage : channel)
                stage.clear();
        damping.fill (0.0f);
        for (int j = 0; j < numLines; ++j)
            lfoPhase[(size_t) j] = (float) j / (float) numLines;
        smoothedSize = -1.0f;
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float fs = (float) sampleRate;
        const float t60 = 0.3f * std::pow (33.333333f, clamp01 (p[0]));
        const float size = clamp01 (p[1]) + 0.5f;
        const float cornerHz = 16000.0f * std::pow (0.09375f, p[2]);
        const float kd = 1.0f - std::exp (-6.28318530718f * cornerHz / fs);
        const float preDelaySamples = std::max (clamp01 (p[3]) * 150.0f * 0.001f * fs, 1.0f);
        const float width = p[4];
        const float modDepth = 0.0008f * fs;
        const float phaseStep = 0.35f / fs;
        // 10^(-3 t / T60) with t = delay / fs, as 2^(delay * decayLog2PerSample).
        const float decayLog2PerSample = -3.0f * 3.321928095f / (fs * t60);

        float phaseInc[numLines], baseDelay[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            phaseInc[j] = (1.0f + 0.07f * (float) j) * phaseStep;
            baseDelay[j] = lineLengthsMs[(size_t) j] * 0.001f * fs;
        }

        if (smoothedSize < 0.0f)
            smoothedSize = size;
        // The size's glide has come to rest where a step no longer changes it.
        const bool sizeHeld = smoothedSize + (size - smoothedSize) * 0.0004f == smoothedSize;

        const float sizeF = (float) lineSize;
        const float longest = (float) (lineSize - 3);
        float* const buffer = lines.data();

        // No read of a stretch may reach a row the same stretch writes before it: the shortest delay
        // this call can reach bounds its length, with room for rounding (the size glides
        // monotonically, the modulation swings by modDepth); so do the all-pass delays, and the
        // pre-delay, whose lines take the whole stretch before it is read, from the far side. At
        // usual rates all of them are far above `stretch`.
        const float shortest = std::min (smoothedSize, size) * baseDelay[0] - modDepth;
        const bool delaysInRange = shortest >= 2.0f
                                   && std::max (smoothedSize, size) * baseDelay[numLines - 1] + modDepth + 1.0f <= longest;
        const float preDelayHeld = heldDelay (preDelay[0], preDelaySamples);
        const int span = std::max (1, std::min ({ stretch, (int) std::min (std::max (shortest, 1.0f), longest) - 3,
                                                  (int) heldDelay (allpass[0][0], allpassDelayA) - 3,
                                                  (int) heldDelay (allpass[0][1], allpassDelayB) - 3,
                                                  preDelay[0].size - (int) preDelayHeld - 3 }));

        for (int start = 0; start < numSamples; start += span)
        {
            const int count = std::min (span, numSamples - start);
            float* const outL = left + start;
            float* const outR = right + start;

            // The input side does not hear the network, so it runs first over the whole stretch.
            // The two channels' lines have the same length and position, so each read position is
            // worked out once for both, four samples at a time; the lanes past the stretch read
            // and work out values nobody keeps. A pre-delay under two samples reads the sample just
            // written and the one after it, so it goes sample by sample.
            if (preDelayHeld >= 2.0f)
            {
                const int written = preDelay[0].pos;
                writeRun (preDelay[0], outL, count);
                writeRun (preDelay[1], outR, count);
                const int preSize = preDelay[0].size;
                for (int n = 0; n < count; n += 4)
                {
                    const int pos = written + n + 1;
                    const auto at = readPositions (preSize, pos >= preSize ? pos - preSize : pos, preDelayHeld);
                    store4 (inL + n, readAt (preDelay[0].buffer.data(), at));
                    store4 (inR + n, readAt (preDelay[1].buffer.data(), at));
                }
            }
            else
            {
                for (int n = 0; n < count; ++n)
                {
                    preDelay[0].write (outL[n]);
                    preDelay[1].write (outR[n]);
                    const auto at = readPosition (preDelay[0], preDelayHeld);
                    inL[n] = readAt (preDelay[0], at);
                    inR[n] = readAt (preDelay[1], at);
                }
            }
            diffuse (count, 0);
            diffuse (count, 1);

            // The network in passes over the stretch, each with short chains of dependent steps so
            // that the processor overlaps many samples; nothing read here was written in this
            // stretch (see `span`), so the network's writes can wait for the last pass. The lines in
            // two groups of four lanes.
            // First the modulated delay of every line: only the phase and the size carry over, the
            // size not at all once its glide has come to rest.
            if (! sizeHeld)
            {
                float glide = smoothedSize;
                for (int n = 0; n < count; ++n)
                {
                    glide += (size - glide) * 0.0004f;
                    sizeAt[n] = glide;
                }
                smoothedSize = glide;
            }
            for (int g = 0; g < numLines; g += 4)
            {
                F4 phase = load4 (lfoPhase.data() + g);
                const F4 inc = load4 (phaseInc + g), base = load4 (baseDelay + g), held = base * smoothedSize;
                for (int n = 0; n < count; ++n)
                {
                    phase += inc;
                    phase = phase >= 1.0f ? phase - 1.0f : phase;
                    store4 (readDelay + n * numLines + g, sinCyclesLanes (phase) * modDepth + (sizeHeld ? held : base * sizeAt[n]));
                }
                store4 (lfoPhase.data() + g, phase);
            }

            // Then where each read falls, between which samples, and the decay gain: DelayLine::read's
            // arithmetic on all lanes. Element k of line j sits at k * numLines + j; the row after the
            // last is a copy of the first, so the second sample of a read never wraps.
            int pos = linePos;
            for (int n = 0; n < count; ++n)
            {
                for (int g = 0; g < numLines; g += 4)
                {
                    const int k = n * numLines + g;
                    const F4 delay = load4 (readDelay + k);
                    F4 at = (float) pos - (delaysInRange ? delay : max4 (min4 (delay, broadcast (longest)), broadcast (1.0f)));
                    at = at < 0.0f ? at + sizeF : at;
                    at = at >= sizeF ? at - sizeF : at;
                    // at now lies in 0 ... lineSize (excluded), so DelayLine::read's limits on the index
                    // and the fraction never bite.
                    const I4 i = __builtin_convertvector (at, I4);
                    store4 (readFraction + k, at - __builtin_convertvector (i, F4));
                    storeInts (readFirst + k, (i << 3) + (I4 { 0, 1, 2, 3 } + g));
                }
                if (++pos >= lineSize)
                    pos = 0;
            }
            // The delay stays under 0.12 fs and the decay time over 0.3 s: the exponent within 4.
            for (int k = 0; k < count * numLines; k += 4)
                store4 (readGain + k, exp2Lanes (load4 (readDelay + k) * decayLog2PerSample));

            // Then the reads and the damping, whose state is the one recurrence left.
            F4 lp0 = load4 (damping.data()), lp1 = load4 (damping.data() + 4);
            for (int n = 0; n < count; ++n)
            {
                const int k = n * numLines;
                const std::int32_t* const e = readFirst + k;
                const F4 a0 { buffer[e[0]], buffer[e[1]], buffer[e[2]], buffer[e[3]] };
                const F4 a1 { buffer[e[4]], buffer[e[5]], buffer[e[6]], buffer[e[7]] };
                const F4 b0 { buffer[e[0] + 8], buffer[e[1] + 8], buffer[e[2] + 8], buffer[e[3] + 8] };
                const F4 b1 { buffer[e[4] + 8], buffer[e[5] + 8], buffer[e[6] + 8], buffer[e[7] + 8] };
                const F4 r0 = a0 + (b0 - a0) * load4 (readFraction + k);
                const F4 r1 = a1 + (b1 - a1) * load4 (readFraction + k + 4);
                lp0 = flush4 (lp0 + (r0 - lp0) * kd);
                lp1 = flush4 (lp1 + (r1 - lp1) * kd);
                store4 (lineOut + k, load4 (readGain + k) * lp0);
                store4 (lineOut + k + 4, load4 (readGain + k + 4) * lp1);
            }
            store4 (damping.data(), lp0);
            store4 (damping.data() + 4, lp1);

            // Last the Householder mix, the writes and the output. Four samples at a time, their
            // lines' outputs turned so that a vector holds one line's four samples: the sums over
            // the lines then run in the same order as one sample's alone.
            int row = linePos;
            const int rows = lineSize;
            float* const copyOfFirst = buffer + (size_t) rows * numLines;
            const auto writeRow = [&] (F4 first, F4 second) {
                float* const w = buffer + (size_t) row * numLines;
                store4 (w, first);
                store4 (w + 4, second);
                if (row == 0)
                {
                    store4 (copyOfFirst, first);
                    store4 (copyOfFirst + 4, second);
                }
                if (++row >= rows)
                    row = 0;
            };
            int n = 0;
            for (; n + 4 <= count; n += 4)
            {
                const float* const o = lineOut + n * numLines;
                F4 low[4], high[4];
                for (int q = 0; q < 4; ++q)
                {
                    low[q] = load4 (o + q * numLines);
                    high[q] = load4 (o + q * numLines + 4);
                }
                F4 line[numLines] = { low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3] };
                transpose (line[0], line[1], line[2], line[3]);
                transpose (line[4], line[5], line[6], line[7]);

                F4 sum {};
                for (int j = 0; j < numLines; ++j)
                    sum += line[j];
                const F4 s = 0.25f * sum;
                const F4 feedL = load4 (inL + n) * 0.28f, feedR = load4 (inR + n) * 0.28f;
                const auto write = [&] (F4 sample, F4 feed, int q) {
                    writeRow (flush4 (low[q] - sample + feed), flush4 (high[q] - sample + feed));
                };
                write (__builtin_shufflevector (s, s, 0, 0, 0, 0), __builtin_shufflevector (feedL, feedR, 0, 4, 0, 4), 0);
                write (__builtin_shufflevector (s, s, 1, 1, 1, 1), __builtin_shufflevector (feedL, feedR, 1, 5, 1, 5), 1);
                write (__builtin_shufflevector (s, s, 2, 2, 2, 2), __builtin_shufflevector (feedL, feedR, 2, 6, 2, 6), 2);
                write (__builtin_shufflevector (s, s, 3, 3, 3, 3), __builtin_shufflevector (feedL, feedR, 3, 7, 3, 7), 3);

                const F4 wetL = 0.5f * (line[0] + line[2] + line[4] + line[6]);
                const F4 wetR = 0.5f * (line[1] + line[3] + line[5] + line[7]);
                const F4 side = 0.5f * (wetL - wetR) * width;
                const F4 mid = 0.5f * (wetL + wetR);
                store4 (outL + n, mid + side);
                store4 (outR + n, mid - side);
            }
            for (; n < count; ++n)
            {
                const float* const o = lineOut + n * numLines;
                float sum = 0.0f;
                for (int j = 0; j < numLines; ++j)
                    sum += o[j];
                const float s = 0.25f * sum;

                const F4 feed = F4 { inL[n], inR[n], inL[n], inR[n] } * 0.28f;
                const F4 w0 = flush4 (load4 (o) - s + feed), w1 = flush4 (load4 (o + 4) - s + feed);
                writeRow (w0, w1);

                const float wetL = 0.5f * (o[0] + o[2] + o[4] + o[6]);
                const float wetR = 0.5f * (o[1] + o[3] + o[5] + o[7]);
                const float side = 0.5f * (wetL - wetR) * width;
                const float mid = 0.5f * (wetL + wetR);
                outL[n] = mid + side;
                outR[n] = mid - side;
            }
            linePos = row;
        }
    }

private:
    static constexpr int numLines = 8;
    static constexpr int stretch = 64;

    static float clamp01 (float x) noexcept { return std::min (std::max (x, 0.0f), 1.0f); }

    // Rows become columns.
    static void transpose (F4& a, F4& b, F4& c, F4& d) noexcept
    {
        const F4 ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
        const F4 ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
        b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
        c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
        d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
    }

    // DelayLine::read in two halves: where to read, then the read itself; `d` as heldDelay gives it.
    struct ReadPosition
    {
        int first = 0, second = 0;
        float frac = 0.0f;
    };

    static ReadPosition readPosition (const DelayLine& line, float d) noexcept
    {
        const int size = line.size;
        float p = (float) line.pos - d;
        if (p < 0.0f)
            p += (float) size;
        if (p >= (float) size)
            p -= (float) size;
        ReadPosition r;
        r.first = std::min (std::max ((int) p, 0), size - 1);
        r.second = r.first + 1 >= size ? 0 : r.first + 1;
        r.frac = std::min (std::max (p - (float) r.first, 0.0f), 1.0f);
        return r;
    }

    static float readAt (const DelayLine& line, const ReadPosition& at) noexcept
    {
        const float a = line.buffer[(size_t) at.first];
        return a + (line.buffer[(size_t) at.second] - a) * at.frac;
    }

    // readPosition for four samples at once, the first at write position `pos`, lane by lane the
    // same arithmetic.
    struct ReadPositions
    {
        I4 first, second;
        F4 frac;
        bool inOneRun; // first is first[0] ... first[0] + 3 and second first + 1: two plain loads
    };

    static float heldDelay (const DelayLine& line, float delay) noexcept
    {
        return std::max (std::min (delay, (float) (line.size - 3)), 1.0f);
    }

    // `d` as heldDelay gives it for a line of `size` samples.
    static ReadPositions readPositions (int size, int pos, float d) noexcept
    {
        I4 at = I4 { 0, 1, 2, 3 } + pos;
        at = at >= size ? at - size : at;
        F4 p = __builtin_convertvector (at, F4) - d;
        p = p < 0.0f ? p + (float) size : p;
        p = p >= (float) size ? p - (float) size : p;
        // As in process: p lies in 0 ... size (excluded), so the limits on index and fraction never bite.
        const I4 i = __builtin_convertvector (p, I4);
        ReadPositions r;
        r.first = i;
        r.second = i + 1 >= size ? I4 {} : i + 1;
        r.frac = p - __builtin_convertvector (i, F4);
        using Halves = long long __attribute__ ((vector_size (16)));
        const Halves offRun = (Halves) (i - (I4 { 0, 1, 2, 3 } + i[0]));
        r.inOneRun = (offRun[0] | offRun[1]) == 0 && i[0] + 4 < size;
        return r;
    }

    static F4 readAt (const float* b, const ReadPositions& at) noexcept
    {
        if (at.inOneRun)
        {
            const F4 a = load4 (b + at.first[0]);
            return a + (load4 (b + at.first[0] + 1) - a) * at.frac;
        }
        const F4 a { b[at.first[0]], b[at.first[1]], b[at.first[2]], b[at.first[3]] };
        const F4 next { b[at.second[0]], b[at.second[1]], b[at.second[2]], b[at.second[3]] };
        return a + (next - a) * at.frac;
    }

    // `count` DelayLine::write calls (count <= line.size).
    static void writeRun (DelayLine& line, const float* x, int count) noexcept
    {
        const int first = std::min (count, line.size - line.pos);
        std::copy_n (x, first, line.buffer.data() + line.pos);
        std::copy_n (x + first, count - first, line.buffer.data());
        line.pos += count;
        if (line.pos >= line.size)
            line.pos -= line.size;
    }

    // One all-pass stage on both channels over a stretch: every read before the stretch's writes.
    // Its state is flushed too: with no input it decays geometrically and would otherwise pass
    // through the denormal range.
    void diffuse (int count, int stage) noexcept
    {
        auto& left = allpass[0][(size_t) stage];
        auto& right = allpass[1][(size_t) stage];
        const ReadPositions* const reads = allpassReads[(size_t) stage].data();
        for (int n = 0; n < count; n += 4)
        {
            const int pos = left.pos + n;
            const auto& at = reads[pos >= left.size ? pos - left.size : pos];
            const F4 readL = readAt (left.buffer.data(), at), readR = readAt (right.buffer.data(), at);
            const F4 wL = flush4 (load4 (inL + n) + 0.62f * readL), wR = flush4 (load4 (inR + n) + 0.62f * readR);
            store4 (writtenL + n, wL);
            store4 (writtenR + n, wR);
            store4 (inL + n, readL - 0.62f * wL);
            store4 (inR + n, readR - 0.62f * wR);
        }
        writeRun (left, writtenL, count);
        writeRun (right, writtenR, count);
    }

    double sampleRate = 44100.0;
    float smoothedSize = -1.0f;
    std::array<float, numLines> lineLengthsMs { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.9f };
    std::vector<float> lines;
    int lineSize = 4, linePos = 0;
    // The input side's output per sample of a stretch, and what its all-pass stages write.
    float inL[stretch] {}, inR[stretch] {};
    float writtenL[stretch] {}, writtenR[stretch] {};
    // Per sample of a stretch and line: the modulated delay, where the line is read (first element
    // and fraction), the decay gain, and the line's output, damped and scaled by that gain.
    float sizeAt[stretch] {};
    float readDelay[stretch * numLines], readFraction[stretch * numLines], readGain[stretch * numLines];
    std::int32_t readFirst[stretch * numLines];
    float lineOut[stretch * numLines];
    std::array<float, numLines> damping {};
    std::array<float, numLines> lfoPhase {};
    std::array<DelayLine, 2> preDelay;
    std::array<std::array<DelayLine, 2>, 2> allpass;
    std::array<std::vector<ReadPositions>, 2> allpassReads; // per stage, by write position
    float allpassDelayA = 200.0f, allpassDelayB = 300.0f;
};
} // namespace

std::shared_ptr<EffectProcessor> makeReverbFx()
{
    return std::make_shared<ReverbFx>();
}
} // namespace brenvo
