/*
 * Feeds one stereo signal through a plain model of the band meter and through the meter itself,
 * and demands equal floats, not near ones. The model borrows its coefficients from a prepared
 * meter, so the filtering and summing are checked, not the choice of cutoffs. Energies and squares
 * go back into the meter with each block and pile up there, to be compared once at the end.
 */
#include "engine/AudioEngine.h"

#include "platform/CpuFeatures.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

// The band meter's lanes, in four- and eight-lane groups, give each band exactly what one
// low-pass per cutoff and their differences give, over blocks of any size.
TEST (BandMeter, EveryWidthGivesThePlainFiltersBandForBand)
{
    const int n = 9000;
    std::vector<float> left (n), right (n);
    const auto noise = brenvo::test::whiteNoise (n, 0.4f, 11);
    const auto tone = brenvo::test::sine (180.0, 48000.0, n, 0.3f);
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = noise[(size_t) i] + tone[(size_t) i];
        // The tone is in opposite phase here, so in the mid it cancels but for rounding.
        right[(size_t) i] = 0.5f * noise[(size_t) (n - 1 - i)] - tone[(size_t) i];
    }

    BandMeter reference;
    reference.prepare (44100.0);
    std::array<float, BandMeter::numBands> expected {};
    {
        std::array<float, BandMeter::numCutoffs> s {};
        for (int i = 0; i < n; ++i)
        {
            const float sum = left[(size_t) i] + right[(size_t) i];
            const float m = sum * 0.5f;
            for (size_t k = 0; k < s.size(); ++k)
            {
                const float c = reference.coefficients[k];
                // The equality below is exact, so the order of these float operations counts: s +
                // c * (m - s) can round differently.
                s[k] = (1.0f - c) * s[k] + c * m;
            }
            for (size_t b = 0; b < expected.size(); ++b)
            {
                // The first band is the lowest low-pass itself, the last is the mid less the
                // highest low-pass.
                const float band = (b < s.size() ? s[b] : m) - (b > 0 ? s[b - 1] : 0.0f);
                expected[b] += band * band;
            }
        }
    }

    for (const bool wide : { false, true })
    {
        if (wide && ! brenvo::platform::hasAvx2())
            continue;
        SCOPED_TRACE (wide ? "eight lanes" : "four lanes");
        BandMeter meter;
        meter.useAvx2 = wide;
        meter.prepare (44100.0);
        std::array<float, BandMeter::numBands> energies {};
        double squares = 0.0, expectedSquares = 0.0; // the mid's squares summed per block
        // The sizes run 1, 511, 512, 3, 4096 and again; the tenth call gets the 2850 samples left
        // of 9000.
        const int blocks[] = { 1, 511, 512, 3, 4096 };
        for (int at = 0, k = 0; at < n; ++k)
        {
            const int count = std::min (blocks[k % 5], n - at);
            meter.process (left.data() + at, right.data() + at, count, energies.data(), &squares);
            double block = 0.0;
            for (int i = at; i < at + count; ++i)
            {
                const double mid = (left[(size_t) i] + right[(size_t) i]) * 0.5;
                block += mid * mid;
            }
            // Summed per block first, because adding each square straight to the total could round
            // differently.
            expectedSquares += block;
            at += count;
        }
        EXPECT_EQ (energies, expected);
        EXPECT_EQ (squares, expectedSquares);
    }
}
