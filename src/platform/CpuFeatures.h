#pragma once

// What the processor offers beyond the build's baseline (x86-64-v2), asked once per feature.
// Loops compiled a second time for a wider instruction set are chosen by these at run time; with
// no fused multiply-adds allowed in them, both forms give the same values.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
 #define BRENVO_X86_FEATURES 1
 #define BRENVO_TARGET_AVX2 [[gnu::target ("avx2")]]
#else
 #define BRENVO_X86_FEATURES 0
 #define BRENVO_TARGET_AVX2
#endif

namespace brenvo::platform
{
#if BRENVO_X86_FEATURES
inline bool hasAvx() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx");
    return has;
}

inline bool hasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
}

inline bool hasAvx512f() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx512f");
    return has;
}
#else
inline bool hasAvx() noexcept { return false; }
inline bool hasAvx2() noexcept { return false; }
inline bool hasAvx512f() noexcept { return false; }
#endif
} // namespace brenvo::platform
