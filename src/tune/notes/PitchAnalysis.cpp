#include "tune/notes/PitchTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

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
// How much deeper a dip an octave further out must be to explain a frame as well.
constexpr float longerLag = 0.03f;

int nearest (double x) { return (int) std::nearbyint (x); }

// The squared differences of the `count` samples from x on and those `tau` later, for every lag
// tau from 1 to W - 1, into sums[tau]: a frame's difference is the sum of its blocks', so
// overlapping frames share the work.
void blockDifferences (const double* x, int count, int W, double* sums)
{
    sums[0] = 0.0;
    for (int tau = 1; tau < W; ++tau)
    {
        const double* y = x + tau;
        // Four independent lanes keep the sum in registers (and in SIMD pairs).
        double lanes[4] = { 0.0, 0.0, 0.0, 0.0 };
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int j = 0; j < 4; ++j)
            {
                const double a = x[i + j] - y[i + j];
                lanes[j] += a * a;
            }
        for (; i < count; ++i)
            lanes[0] += (x[i] - y[i]) * (x[i] - y[i]);
        sums[tau] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
}

// In-place radix-2 FFT of n complex values, n a power of two; `turns` holds exp(-2 pi i j / n)
// for j < n / 2.
void fft (std::vector<std::complex<double>>& v, const std::vector<std::complex<double>>& turns)
{
    const size_t n = v.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (v[i], v[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t j = 0; j < len / 2; ++j)
            {
                const auto a = v[i + j], b = v[i + j + len / 2] * turns[j * stride];
                v[i + j] = a + b;
                v[i + j + len / 2] = a - b;
            }
    }
}
} // namespace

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
    while (bandWindow < 256 && bandWindow < 0.023 * r)
        bandWindow *= 2;

    // Zero padding either side, so every frame reads one contiguous window.
    pad = std::max ({ 2 * window + 2, bandWindow, blocksPerFrame * hopSamples + window + 2 });
    padded.assign ((size_t) (n + 2 * pad + blocksPerFrame * hopSamples), 0.0);
    hann.resize ((size_t) bandWindow);
    for (int i = 0; i < bandWindow; ++i)
        hann[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / bandWindow);
    for (int j = 0; j < bandWindow / 2; ++j)
        turns.push_back (std::polar (1.0, -juce::MathConstants<double>::twoPi * j / bandWindow));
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
    rms.assign ((size_t) F, 0.0f);
    candidatePitch.assign ((size_t) F * candidatesPerFrame, 0.0f);
    candidateDip.assign ((size_t) F * candidatesPerFrame, 1.0f);
    candidateCount.assign ((size_t) F, 0);
    bands.assign ((size_t) F * bandCount, -120.0f);
}

