// The pitch correction keeps its own filters and smoothers out of denormals: a host that runs
// it without flush-to-zero must not pay for the silence after a phrase.

#include "TuneTestKit.h"

#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

using namespace brenvo;
using namespace brenvo::tunekit;

TEST (TuneFxSilence, NothingDecaysIntoDenormalsAfterAPhrase)
{
#if defined(__x86_64__) || defined(_M_X64)
    constexpr double fs = 48000.0;
    constexpr unsigned int flushBits = 0x8040, denormalOperand = 0x0002, underflow = 0x0010;
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved & ~flushBits); // as a host that never set them

    // A phrase transposed up (so the smoothers have somewhere to settle) through the doubler.
    auto params = newTuneParams ({ { 14, 14.0f / 24.0f }, { 4, 0.6f } });
    TuneFx fx;
    Note phrase;
    phrase.midi = 57.0;
    phrase.seconds = 1.5;
    auto input = sing (phrase, fs);
    input.resize ((size_t) (10.0 * fs), 0.0f); // then silence
    const int checkFrom = 8 * 48000; // long after every smoother has had time to settle

    std::vector<float> l (input), r (input);
    const auto run = [&] (int from, int to) {
        for (int i = from; i < to; i += EffectProcessor::maxChunk)
            fx.runBlock (l.data() + i, r.data() + i, std::min (EffectProcessor::maxChunk, to - i), *params, fs);
    };
    run (0, checkFrom);
    _mm_setcsr (_mm_getcsr() & ~0x3fu); // clear the sticky exception flags
    run (checkFrom, (int) input.size());
    const unsigned int flags = _mm_getcsr();
    _mm_setcsr (saved);

    EXPECT_EQ (flags & denormalOperand, 0u) << "arithmetic on denormals in the silence";
    EXPECT_EQ (flags & underflow, 0u) << "results underflowing into denormals in the silence";
    EXPECT_EQ (l.back(), 0.0f);
#else
    GTEST_SKIP() << "reads the x86 floating-point status register";
#endif
}
