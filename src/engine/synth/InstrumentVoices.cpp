#include "engine/synth/Instrument.h"

#include "effects/DspBlocks.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
constexpr double twoPi = 6.283185307179586;

inline double wrapPhase (double p) noexcept { return p - std::floor (p); }

// wrapPhase (p + inc) for a phase in 0 ... 1 and a positive increment: below 2 the wrap is one
// exact subtraction, which spares the floor call on every sample.
inline double advancePhase (double p, double inc) noexcept
{
    const double q = p + inc;
    if (q < 1.0)
        return q;
    return q < 2.0 ? q - 1.0 : wrapPhase (q);
}

// Voices are rendered in stretches of this many samples into a buffer on the stack.
constexpr int chunk = 256;

// Fills up to n samples of a voice, fewer when it falls silent; returns how many.
template <typename NextSample>
inline int fillVoice (Instrument::Voice& v, float* buffer, int n, NextSample&& next) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float s = next (v);
        if (! v.active)
            return j;
        buffer[j] = s;
    }
    return n;
}
} // namespace

float polyBlep (double p, double dt) noexcept
{
    if (p < dt)
    {
        const double x = p / dt;
        return (float) (2.0 * x - x * x - 1.0);
    }
    if (p > 1.0 - dt)
    {
        const double x = (p - 1.0) / dt;
        return (float) (x * x + 2.0 * x + 1.0);
    }
    return 0.0f;
}

float metalPartials (double t, double pitchFactor) noexcept
{
    static constexpr double partials[] = { 2000.0, 3010.0, 4150.0, 5350.0, 6700.0, 8200.0 };
    double sum = 0.0;
    for (double f : partials)
    {
        const double cycles = t * f * pitchFactor;
        // floor by truncation and a step down for negatives: no library call per partial.
        double whole = (double) (long long) cycles;
        whole = whole > cycles ? whole - 1.0 : whole;
        sum += (cycles - whole) < 0.5 ? 1.0 : -1.0;
    }
    return (float) (sum / 6.0);
}

// Everything that depends only on the rate and the knobs, worked out once per render call.
struct Instrument::RenderContext
{
    double r = 48000.0, invR = 1.0 / 48000.0;
    float A = 0.6f, D = 0.4f;

    float releaseMul = 1.0f, attackStep = 0.0f, sustain = 0.0f, decayK = 0.0f, gain = 0.0f;
    float pluckLoss = 1.0f, pluckDecayMul = 1.0f, pluckReleaseMul = 1.0f;
    double P = 1.0, Q = 1.0;

    RenderContext (int type, double rate, float tone, float rel) noexcept
        : r (rate), invR (1.0 / rate), A (tone), D (rel)
    {
        releaseMul = (float) std::exp (-6.9 / ((D * D * 2.0 + 0.04) * r));
        attackStep = (float) (1.0 / (r * 0.004));

        double T = 0.35;
        switch (type)
        {
            case Instrument::synth:  sustain = 0.75f; T = 0.35; gain = 0.22f; break;
            case Instrument::bass:   sustain = 0.85f; T = 0.35; gain = 0.5f;  break;
            case Instrument::epiano: sustain = 0.3f;  T = 1.4;  gain = 0.4f;  break;
            default: break;
        }
        decayK = (float) (1.0 - std::exp (-1.0 / (r * T)));

        pluckLoss = 0.5f * (D * 0.0043f + 0.9955f);
        pluckDecayMul = (float) std::exp (-6.9 / ((D * 9.0 + 2.0) * r));
        pluckReleaseMul = (float) std::exp (-6.9 / (r * 0.25));

        P = A * 0.4 + 0.8;
        Q = D * 1.2 + 0.6;
    }
};

