#include "effects/BuiltinEffects.h"
#include "effects/DspBlocks.h"
#include "effects/EffectRecords.h"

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
        delayLeft.resize (lookahead + 8);
        delayRight.resize (lookahead + 8);
        // The minimum window is padded to whole lanes with 1.0, which never lowers a minimum of
        // values capped at 1.
        const int padded = (n + lanes - 1) / lanes * lanes;
        minWindow.assign ((size_t) padded, 1.0f);
        avgWindow.assign ((size_t) n, 1.0f);
        reset();
    }

    void reset() override
    {
        delayLeft.clear();
        delayRight.clear();
        delayLeft.pos = delayRight.pos = 0;
        std::fill (minWindow.begin(), minWindow.end(), 1.0f);
        std::fill (avgWindow.begin(), avgWindow.end(), 1.0f);
        minPos = avgPos = 0;
        smoothGain = 1.0f;
        avgSum = (float) avgWindow.size();
    }

    void process (float* left, float* right, int numSamples, const float* p) override
    {
        const float ceiling = dbToGain (clamp01 (p[0]) * 12.0f - 12.0f);
        const float drive = dbToGain (clamp01 (p[1]) * 18.0f);
        const float release = onePoleCoeff (sampleRate, 10.0f * std::pow (50.0f, clamp01 (p[2])));
        const int n = lookahead + 1;
        const float invN = 1.0f / (float) n;
        const float delay = (float) lookahead;
        const int padded = (int) minWindow.size();
        float* mins = minWindow.data();
        float* avgs = avgWindow.data();

        for (int i = 0; i < numSamples; ++i)
        {
            const float xl = drive * left[i], xr = drive * right[i];
            const float peak = std::max (std::fabs (xl), std::fabs (xr));

            mins[minPos] = peak > ceiling ? ceiling / peak : 1.0f;
            if (++minPos >= n)
                minPos = 0;

            // Independent lanes keep the scan free of one long dependency chain.
            float lane[lanes];
            for (int k = 0; k < lanes; ++k)
                lane[k] = 1.0f;
            for (int j = 0; j < padded; j += lanes)
                for (int k = 0; k < lanes; ++k)
                    lane[k] = mins[j + k] < lane[k] ? mins[j + k] : lane[k];
            float m = lane[0];
            for (int k = 1; k < lanes; ++k)
                m = std::min (m, lane[k]);

            avgSum += m - avgs[avgPos];
            avgs[avgPos] = m;
            if (++avgPos >= n)
            {
                // Re-summing once per lap keeps the running sum from drifting over hours.
                avgPos = 0;
                float sum = 0.0f;
                for (int j = 0; j < n; ++j)
                    sum += avgs[j];
                avgSum = sum;
            }
            const float avg = avgSum * invN;

            if (smoothGain > avg)
                smoothGain = avg;
            else
                smoothGain = flushDenormal (smoothGain + (avg - smoothGain) * release);
            const float g = std::min (avg, smoothGain);

            delayLeft.write (xl);
            delayRight.write (xr);
            left[i] = std::clamp (delayLeft.read (delay) * g, -ceiling, ceiling);
            right[i] = std::clamp (delayRight.read (delay) * g, -ceiling, ceiling);
        }
    }

private:
    static constexpr int lanes = 8;

    double sampleRate = 44100.0;
    int lookahead = 64;
    int minPos = 0, avgPos = 0;
    float avgSum = 0.0f;
    float smoothGain = 1.0f;
    DelayLine delayLeft, delayRight;
    std::vector<float> minWindow, avgWindow;
};
} // namespace

std::shared_ptr<EffectProcessor> makeLimiterFx()
{
    return std::make_shared<LimiterFx>();
}
} // namespace brenvo
