#include "engine/synth/Instrument.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
constexpr double twoPi = 6.283185307179586;

inline double wrapPhase (double p) noexcept { return p - std::floor (p); }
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
        sum += (cycles - std::floor (cycles)) < 0.5 ? 1.0 : -1.0;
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

void Instrument::render (float* left, float* right, int count, double rate) noexcept
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;

    if (resetRequested.exchange (false))
        allNotesOff();

    const RenderContext c (type, sampleRate, tone.load(), release.load());
    if (right == left)
        right = nullptr;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& v = voices[i];
        if (! v.active)
            continue;

        float* line = type == pluck ? pluckLines[i].data() : nullptr;
        for (int j = 0; j < count; ++j)
        {
            float s;
            if (type == drums)
                s = drumSample (v, c);
            else if (type == pluck)
                s = pluckSample (v, line, c);
            else
                s = toneSample (v, c);

            if (! v.active)
                break;

            if (left != nullptr) left[j] += s;
            if (right != nullptr) right[j] += s;
        }
    }

    recountActive();
}

float Instrument::toneSample (Voice& v, const RenderContext& c) noexcept
{
    float e = v.envelope;
    if (v.released)
    {
        e *= c.releaseMul;
        if (e < 0.0005f)
        {
            v.active = false;
            v.envelope = e;
            return 0.0f;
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
    v.envelope = e;
    v.time += c.invR;

    const double inc = v.frequency * c.invR;
    const double A = c.A;
    double s = 0.0;
    double fc = -1.0;

    switch (type)
    {
        case synth:
        {
            const double incB = inc * 1.006;
            s = (2.0 * v.phaseA - 1.0) - polyBlep (v.phaseA, inc)
              + (2.0 * v.phaseB - 1.0) - polyBlep (v.phaseB, incB);
            v.phaseA = wrapPhase (v.phaseA + inc);
            v.phaseB = wrapPhase (v.phaseB + incB);
            fc = A * A * 8000.0 + 400.0 + e * A * 5000.0;
            break;
        }
        case bass:
        {
            s = 0.5 * ((2.0 * v.phaseB - 1.0) - polyBlep (v.phaseB, inc)) + 0.8 * std::sin (twoPi * v.phaseA);
            v.phaseA = wrapPhase (v.phaseA + inc);
            v.phaseB = wrapPhase (v.phaseB + inc);
            fc = (e * 0.6 + 0.4) * A * 2200.0 + 250.0;
            break;
        }
        default: // electric piano: two-operator FM with a bell partial fading faster than the body
        {
            const double e2 = (double) e * e;
            const double index = (A * 2.2 + 0.6) * e2 * (v.velocityGain * 0.5 + 0.5);
            s = std::sin (twoPi * v.phaseA + std::sin (twoPi * v.phaseC) * index)
              + std::sin (twoPi * v.phaseB) * e2 * e2 * A * 0.35;
            v.phaseA = wrapPhase (v.phaseA + inc);
            v.phaseC = wrapPhase (v.phaseC + inc);
            v.phaseB = wrapPhase (v.phaseB + inc * 14.0);
            break;
        }
    }

    if (fc >= 0.0 && fc < 19000.0)
    {
        const float k = (float) (1.0 - std::exp (-twoPi * std::min (c.r * 0.45, fc) * c.invR));
        v.filter1 += ((float) s - v.filter1) * k;
        v.filter2 += (v.filter1 - v.filter2) * k;
        s = v.filter2;
    }

    return c.gain * (float) s * e * v.velocityGain;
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
            s = std::sin (twoPi * v.phaseA) * std::exp (-t / (0.16 * Q)) + n * std::exp (-500.0 * t) * 0.25;
            v.phaseA = wrapPhase (v.phaseA + (110.0 * std::exp (-28.0 * t) + 45.0) * P * c.invR);
            break;
        }
        case 38: // snare
        {
            endsAfter = 0.7 * Q;
            if (t > endsAfter) break;
            s = std::sin (twoPi * v.phaseA) * std::exp (-t / 0.07) * 0.5
              + highPass (n, 0.05f) * std::exp (-t / (0.12 * Q)) * 0.8;
            v.phaseA = wrapPhase (v.phaseA + 185.0 * P * c.invR);
            break;
        }
        case 39: // clap
        {
            endsAfter = 0.5 * Q;
            if (t > endsAfter) break;
            double env = std::exp (-std::max (t - 0.036, 0.0) / (0.08 * Q));
            for (double b : { 0.0, 0.012, 0.024 })
                if (t >= b && t < 0.036)
                    env = std::max (env, std::exp (-(t - b) / 0.008));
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
            s = highPass (x, 0.25f) * (open ? std::exp (-t / (0.2 * Q)) * 0.6 : std::exp (-t / (0.03 * Q)) * 0.7);
            break;
        }
        case 49: // cymbal
        {
            endsAfter = 3.5 * Q;
            if (t > endsAfter) break;
            const float x = 0.4f * metalPartials (t, P) + 0.6f * n;
            s = highPass (x, 0.18f) * std::exp (-t / (0.8 * Q)) * 0.55;
            break;
        }
        default: // tom, tuned by its key
        {
            endsAfter = 1.2 * Q;
            if (t > endsAfter) break;
            const double f0 = v.key == 41 ? 95.0
                            : v.key == 45 ? 135.0
                            : 100.0 * std::pow (2.0, (juce::jlimit (-600, 600, v.key) - 41) / 12.0);
            s = std::sin (twoPi * v.phaseA) * std::exp (-t / (0.25 * Q));
            v.phaseA = wrapPhase (v.phaseA + (1.0 + 0.5 * std::exp (-18.0 * t)) * P * f0 * c.invR);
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