namespace
{
// Tone voices are rendered in stretches of this many samples.
constexpr int toneChunk = 128;

// A stretch of a tone voice up to its filter.
struct ToneStretch
{
    float envelope[toneChunk], coeff[toneChunk];
    double wave[toneChunk], cutoff[toneChunk];
    int made = 0;
};

// Up to n samples of a synthesiser, bass or piano voice up to its filter; returns how many before it
// fell silent.
// The work is done in passes over the stretch (envelope with oscillators, filter coefficients, filter)
// so that the costly coefficient of each sample is independent of the others and the processor can
// overlap them, instead of having each wait behind the filter of the sample before. A template on
// the (private) context type, so that the render loop can have it inlined.
template <typename Context>
inline int toneSource (Instrument::Voice& v, int type, const Context& c, ToneStretch& t, int n) noexcept
{
    float* const envelope = t.envelope;
    float* const coeff = t.coeff;
    double* const wave = t.wave;
    double* const cutoff = t.cutoff;

    // The envelope and the oscillators go in one loop: each is a short recurrence that would
    // leave the processor waiting on its own, and together they overlap.
    int made = n;
    float e = v.envelope;
    double time = v.time, phaseA = v.phaseA, phaseB = v.phaseB, phaseC = v.phaseC;
    const auto envelopeStep = [&v, &c, &e, &time] () noexcept {
        if (v.released)
        {
            e *= c.releaseMul;
            if (e < 0.0005f)
            {
                v.active = false;
                return false;
            }
        }
        else if (v.stage == 0)
        {
            e += c.attackStep;
            if (e >= 1.0f)
            {
                e = 1.0f;
                v.stage = 1;
            }
        }
        else
        {
            e += (c.sustain - e) * c.decayK;
        }
        time += c.invR;
        return true;
    };

    const double inc = v.frequency * c.invR;
    const double A = c.A;

    switch (type)
    {
        case Instrument::synth:
        {
            const double incB = inc * 1.006;
            for (int j = 0; j < n; ++j)
            {
                if (! envelopeStep())
                {
                    made = j;
                    break;
                }
                envelope[j] = e;
                wave[j] = (2.0 * phaseA - 1.0) - polyBlep (phaseA, inc)
                        + (2.0 * phaseB - 1.0) - polyBlep (phaseB, incB);
                phaseA = advancePhase (phaseA, inc);
                phaseB = advancePhase (phaseB, incB);
                cutoff[j] = A * A * 8000.0 + 400.0 + envelope[j] * A * 5000.0;
            }
            break;
        }
        case Instrument::bass:
        {
            for (int j = 0; j < n; ++j)
            {
                if (! envelopeStep())
                {
                    made = j;
                    break;
                }
                envelope[j] = e;
                wave[j] = 0.5 * ((2.0 * phaseB - 1.0) - polyBlep (phaseB, inc)) + 0.8 * sinCycles (phaseA);
                phaseA = advancePhase (phaseA, inc);
                phaseB = advancePhase (phaseB, inc);
                cutoff[j] = (envelope[j] * 0.6 + 0.4) * A * 2200.0 + 250.0;
            }
            break;
        }
        default: // electric piano: two-operator FM with a bell partial fading faster than the body
        {
            for (int j = 0; j < n; ++j)
            {
                if (! envelopeStep())
                {
                    made = j;
                    break;
                }
                envelope[j] = e;
                const double e2 = (double) envelope[j] * envelope[j];
                const double index = (A * 2.2 + 0.6) * e2 * (v.velocityGain * 0.5 + 0.5);
                wave[j] = sinCycles ((twoPi * phaseA + sinCycles (phaseC) * index) * (1.0 / twoPi))
                        + sinCycles (phaseB) * e2 * e2 * A * 0.35;
                phaseA = advancePhase (phaseA, inc);
                phaseC = advancePhase (phaseC, inc);
                phaseB = advancePhase (phaseB, inc * 14.0);
                cutoff[j] = -1.0;
            }
            break;
        }
    }
    v.envelope = e;
    v.time = time;
    v.phaseA = phaseA;
    v.phaseB = phaseB;
    v.phaseC = phaseC;

    if (type != Instrument::epiano)
    {
        const double highest = c.r * 0.45;
        int j = 0;
        for (; j + 1 < made; j += 2)
        {
            const DoublePair x = -twoPi * DoublePair { std::min (highest, cutoff[j]), std::min (highest, cutoff[j + 1]) } * c.invR;
            const DoublePair e = 1.0 - expFastPair (x);
            coeff[j] = (float) e[0];
            coeff[j + 1] = (float) e[1];
        }
        for (; j < made; ++j)
            coeff[j] = (float) (1.0 - expFast (-twoPi * std::min (highest, cutoff[j]) * c.invR));
    }

    t.made = made;
    return made;
}

// One step of a voice's two-pole low-pass and its output sample: the gain, the envelope and the
// velocity on the filtered wave (or the plain one where the filter is off).
inline float filterStep (const ToneStretch& t, int j, float gain, float velocity, float& f1, float& f2) noexcept
{
    double s = t.wave[j];
    if (t.cutoff[j] >= 0.0 && t.cutoff[j] < 19000.0)
    {
        f1 += ((float) s - f1) * t.coeff[j];
        f2 += (f1 - f2) * t.coeff[j];
        s = f2;
    }
    return gain * (float) s * t.envelope[j] * velocity;
}

// The filters of two voices in one loop, so that their recurrences overlap; then what is left of
// the longer one. Either may be null.
inline void filterVoices (Instrument::Voice* a, const ToneStretch& ta, float* outA, Instrument::Voice* b,
                          const ToneStretch& tb, float* outB, float gain) noexcept
{
    const int madeA = a != nullptr ? ta.made : 0, madeB = b != nullptr ? tb.made : 0;
    float a1 = a != nullptr ? a->filter1 : 0.0f, a2 = a != nullptr ? a->filter2 : 0.0f;
    float b1 = b != nullptr ? b->filter1 : 0.0f, b2 = b != nullptr ? b->filter2 : 0.0f;
    const float velocityA = a != nullptr ? a->velocityGain : 0.0f, velocityB = b != nullptr ? b->velocityGain : 0.0f;
    const int both = std::min (madeA, madeB);
    for (int j = 0; j < both; ++j)
    {
        outA[j] = filterStep (ta, j, gain, velocityA, a1, a2);
        outB[j] = filterStep (tb, j, gain, velocityB, b1, b2);
    }
    for (int j = both; j < madeA; ++j)
        outA[j] = filterStep (ta, j, gain, velocityA, a1, a2);
    for (int j = both; j < madeB; ++j)
        outB[j] = filterStep (tb, j, gain, velocityB, b1, b2);
    if (a != nullptr)
    {
        a->filter1 = a1;
        a->filter2 = a2;
    }
    if (b != nullptr)
    {
        b->filter1 = b1;
        b->filter2 = b2;
    }
}

// Adds a voice's samples to the outputs from `at` on.
inline void addVoice (float* left, float* right, int at, const float* samples, int made) noexcept
{
    if (left != nullptr)
        for (int j = 0; j < made; ++j)
            left[at + j] += samples[j];
    if (right != nullptr)
        for (int j = 0; j < made; ++j)
            right[at + j] += samples[j];
}
} // namespace

