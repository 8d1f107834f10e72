#include "tune/notes/PitchTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace brenvo::notes
{
std::vector<std::pair<int, int>> findVoicedRuns (const std::vector<float>& values, int maxGap)
{
    std::vector<std::pair<int, int>> runs;
    const int n = (int) values.size();
    int i = 0;
    while (i < n)
    {
        if (! (values[(size_t) i] > 0.0f))
        {
            ++i;
            continue;
        }
        int lastVoiced = i;
        int k = i + 1;
        for (; k < n; ++k)
        {
            if (values[(size_t) k] > 0.0f)
                lastVoiced = k;
            else if (k - lastVoiced > maxGap)
                break;
        }
        runs.emplace_back (i, lastVoiced + 1);
        i = lastVoiced + 1;
    }
    return runs;
}

namespace
{
int nearest (double x) { return (int) std::nearbyint (x); }

// The YIN lag of one frame, refined, or 0 when the frame is unvoiced. x holds 2W + 1 samples.
// c(tau) depends only on d(1...tau), so the differences are summed only as far as the lag search
// reads them: a voiced frame stops just past its dip instead of summing every lag up to W.
double yinLag (const double* x, int W, int L, std::vector<double>& d, std::vector<double>& c)
{
    int computed = 0;
    double running = 0.0;
    c[0] = 1.0;
    const auto upTo = [&] (int last)
    {
        for (; computed < last; )
        {
            const int tau = ++computed;
            const double* y = x + tau;
            // Four independent lanes keep the sum in registers (and in SIMD pairs).
            double lanes[4] = { 0.0, 0.0, 0.0, 0.0 };
            int i = 0;
            for (; i + 4 <= W; i += 4)
                for (int j = 0; j < 4; ++j)
                {
                    const double a = x[i + j] - y[i + j];
                    lanes[j] += a * a;
                }
            for (; i < W; ++i)
                lanes[0] += (x[i] - y[i]) * (x[i] - y[i]);
            const double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
            d[(size_t) tau] = sum;
            running += sum;
            c[(size_t) tau] = running > 0.0 ? tau * sum / running : 1.0;
        }
    };

    int tau = L;
    for (; tau < W; ++tau)
    {
        upTo (tau);
        if (c[(size_t) tau] < 0.15)
            break;
    }
    if (tau < W)
    {
        for (; tau + 1 < W; ++tau)
        {
            upTo (tau + 1);
            if (! (c[(size_t) tau + 1] < c[(size_t) tau]))
                break;
        }
    }
    else
    {
        tau = L;
        for (int t = L + 1; t < W; ++t)
            if (c[(size_t) t] < c[(size_t) tau])
                tau = t;
        if (c[(size_t) tau] > 0.35)
            return 0.0;
    }
    if (! (tau > L && tau < W - 1))
        return 0.0;

    // Where the voice's fundamental is weak beside a harmonic (a vowel's first resonance over its
    // second or third harmonic, a room's notch at the fundamental), the first dip under the
    // threshold lies at a half, a third or a quarter of the period. The period's own dip, at that
    // multiple of the lag, is then far deeper, while a periodic voice's dips at its period and at
    // twice its period are about as deep. Where none is, a dip chosen past the period (at twice
    // or three times it, the period's own dip just over the threshold in a room) is taken back
    // to the period's when that is nearly as deep.
    // The multiples are summed only where the chosen dip leaves room for a far deeper one.
    const int chosen = tau;
    for (int m = 2; m <= 4 && c[(size_t) chosen] > 0.05; ++m)
    {
        const int centre = m * chosen, last = std::min (W - 2, centre + m);
        if (centre - m >= last)
            break;
        upTo (last + 1);
        int deepest = centre - m;
        for (int t = centre - m + 1; t <= last; ++t)
            if (c[(size_t) t] < c[(size_t) deepest])
                deepest = t;
        if (c[(size_t) deepest] < 0.5 * c[(size_t) chosen] && c[(size_t) chosen] - c[(size_t) deepest] > 0.05)
        {
            tau = deepest;
            break;
        }
    }
    for (int m = 2; m <= 3 && tau == chosen; ++m)
    {
        const int centre = chosen / m;
        if (centre - 1 <= L)
            break;
        int deepest = centre - 1;
        for (int t = centre; t <= centre + 1; ++t)
            if (c[(size_t) t] < c[(size_t) deepest])
                deepest = t;
        if (c[(size_t) deepest] < 0.35 && c[(size_t) deepest] < c[(size_t) chosen] + 0.08)
            tau = deepest;
    }

    upTo (tau + 1);
    const double a = c[(size_t) tau - 1], b = c[(size_t) tau], e = c[(size_t) tau + 1];
    const double den = a - 2.0 * b + e;
    const double delta = std::abs (den) > 1e-12 ? 0.5 * (a - e) / den : 0.0;
    return tau + delta;
}

void repairOutliers (std::vector<float>& pitch)
{
    const auto copy = pitch;
    const int F = (int) pitch.size();
    std::vector<float> window;
    for (int k = 0; k < F; ++k)
    {
        if (! (copy[(size_t) k] > 0.0f))
            continue;
        window.clear();
        for (int j = std::max (0, k - 3); j <= std::min (F - 1, k + 3); ++j)
            if (copy[(size_t) j] > 0.0f)
                window.push_back (copy[(size_t) j]);
        const float m = median (window);
        if (std::abs (copy[(size_t) k] - m) > 3.0f)
            pitch[(size_t) k] = m;
    }
}

void bridgeGaps (std::vector<float>& pitch)
{
    for (const auto& [a, b] : findVoicedRuns (pitch, 2))
    {
        for (int k = a; k < b; ++k)
        {
            if (pitch[(size_t) k] > 0.0f)
                continue;
            int gapEnd = k;
            while (gapEnd < b && ! (pitch[(size_t) gapEnd] > 0.0f))
                ++gapEnd;
            const float p0 = pitch[(size_t) k - 1], p1 = pitch[(size_t) gapEnd];
            const int g = gapEnd - k;
            if (std::abs (p0 - p1) < 1.0f)
                for (int j = 1; j <= g; ++j)
                    pitch[(size_t) (k + j - 1)] = p0 + (float) j * (p1 - p0) / (float) (g + 1);
            k = gapEnd;
        }
    }
}

} // namespace

void repairPitch (std::vector<float>& pitch)
{
    repairOutliers (pitch);
    bridgeGaps (pitch);
    for (const auto& [a, b] : findVoicedRuns (pitch, 0))
        if (b - a < 5)
            std::fill (pitch.begin() + a, pitch.begin() + b, 0.0f);
}

std::vector<float> smoothContour (const std::vector<float>& pitch, double hop)
{
    auto smoothed = pitch;
    if (! (hop > 0.0))
        return smoothed;
    const int s = std::max (1, (int) std::min (1.0e6, std::nearbyint (0.093 / hop)));
    std::vector<float> scratch;
    for (const auto& [a, b] : findVoicedRuns (pitch, 0))
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            scratch.assign (smoothed.begin() + a, smoothed.begin() + b);
            for (int k = a; k < b; ++k)
            {
                const int m = std::min ({ s, k - a, b - 1 - k });
                double sum = 0.0;
                for (int j = k - m; j <= k + m; ++j)
                    sum += smoothed[(size_t) j];
                scratch[(size_t) (k - a)] = (float) (sum / (2 * m + 1));
            }
            std::copy (scratch.begin(), scratch.end(), smoothed.begin() + a);
        }
    }
    return smoothed;
}

