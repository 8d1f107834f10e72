/*
 * Computes the five coefficients that Biquad::process runs on, for shelves, a peak and the two
 * pass filters. Each public design function turns a frequency into an angle per sample, directly
 * or through shelf or pass, then hands six raw terms to normalise. Nothing here keeps state, so a
 * design can be recomputed while a filter runs and given to setCoeffs, which leaves z1 and z2 as
 * they were.
 */
#include "effects/DspBlocks.h"

namespace brenvo
{
namespace
{
// Designs run in double and round once, so coefficients near the unit circle keep their
// precision; only the results are float.
constexpr double twoPi = 6.283185307179586;

// Biquad has no a0 term, so it is divided out of the other five; a0 must not be zero.
BiquadCoeffs normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    BiquadCoeffs c;
    c.b0 = (float) (b0 / a0);
    c.b1 = (float) (b1 / a0);
    c.b2 = (float) (b2 / a0);
    c.a1 = (float) (a1 / a0);
    c.a2 = (float) (a2 / a0);
    return c;
}

// Keeps the corner below Nyquist: at 44100 Hz a request for 20000 becomes 19845. There is no lower
// bound.
double limitFrequency (double fs, float freq) noexcept
{
    return std::min ((double) freq, 0.45 * fs);
}

// Takes f as given, so a caller that needs the limit applies it first.
BiquadCoeffs shelf (double fs, double f, float gainDb, bool high) noexcept
{
    // A is the square root of the linear gain, because the shelf reaches A squared: 12 dB gives A
    // near 1.995 and a plateau near 3.98.
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double w = twoPi * f / fs;
    const double cs = std::cos (w), sn = std::sin (w);
    const double alpha = sn / 2.0 * std::sqrt (2.0);
    const double k = 2.0 * std::sqrt (A) * alpha;

    if (! high)
        return normalise (A * ((A + 1) - (A - 1) * cs + k),
                          2 * A * ((A - 1) - (A + 1) * cs),
                          A * ((A + 1) - (A - 1) * cs - k),
                          (A + 1) + (A - 1) * cs + k,
                          -2 * ((A - 1) + (A + 1) * cs),
                          (A + 1) + (A - 1) * cs - k);

    return normalise (A * ((A + 1) + (A - 1) * cs + k),
                      -2 * A * ((A - 1) + (A + 1) * cs),
                      A * ((A + 1) + (A - 1) * cs - k),
                      (A + 1) - (A - 1) * cs + k,
                      2 * ((A - 1) - (A + 1) * cs),
                      (A + 1) - (A - 1) * cs - k);
}

BiquadCoeffs pass (double fs, float freq, float q, bool high) noexcept
{
    const double f = limitFrequency (fs, freq);
    const double w = twoPi * f / fs;
    const double cs = std::cos (w), sn = std::sin (w);
    // q divides here, so it must not be zero.
    const double alpha = sn / (2.0 * (double) q);
    if (high)
        return normalise ((1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha);
    return normalise ((1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha);
}
} // namespace

BiquadCoeffs designLowShelf (double sampleRate, float freq, float gainDb) noexcept
{
    return shelf (sampleRate, (double) freq, gainDb, false);
}

BiquadCoeffs designHighShelf (double sampleRate, float freq, float gainDb) noexcept
{
    return shelf (sampleRate, limitFrequency (sampleRate, freq), gainDb, true);
}

BiquadCoeffs designPeak (double sampleRate, float freq, float q, float gainDb) noexcept
{
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double f = limitFrequency (sampleRate, freq);
    const double w = twoPi * f / sampleRate;
    const double cs = std::cos (w), sn = std::sin (w);
    const double alpha = sn / (2.0 * (double) q);
    // At the centre the gain is alpha * A over alpha / A, which is A squared. At 0 dB numerator
    // and denominator match and the signal passes unchanged.
    return normalise (1 + alpha * A, -2 * cs, 1 - alpha * A, 1 + alpha / A, -2 * cs, 1 - alpha / A);
}

BiquadCoeffs designHighPass (double sampleRate, float freq, float q) noexcept
{
    return pass (sampleRate, freq, q, true);
}

BiquadCoeffs designLowPass (double sampleRate, float freq, float q) noexcept
{
    return pass (sampleRate, freq, q, false);
}
} // namespace brenvo
