/*
 * Takes a frame of PCM to quantised spectrum lines and their bit counts. transform sends samples
 * through filterSubbands, the MDCT and the alias butterflies, leaving magnitudes for each granule
 * and channel. allocateBits then visits these in turn: selectGranule points the helpers at one,
 * searchStepSize and fitStepSize find a step by pairing quantize with countBits, and limitToBudget
 * cuts what still overflows. The helpers share ix and the granule record, and countBits overwrites
 * the split and table choices, so the last count must match the final ix. Ring and subband history
 * carry over between frames.
 */
#include "engine/mp3/Mp3Encoder.h"
#include "engine/mp3/Mp3Tables.h"

#include <algorithm>
#include <cstring>

// Analysis filter bank, MDCT, quantiser and the rate loop. Every sum is a sum of truncated
// 64-bit products (the high 32 bits), added with 32-bit wrap-around, so the vector build of the
// same loops gives exactly the same numbers.

#define MP3_ALWAYS_INLINE inline __attribute__ ((always_inline))

namespace
{
MP3_ALWAYS_INLINE int32_t highProduct (int32_t a, int32_t b)
{
    // The shift rounds towards minus infinity: 2^30 times 2^30 gives 2^28, while -1 times 1 gives
    // -1, not 0.
    return (int32_t) (((int64_t) a * (int64_t) b) >> 32);
}

// ringAtOffset[k] is the sample k steps in the past; out receives 32 subband samples.
MP3_ALWAYS_INLINE void windowAndMatrixBody (const int32_t* ringAtOffset, const mp3::Tables& t, int32_t* out)
{
    // Folds 512 windowed samples into 64 sums of eight products, which each band then weighs with
    // its own row. Unsigned sums wrap without undefined behaviour, and their order does not affect
    // the result.
    uint32_t y[64];
    for (int i = 0; i < 64; ++i)
        y[i] = (uint32_t) highProduct (ringAtOffset[i], t.window[i]);
    for (int j = 1; j < 8; ++j)
        for (int i = 0; i < 64; ++i)
            y[i] += (uint32_t) highProduct (ringAtOffset[i + 64 * j], t.window[i + 64 * j]);

    for (int band = 0; band < 32; ++band)
    {
        const int32_t* row = t.matrix[band];
        uint32_t sum = 0;
        for (int k = 0; k < 64; ++k)
            sum += (uint32_t) highProduct (row[k], (int32_t) y[k]);
        out[band] = (int32_t) sum;
    }
}

// inputs: [band][36] windowed blocks; out: [band * 18 + m].
MP3_ALWAYS_INLINE void mdctBody (const int32_t (*inputs)[36], const mp3::Tables& t, int32_t* out)
{
    for (int band = 0; band < 32; ++band)
    {
        const int32_t* in = inputs[band];
        for (int m = 0; m < 18; ++m)
        {
            const int32_t* row = t.mdct[m];
            uint32_t sum = 0;
            for (int k = 0; k < 36; ++k)
                sum += (uint32_t) highProduct (in[k], row[k]);
            out[band * 18 + m] = (int32_t) sum;
        }
    }
}

void windowAndMatrixPlain (const int32_t* ring, const mp3::Tables& t, int32_t* out) { windowAndMatrixBody (ring, t, out); }
void mdctPlain (const int32_t (*inputs)[36], const mp3::Tables& t, int32_t* out) { mdctBody (inputs, t, out); }

#if defined(__x86_64__) || defined(__i386__)
#define MP3_HAVE_AVX2_PATH 1
// The shared body is inlined here and so compiled for AVX2; call this when useSimd is set, as
// other processors lack the instructions.
__attribute__ ((target ("avx2"))) void windowAndMatrixAvx2 (const int32_t* ring, const mp3::Tables& t, int32_t* out)
{
    windowAndMatrixBody (ring, t, out);
}
__attribute__ ((target ("avx2"))) void mdctAvx2 (const int32_t (*inputs)[36], const mp3::Tables& t, int32_t* out)
{
    mdctBody (inputs, t, out);
}
#endif

// Largest e ≤ 8192 with e^4 ≤ n^3, without floating point.
int rootThreeQuarters (uint64_t n)
{
    // Compares fourth powers with a cube: n = 16 gives 8, as both are 4096, and n = 15 gives 7.
    // quantize caps n at 165140, whose cube stays below 8192^4 = 2^52, so nothing overflows.
    const uint64_t cube = n * n * n;
    int lo = 0, hi = mp3::largestQuantised;
    while (lo < hi)
    {
        // Rounding up lets lo = mid advance even when hi is lo + 1; rounding down would loop
        // forever.
        const int mid = (lo + hi + 1) / 2;
        const uint64_t m = (uint64_t) mid;
        if (m * m * m * m <= cube)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int largestLinbitsValue (int table)
{
    return table == 15 ? 0 : (1 << mp3::huffmanTables[table].linbits) - 1;
}

// Counts the bits writePair will spend, signs included, so a change to one needs the same change
// in the other. It expects magnitudes, not signed values.
int regionCost (const int* ix, int begin, int end, int table)
{
    const mp3::HuffmanTable& h = mp3::huffmanTables[table];
    int bits = 0;
    if (table < 16)
    {
        for (int i = begin; i < end; i += 2)
        {
            const int x = ix[i], y = ix[i + 1];
            bits += h.lengths[x * h.xlen + y] + (x != 0) + (y != 0);
        }
        return bits;
    }
    for (int i = begin; i < end; i += 2)
    {
        const int x = ix[i], y = ix[i + 1];
        const int cx = std::min (x, 15), cy = std::min (y, 15);
        bits += h.lengths[cx * 16 + cy] + (x != 0) + (y != 0) + h.linbits * ((x >= 15) + (y >= 15));
    }
    return bits;
}
} // namespace

// Adds the channel's next 32 samples to its ring and filters the newest 512. It moves the input
// pointer on, so calls for a channel must follow time order.
void Mp3Encoder::filterSubbands (Mp3Encoder* state, int channel, int stride, int32_t* out)
{
    int32_t* ring = state->ring[channel];
    const int offset = state->ringOffset[channel];
    const int16_t* in = state->input[channel];
    for (int j = 0; j < 32; ++j)
    {
        const int32_t v = (int32_t) in[0] * 65536;
        // The block is stored backwards: its last sample lands at offset, its first at offset +
        // 31, over the oldest 32.
        const int pos = (offset + 31 - j) & 511;
        ring[pos] = v;
        ring[pos + 512] = v;
        in += stride;
    }
    state->input[channel] = in;

#ifdef MP3_HAVE_AVX2_PATH
    if (state->useSimd)
        windowAndMatrixAvx2 (ring + offset, mp3::tables(), out);
    else
#endif
        windowAndMatrixPlain (ring + offset, mp3::tables(), out);

    // Steps back by 32 modulo 512 (0, 480, 448 and so on), so the next block goes in front of this
    // one. A window starting at 480 ends at 991, inside the doubled ring.
    state->ringOffset[channel] = (offset + 480) & 511;
}

void Mp3Encoder::transform (Mp3Encoder* state, int stride)
{
    const mp3::Tables& t = mp3::tables();
    const int channels = state->config.channels;
    for (int ch = channels - 1; ch >= 0; --ch)
    {
        for (int gr = 0; gr < state->granules; ++gr)
        {
            // Entry 0 holds the previous frame's last granule, so granule gr is stored at gr + 1
            // and finds its predecessor at gr.
            auto& slots = state->subband[ch][gr + 1];
            for (int slot = 0; slot < 18; slot += 2)
            {
                filterSubbands (state, ch, stride, slots[slot]);
                filterSubbands (state, ch, stride, slots[slot + 1]);
                // Odd bands leave the filter bank with their frequencies reversed; negating every
                // second slot turns them round. Unsigned subtraction stays defined for -2^31.
                for (int band = 1; band < 32; band += 2)
                    slots[slot + 1][band] = (int32_t) (0u - (uint32_t) slots[slot + 1][band]);
            }

            int32_t blocks[32][36];
            const auto& previous = state->subband[ch][gr];
            for (int band = 0; band < 32; ++band)
                for (int k = 0; k < 18; ++k)
                {
                    blocks[band][k] = previous[k][band];
                    blocks[band][k + 18] = slots[k][band];
                }

            int32_t* x = state->spectrum[gr][ch];
#ifdef MP3_HAVE_AVX2_PATH
            if (state->useSimd)
                mdctAvx2 (blocks, t, x);
            else
#endif
                mdctPlain (blocks, t, x);

            for (int band = 1; band < 32; ++band)
                for (int i = 0; i < 8; ++i)
                {
                    int32_t& lower = x[(band - 1) * 18 + 17 - i];
                    int32_t& upper = x[band * 18 + i];
                    const int64_t lo = lower, up = upper;
                    lower = (int32_t) ((lo * t.aliasCs[i] - up * t.aliasCa[i]) >> 31);
                    upper = (int32_t) ((up * t.aliasCs[i] + lo * t.aliasCa[i]) >> 31);
                }

            uint32_t largest = 0;
            uint32_t* mag = state->magnitude[gr][ch];
            for (int i = 0; i < mp3::granuleSize; ++i)
            {
                const uint32_t m = x[i] < 0 ? 0u - (uint32_t) x[i] : (uint32_t) x[i];
                mag[i] = m;
                largest = std::max (largest, m);
            }
            state->maxMagnitude[gr][ch] = largest;
        }
        // Becomes the first half of the next frame's first MDCT blocks; without it the overlap
        // would break at the frame border.
        std::memcpy (state->subband[ch][0], state->subband[ch][state->granules], sizeof (state->subband[ch][0]));
    }
}

void Mp3Encoder::selectGranule (Mp3Encoder* state, int granule, int channel)
{
    state->workGranule = granule;
    state->workChannel = channel;
}

int Mp3Encoder::maxGranuleBits (const Mp3Encoder* state)
{
    // 4095 is the most the 12-bit part2_3_length can hold. Mono at 320 kbit/s and 32 kHz offers
    // 5676 bits per granule, so 1581 of them are left for stuffing.
    return std::min (state->meanBits / state->config.channels, 4095);
}

// Scales each magnitude by the step, rounds it, takes the power 3/4 into ix and returns the
// largest result. A higher step is coarser.
int Mp3Encoder::quantize (Mp3Encoder* state, int step)
{
    const mp3::Tables& t = mp3::tables();
    const int g = state->workGranule, ch = state->workChannel;
    const uint64_t scale = (uint64_t) mp3::scaleOfStep (t, std::clamp (step, mp3::smallestStep, mp3::largestStep));
    const uint64_t half = 1ull << 31;
    // Past this limit the largest line would reach 8192 or more. 16384 tells the caller the step
    // is too fine; ix is then left unwritten and must not be counted.
    if (((uint64_t) state->maxMagnitude[g][ch] * scale + half) >> 32 > 165140)
        return 16384;

    const uint32_t* mag = state->magnitude[g][ch];
    int* ix = state->ix[g][ch];
    int largest = 0;
    for (int i = 0; i < mp3::granuleSize; ++i)
    {
        const uint64_t n = ((uint64_t) mag[i] * scale + half) >> 32;
        const int q = n < (uint64_t) mp3::powerTableSize ? (int) t.power34[n] : rootThreeQuarters (n);
        ix[i] = q;
        largest = std::max (largest, q);
    }
    return largest;
}

void Mp3Encoder::divideBigValues (Mp3Encoder* state)
{
    Mp3GranuleInfo& gi = state->granule[state->workGranule][state->workChannel];
    const int16_t* bounds = mp3::bandBoundaries[state->sampleRateIndex];
    const int end = 2 * gi.big_values;
    if (gi.big_values == 0)
    {
        gi.region0_count = gi.region1_count = 0;
        gi.address1 = gi.address2 = gi.address3 = 0;
        return;
    }
    // Finds the first band boundary at or above end, which selects the preferred split; the loops
    // below shrink regions that would reach past end.
    int below = 0;
    while (below < mp3::bandBoundaryCount && bounds[below] < end)
        ++below;
    below = std::min (below, mp3::bandBoundaryCount - 1);

    int r0 = mp3::regionSubdivision[below][0];
    while (r0 > 0 && bounds[r0 + 1] > end)
        --r0;
    int r1 = mp3::regionSubdivision[below][1];
    while (r1 > 0 && bounds[r0 + 1 + r1 + 1] > end)
        --r1;

    // The stored counts are one less than the bands covered: 3 and 2 mean four and three bands,
    // ending at bounds[4] and bounds[7].
    gi.region0_count = r0;
    gi.region1_count = r1;
    gi.address1 = bounds[r0 + 1];
    gi.address2 = bounds[r0 + r1 + 2];
    gi.address3 = end;
}

int Mp3Encoder::chooseTable (Mp3Encoder* state, int begin, int end)
{
    const int* ix = state->ix[state->workGranule][state->workChannel];
    int largest = 0;
    for (int i = begin; i < end; ++i)
        largest = std::max (largest, ix[i]);
    if (largest == 0)
        return 0;

    if (largest < 15)
        return regionCost (ix, begin, end, 13) < regionCost (ix, begin, end, 15) ? 13 : 15;

    // Takes from each escape family, 15 to 23 and 24 to 31, the first table whose extra bits hold
    // largest - 15. For 20 the excess is 5, so two linbits (up to 3) are too few and three (up to
    // 7) suffice.
    int first = 15;
    while (first < 23 && largestLinbitsValue (first) < largest - 15)
        ++first;
    int second = 24;
    while (second < 31 && largestLinbitsValue (second) < largest - 15)
        ++second;
    return regionCost (ix, begin, end, second) < regionCost (ix, begin, end, first) ? second : first;
}

int Mp3Encoder::countBits (Mp3Encoder* state)
{
    Mp3GranuleInfo& gi = state->granule[state->workGranule][state->workChannel];
    const int* ix = state->ix[state->workGranule][state->workChannel];

    int n = mp3::granuleSize;
    while (n > 1 && ix[n - 1] == 0 && ix[n - 2] == 0)
        n -= 2;
    int count1 = 0;
    while (n > 3 && ix[n - 1] <= 1 && ix[n - 2] <= 1 && ix[n - 3] <= 1 && ix[n - 4] <= 1)
    {
        ++count1;
        n -= 4;
    }
    gi.count1 = count1;
    gi.big_values = n / 2;

    int bitsA = 0, bitsB = 0;
    for (int i = n; i < n + 4 * count1; i += 4)
    {
        const int index = ix[i] * 8 + ix[i + 1] * 4 + ix[i + 2] * 2 + ix[i + 3];
        const int signs = ix[i] + ix[i + 1] + ix[i + 2] + ix[i + 3];
        bitsA += mp3::count1Lengths[0][index] + signs;
        bitsB += 4 + signs;
    }
    int bits;
    if (bitsA < bitsB)
    {
        gi.count1table_select = 0;
        bits = bitsA;
    }
    else
    {
        gi.count1table_select = 1;
        bits = bitsB;
    }

    divideBigValues (state);
    const int end = 2 * gi.big_values;
    // A region may end beyond the big values; unclipped, lines of the count1 part would be counted
    // twice.
    const int a1 = std::min (gi.address1, end), a2 = std::min (gi.address2, end);
    const int bounds[4] = { 0, a1, a2, end };
    for (int r = 0; r < 3; ++r)
    {
        if (bounds[r + 1] <= bounds[r])
        {
            gi.table_select[r] = 0;
            continue;
        }
        const int table = chooseTable (state, bounds[r], bounds[r + 1]);
        gi.table_select[r] = table;
        if (table != 0)
            bits += regionCost (ix, bounds[r], bounds[r + 1], table);
    }
    return bits;
}

// Halves a range of 120 steps. next is the untested start or a step that did not come in under
// budget, so fitStepSize goes on from next + 1. The first probe is -60: if it fits, count drops to
// 60, otherwise next moves there.
int Mp3Encoder::searchStepSize (Mp3Encoder* state, int budget)
{
    int next = -120, count = 120;
    while (count > 1)
    {
        const int half = count / 2;
        // 100000 exceeds any budget, so a step too fine to code counts as too expensive and
        // countBits is not run on old ix values.
        const int bits = quantize (state, next + half) > mp3::largestQuantised ? 100000 : countBits (state);
        if (bits < budget)
            count = half;
        else
        {
            next += half;
            count -= half;
        }
    }
    state->granule[state->workGranule][state->workChannel].step = next;
    return next;
}

// Raises the step before each try until the values can be coded and the bits fit. It gives up at
// largestStep even over budget, which limitToBudget then settles.
int Mp3Encoder::fitStepSize (Mp3Encoder* state, int budget)
{
    Mp3GranuleInfo& gi = state->granule[state->workGranule][state->workChannel];
    if (budget < 0)
        --gi.step;
    int bits;
    do
    {
        int largest;
        do
            largest = quantize (state, ++gi.step);
        while (largest > mp3::largestQuantised && gi.step < mp3::largestStep);
        bits = countBits (state);
    } while (bits > budget && gi.step < mp3::largestStep);
    return bits;
}

int Mp3Encoder::limitToBudget (Mp3Encoder* state, int budget)
{
    int bits = countBits (state);
    if (bits <= budget)
        return bits;

    // Keep the lowest lines that fit: all-zero always does (0 bits), all lines does not.
    int* ix = state->ix[state->workGranule][state->workChannel];
    int kept[mp3::granuleSize];
    std::memcpy (kept, ix, sizeof (kept));
    auto tryCut = [&] (int cut) {
        std::memcpy (ix, kept, sizeof (int) * (size_t) cut);
        std::fill (ix + cut, ix + mp3::granuleSize, 0);
        return countBits (state);
    };
    int fits = 0, fails = mp3::granuleSize;
    // fits is 0 or a cut already counted within budget, so the outcome holds even where cost does
    // not rise steadily with the cut.
    while (fails - fits > 1)
    {
        const int mid = (fits + fails) / 2;
        if (tryCut (mid) <= budget)
            fits = mid;
        else
            fails = mid;
    }
    // Repeats the chosen cut, since the last probe may have failed and left its own ix and table
    // choices behind.
    return tryCut (fits);
}

void Mp3Encoder::allocateBits (Mp3Encoder* state)
{
    const int channels = state->config.channels;
    const int budget = maxGranuleBits (state);
    const int share = state->meanBits / channels;

    state->reservoirSize = 0;
    for (int ch = channels - 1; ch >= 0; --ch)
        for (int gr = 0; gr < state->granules; ++gr)
        {
            selectGranule (state, gr, ch);
            Mp3GranuleInfo& gi = state->granule[gr][ch];
            // The step survives the reset, so a silent granule, which skips the search, keeps its
            // earlier gain.
            const int step = gi.step;
            gi = Mp3GranuleInfo();
            gi.step = step;

            if (state->maxMagnitude[gr][ch] != 0)
            {
                searchStepSize (state, budget);
                fitStepSize (state, budget);
                gi.part2_3_length = limitToBudget (state, budget);
            }
            else
            {
                std::fill (state->ix[gr][ch], state->ix[gr][ch] + mp3::granuleSize, 0);
            }
            // Measured against the uncapped share, so bits above the 4095 limit are also counted
            // as unused.
            state->reservoirSize += share - gi.part2_3_length;
            gi.global_gain = gi.step + 218;
        }
    if (channels == 2 && (state->meanBits & 1) != 0)
        state->reservoirSize += state->granules;

    // Frame end without a reservoir: every unused bit becomes stuffing.
    int stuffing = std::max (0, state->reservoirSize);
    state->reservoirSize = 0;
    state->ancillaryBits = 0;
    Mp3GranuleInfo& first = state->granule[0][0];
    // With shares of 764 and 760, 750, 764 and 761 bits used, 21 are left and a first length of
    // 760 becomes 781. writeGranuleData later fills the difference.
    if (first.part2_3_length + stuffing <= 4095)
    {
        first.part2_3_length += stuffing;
        return;
    }
    for (int gr = 0; gr < state->granules && stuffing > 0; ++gr)
        for (int ch = 0; ch < channels && stuffing > 0; ++ch)
        {
            Mp3GranuleInfo& gi = state->granule[gr][ch];
            const int add = std::min (stuffing, 4095 - gi.part2_3_length);
            gi.part2_3_length += add;
            stuffing -= add;
        }
    // What the length fields cannot hold goes to the frame's end, where encodeFrame writes it as
    // zeros: 3162 bits for two full mono granules with a share of 5676.
    state->ancillaryBits = stuffing;
}
