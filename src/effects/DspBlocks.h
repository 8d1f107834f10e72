#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Small signal-processing pieces shared by the built-in effects. Everything here runs on
// the audio or export thread; only DelayLine::resize allocates, and only from prepare.
namespace brenvo
{
// Picks a where c holds, else b, on the bits: a loop using it keeps no branch, whereas a ?: on
// floats that feeds further arithmetic stays a branch under the default floating-point rules and
// stops the compiler from vectorising the loop. Only for loops meant to vectorise: in scalar code
// the round trip through integer registers costs more than the branch.
inline float selectOf (bool c, float a, float b) noexcept
{
    const std::int32_t mask = -(std::int32_t) c;
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (ia));
    std::memcpy (&ib, &b, sizeof (ib));
    const std::int32_t r = (ia & mask) | (ib & ~mask);
    float result;
    std::memcpy (&result, &r, sizeof (result));
    return result;
}

// std::min and std::max in branch-free form, NaN cases included.
inline float minOf (float a, float b) noexcept { return selectOf (b < a, b, a); }
inline float maxOf (float a, float b) noexcept { return selectOf (a < b, b, a); }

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

// Inline forms of exp2 and log2 for loops that run per sample. They are plain arithmetic without
// library calls or branches, so the compiler can vectorise the loops around them; each stays
// within about two float ulps of the library function over its range.

// 2^x for x in -126 ... 126; arguments beyond are held at those ends.
inline float exp2Fast (float x) noexcept
{
    x = minOf (maxOf (x, -126.0f), 126.0f);
    // Adding 1.5 * 2^23 rounds x to an integer n held in the low mantissa bits of the sum.
    const float shifted = x + 12582912.0f;
    const float f = x - (shifted - 12582912.0f);
    const float p = ((((((1.535336188319500e-4f * f + 1.339887440266574e-3f) * f + 9.618437357674640e-3f) * f
                        + 5.550332471162809e-2f) * f + 2.402264791363012e-1f) * f + 6.931472028550421e-1f) * f);
    std::int32_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    bits = (bits - 0x4b400000 + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return (1.0f + p) * scale;
}

// log2 x for positive normal x.
inline float log2Fast (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    // Split around sqrt(2) so the mantissa lies in 0.707 ... 1.414 and the series converges fast.
    const std::int32_t offset = bits - 0x3f3504f3;
    const std::int32_t exponent = offset >> 23;
    const std::int32_t mantissaBits = (offset & 0x007fffff) + 0x3f3504f3;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = s * (2.8853900817779268f + s2 * (0.9617966939259757f + s2 * (0.5770780163555853f
                              + s2 * (0.41219858311113244f + s2 * 0.3205988979753252f))));
    return (float) exponent + series;
}

// gainToDb and dbToGain on those forms; the first keeps a plain std::max for scalar loops.
inline float gainToDbFast (float gain) noexcept
{
    return 6.0205999f * log2Fast (std::max (gain, 0.000001f));
}

inline float dbToGainFast (float db) noexcept
{
    return exp2Fast (db * 0.16609640f);
}

// The double forms below are for scalar code (a voice of the synthesiser), so they keep plain
// comparisons. sin (2 pi cycles) for |cycles| < 2^51, within 1e-13.
inline double sinCycles (double cycles) noexcept
{
    double c = cycles - ((cycles + 6755399441055744.0) - 6755399441055744.0); // -0.5 ... 0.5
    c = c > 0.25 ? 0.5 - c : (c < -0.25 ? -0.5 - c : c);
    const double c2 = c * c;
    return c * (6.283185307179586 + c2 * (-41.341702240399755 + c2 * (81.60524927607504
                + c2 * (-76.70585975306136 + c2 * (42.058693944897634 + c2 * (-15.094642576822984
                + c2 * (3.8199525848482803 + c2 * (-0.7181223017785001 + c2 * 0.10422916220813978))))))));
}

// 2^(j / 64) for j = 0 ... 63: expFast's table.
inline constexpr double expFastPowers[64] = {
    1.0, 1.0108892860517005, 1.0218971486541166, 1.0330248790212284,
    1.0442737824274138, 1.0556451783605572, 1.0671404006768237, 1.0787607977571199,
    1.0905077326652577, 1.102382583307841, 1.1143867425958924, 1.1265216186082418,
    1.1387886347566916, 1.1511892299529827, 1.1637248587775775, 1.1763969916502812,
    1.189207115002721, 1.202156731452703, 1.215247359980469, 1.22848053610687,
    1.241857812073484, 1.255380757024691, 1.2690509571917332, 1.2828700160787783,
    1.2968395546510096, 1.3109612115247644, 1.3252366431597413, 1.339667524053303,
    1.3542555469368927, 1.3690024229745905, 1.383909881963832, 1.3989796725383112,
    1.4142135623730951, 1.42961333839197, 1.4451808069770467, 1.460917794180647,
    1.4768261459394993, 1.4929077282912648, 1.5091644275934228, 1.5255981507445384,
    1.5422108254079407, 1.559004400237837, 1.5759808451078865, 1.593142151342267,
    1.6104903319492543, 1.6280274218573478, 1.645755478153965, 1.6636765803267364,
    1.681792830507429, 1.7001063537185235, 1.718619298122478, 1.7373338352737062,
    1.7562521603732995, 1.7753764925265212, 1.7947090750031072, 1.8142521755003989,
    1.8340080864093424, 1.8539791250833855, 1.8741676341103, 1.8945759815869656,
    1.9152065613971474, 1.9360617934922943, 1.9571441241754002, 1.978456026387951
};

// e^x in double for x in -700 ... 700, within a few double ulps: x = (64 n + j) ln2 / 64 + r with
// |r| <= ln2 / 128, so a table of 2^(j/64) and a degree-5 polynomial in r do the rest.
inline double expFast (double x) noexcept
{
    x = std::min (std::max (x, -700.0), 700.0);
    // Adding 1.5 * 2^52 rounds to an integer m held in the low mantissa bits of the sum.
    const double shifted = x * 92.33248261689366 + 6755399441055744.0;
    const double m = shifted - 6755399441055744.0;
    // Cody-Waite: ln 2 / 64 in two parts, so m ln 2 / 64 is subtracted without losing the low bits.
    const double r = (x - m * 0.01083042469326756) - m * 2.98158582698529328128e-12;
    const double r2 = r * r;
    const double p = (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6)) + r2 * (1.0 / 24 + r * (1.0 / 120)));
    std::int64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    bits -= 0x4338000000000000;
    const std::int64_t exponent = ((bits >> 6) + 1023) << 52;
    double scale;
    std::memcpy (&scale, &exponent, sizeof (scale));
    return expFastPowers[bits & 63] * p * scale;
}

