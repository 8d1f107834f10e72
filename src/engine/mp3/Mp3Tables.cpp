/*
 * Supplies the encoder's constant data: rate and band tables typed in as literals, and fixed-point
 * tables worked out from formulas. The literal tables are indexed by sample-rate index or by the
 * version code that versionOfRateIndex derives from it. The computed ones are filled by
 * buildTables, which takes the window through analysisWindowCoefficientNano and roundDiv, and
 * tables() hands out one shared read-only copy.
 */
#include "engine/mp3/Mp3Tables.h"

#include <cmath>

namespace mp3
{
const int sampleRates[9] = { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };

// Any index of 6 or more yields 0, and the result picks the row in bitRates and granulesPerFrame;
// index 4 (24000 Hz) gives 2.
int versionOfRateIndex (int rateIndex)
{
    return rateIndex < 3 ? 3 : (rateIndex < 6 ? 2 : 0);
}

const int bitRates[4][16] = {
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 0, 0, 0, 0, 0, 0, 0 },             // MPEG-2.5, at most 64
    { 0 },                                                                   // reserved
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },     // MPEG-2
    { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 }, // MPEG-1
};

const int granulesPerFrame[4] = { 1, -1, 1, 2 };

namespace
{
#define MP3_LOW_RATE_BANDS { 0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576 }
} // namespace

// Band b covers lines from entry b up to but excluding entry b + 1, so 23 boundaries make 22 bands
// and a row must end at granuleSize.
const int16_t bandBoundaries[9][bandBoundaryCount] = {
    { 0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576 },  // 44100
    { 0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576 },  // 48000
    { 0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576 }, // 32000
    MP3_LOW_RATE_BANDS,                                                                                    // 22050
    { 0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576 }, // 24000
    MP3_LOW_RATE_BANDS,                                                                                    // 16000
    MP3_LOW_RATE_BANDS,                                                                                    // 11025
    MP3_LOW_RATE_BANDS,                                                                                    // 12000
    { 0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576 }, // 8000
};
#undef MP3_LOW_RATE_BANDS

const uint8_t regionSubdivision[bandBoundaryCount][2] = {
    { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 1 },
    { 1, 2 }, { 2, 2 }, { 2, 3 }, { 2, 3 }, { 3, 4 }, { 3, 4 }, { 3, 4 }, { 4, 5 },
    { 4, 5 }, { 4, 6 }, { 5, 6 }, { 5, 6 }, { 5, 7 }, { 6, 7 }, { 6, 7 },
};

int64_t analysisWindowCoefficientNano (int i)
{
    // Entries 257 to 511 are mirrored: 300 reads entry 212 negated, while 320 reads entry 192 with
    // its sign kept.
    if (i <= 256)
        return analysisWindowNano[i];
    // The prototype is odd about the centre except where the mirrored index is a multiple of 64.
    const int mirror = 512 - i;
    return (mirror % 64 == 0) ? analysisWindowNano[mirror] : -analysisWindowNano[mirror];
}

namespace
{
constexpr int64_t q31Max = 2147483647;

// Half away from zero, like the decimal tables of the standard.
int64_t roundDiv (int64_t value, int64_t divisor)
{
    // Integer division truncates, so negatives are rounded as positives and negated back: -1500 /
    // 1000 gives -2.
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

Tables buildTables()
{
    Tables t {};
    const double pi = 3.14159265358979323846;

    // The window to six decimals in Q31 (exact integer arithmetic, truncated toward zero).
    for (int i = 0; i < 512; ++i)
    {
        const int64_t micro = roundDiv (analysisWindowCoefficientNano (i), 1000);
        t.window[i] = (int32_t) (micro * q31Max / 1000000);
    }

    for (int i = 0; i < 32; ++i)
        for (int k = 0; k < 64; ++k)
        {
            // Rounding to nine decimals turns a cosine that is zero but for floating-point noise
            // into an exact 0; k = 16 gives 1 and so exactly q31Max.
            const double c = std::cos ((2 * i + 1) * (16 - k) * pi / 64.0);
            const int64_t nano = std::llround (c * 1.0e9);
            t.matrix[i][k] = (int32_t) (nano * q31Max / 1000000000);
        }

    for (int m = 0; m < 18; ++m)
        for (int k = 0; k < 36; ++k)
        {
            const double v = std::sin (pi / 36.0 * (k + 0.5)) * std::cos (pi / 72.0 * (2 * k + 19) * (2 * m + 1))
                             * (double) q31Max * 2.0 / 9.0;
            t.mdct[m][k] = (int32_t) v;
        }

    const double c[8] = { -0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037 };
    for (int i = 0; i < 8; ++i)
    {
        const double norm = std::sqrt (1.0 + c[i] * c[i]);
        // The c values are negative, so the minus sign on the next line stores ca as a positive
        // magnitude.
        t.aliasCs[i] = (int32_t) (q31Max / norm);
        t.aliasCa[i] = (int32_t) (q31Max * -c[i] / norm);
    }

    for (int s = 0; s < 128; ++s)
    {
        // The index is the negated step: s = 4 gives 4. From s = 120 the value reaches 2^31, which
        // int32_t cannot hold, hence the cap.
        const double v = std::round (2.0 * std::pow (2.0, s / 4.0));
        t.stepScale[s] = v >= (double) q31Max ? (int32_t) q31Max : (int32_t) v;
    }
    // Rounding down gives 2 for step 0, 1 for steps 1 to 4 and 0 from step 5 on.
    for (int s = 0; s <= largestStep; ++s)
        t.positiveStepScale[s] = (int32_t) std::floor (2.0 * std::pow (2.0, -s / 4.0));

    // Entry 10 is 5.623 - 0.0946 + 0.5 = 6.03, floored to 6; the last entry is 1000, well inside
    // uint16_t.
    for (int n = 0; n < powerTableSize; ++n)
        t.power34[n] = (uint16_t) std::floor (std::pow ((double) n, 0.75) - 0.0946 + 0.5);
    return t;
}
} // namespace

const Tables& tables()
{
    static const Tables built = buildTables();
    return built;
}
} // namespace mp3
