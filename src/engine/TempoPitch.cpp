#include "engine/TempoPitch.h"

#include "engine/RenderedWav.h"
#include "platform/CpuFeatures.h"
#include "platform/FileNames.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
#endif

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Nearest integer, ties to even (the default rounding mode).
juce::int64 roundEven (double v) noexcept { return (juce::int64) std::nearbyint (v); }

// The similarity of every candidate k < count with the natural continuation: Σ over i = 0, 4, 8 …
// < hop of x[i] × y[k + i], in double. Each candidate's sum is added up in that same order of i,
// so it is the plain formula's value to the last bit; the speed comes from working on several
// candidates at once.
void similarities (const double* x, const double* y0, int count, int hop, double* sums, int k = 0) noexcept
{
#if defined(__SSE2__)
    for (; k + 8 <= count; k += 8)
    {
        __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();
        const double* y = y0 + k;
        for (int i = 0; i < hop; i += 4)
        {
            const __m128d v = _mm_set1_pd (x[i]);
            a0 = _mm_add_pd (a0, _mm_mul_pd (v, _mm_loadu_pd (y + i)));
            a1 = _mm_add_pd (a1, _mm_mul_pd (v, _mm_loadu_pd (y + i + 2)));
            a2 = _mm_add_pd (a2, _mm_mul_pd (v, _mm_loadu_pd (y + i + 4)));
            a3 = _mm_add_pd (a3, _mm_mul_pd (v, _mm_loadu_pd (y + i + 6)));
        }
        _mm_storeu_pd (sums + k, a0);
        _mm_storeu_pd (sums + k + 2, a1);
        _mm_storeu_pd (sums + k + 4, a2);
        _mm_storeu_pd (sums + k + 6, a3);
    }
#endif
    for (; k < count; ++k)
    {
        double s = 0.0;
        const double* y = y0 + k;
        for (int i = 0; i < hop; i += 4)
            s += x[i] * y[i];
        sums[k] = s;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums four candidates to a register where the processor has AVX. Only plain multiplies
// and adds, never fused ones, so every sum stays bit for bit the plain formula's. Eight chains of
// additions run side by side, enough to hide the latency of each addition behind the others.
__attribute__ ((target ("avx"))) void similaritiesAvx (const double* x, const double* y0, int count, int hop,
                                                        double* sums) noexcept
{
    int k = 0;
    for (; k + 32 <= count; k += 32)
    {
        __m256d a[8];
        for (auto& r : a)
            r = _mm256_setzero_pd();
        const double* y = y0 + k;
        for (int i = 0; i < hop; i += 4)
        {
            const __m256d v = _mm256_broadcast_sd (x + i);
            for (int r = 0; r < 8; ++r)
                a[r] = _mm256_add_pd (a[r], _mm256_mul_pd (v, _mm256_loadu_pd (y + i + 4 * r)));
        }
        for (int r = 0; r < 8; ++r)
            _mm256_storeu_pd (sums + k + 4 * r, a[r]);
    }
    for (; k + 16 <= count; k += 16)
    {
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(), a3 = _mm256_setzero_pd();
        const double* y = y0 + k;
        for (int i = 0; i < hop; i += 4)
        {
            const __m256d v = _mm256_broadcast_sd (x + i);
            a0 = _mm256_add_pd (a0, _mm256_mul_pd (v, _mm256_loadu_pd (y + i)));
            a1 = _mm256_add_pd (a1, _mm256_mul_pd (v, _mm256_loadu_pd (y + i + 4)));
            a2 = _mm256_add_pd (a2, _mm256_mul_pd (v, _mm256_loadu_pd (y + i + 8)));
            a3 = _mm256_add_pd (a3, _mm256_mul_pd (v, _mm256_loadu_pd (y + i + 12)));
        }
        _mm256_storeu_pd (sums + k, a0);
        _mm256_storeu_pd (sums + k + 4, a1);
        _mm256_storeu_pd (sums + k + 8, a2);
        _mm256_storeu_pd (sums + k + 12, a3);
    }
    _mm256_zeroupper();
    similarities (x, y0, count, hop, sums, k);
}

// The same with eight candidates to a register where the processor has AVX-512: twice the work of
// each AVX step where its units are full width. Plain multiplies and adds again. The wide registers
// are cleared on the way out, or the plain SSE code after them runs at a fraction of its speed.
__attribute__ ((target ("avx512f"))) void similaritiesAvx512 (const double* x, const double* y0, int count, int hop,
                                                               double* sums) noexcept
{
    int k = 0;
    for (; k + 64 <= count; k += 64)
    {
        __m512d a[8];
        for (auto& r : a)
            r = _mm512_setzero_pd();
        const double* y = y0 + k;
        for (int i = 0; i < hop; i += 4)
        {
            const __m512d v = _mm512_set1_pd (x[i]);
            for (int r = 0; r < 8; ++r)
                a[r] = _mm512_add_pd (a[r], _mm512_mul_pd (v, _mm512_loadu_pd (y + i + 8 * r)));
        }
        for (int r = 0; r < 8; ++r)
            _mm512_storeu_pd (sums + k + 8 * r, a[r]);
    }
    for (; k + 8 <= count; k += 8)
    {
        __m512d a0 = _mm512_setzero_pd();
        const double* y = y0 + k;
        for (int i = 0; i < hop; i += 4)
            a0 = _mm512_add_pd (a0, _mm512_mul_pd (_mm512_set1_pd (x[i]), _mm512_loadu_pd (y + i)));
        _mm512_storeu_pd (sums + k, a0);
    }
    _mm256_zeroupper();
    similarities (x, y0, count, hop, sums, k);
}

#endif

void searchSimilarities (const double* x, const double* y0, int count, int hop, double* sums) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (brenvo::platform::hasAvx512f())
        return similaritiesAvx512 (x, y0, count, hop, sums);
    if (brenvo::platform::hasAvx())
        return similaritiesAvx (x, y0, count, hop, sums);
#endif
    similarities (x, y0, count, hop, sums);
}

bool report (const brenvo::TempoPitchProgress& progress, double done)
{
    return progress == nullptr || progress (juce::jlimit (0.0, 1.0, done));
}

// The stretch's samples written straight into one output buffer, which becomes the result.
class WholeOutput
{
public:
    explicit WholeOutput (juce::AudioBuffer<float>& destination) : out (destination) {}

    void copy (const float* const* input, int channels, int n)
    {
        out.setSize (channels, n, false, false, false);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (input[ch], n, out.getWritePointer (ch));
    }

    void begin (int channels, int length, int window)
    {
        // Every sample below length + window / 2 is written by the first window that covers it, so
        // nothing needs clearing first; the rest of the allocation is cut off at the end.
        const int total = length + window;
        out.setSize (channels, total, false, false, false);
        // Channels lie one after the other in one block: fresh memory faults in far fewer pages.
        brenvo::platform::preferHugePages (out.getWritePointer (0), (size_t) channels * (size_t) total * sizeof (float));
    }

    void makeRoom (int, int) noexcept {}
    float* at (int ch, int position) noexcept { return out.getWritePointer (ch, position); }
    void settled (int) noexcept {}
    void end (int length) { out.setSize (out.getNumChannels(), length, true, false, true); }

private:
    juce::AudioBuffer<float>& out;
};

// Output j of a linear resampling by q reads samples floor (j × q) and the one after of a signal
// `length` samples long; past its end a sample reads as the last one, and beyond that as 0.
// The signal arrives piece by piece: each call is given the samples from `base` on, `ready` of
// them final, and makes every output sample that reads only those.
class LinearResampler
{
public:
    LinearResampler (juce::AudioBuffer<float>& destination, double ratio, int outputLength)
        : out (destination), q (ratio), m (std::max (0, outputLength))
    {
    }

    // The first signal sample that outputs still to come read.
    juce::int64 oldestNeeded() const noexcept { return next < m ? (juce::int64) (next * q) : std::numeric_limits<juce::int64>::max(); }

    void produce (const float* const* data, juce::int64 base, juce::int64 ready, juce::int64 length)
    {
        const bool last = ready >= length;
        int until = m;
        if (! last)
        {
            // Outputs below `until` read only samples below ready: floor (j × q) + 1 < ready.
            until = (int) std::clamp<double> (std::ceil ((double) (ready - 1) / q), next, m);
            while (until > next && (juce::int64) ((until - 1) * q) + 1 >= ready)
                --until;
            while (until < m && (juce::int64) (until * q) + 1 < ready)
                ++until;
        }
        if (until <= next)
            return;

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
        {
            const float* src = data[ch] - base;
            float* dst = out.getWritePointer (ch);
            if (last)
            {
                for (int j = next; j < until; ++j)
                {
                    const double x = j * q;
                    const auto i = (juce::int64) x;
                    const float a = i < length ? src[i] : 0.0f;
                    const float b = i + 1 < length ? src[i + 1] : a;
                    dst[j] = a + (b - a) * (float) (x - (double) i);
                }
            }
            else
            {
                for (int j = next; j < until; ++j)
                {
                    const double x = j * q;
                    const auto i = (juce::int64) x;
                    const float a = src[i];
                    dst[j] = a + (src[i + 1] - a) * (float) (x - (double) i);
                }
            }
        }
        next = until;
    }

private:
    juce::AudioBuffer<float>& out;
    const double q;
    const int m;
    int next = 0;
};

// The stretch resampled while it runs: its samples pass through a small window that is moved back
// whenever the next frame would overrun it, and each output sample is made as soon as the two
// stretch samples it reads are final. No stretch of the full length ever exists, so a raised pitch
// touches no more fresh memory than its result needs.
class ResampledOutput
{
public:
    ResampledOutput (juce::AudioBuffer<float>& destination, int channels, double ratio, int outputLength)
        : out (destination), resampler (destination, ratio, outputLength)
    {
        out.setSize (channels, std::max (0, outputLength), false, false, false);
        brenvo::platform::preferHugePages (out.getWritePointer (0),
                                           (size_t) channels * (size_t) out.getNumSamples() * sizeof (float));
    }

    void copy (const float* const* input, int, int n) { resampler.produce (input, 0, n, n); }

    void begin (int channels, int length, int window)
    {
        total = length;
        // Room for many frames, so the window moves back seldom; small enough to stay in the cache.
        rolling.setSize (channels, 16 * window, false, false, false);
    }

    // Makes the samples from `position` to `position + window` writable at `at`.
    void makeRoom (int position, int window) noexcept
    {
        if (position + window - base > rolling.getNumSamples())
        {
            // What the resampler still reads and what the previous frame left to be added to.
            const auto keep = std::min<juce::int64> (resampler.oldestNeeded(), position);
            jassert (keep >= base && position + window - keep <= rolling.getNumSamples());
            for (int ch = 0; ch < rolling.getNumChannels(); ++ch)
            {
                float* data = rolling.getWritePointer (ch);
                std::memmove (data, data + (keep - base), sizeof (float) * (size_t) (written - keep));
            }
            base = keep;
        }
        written = position + window;
    }

    float* at (int ch, int position) noexcept { return rolling.getWritePointer (ch) + (position - base); }
    void settled (int upTo) { resampler.produce (rolling.getArrayOfReadPointers(), base, std::min (upTo, total), total); }
    void end (int) { resampler.produce (rolling.getArrayOfReadPointers(), base, total, total); }

private:
    juce::AudioBuffer<float>& out;
    LinearResampler resampler;
    juce::AudioBuffer<float> rolling;
    juce::int64 base = 0, written = 0;
    int total = 0;
};

// The stretch of `channels` channels of n samples each into `sink`, its progress mapped onto
// [from, to) of a larger job. Reads the input in place and touches each output sample once for
// each window that covers it, so that long material costs little more than the search. Returns the
// stretch's length, or -1 when cancelled.
template <typename Sink>
int stretchInto (const float* const* input, int channels, int n, double q, double rate, Sink& sink,
                 const brenvo::TempoPitchProgress& progress, double from, double to)
{
    const int N = rate >= 88000.0 ? 4096 : 2048;
    const int H = N / 2;
    const int tolerance = N / 4;

    if (n < 2 * N || std::abs (q - 1.0) < 0.0001)
    {
        sink.copy (input, channels, n);
        return n;
    }

    const auto L = (int) std::max<juce::int64> (1, roundEven ((double) n * q));
    std::vector<float> window ((size_t) N);
    for (int i = 0; i < N; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / N));

    // Each search reads channel 0 in double, but only around the frame it places: the candidates'
    // stretch and every fourth sample of the continuation, converted into small reused blocks.
    std::vector<double> candidates ((size_t) (2 * tolerance + 1 + H + 8));
    std::vector<double> continuation ((size_t) H);
    std::vector<double> sums ((size_t) (2 * tolerance + 1));
    const float* in0 = input[0];

    sink.begin (channels, L, N);
    const int frames = (L + H - 1) / H;
    const int lastStart = n - N;
    int previous = 0;
    for (int f = 0; f < frames; ++f)
    {
        int p = 0;
        if (f > 0)
        {
            const auto t = roundEven ((double) f * H / q);
            const int lo = (int) std::clamp<juce::int64> (t - tolerance, 0, lastStart);
            const int hi = (int) std::clamp<juce::int64> (t + tolerance, 0, lastStart);
            const int c = previous + H;
            p = lo;
            if (c + H <= n)
            {
                const int count = hi - lo + 1;
                const int reach = std::min (count - 1 + H, n - lo);
                for (int i = 0; i < reach; ++i)
                    candidates[(size_t) i] = in0[lo + i];
                for (int i = 0; i < H; i += 4)
                    continuation[(size_t) i] = in0[c + i];
                searchSimilarities (continuation.data(), candidates.data(), count, H, sums.data());
                double best = sums[0];
                for (int k = 1; k < count; ++k)
                {
                    if (sums[(size_t) k] > best)
                    {
                        best = sums[(size_t) k];
                        p = lo + k;
                    }
                }
            }
        }
        previous = p;

        // The first half overlaps the previous window; the second half is new ground. Adding to
        // 0.0f keeps the sign of zero as an accumulator cleared first would.
        const int at = f * H;
        const int fresh = f == 0 ? 0 : H;
        sink.makeRoom (at, N);
        for (int ch = 0; ch < channels; ++ch)
        {
            float* dst = sink.at (ch, at);
            const float* src = input[ch] + p;
            for (int i = 0; i < fresh; ++i)
                dst[i] += src[i] * window[(size_t) i];
            for (int i = fresh; i < N; ++i)
                dst[i] = 0.0f + src[i] * window[(size_t) i];
        }
        // No later window reaches below the next one's start.
        sink.settled (at + H);

        if ((f & 63) == 63 && ! report (progress, from + (to - from) * (double) f / frames))
            return -1;
    }

    sink.end (L);
    return L;
}
} // namespace

