#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Small signal-processing pieces shared by the built-in effects. Everything here runs on
// the audio or export thread; only DelayLine::resize allocates, and only from prepare.
namespace brenvo
{
// Zero below 1e-20 so filter states and envelopes never decay into denormals.
inline float flushDenormal (float v) noexcept
{
    return std::fabs (v) < 1.0e-20f ? 0.0f : v;
}

// Base-2 forms of 20 log10 and 10^(dB/20): the same values, but log2f and exp2f are the fast
// paths of the maths library, which matters where these run per sample.
inline float gainToDb (float gain) noexcept
{
    return 6.0205999f * std::log2 (std::max (gain, 0.000001f));
}

inline float dbToGain (float db) noexcept
{
    return std::exp2 (db * 0.16609640f);
}

// Per-sample smoothing coefficient for v += (target - v) * coeff with a time constant in ms.
inline float onePoleCoeff (double sampleRate, float ms) noexcept
{
    const float fs = (float) sampleRate;
    return 1.0f - std::exp (-1.0f / (std::max (ms, 0.01f) * 0.001f * fs));
}

// Sine of a phase counted in cycles; the integer part is dropped before scaling so large
// phases keep their precision.
inline float lfoSine (float phase) noexcept
{
    // Truncation plus a correction for negative phases is floor without the library call.
    float frac = phase - (float) (long long) phase;
    if (frac < 0.0f)
        frac += 1.0f;
    return std::sin (6.28318530718f * frac);
}

// ln(cosh x) without overflow for large |x|.
inline float logCosh (float x) noexcept
{
    const float a = std::fabs (x);
    return a + std::log1p (std::exp (-2.0f * a)) - 0.6931472f;
}

// Coefficients already divided by a0; the default passes the signal unchanged.
struct BiquadCoeffs
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Transposed direct form II section.
struct Biquad
{
    BiquadCoeffs c;
    float z1 = 0.0f, z2 = 0.0f;

    inline float process (float x) noexcept
    {
        const float y = c.b0 * x + z1;
        z1 = flushDenormal (c.b1 * x - c.a1 * y + z2);
        z2 = flushDenormal (c.b2 * x - c.a2 * y);
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }
    void setCoeffs (const BiquadCoeffs& coeffs) noexcept { c = coeffs; }
};

// Cookbook designs. Shelves, peak and the passes clamp the frequency to 0.45 fs except the
// low shelf, whose corner is always far below Nyquist in use.
BiquadCoeffs designLowShelf (double sampleRate, float freq, float gainDb) noexcept;
BiquadCoeffs designHighShelf (double sampleRate, float freq, float gainDb) noexcept;
BiquadCoeffs designPeak (double sampleRate, float freq, float q, float gainDb) noexcept;
BiquadCoeffs designHighPass (double sampleRate, float freq, float q) noexcept;
BiquadCoeffs designLowPass (double sampleRate, float freq, float q) noexcept;

// Circular delay with linear interpolation. Size every line in prepare before reading.
struct DelayLine
{
    std::vector<float> buffer;
    int size = 4;
    int pos = 0;

    void resize (int n)
    {
        size = std::max (n, 0) + 4;
        buffer.assign ((size_t) size, 0.0f);
        pos = 0;
    }

    void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    inline void write (float x) noexcept
    {
        buffer[(size_t) pos] = x;
        if (++pos >= size)
            pos = 0;
    }

    // A delay of 1 reads the sample written last; the delay is held within 1 ... size - 3.
    inline float read (float delay) const noexcept
    {
        const float d = std::max (std::min (delay, (float) (size - 3)), 1.0f);
        float p = (float) pos - d;
        if (p < 0.0f)
            p += (float) size;
        if (p >= (float) size)
            p -= (float) size;
        const int i = std::min (std::max ((int) p, 0), size - 1);
        const int j = i + 1 >= size ? 0 : i + 1;
        const float frac = std::min (std::max (p - (float) i, 0.0f), 1.0f);
        const float a = buffer[(size_t) i];
        return a + (buffer[(size_t) j] - a) * frac;
    }
};
} // namespace brenvo
