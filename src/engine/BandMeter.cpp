#include "engine/AudioEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

const std::array<float, BandMeter::numCutoffs> BandMeter::cutoffs { 50.0f, 80.0f, 120.0f, 170.0f, 250.0f,
                                                                     350.0f, 500.0f, 700.0f, 1000.0f, 1500.0f,
                                                                     2200.0f, 3200.0f, 4700.0f, 7000.0f, 10000.0f };

bool BandMeter::processorHasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
}

void BandMeter::prepare (double rate)
{
    for (int i = 0; i < numCutoffs; ++i)
    {
        coefficients[(size_t) i] = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * cutoffs[(size_t) i] / (float) rate);
        states[(size_t) i] = 0.0f;
    }
}

namespace
{
static_assert (BandMeter::numCutoffs == 15 && BandMeter::numBands == 16, "the lanes below are laid out for 15 filters");

// The fifteen low-passes side by side in the lanes of a few vectors, the sixteenth lane holding
// the mid signal itself; band k is lane k less lane k - 1 (nothing for the lowest). Each lane does
// exactly the arithmetic of one filter and one band, so the values are those of a plain loop over
// them, in either width. Each filter runs as s = (1 - c) s + c m: the product c m is ready before
// the state is, so a sample waits on one multiply and one add of the state instead of three.
// Vectors go in and out of the arrays by memcpy, which compiles to plain loads and stores.
[[gnu::always_inline]] inline double bandsOf4 (const float* left, const float* right, int count, const float (&coefficients)[16],
                                               float (&states)[16], float* energies) noexcept
{
    using F4 = float __attribute__ ((vector_size (16)));
    using I4 = std::int32_t __attribute__ ((vector_size (16)));
    F4 c[4], k[4], s[4], e[4];
    std::memcpy (c, coefficients, sizeof (c));
    std::memcpy (s, states, sizeof (s));
    std::memcpy (e, energies, sizeof (e));
    for (int g = 0; g < 4; ++g)
        k[g] = 1.0f - c[g];
    const F4 zero {};
    double squares = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const float sum = left[n] + right[n];
        const float m = sum * 0.5f;
        const double mid = sum * 0.5;
        squares += mid * mid;
        const F4 mids = F4 {} + m;
        for (int g = 0; g < 4; ++g)
            s[g] = k[g] * s[g] + c[g] * mids; // lane 15 has coefficient 0 and stays 0

        F4 top = s[3];
        top[3] = m;
        const F4 b0 = s[0] - __builtin_shuffle (zero, s[0], I4 { 0, 4, 5, 6 });
        const F4 b1 = s[1] - __builtin_shuffle (s[0], s[1], I4 { 3, 4, 5, 6 });
        const F4 b2 = s[2] - __builtin_shuffle (s[1], s[2], I4 { 3, 4, 5, 6 });
        const F4 b3 = top - __builtin_shuffle (s[2], s[3], I4 { 3, 4, 5, 6 });
        e[0] += b0 * b0;
        e[1] += b1 * b1;
        e[2] += b2 * b2;
        e[3] += b3 * b3;
    }
    std::memcpy (states, s, sizeof (s));
    std::memcpy (energies, e, sizeof (e));
    return squares;
}

// The same in two groups of eight lanes, for processors with AVX2 (no fused multiply-adds, so
// the values stay those of the four-lane form).
[[gnu::target ("avx2")]] double bandsOf8 (const float* left, const float* right, int count, const float (&coefficients)[16],
                                         float (&states)[16], float* energies) noexcept
{
    using F8 = float __attribute__ ((vector_size (32)));
    using I8 = std::int32_t __attribute__ ((vector_size (32)));
    F8 c[2], k[2], s[2], e[2];
    std::memcpy (c, coefficients, sizeof (c));
    std::memcpy (s, states, sizeof (s));
    std::memcpy (e, energies, sizeof (e));
    k[0] = 1.0f - c[0];
    k[1] = 1.0f - c[1];
    const F8 zero {};
    double squares = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const float sum = left[n] + right[n];
        const float m = sum * 0.5f;
        const double mid = sum * 0.5;
        squares += mid * mid;
        const F8 mids = F8 {} + m;
        s[0] = k[0] * s[0] + c[0] * mids;
        s[1] = k[1] * s[1] + c[1] * mids;

        F8 top = s[1];
        top[7] = m;
        const F8 b0 = s[0] - __builtin_shuffle (zero, s[0], I8 { 0, 8, 9, 10, 11, 12, 13, 14 });
        const F8 b1 = top - __builtin_shuffle (s[0], s[1], I8 { 7, 8, 9, 10, 11, 12, 13, 14 });
        e[0] += b0 * b0;
        e[1] += b1 * b1;
    }
    std::memcpy (states, s, sizeof (s));
    std::memcpy (energies, e, sizeof (e));
    return squares;
}

double bandsOf4Plain (const float* left, const float* right, int count, const float (&coefficients)[16],
                      float (&states)[16], float* energies) noexcept
{
    return bandsOf4 (left, right, count, coefficients, states, energies);
}
} // namespace

void BandMeter::process (const float* left, const float* right, int count, float energies[numBands],
                         double* midSquares) noexcept
{
    float c[16] = {}, st[16] = {};
    std::copy (coefficients.begin(), coefficients.end(), c);
    std::copy (states.begin(), states.end(), st);
    const double squares = useAvx2 ? bandsOf8 (left, right, count, c, st, energies)
                                   : bandsOf4Plain (left, right, count, c, st, energies);
    std::copy (st, st + numCutoffs, states.begin());
    if (midSquares != nullptr)
        *midSquares += squares;
}