bool PitchAnalysis::measure (int firstFrame, int endFrame, const ShouldStop& shouldStop)
{
    const int W = window, L = minLag;
    // The lag search needs minLag < lag < W - 1: at the lowest sample rates (W below 5 at about
    // 275 Hz and less) no lag fits, so the frames keep their level and stay unvoiced.
    const bool lagsFit = W >= minLag + 3;
    std::vector<double> c ((size_t) W + 1, 1.0);
    // The differences of the last few blocks of a hop, by block number: frame k's window holds
    // blocks k - blocksPerFrame / 2 up to k + blocksPerFrame / 2.
    const int h = hopSamples, span = blocksPerFrame * h;
    std::vector<double> blocks ((size_t) (blocksPerFrame * W));
    std::vector<int> blockOf ((size_t) blocksPerFrame, std::numeric_limits<int>::min());
    const double* origin = padded.data() + pad;
    std::vector<std::complex<double>> spectrum ((size_t) bandWindow);
    // Band edges in Hz: the voice's fundamental, its first and second resonances, and above them
    // where consonants and breath show.
    const double edges[bandCount + 1] = { 80, 250, 500, 900, 1400, 2000, 2800, 3800, 5000 };
    endFrame = std::min (endFrame, frames());
    for (int k = std::max (0, firstFrame); k < endFrame; ++k)
    {
        if (shouldStop && k % 256 == 0 && shouldStop())
            return false;

        const double* centre = padded.data() + pad + k * hopSamples;
        // Frames 2m and 2m + 1 share one transform, the one as its real part and the other as its
        // imaginary part, whichever of them is asked for, so every split measures them alike.
        if (k % 2 == 0 || k == std::max (0, firstFrame))
        {
            const int even = k - k % 2;
            const double* a = padded.data() + pad + even * hopSamples - bandWindow / 2;
            for (int i = 0; i < bandWindow; ++i)
                spectrum[(size_t) i] = { hann[(size_t) i] * a[i], hann[(size_t) i] * a[i + hopSamples] };
            fft (spectrum, turns);
            for (int part = 0; part < 2; ++part)
            {
                if (even + part >= frames())
                    break;
                for (int b = 0; b < bandCount; ++b)
                {
                    double power = 0.0;
                    const int from = std::max (1, (int) std::ceil (edges[b] * bandWindow / rate)),
                              to = std::min (bandWindow / 2, (int) std::ceil (edges[b + 1] * bandWindow / rate));
                    for (int i = from; i < to; ++i)
                    {
                        const auto x = spectrum[(size_t) i], y = std::conj (spectrum[(size_t) (bandWindow - i)]);
                        power += std::norm (part == 0 ? x + y : x - y) * 0.25;
                    }
                    bands[(size_t) ((even + part) * bandCount + b)] = (float) (10.0 * std::log10 (power + 1e-12));
                }
            }
        }

        const double* x = centre - W / 2;
        double energy = 0.0;
        for (int i = 0; i < W; ++i)
            energy += x[i] * x[i];
        const float level = (float) std::sqrt (energy / W);
        rms[(size_t) k] = level;
        if (level < 0.0001f || ! lagsFit)
            continue;

        // Every dip of the difference is a period the frame may have: the few that explain it best
        // are kept, each refined between its neighbours. A periodic voice repeats at twice and three
        // times its period about as well, so a longer lag must show a deeper dip to count as much.
        // The difference counts as a share of the energy of the two stretches it compares: 0 where
        // the frame repeats exactly, 1 where they are unrelated. Unlike YIN's cumulative mean this
        // does not favour long lags, whatever the pitch.
        const int firstBlock = k - blocksPerFrame / 2;
        for (int j = firstBlock; j < firstBlock + blocksPerFrame; ++j)
        {
            const size_t slot = (size_t) (((j % blocksPerFrame) + blocksPerFrame) % blocksPerFrame);
            if (blockOf[slot] != j)
            {
                blockDifferences (origin + (ptrdiff_t) j * h, h, W, blocks.data() + slot * (size_t) W);
                blockOf[slot] = j;
            }
        }
        const double* s = origin + (ptrdiff_t) firstBlock * h;
        double own = 0.0;
        for (int i = 0; i < span; ++i)
            own += s[i] * s[i];
        double shifted = own;
        c[0] = 0.0;
        const double* parts[blocksPerFrame];
        for (int j = 0; j < blocksPerFrame; ++j)
            parts[j] = blocks.data() + (size_t) ((((firstBlock + j) % blocksPerFrame) + blocksPerFrame) % blocksPerFrame) * (size_t) W;
        for (int tau = 1; tau < W; ++tau)
        {
            double sum = 0.0;
            for (int j = 0; j < blocksPerFrame; ++j)
                sum += parts[j][tau];
            shifted += s[tau + span - 1] * s[tau + span - 1] - s[tau - 1] * s[tau - 1];
            const double energy = own + std::max (0.0, shifted);
            c[(size_t) tau] = energy > 0.0 ? sum / energy : 1.0;
        }
        float* pitches = candidatePitch.data() + (size_t) k * candidatesPerFrame;
        float* dips = candidateDip.data() + (size_t) k * candidatesPerFrame;
        float scores[candidatesPerFrame];
        int count = 0;
        for (int tau = L + 1; tau < W - 1; ++tau)
        {
            const double b = c[(size_t) tau];
            if (! (b <= c[(size_t) tau - 1] && b < c[(size_t) tau + 1] && b < 0.9))
                continue;
            const double a = c[(size_t) tau - 1], e = c[(size_t) tau + 1], den = a - 2.0 * b + e;
            const double delta = std::abs (den) > 1e-12 ? 0.5 * (a - e) / den : 0.0;
            const float dip = (float) juce::jlimit (0.0, 1.0, b - 0.25 * (a - e) * delta);
            const float score = dip + longerLag * (float) std::log2 ((tau + delta) / L);
            int slot = count < candidatesPerFrame ? count++ : -1;
            if (slot < 0)
            {
                slot = (int) (std::max_element (scores, scores + count) - scores);
                if (! (score < scores[slot]))
                    continue;
            }
            scores[slot] = score;
            pitches[slot] = hzToMidi (rate / (tau + delta));
            dips[slot] = dip;
        }
        // A tone above the range repeats at a lag too short to search, and as well at every
        // multiple of it: those candidates would read it an octave or more down. Where such a lag
        // dips as deep as a candidate whose lag is a multiple of it, that candidate goes.
        for (int tau = std::max (2, L - 3); tau <= L && count > 0; ++tau)
        {
            const double a = c[(size_t) tau - 1], b = c[(size_t) tau], e = c[(size_t) tau + 1], den = a - 2.0 * b + e;
            if (! (b <= a && b < e))
                continue;
            const double delta = std::abs (den) > 1e-12 ? 0.5 * (a - e) / den : 0.0, lag = tau + delta;
            const double dip = b - 0.25 * (a - e) * delta;
            if (! (dip < 0.1) || lag >= L + 0.5)
                continue;
            for (int i = 0; i < count;)
            {
                const double multiple = rate / midiToHz (pitches[i]) / lag;
                if (std::round (multiple) >= 2.0 && std::abs (multiple - std::round (multiple)) < 0.04 * std::round (multiple) && dips[i] >= dip - 0.02)
                {
                    --count;
                    pitches[i] = pitches[count];
                    dips[i] = dips[count];
                    scores[i] = scores[count];
                }
                else
                    ++i;
            }
        }
        candidateCount[(size_t) k] = (unsigned char) count;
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
    track.voicing.assign ((size_t) F, 0.0f);
    const double gate = std::max (0.001, 0.01 * loudest);
    std::vector<bool> gated ((size_t) F);
    for (int k = 0; k < F; ++k)
    {
        const double level = rms[(size_t) k];
        const double db = 20.0 * std::log10 (std::max (1e-6, level) / std::max (1e-6, loudest));
        track.level[(size_t) k] = (float) juce::jlimit (0.0, 1.0, (db + 50.0) / 50.0);
        gated[(size_t) k] = level < gate;
    }

    // The path through each frame's candidates, or its unvoiced state, of least cost. Whether a
    // frame is voiced rests on its best dip: that costs its depth, and unvoiced what a dip of 0.25
    // would. Which candidate is its period rests on how much better one dip explains the frame
    // than another, and among dips that would count as voiced that difference is worth less, the
    // less the deeper both are: a voice turning rough repeats an octave down far more exactly than
    // at its own period for a while, a weak fundamental lets the octave above dip almost as well,
    // and neither stretch alone says which the note is; the frames around it do, through the
    // jumps. A period an octave longer than the frame's shortest candidate costs a little more (a
    // periodic voice repeats at twice its period too), a jump between frames costs by its size
    // and a change between voiced and unvoiced a fixed price. A piece an octave or a twelfth off
    // inside a steady note then pays for two large jumps that its frames cannot make up for,
    // while a real leap pays once and is taken back by every frame after it.
    constexpr float dipScale = 0.1f, unvoicedDip = 0.25f, perSemitone = 0.3f, voicingChange = 1.5f;
    // How much a dip explains between candidates, up to the depth of voicing: part in proportion
    // to it, part as its square root.
    constexpr float perDip = 4.0f, perRootDip = 0.8f;
    constexpr int states = candidatesPerFrame + 1, silent = candidatesPerFrame;
    std::vector<unsigned char> from ((size_t) F * states, 0);
    float cost[states], next[states];
    std::fill (cost, cost + states, 0.0f);
    for (int k = 0; k < F; ++k)
    {
        const int n = gated[(size_t) k] ? 0 : candidateCount[(size_t) k];
        const float* p = candidatePitch.data() + (size_t) k * candidatesPerFrame;
        const float* dip = candidateDip.data() + (size_t) k * candidatesPerFrame;
        const int prevN = k == 0 ? 0 : (gated[(size_t) k - 1] ? 0 : candidateCount[(size_t) k - 1]);
        const float* prevP = k == 0 ? nullptr : candidatePitch.data() + (size_t) (k - 1) * candidatesPerFrame;
        const float highest = n > 0 ? *std::max_element (p, p + n) : 0.0f;
        float bestDip = 1.0f;
        for (int s = 0; s < n; ++s)
            bestDip = std::min (bestDip, dip[s]);
        // Beyond the depth of voicing a dip costs as much more as it does against unvoiced.
        const auto explains = [&] (float d)
        {
            const float voiced = std::min (d, unvoicedDip);
            return perDip * voiced + perRootDip * std::sqrt (voiced) + std::max (0.0f, d - unvoicedDip) / dipScale;
        };
        const float bestExplains = explains (bestDip);
        for (int s = 0; s < n; ++s)
        {
            const float emission = (bestDip - unvoicedDip) / dipScale + explains (dip[s]) - bestExplains
                                   + longerLag * (highest - p[s]) / 12.0f / dipScale;
            float best = cost[silent] + voicingChange;
            unsigned char way = (unsigned char) silent;
            for (int q = 0; q < prevN; ++q)
            {
                const float v = cost[q] + perSemitone * std::abs (p[s] - prevP[q]);
                if (v < best)
                {
                    best = v;
                    way = (unsigned char) q;
                }
            }
            next[s] = best + emission;
            from[(size_t) k * states + (size_t) s] = way;
        }
        {
            float best = cost[silent];
            unsigned char way = (unsigned char) silent;
            for (int q = 0; q < prevN; ++q)
                if (cost[q] + voicingChange < best)
                {
                    best = cost[q] + voicingChange;
                    way = (unsigned char) q;
                }
            next[silent] = best;
            from[(size_t) k * states + silent] = way;
        }
        for (int s = n; s < silent; ++s)
            next[s] = std::numeric_limits<float>::max() / 4.0f;
        // Costs only ever compare within a frame: keep them small.
        const float lowest = *std::min_element (next, next + states);
        for (int s = 0; s < states; ++s)
            cost[s] = next[s] - lowest;

        track.voicing[(size_t) k] = n > 0 ? 1.0f / (1.0f + std::exp ((bestDip - unvoicedDip) / 0.05f)) : 0.0f;
    }
    std::vector<float> pitch ((size_t) F, 0.0f);
    int state = (int) (std::min_element (cost, cost + states) - cost);
    for (int k = F - 1; k >= 0; --k)
    {
        if (state != silent)
            pitch[(size_t) k] = candidatePitch[(size_t) k * candidatesPerFrame + (size_t) state];
        state = from[(size_t) k * states + (size_t) state];
    }

    // How far each band rises over the 23 ms before, from a floor 60 dB under its loudest.
    track.rise.assign ((size_t) F, 0.0f);
    const int reach = std::max (1, nearest (0.023 / hop));
    for (int b = 0; b < bandCount; ++b)
    {
        float top = -120.0f;
        for (int k = 0; k < F; ++k)
            top = std::max (top, bands[(size_t) (k * bandCount + b)]);
        const auto at = [&] (int k) { return std::max (top - 60.0f, bands[(size_t) (k * bandCount + b)]); };
        for (int k = 1; k < F; ++k)
        {
            float low = at (k - 1);
            for (int j = std::max (0, k - reach); j < k - 1; ++j)
                low = std::min (low, at (j));
            track.rise[(size_t) k] += std::max (0.0f, at (k) - low) / bandCount;
        }
    }

    track.smoothPitch = smoothContour (pitch, track.hop);
    track.pitch = std::move (pitch);
    return track;
}

PitchTrack analyseClip (const float* samples, int sampleCount, double sampleRate, double startTime,
                        const ShouldStop& shouldStop)
{
    PitchAnalysis analysis (samples, sampleCount, sampleRate, startTime);
    if (! analysis.measure (0, analysis.frames(), shouldStop))
        return PitchTrack { startTime, 0.0058, {}, {}, {}, {}, {} };
    return analysis.finish();
}
} // namespace brenvo::notes
