#include "engine/RenderedWav.h"

#include "engine/ExportFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
// JUCE's own float-to-integer step of its writers, to the last bit: the sample in double, times
// INT_MAX, rounded to nearest even; ±1 and beyond clamp. Four at a time where all four lie inside
// ±1, where the rounding conversion of SSE2 is exactly that; anything else (a clipped or
// non-finite sample) takes JUCE's own scalar path.
void toInt32 (const float* src, int* dst, int count) noexcept
{
    const auto one = [] (double v) noexcept {
        if (v <= -1.0)
            return std::numeric_limits<int>::min();
        if (v >= 1.0)
            return std::numeric_limits<int>::max();
        return juce::roundToInt (std::numeric_limits<int>::max() * v);
    };

    int i = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
    const __m128d low = _mm_set1_pd (-1.0), high = _mm_set1_pd (1.0);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 f = _mm_loadu_ps (src + i);
        const __m128d a = _mm_cvtps_pd (f), b = _mm_cvtps_pd (_mm_movehl_ps (f, f));
        const __m128d inside = _mm_and_pd (_mm_and_pd (_mm_cmpgt_pd (a, low), _mm_cmplt_pd (a, high)),
                                           _mm_and_pd (_mm_cmpgt_pd (b, low), _mm_cmplt_pd (b, high)));
        if (_mm_movemask_pd (inside) != 3)
        {
            for (int k = 0; k < 4; ++k)
                dst[i + k] = one (src[i + k]);
            continue;
        }
        const __m128i ia = _mm_cvtpd_epi32 (_mm_mul_pd (a, scale)), ib = _mm_cvtpd_epi32 (_mm_mul_pd (b, scale));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + i), _mm_unpacklo_epi64 (ia, ib));
    }
#endif
    for (; i < count; ++i)
        dst[i] = one (src[i]);
}
} // namespace

bool writeRenderedWav (const juce::AudioBuffer<float>& audio, int numSamples, double rate, const juce::File& target,
                       juce::String& error, const std::function<bool()>& shouldStop)
{
    error.clear();
    const int channels = audio.getNumChannels();
    numSamples = juce::jlimit (0, audio.getNumSamples(), numSamples);

    ExportFile file;
    if (! file.open (target))
    {
        error = file.getError();
        return false;
    }

    const auto failed = [&] {
        // The file's own text names the path and the reason (a full disk, no permission).
        const auto reason = file.getError();
        file.discard();
        error = juce::String::fromUTF8 ("Nepodařilo se zapsat WAV.");
        if (reason.isNotEmpty())
            error << " " << reason;
        return false;
    };

    if (channels < 1 || channels > 2)
        return failed();

    juce::WavAudioFormat wav;
    auto stream = file.createForwardingStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(),
                             24, {}, 0));
    if (writer == nullptr)
        return failed();
    stream.release(); // the writer owns it now

    // The writer gets integers converted here in slices that stay in the cache, and packs them
    // into one large block per slice, which the file takes without copying.
    const int slice = std::clamp (numSamples, 1, 16384);
    std::vector<int> scratch ((size_t) (channels * slice));
    int* const ints[2] = { scratch.data(), scratch.data() + (channels - 1) * slice };
    const int* const forWriter[3] = { ints[0], ints[1], nullptr };
    bool written = true;
    for (int at = 0; written && at < numSamples; at += slice)
    {
        if (shouldStop && shouldStop())
        {
            writer.reset();
            file.discard();
            return false;
        }
        const int count = std::min (slice, numSamples - at);
        for (int ch = 0; ch < channels; ++ch)
            toInt32 (audio.getReadPointer (ch, at), ints[ch], count);
        written = writer->write (const_cast<const int**> (forWriter), count);
    }
    writer.reset(); // completes the header through the checked stream
    if (! written || file.hasFailed() || ! file.commit())
        return failed();
    return true;
}
