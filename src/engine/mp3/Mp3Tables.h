#pragma once

#include <cstdint>

// Constant tables of the MP3 encoder. The ones that follow from a formula are computed once
// at first use; the ones that are plain data of ISO/IEC 11172-3 and 13818-3 are typed in
// Mp3WindowTable.cpp and Mp3HuffmanTables.cpp.
namespace mp3
{
constexpr int granuleSize = 576;
constexpr int bandBoundaryCount = 23;
constexpr int largestStep = 37;     // global_gain = step + 218 must fit 8 bits
constexpr int smallestStep = -127;
constexpr int powerTableSize = 10000;
constexpr int largestQuantised = 8192;

// Sample rates by table index (0-2 MPEG-1, 3-5 MPEG-2, 6-8 MPEG-2.5).
extern const int sampleRates[9];
// Header version code of a sample-rate index: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5.
int versionOfRateIndex (int rateIndex);
// kbit/s by [version code][bit-rate index]; 0 = not valid (free format, index 15, reserved version).
extern const int bitRates[4][16];
// Granules per frame by version code; -1 for the reserved code 1.
extern const int granulesPerFrame[4];

// Long-block scale-factor band boundaries (line numbers) by sample-rate index.
extern const int16_t bandBoundaries[9][bandBoundaryCount];
// (region0_count, region1_count) by the number of band boundaries below the end of the big values.
extern const uint8_t regionSubdivision[bandBoundaryCount][2];

// The analysis window C[i] of ISO/IEC 11172-3 Table C.1 for i = 0…256 in units of 1e-9;
// the upper half follows from the prototype's symmetry.
extern const int32_t analysisWindowNano[257];
int64_t analysisWindowCoefficientNano (int i);

struct HuffmanTable
{
    int xlen = 0;    // values per row (0 for the unused tables 0, 4 and 14)
    int linbits = 0; // width of the escape field for values of 15 and more
    const uint16_t* codes = nullptr; // indexed x * xlen + y
    const uint8_t* lengths = nullptr;
};
// Big-value tables 0…31 of ISO/IEC 11172-3 Table B.7.
extern const HuffmanTable huffmanTables[32];
// Count1 tables A (0) and B (1), indexed v * 8 + w * 4 + x * 2 + y.
extern const uint8_t count1Codes[2][16];
extern const uint8_t count1Lengths[2][16];

struct Tables
{
    int32_t window[512];      // analysis window in Q31
    int32_t matrix[32][64];   // polyphase matrixing cosines in Q31
    int32_t mdct[18][36];     // sine window and MDCT, scaled by 2/9
    int32_t aliasCs[8];       // butterfly coefficients of Table B.9 in Q31
    int32_t aliasCa[8];       // their |ca|
    int32_t stepScale[128];   // [-step] for steps 0…-127
    int32_t positiveStepScale[largestStep + 1];
    uint16_t power34[powerTableSize];
};

// The computed tables, built on first use (thread-safe).
const Tables& tables();

// Quantiser scale of a step: 2 × 2^(-step / 4) rounded, at most 2^31 - 1; coarser steps
// above 0 use a scale that is never larger than that.
inline int32_t scaleOfStep (const Tables& t, int step)
{
    return step <= 0 ? t.stepScale[-step] : t.positiveStepScale[step];
}
} // namespace mp3
