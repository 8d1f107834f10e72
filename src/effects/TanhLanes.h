#pragma once

#include <cstdint>
#include <cstring>

// The C library's tanhf (glibc's, after fdlibm) on every lane of a vector, value for value, NaN
// and infinities included: a loop can saturate many samples at once and still give exactly what
// std::tanh gives sample by sample. Plain float arithmetic in the library's order, with every
// branch taken on all lanes and the lane's own chosen; no fused multiply-adds may be allowed
// where it is compiled.

// Every function here is inlined, so no call passes its eight-lane vectors in registers that a
// build without AVX would lay out differently.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brenvo::lanes
{
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Float8 = float __attribute__ ((vector_size (32)));
using Int8 = std::int32_t __attribute__ ((vector_size (32)));

template <typename F, typename I>
[[gnu::always_inline]] inline I bitsOf (F v) noexcept
{
    I i;
    std::memcpy (&i, &v, sizeof (i));
    return i;
}

template <typename F, typename I>
[[gnu::always_inline]] inline F floatsOf (I i) noexcept
{
    F v;
    std::memcpy (&v, &i, sizeof (v));
    return v;
}

// a where the lane's mask is set, else b.
template <typename F, typename I>
[[gnu::always_inline]] inline F pick (I mask, F a, F b) noexcept
{
    return mask ? a : b;
}

// expm1f for |y| below 88 (the range tanhf asks of it).
template <typename F, typename I>
[[gnu::always_inline]] inline F expm1Lanes (F y) noexcept
{
    const I hx = bitsOf<F, I> (y) & 0x7fffffff;
    const I negative = bitsOf<F, I> (y) < 0;
    const F zero {};
    const F ln2Hi = zero + 6.9313812256e-01f, ln2Lo = zero + 9.0580006145e-06f;

    // y = k ln2 + x + c: k = ±1 near ln2, otherwise rounded from y / ln2; none below ln2 / 2.
    const I reduce = hx > 0x3eb17218, nearLn2 = hx < 0x3f851592;
    const I kFar = __builtin_convertvector (1.4426950216e+00f * y + pick<F, I> (negative, zero - 0.5f, zero + 0.5f), I);
    const F tFar = __builtin_convertvector (kFar, F);
    const F hi = pick<F, I> (nearLn2, pick<F, I> (negative, y + ln2Hi, y - ln2Hi), y - tFar * ln2Hi);
    const F lo = pick<F, I> (nearLn2, pick<F, I> (negative, -ln2Lo, ln2Lo), tFar * ln2Lo);
    const F xReduced = hi - lo;
    const F cReduced = (hi - xReduced) - lo;
    const I k = reduce & (nearLn2 ? (negative | 1) : kFar);
    const F x = pick<F, I> (reduce, xReduced, y);
    const F c = pick<F, I> (reduce, cReduced, zero);

    const F hfx = 0.5f * x;
    const F hxs = x * hfx;
    const F r1 = 1.0f + hxs * (-3.3333335072e-02f + hxs * (1.5873016091e-03f + hxs * (-7.9365076090e-05f
                 + hxs * (4.0082177293e-06f + hxs * -2.0109921195e-07f))));
    const F t = 3.0f - r1 * hfx;
    const F e0 = hxs * ((r1 - t) / (6.0f - x * t));
    const F whenZero = x - (x * e0 - hxs);
    const F e = (x * (e0 - c) - c) - hxs;
    const F whenMinusOne = 0.5f * (x - e) - 0.5f;
    const F whenOne = pick<F, I> (x < -0.25f, -2.0f * (e - (x + 0.5f)), 1.0f + 2.0f * (x - e));
    // The rest scale by 2^k through the exponent bits.
    const I exponentK = k << 23;
    const F twoToMinusK = floatsOf<F, I> ((127 - k) << 23);
    const F wide = floatsOf<F, I> (bitsOf<F, I> (1.0f - (e - x)) + exponentK) - 1.0f;
    const F small = floatsOf<F, I> (bitsOf<F, I> ((1.0f - twoToMinusK) - (e - x)) + exponentK);
    const F large = floatsOf<F, I> (bitsOf<F, I> ((x - (e + twoToMinusK)) + 1.0f) + exponentK);

    F r = pick<F, I> (k < 23, small, large);
    r = pick<F, I> ((k <= -2) | (k > 56), wide, r);
    r = pick<F, I> (k == 1, whenOne, r);
    r = pick<F, I> (k == -1, whenMinusOne, r);
    r = pick<F, I> (k == 0, whenZero, r);
    r = pick<F, I> (hx < 0x33000000, y, r);
    return pick<F, I> ((hx >= 0x4195b844) & negative, zero - 1.0f, r);
}

template <typename F, typename I>
[[gnu::always_inline]] inline F tanhLanes (F v) noexcept
{
    const I jx = bitsOf<F, I> (v);
    const I ix = jx & 0x7fffffff;
    const F a = floatsOf<F, I> (ix);
    const I atLeastOne = ix >= 0x3f800000;
    const F t = expm1Lanes<F, I> (pick<F, I> (atLeastOne, a + a, -2.0f * a));
    // One division for both forms: 1 - 2 / (t + 2) from |v| = 1 on, -t / (t + 2) below.
    const F q = pick<F, I> (atLeastOne, F {} + 2.0f, -t) / (t + 2.0f);
    const F z = pick<F, I> (atLeastOne, 1.0f - q, q);
    F r = pick<F, I> (ix >= 0x41b00000, F {} + 1.0f, z);
    r = pick<F, I> (jx < 0, -r, r);
    r = pick<F, I> (ix < 0x24000000, v * (1.0f + v), r);
    return pick<F, I> (ix > 0x7f800000, v + v, r);
}
} // namespace brenvo::lanes

#pragma GCC diagnostic pop