void Instrument::render (float* left, float* right, int count, double rate) noexcept
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;

    if (resetRequested.exchange (false))
        reset();

    const RenderContext c (type, sampleRate, tone.load(), release.load());
    if (right == left)
        right = nullptr;

    if (type == drums || type == pluck)
    {
        for (size_t i = 0; i < voices.size(); ++i)
        {
            if (! voices[i].active)
                continue;

            // The voice is rendered as a local copy into a local buffer: nothing else can alias
            // either, so its state stays in registers instead of going through memory on every
            // sample. The buffer is then added to the outputs in one vectorised pass.
            Voice v = voices[i];
            float* const line = type == pluck ? pluckLines[i].data() : nullptr;
            for (int done = 0; done < count && v.active;)
            {
                float buffer[chunk];
                const int n = std::min (chunk, count - done);
                const int made = type == drums
                                     ? fillVoice (v, buffer, n, [this, &c] (Voice& x) { return drumSample (x, c); })
                                     : fillVoice (v, buffer, n, [this, &c, line] (Voice& x) { return pluckSample (x, line, c); });
                addVoice (left, right, done, buffer, made);
                done += n;
            }
            voices[i] = v;
        }
    }
    else
    {
        // Tone voices two at a time, as local copies: each runs its envelope and oscillators
        // alone, then their filters share one loop. Each output sample still takes the voices in
        // their order.
        for (size_t i = 0; i < voices.size(); ++i)
        {
            if (! voices[i].active)
                continue;
            size_t k = i + 1;
            while (k < voices.size() && ! voices[k].active)
                ++k;
            const bool pair = k < voices.size();

            Voice a = voices[i], b = pair ? voices[k] : Voice();
            for (int done = 0; done < count && (a.active || b.active);)
            {
                ToneStretch ta, tb;
                float outA[toneChunk], outB[toneChunk];
                const int n = std::min (toneChunk, count - done);
                const bool hasA = a.active && toneSource (a, type, c, ta, n) > 0;
                const bool hasB = pair && b.active && toneSource (b, type, c, tb, n) > 0;
                filterVoices (hasA ? &a : nullptr, ta, outA, hasB ? &b : nullptr, tb, outB, c.gain);
                if (hasA)
                    addVoice (left, right, done, outA, ta.made);
                if (hasB)
                    addVoice (left, right, done, outB, tb.made);
                done += n;
            }
            voices[i] = a;
            if (pair)
                voices[k] = b;
            i = k;
        }
    }

    recountActive();
}

