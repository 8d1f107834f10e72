#pragma once

// Running one built-in effect directly (wet output only) over whole signals, and the few
// measurements the reverb, delay, chorus and saturation tests share.

#include "effects/BuiltinEffects.h"
#include "effects/EffectTypes.h"
#include "support/Signals.h"
#include "support/Tools.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace brenvo::fxkit
{
using Params = std::array<float, 24>;

struct Stereo
{
    std::vector<float> l, r;

    Stereo() = default;
    explicit Stereo (size_t n) : l (n, 0.0f), r (n, 0.0f) {}
    Stereo (std::vector<float> left, std::vector<float> right) : l (std::move (left)), r (std::move (right)) {}
    int size() const { return (int) l.size(); }
};

inline Params defaultsOf (int type)
{
    Params p {};
    const auto& info = effectTypeInfo (type);
    for (int i = 0; i < info.paramCount; ++i)
        p[(size_t) i] = info.params[(size_t) i].defaultValue;
    return p;
}

inline std::shared_ptr<EffectProcessor> makeFx (int type)
{
    switch (type)
    {
        case EffectType::reverb: return makeReverbFx();
        case EffectType::delay: return makeDelayFx();
        case EffectType::chorus: return makeChorusFx();
        case EffectType::saturation: return makeSaturationFx();
        default: return {};
    }
}

// Runs samples [from, to) in chunks of 512, as the block runner would.
inline void run (EffectProcessor& fx, Stereo& s, const Params& p, int from = 0, int to = -1)
{
    if (to < 0)
        to = s.size();
    for (int i = from; i < to; i += EffectProcessor::maxChunk)
    {
        const int n = std::min (EffectProcessor::maxChunk, to - i);
        fx.process (s.l.data() + i, s.r.data() + i, n, p.data());
    }
}

// A fresh effect prepared at fs and run over a copy of the input.
inline Stereo processed (int type, const Stereo& input, const Params& p, double fs)
{
    auto fx = makeFx (type);
    fx->prepare (fs, EffectProcessor::maxChunk);
    Stereo out = input;
    run (*fx, out, p);
    return out;
}

inline bool isDenormal (float x) { return x != 0.0f && std::fabs (x) < FLT_MIN; }

struct Health
{
    bool finite = true;
    int denormals = 0;
    float peak = 0.0f;
};

inline Health healthOf (const Stereo& s, int from = 0)
{
    Health h;
    for (const auto* ch : { &s.l, &s.r })
        for (size_t i = (size_t) from; i < ch->size(); ++i)
        {
            const float x = (*ch)[i];
            h.finite = h.finite && std::isfinite (x);
            h.denormals += isDenormal (x) ? 1 : 0;
            h.peak = std::max (h.peak, std::fabs (x));
        }
    return h;
}

inline double rms (const std::vector<float>& x, int from, int to)
{
    return test::rmsOf (x.data() + from, to - from);
}

// Amplitude of one frequency component (single-bin DFT over the whole range).
inline double toneAmplitude (const std::vector<float>& x, int from, int to, double freq, double fs)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * freq * i / fs;
        re += x[(size_t) i] * std::cos (ph);
        im += x[(size_t) i] * std::sin (ph);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}

inline juce::AudioBuffer<float> toBuffer (const Stereo& s, int from = 0, int to = -1)
{
    if (to < 0)
        to = s.size();
    juce::AudioBuffer<float> b (2, to - from);
    b.copyFrom (0, 0, s.l.data() + from, to - from);
    b.copyFrom (1, 0, s.r.data() + from, to - from);
    return b;
}

// One figure of `sox FILE -n stats` for the overall column ("RMS lev dB", "DC offset",
// "Pk lev dB", ...); -inf for digital silence, NaN when the line is missing.
inline double soxStat (const juce::File& wav, const juce::String& key)
{
    const auto result = test::runTool ({ "sox", wav.getFullPathName(), "-n", "stats" });
    for (auto line : juce::StringArray::fromLines (result.output))
        if (line.startsWith (key))
        {
            const auto value = line.substring (key.length()).trim().upToFirstOccurrenceOf (" ", false, false);
            if (value.contains ("inf"))
                return value.startsWith ("-") ? -INFINITY : INFINITY;
            return value.getDoubleValue();
        }
    return NAN;
}
} // namespace brenvo::fxkit