PitchAnalysis::PitchAnalysis (const float* samples, int sampleCount, double sampleRate, double start)
    : startTime (start)
{
    if (samples == nullptr || sampleCount <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    const int D = std::max (1, nearest (sampleRate / 11025.0));
    const double r = rate = sampleRate / D;
    const int n = sampleCount / D;

    hopSamples = std::max (1, nearest (0.0058 * r));
    minLag = std::max (2, (int) std::floor (r / 1100.0));
    window = (int) std::ceil (r / 55.0);
    hop = hopSamples / r;
    const int F = n / hopSamples + 1;

    // Zero padding either side, so every frame reads one contiguous window.
    pad = 2 * window + 2;
    padded.assign ((size_t) (n + 2 * pad + hopSamples), 0.0);
    const double fc = std::min (0.36 * r, 4000.0);
    const auto coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, fc);
    juce::IIRFilter first, second;
    first.setCoefficients (coefficients);
    second.setCoefficients (coefficients);
    double* decimated = padded.data() + pad;
    for (int i = 0, out = 0; i < sampleCount && out < n; ++i)
    {
        const float y = second.processSingleSampleRaw (first.processSingleSampleRaw (samples[i]));
        if (i % D == 0)
            decimated[out++] = y;
    }
    pitch.assign ((size_t) F, 0.0f);
    rms.assign ((size_t) F, 0.0f);
}

bool PitchAnalysis::measure (int firstFrame, int endFrame, const ShouldStop& shouldStop)
{
    const int W = window;
    // The lag search needs minLag < lag < W - 1: at the lowest sample rates (W below 5 at about
    // 275 Hz and less) no lag fits, so the frames keep their level and stay unvoiced.
    const bool lagsFit = W >= minLag + 3;
    std::vector<double> d ((size_t) W + 1), c ((size_t) W + 1);
    endFrame = std::min (endFrame, frames());
    for (int k = std::max (0, firstFrame); k < endFrame; ++k)
    {
        if (shouldStop && k % 256 == 0 && shouldStop())
            return false;

        const double* x = padded.data() + pad + k * hopSamples - W / 2;
        double energy = 0.0;
        for (int i = 0; i < W; ++i)
            energy += x[i] * x[i];
        const float level = (float) std::sqrt (energy / W);
        rms[(size_t) k] = level;
        if (level < 0.0001f || ! lagsFit)
            continue;
        const double lag = yinLag (x, W, minLag, d, c);
        if (lag > 0.0)
            pitch[(size_t) k] = hzToMidi (rate / lag);
    }
    return true;
}

PitchTrack PitchAnalysis::finish()
{
    PitchTrack track;
    track.startTime = startTime;
    track.hop = hop;
    const int F = frames();
    double loudest = 0.0;
    for (float level : rms)
        loudest = std::max (loudest, (double) level);

    track.level.resize ((size_t) F);
    const double gate = std::max (0.001, 0.01 * loudest);
    for (int k = 0; k < F; ++k)
    {
        const double level = rms[(size_t) k];
        const double db = 20.0 * std::log10 (std::max (1e-6, level) / std::max (1e-6, loudest));
        track.level[(size_t) k] = (float) juce::jlimit (0.0, 1.0, (db + 50.0) / 50.0);
        if (level < gate)
            pitch[(size_t) k] = 0.0f;
    }

    repairPitch (pitch);
    track.smoothPitch = smoothContour (pitch, track.hop);
    track.pitch = std::move (pitch);
    return track;
}

PitchTrack analyseClip (const float* samples, int sampleCount, double sampleRate, double startTime,
                        const ShouldStop& shouldStop)
{
    PitchAnalysis analysis (samples, sampleCount, sampleRate, startTime);
    if (! analysis.measure (0, analysis.frames(), shouldStop))
        return PitchTrack { startTime, 0.0058, {}, {}, {} };
    return analysis.finish();
}
} // namespace brenvo::notes