float Instrument::toneSample (Voice& v, const RenderContext& c) noexcept
{
    ToneStretch t;
    float s = 0.0f;
    if (toneSource (v, type, c, t, 1) != 1)
        return 0.0f;
    filterVoices (&v, t, &s, nullptr, t, nullptr, c.gain);
    return s;
}

float Instrument::pluckSample (Voice& v, float* line, const RenderContext& c) noexcept
{
    const int n = v.pluckLength;
    const int index = v.pluckIndex;
    const float h = line[index];
    // Averaging with the sample read before (not the one read next) makes the loop n + 0.5 samples long,
    // which is the period the line length is chosen for; the other neighbour would tune it a sample sharp.
    line[index] = (h + v.pluckPrevious) * c.pluckLoss;
    v.pluckPrevious = h;
    v.pluckIndex = index + 1 >= n ? 0 : index + 1;

    v.envelope *= c.pluckDecayMul;
    if (v.released)
        v.envelope *= c.pluckReleaseMul;
    v.time += c.invR;

    if (v.envelope < 0.0008f || v.time > 14.0)
    {
        v.active = false;
        return 0.0f;
    }
    return v.envelope * h * v.velocityGain * 0.5f;
}

float Instrument::drumSample (Voice& v, const RenderContext& c) noexcept
{
    const double t = v.time;
    v.time += c.invR;
    const double P = c.P, Q = c.Q;
    const float n = nextRandom();

    auto highPass = [&v] (float x, float coeff)
    {
        v.drumFilter += (x - v.drumFilter) * coeff;
        return x - v.drumFilter;
    };

    double s = 0.0;
    double endsAfter = 0.0;

    switch (v.key)
    {
        case 36: // kick
        {
            endsAfter = 0.9 * Q;
            if (t > endsAfter) break;
            s = sinCycles (v.phaseA) * expFast (-t / (0.16 * Q)) + n * expFast (-500.0 * t) * 0.25;
            v.phaseA = advancePhase (v.phaseA, (110.0 * expFast (-28.0 * t) + 45.0) * P * c.invR);
            break;
        }
        case 38: // snare
        {
            endsAfter = 0.7 * Q;
            if (t > endsAfter) break;
            s = sinCycles (v.phaseA) * expFast (-t / 0.07) * 0.5
              + highPass (n, 0.05f) * expFast (-t / (0.12 * Q)) * 0.8;
            v.phaseA = advancePhase (v.phaseA, 185.0 * P * c.invR);
            break;
        }
        case 39: // clap
        {
            endsAfter = 0.5 * Q;
            if (t > endsAfter) break;
            double env = expFast (-std::max (t - 0.036, 0.0) / (0.08 * Q));
            for (double b : { 0.0, 0.012, 0.024 })
                if (t >= b && t < 0.036)
                    env = std::max (env, expFast (-(t - b) / 0.008));
            s = highPass (n, 0.12f) * env * 0.9;
            break;
        }
        case 42: // closed hi-hat
        case 46: // open hi-hat
        {
            const bool open = v.key == 46;
            endsAfter = (open ? 1.2 : 0.2) * Q;
            if (t > endsAfter) break;
            const float x = 0.5f * metalPartials (t, P) + 0.5f * n;
            s = highPass (x, 0.25f) * (open ? expFast (-t / (0.2 * Q)) * 0.6 : expFast (-t / (0.03 * Q)) * 0.7);
            break;
        }
        case 49: // cymbal
        {
            endsAfter = 3.5 * Q;
            if (t > endsAfter) break;
            const float x = 0.4f * metalPartials (t, P) + 0.6f * n;
            s = highPass (x, 0.18f) * expFast (-t / (0.8 * Q)) * 0.55;
            break;
        }
        default: // tom, tuned by its key
        {
            endsAfter = 1.2 * Q;
            if (t > endsAfter) break;
            const double f0 = v.key == 41 ? 95.0
                            : v.key == 45 ? 135.0
                            : 100.0 * std::pow (2.0, (juce::jlimit (-600, 600, v.key) - 41) / 12.0);
            s = sinCycles (v.phaseA) * expFast (-t / (0.25 * Q));
            v.phaseA = advancePhase (v.phaseA, (1.0 + 0.5 * expFast (-18.0 * t)) * P * f0 * c.invR);
            break;
        }
    }

    if (t > endsAfter)
    {
        v.active = false;
        return 0.0f;
    }
    return (float) s * v.velocityGain * 0.65f;
}
} // namespace brenvo