// Two doubles in the compiler's vector extension: one SSE register.
using DoublePair = double __attribute__ ((vector_size (16)));

// expFast on both lanes, with its arithmetic lane by lane, so each lane is bit for bit what
// expFast gives. The exponent's shift is taken on the table index plus 1023 * 64, which is
// positive over the whole range, so the logical shift (all that SSE has for 64-bit lanes) gives
// what the arithmetic one gives on the index.
inline DoublePair expFastPair (DoublePair x) noexcept
{
    using Ints = std::int64_t __attribute__ ((vector_size (16)));
    using Unsigned = std::uint64_t __attribute__ ((vector_size (16)));
    x = x < -700.0 ? DoublePair {} - 700.0 : x;
    x = x > 700.0 ? DoublePair {} + 700.0 : x;
    const DoublePair shifted = x * 92.33248261689366 + 6755399441055744.0;
    const DoublePair m = shifted - 6755399441055744.0;
    const DoublePair r = (x - m * 0.01083042469326756) - m * 2.98158582698529328128e-12;
    const DoublePair r2 = r * r;
    const DoublePair p = (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6)) + r2 * (1.0 / 24 + r * (1.0 / 120)));
    const Ints index = (Ints) shifted - 0x4338000000000000 + 1023 * 64;
    const DoublePair scale = (DoublePair) (Ints) (((Unsigned) index >> 6) << 52);
    const DoublePair table { expFastPowers[index[0] & 63], expFastPowers[index[1] & 63] };
    return table * p * scale;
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

    // Silent and rewound, as a new line: reads at fractional delays round differently at other
    // write positions, and a reset effect must sound exactly as it did the first time.
    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        pos = 0;
    }

    inline void write (float x) noexcept
    {
        buffer[(size_t) pos] = x;
        if (++pos >= size)
            pos = 0;
    }

    // A read's two neighbouring samples and the share of the second.
    struct Tap
    {
        int i, j;
        float frac;
    };

    // Where a read `delay` samples behind the write position `at` falls: lines of one size written
    // in step share it. The delay is held within 1 ... size - 3.
    inline Tap tapAt (int at, float delay) const noexcept
    {
        const float d = std::max (std::min (delay, (float) (size - 3)), 1.0f);
        float p = (float) at - d;
        if (p < 0.0f)
            p += (float) size;
        if (p >= (float) size)
            p -= (float) size;
        const int i = std::min (std::max ((int) p, 0), size - 1);
        const int j = i + 1 >= size ? 0 : i + 1;
        return { i, j, std::min (std::max (p - (float) i, 0.0f), 1.0f) };
    }

    // A delay of 1 reads the sample written last.
    inline float read (float delay) const noexcept
    {
        const auto t = tapAt (pos, delay);
        const float a = buffer[(size_t) t.i];
        return a + (buffer[(size_t) t.j] - a) * t.frac;
    }
};
// A float's magnitude as an integer that orders as the magnitudes do (NaN above infinity): a
// block's peak taken with integer max vectorises and still shows a NaN to the check after it.
inline std::int32_t magnitudeBits (float v) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits & 0x7fffffff;
}

inline float floatOfBits (std::int32_t bits) noexcept
{
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}
} // namespace brenvo
