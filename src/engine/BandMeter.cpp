#include "engine/AudioEngine.h"

#include "platform/CpuFeatures.h"

#include <cmath>
#include <cstdint>
#include <cstring>

const std::array<float, BandMeter::numCutoffs> BandMeter::cutoffs { 50.0f, 80.0f, 120.0f, 170.0f, 250.0f,
                                                                     350.0f, 500.0f, 700.0f, 1000.0f, 1500.0f,
                                                                     2200.0f, 3200.0f, 4700.0f, 7000.0f, 10000.0f };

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
using F4 = float __attribute__ ((vector_size (16)));
using I4 = std::int32_t __attribute__ ((vector_size (16)));
using F8 = float __attribute__ ((vector_size (32)));
using I8 = std::int32_t __attribute__ ((vector_size (32)));

template <typename Vec, typename Ints>
[[gnu::always_inline]] inline double bandsOf (const float* left, const float* right, int count, const float (&coefficients)[16],
                                              float (&states)[16], float* energies) noexcept
{
    constexpr int lanes = (int) (sizeof (Vec) / sizeof (float));
    static_assert (lanes == 4 || lanes == 8);
    constexpr int groups = 16 / lanes;
    // Lane j of a group's lower neighbours: lane j - 1 of it, lane 0 the previous group's last.
    Ints below;
    if constexpr (lanes == 4)
        below = Ints { 3, 4, 5, 6 };
    else
        below = Ints { 7, 8, 9, 10, 11, 12, 13, 14 };

    Vec c[groups], k[groups], s[groups], e[groups];
    std::memcpy (c, coefficients, sizeof (c));
    std::memcpy (s, states, sizeof (s));
    std::memcpy (e, energies, sizeof (e));
    for (int g = 0; g < groups; ++g)
        k[g] = 1.0f - c[g];
    double squares = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const float sum = left[n] + right[n];
        const float m = sum * 0.5f;
        const double mid = sum * 0.5;
        squares += mid * mid;
        const Vec mids = Vec {} + m;
        for (int g = 0; g < groups; ++g)
            s[g] = k[g] * s[g] + c[g] * mids; // lane 15 has coefficient 0 and stays 0

        Vec previous {};
        for (int g = 0; g < groups; ++g)
        {
            Vec upper = s[g];
            if (g == groups - 1)
                upper[lanes - 1] = m;
            const Vec band = upper - __builtin_shuffle (previous, s[g], below);
            e[g] += band * band;
            previous = s[g];
        }
    }
    std::memcpy (states, s, sizeof (s));
    std::memcpy (energies, e, sizeof (e));
    return squares;
}

// Two groups of eight lanes for processors with AVX2 (no fused multiply-adds, so the values stay
// those of the four-lane form).
BRENVO_TARGET_AVX2 double bandsOf8 (const float* left, const float* right, int count, const float (&coefficients)[16],
                                         float (&states)[16], float* energies) noexcept
{
    return bandsOf<F8, I8> (left, right, count, coefficients, states, energies);
}

double bandsOf4 (const float* left, const float* right, int count, const float (&coefficients)[16],
                 float (&states)[16], float* energies) noexcept
{
    return bandsOf<F4, I4> (left, right, count, coefficients, states, energies);
}
} // namespace

void BandMeter::process (const float* left, const float* right, int count, float energies[numBands],
                         double* midSquares) noexcept
{
    float c[16] = {}, st[16] = {};
    std::copy (coefficients.begin(), coefficients.end(), c);
    std::copy (states.begin(), states.end(), st);
    const double squares = useAvx2 ? bandsOf8 (left, right, count, c, st, energies)
                                   : bandsOf4 (left, right, count, c, st, energies);
    std::copy (st, st + numCutoffs, states.begin());
    if (midSquares != nullptr)
        *midSquares += squares;
}
