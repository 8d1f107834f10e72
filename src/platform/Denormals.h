#pragma once

#if defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

#include <cstdint>

namespace brenvo::platform
{
// Flushes denormal results to zero and treats denormal inputs as zero for the scope's
// lifetime on the calling thread, restoring the previous mode after. Decaying filters and
// reverb tails otherwise crawl through denormals at many times the normal cost.
class ScopedNoDenormals
{
public:
    ScopedNoDenormals() noexcept
    {
#if defined(__x86_64__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | flushToZero | denormalsAreZero);
#elif defined(__aarch64__)
        std::uint64_t fpcr;
        asm volatile ("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= flushToZero;
        asm volatile ("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedNoDenormals()
    {
#if defined(__x86_64__) || defined(_M_X64)
        _mm_setcsr ((unsigned int) saved);
#elif defined(__aarch64__)
        std::uint64_t fpcr = saved;
        asm volatile ("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ScopedNoDenormals (const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator= (const ScopedNoDenormals&) = delete;

private:
#if defined(__x86_64__) || defined(_M_X64)
    static constexpr unsigned int flushToZero = 0x8000;     // MXCSR FTZ
    static constexpr unsigned int denormalsAreZero = 0x0040; // MXCSR DAZ
#elif defined(__aarch64__)
    static constexpr std::uint64_t flushToZero = 1u << 24;   // FPCR FZ
#endif
    [[maybe_unused]] std::uint64_t saved = 0;
};
} // namespace brenvo::platform