namespace brenvo
{
juce::AudioBuffer<float> timeStretch (const juce::AudioBuffer<float>& input, double ratio, double sampleRate,
                                      const TempoPitchProgress& progress)
{
    juce::AudioBuffer<float> out;
    WholeOutput sink (out);
    if (stretchInto (input.getArrayOfReadPointers(), input.getNumChannels(), input.getNumSamples(), ratio, sampleRate,
                     sink, progress, 0.0, 1.0) < 0)
        return {};
    return out;
}

juce::AudioBuffer<float> resampleLinear (const juce::AudioBuffer<float>& input, double ratio, int outputLength)
{
    juce::AudioBuffer<float> out (input.getNumChannels(), std::max (0, outputLength));
    LinearResampler (out, ratio, outputLength)
        .produce (input.getArrayOfReadPointers(), 0, input.getNumSamples(), input.getNumSamples());
    return out;
}

std::shared_ptr<Source> renderTempoPitchChange (juce::AudioFormatManager& formats, const Source& source, double start,
                                                double length, double tempoFactor, double semitones,
                                                const juce::File& folder, juce::String& error,
                                                const TempoPitchProgress& progress)
{
    error.clear();
    const double r = source.sampleRate;
    const auto size = (juce::int64) source.getNumSamples();
    const auto first = std::max<juce::int64> (0, (juce::int64) std::floor (r * start));
    const auto last = std::min<juce::int64> ((juce::int64) std::floor ((start + length) * r), size);
    const auto count = last - first;
    if (count < minTempoPitchSamples || source.buffer.getNumChannels() < 1)
    {
        error = cz ("Část je moc krátká na změnu tempa nebo výšky.");
        return nullptr;
    }

    // The excerpt is read where it lies in the source, never copied.
    const int channels = std::min (source.buffer.getNumChannels(), 2);
    const float* excerpt[2] = { source.buffer.getReadPointer (0, (int) first),
                                source.buffer.getReadPointer (channels - 1, (int) first) };

    const bool pitch = std::abs (semitones) > 0.001;
    const bool tempo = std::abs (tempoFactor - 1.0) > 0.001;
    const double ratio = std::pow (2.0, semitones / 12.0);
    // The shares of the work follow the lengths each stretch writes.
    const double pitchWork = pitch ? ratio : 0.0;
    const double tempoWork = tempo ? 1.0 / tempoFactor : 0.0;
    const double split = pitchWork + tempoWork > 0.0 ? 0.9 * pitchWork / (pitchWork + tempoWork) : 0.0;

    juce::AudioBuffer<float> work;
    if (pitch)
    {
        // The stretch is resampled back to the excerpt's length as it runs.
        ResampledOutput sink (work, channels, ratio, (int) count);
        if (stretchInto (excerpt, channels, (int) count, ratio, r, sink, progress, 0.0, split) < 0)
            return nullptr;
    }

    if (tempo)
    {
        juce::AudioBuffer<float> stretched;
        WholeOutput sink (stretched);
        const bool done = 0 <= (pitch ? stretchInto (work.getArrayOfReadPointers(), channels, work.getNumSamples(), 1.0 / tempoFactor,
                                               r, sink, progress, split, 0.9)
                                : stretchInto (excerpt, channels, (int) count, 1.0 / tempoFactor, r, sink, progress, split, 0.9));
        if (! done)
            return nullptr;
        work = std::move (stretched);
    }
    else if (! pitch)
    {
        work.setSize (channels, (int) count, false, false, false);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (excerpt[ch], count, work.getWritePointer (ch));
    }
    if (! report (progress, 0.9))
        return nullptr;

    folder.createDirectory();
    // The result is the program's own file: named by what the user sees of the source's name.
    const auto stem = source.file.displayStem() + "_upraveno";
    auto target = brenvo::platform::freeChildFileNamed (folder, stem, ".wav", true);
    if (target == juce::File())
        target = brenvo::platform::freeChildFileNamed (folder, "zvuk_upraveno", ".wav", true);

    if (! writeRenderedWav (work, work.getNumSamples(), r, target, error))
        return nullptr;

    juce::String loadError;
    auto result = loadSource (formats, BytePath::of (target), loadError, std::move (work));
    if (result == nullptr)
        error = cz ("Zpracovaný zvuk se nepodařilo načíst.");
    return result;
}
} // namespace brenvo
