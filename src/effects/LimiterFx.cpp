#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

#include <algorithm>
#include <cstring>

namespace brenvo
{
namespace
{
float clamp01 (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Look-ahead peak limiter: the needed gain is the minimum over the look-ahead window, averaged
// over a window of the same length so the gain has fallen by the time the peak leaves the
// delay; a final clamp makes the ceiling a hard one.
//
// A block runs in passes: the needed gains, their window minimum (van Herk / Gil-Werman: two
// running minima per sample instead of a scan of the whole window), the averaging and release
// (the only serial part), and the delayed, gained output. The passes keep the history they need
// from the block before in linear buffers, so the window and the delay read without wrapping.
class LimiterFx final : public EffectProcessor
{
public:
    LimiterFx() : EffectProcessor (EffectType::limiter) {}

    void prepare (double fs, int) override
    {
        sampleRate = fs;
        lookahead = (int) (fs * 0.0015);
        if (lookahead < 9)
            lookahead = 8;
        const int n = lookahead + 1;
        const size_t span = (size_t) (lookahead + maxChunk);
        gains.assign (span, 1.0f);
        prefix.assign (span, 1.0f);
        suffix.assign (span, 1.0f);
        windowMin.assign ((size_t) maxChunk, 1.0f);
        heldLeft.assign (span, 0.0f);
        heldRight.assign (span, 0.0f);
        avgWindow.assign ((size_t) n, 1.0f);
        reset();
    }

    void reset() override
    {
        // The first lookahead entries are the block before: gains of 1 lower no minimum, and the
        // delay starts silent.
        std::fill (gains.begin(), gains.end(), 1.0f);
        std::fill (heldLeft.begin(), heldLeft.end(), 0.0f);
        std::fill (heldRight.begin(), heldRight.end(), 0.0f);
        std::fill (avgWindow.begin(), avgWindow.end(), 1.0f);
        avgPos = 0;
        smoothGain = 1.0f;
        avgSum = (float) avgWindow.size();
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float ceiling = dbToGain (clamp01 (p[0]) * 12.0f - 12.0f);
        const float drive = dbToGain (clamp01 (p[1]) * 18.0f);
        const float release = onePoleCoeff (sampleRate, 10.0f * std::pow (50.0f, clamp01 (p[2])));

        for (int done = 0; done < numSamples; done += maxChunk)
        {
            const int c = std::min (maxChunk, numSamples - done);
            processChunk (left + done, right + done, c, ceiling, drive, release);
        }
    }

private:
    void processChunk (float* left, float* right, int c, float ceiling, float drive, float release) noexcept
    {
        const int h = lookahead;      // history kept from the block before
        const int n = lookahead + 1;  // window length
        const int total = h + c;
        float* g = gains.data();
        float* xl = heldLeft.data();
        float* xr = heldRight.data();

        for (int i = 0; i < c; ++i)
        {
            const float l = drive * left[i], r = drive * right[i];
            xl[h + i] = l;
            xr[h + i] = r;
            const float peak = std::max (std::fabs (l), std::fabs (r));
            g[h + i] = peak > ceiling ? ceiling / peak : 1.0f;
        }

        // The window of sample i covers g[i] ... g[i + h]. Minima running forward and backward
        // within segments of n give it as min (suffix[i], prefix[i + h]).
        float* pre = prefix.data();
        float* suf = suffix.data();
        for (int s = 0; s < total; s += n)
        {
            const int e = std::min (s + n, total);
            float m = g[s];
            pre[s] = m;
            for (int j = s + 1; j < e; ++j)
                pre[j] = m = std::min (m, g[j]);
            m = g[e - 1];
            suf[e - 1] = m;
            for (int j = e - 2; j >= s; --j)
                suf[j] = m = std::min (m, g[j]);
        }
        float* mins = windowMin.data();
        for (int i = 0; i < c; ++i)
            mins[i] = std::min (suf[i], pre[i + h]);

        const float invN = 1.0f / (float) n;
        float* avgs = avgWindow.data();
        float sum = avgSum, smooth = smoothGain;
        int pos = avgPos;
        for (int i = 0; i < c; ++i)
        {
            const float m = mins[i];
            sum += m - avgs[pos];
            avgs[pos] = m;
            if (++pos >= n)
            {
                // Re-summing once per lap keeps the running sum from drifting over hours.
                pos = 0;
                float resum = 0.0f;
                for (int j = 0; j < n; ++j)
                    resum += avgs[j];
                sum = resum;
            }
            const float avg = sum * invN;

            if (smooth > avg)
                smooth = avg;
            else
                smooth = flushDenormal (smooth + (avg - smooth) * release);
            mins[i] = std::min (avg, smooth);
        }
        avgSum = sum;
        smoothGain = smooth;
        avgPos = pos;

        // Sample i leaves the delay lookahead - 1 samples after it came in.
        const float* dl = xl + 1;
        const float* dr = xr + 1;
        for (int i = 0; i < c; ++i)
        {
            left[i] = std::clamp (dl[i] * mins[i], -ceiling, ceiling);
            right[i] = std::clamp (dr[i] * mins[i], -ceiling, ceiling);
        }

        std::memmove (g, g + c, sizeof (float) * (size_t) h);
        std::memmove (xl, xl + c, sizeof (float) * (size_t) h);
        std::memmove (xr, xr + c, sizeof (float) * (size_t) h);
    }

    static constexpr int maxChunk = EffectProcessor::maxChunk;

    double sampleRate = 44100.0;
    int lookahead = 64;
    int avgPos = 0;
    float avgSum = 0.0f;
    float smoothGain = 1.0f;
    std::vector<float> gains, prefix, suffix, windowMin, heldLeft, heldRight, avgWindow;
};
} // namespace

std::shared_ptr<EffectProcessor> makeLimiterFx()
{
    return std::make_shared<LimiterFx>();
}
} // namespace brenvo
