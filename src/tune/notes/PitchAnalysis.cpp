#include "tune/notes/PitchTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>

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

// Four floats in one register, for the loops the compiler would otherwise sum one lane at a time.
using Floats = float __attribute__ ((vector_size (16)));
constexpr int lanes = 4;

// Lags measured together: each sample of a block is read once for all of them, and their sums
// stay in registers.
constexpr int lagGroup = 16;

// The squared differences of the `count` samples from x on and those `tau` later, for every lag
// tau from 1 to W - 1, into sums[tau]: a frame's difference is the sum of its blocks', so
// overlapping frames share the work. The samples were floats before the filter's output was
// stored, so float differences summed over one block keep every dip the search reads.
// `scratch` takes count + W + lagGroup values; past the count + W - 1 read from x it holds zeros
// for the lags beyond W - 1 of the last group, which are left out.
void blockDifferences (const double* x, int count, int W, float* scratch, double* sums)
{
    for (int i = 0; i < count + W - 1; ++i)
        scratch[i] = (float) x[i];
    std::fill (scratch + count + W - 1, scratch + count + W + lagGroup, 0.0f);
    sums[0] = 0.0;
    for (int tau = 1; tau < W; tau += lagGroup)
    {
        Floats sum[lagGroup / lanes] = {};
        for (int i = 0; i < count; ++i)
        {
            const float a = scratch[i];
            for (int j = 0; j < lagGroup / lanes; ++j)
            {
                Floats y;
                std::memcpy (&y, scratch + tau + i + j * lanes, sizeof (y));
                const Floats d = a - y;
                sum[j] += d * d;
            }
        }
        for (int j = 0; j < lagGroup && tau + j < W; ++j)
            sums[tau + j] = sum[j / lanes][j % lanes];
    }
}

// In-place radix-2 FFT of n complex values as separate real and imaginary parts, n a power of
// two, the input in bit-reversed order. turnRe/turnIm hold each stage's factors in a row, the
// stage of half-length m at m ... 2m - 1 (exp(-2 pi i j / 2m) at m + j), so the inner loop runs
// over contiguous values.
void fft (float* __restrict re, float* __restrict im, int n, const float* __restrict turnRe, const float* __restrict turnIm)
{
    for (int m = 1; m < n; m *= 2)
        for (int i = 0; i < n; i += 2 * m)
        {
            float* __restrict ar = re + i;
            float* __restrict ai = im + i;
            float* __restrict br = re + i + m;
            float* __restrict bi = im + i + m;
            const float* wr = turnRe + m;
            const float* wi = turnIm + m;
            for (int j = 0; j < m; ++j)
            {
                const float tr = br[j] * wr[j] - bi[j] * wi[j], ti = br[j] * wi[j] + bi[j] * wr[j];
                const float xr = ar[j], xi = ai[j];
                ar[j] = xr + tr;
                ai[j] = xi + ti;
                br[j] = xr - tr;
                bi[j] = xi - ti;
            }
        }
}

// A dip of the difference c at lag tau, refined between its neighbours by a parabola.
struct RefinedDip
{
    double lag, depth;
};

RefinedDip refineDip (const double* c, int tau)
{
    const double a = c[tau - 1], b = c[tau], e = c[tau + 1], den = a - 2.0 * b + e;
    const double delta = std::abs (den) > 1e-12 ? 0.5 * (a - e) / den : 0.0;
    return { tau + delta, b - 0.25 * (a - e) * delta };
}

// A voice heard only above about 2 kHz (through a phone band) keeps its high harmonics alone, and
// those repeat poorly over a frame once the pitch moves: a vibrato of a semitone a fifth of a
// second shifts the fifteenth harmonic by a whole cycle over the window. Neighbouring harmonics
// still beat at the fundamental, so the band's envelope (the signal squared and smoothed, whose
// lowest parts are the differences of the harmonics) repeats at the period about as well as a
// fundamental would, and its dips give the frame periods of their own.
class UpperEnvelope
{
public:
    UpperEnvelope (const double* decimated, int hop, int window, int minLag, double sampleRate)
        : origin (decimated), h (hop), W (window), L (minLag), rate (sampleRate),
          envelope ((size_t) (longBlocks * hop + window)), c ((size_t) window + 1, 1.0),
          differences ((size_t) (longBlocks * window)), scratch ((size_t) (hop + window + lagGroup)),
          blockOf ((size_t) longBlocks, std::numeric_limits<int>::min())
    {
    }

    // How far past a frame's centre the envelope reads (as far as before it, less the window).
    static int reach (int hop, int window) { return longBlocks / 2 * hop + window + 3; }

    // Whether frame k's sound lies nearly all above 2 kHz, from its band levels: a voice heard
    // whole has most of its energy below.
    // Loudest under 2 kHz, as a voice heard whole nearly always is.
    static bool loudestLow (const float* bandDb, int bandCount, int firstHigh)
    {
        return *std::max_element (bandDb, bandDb + firstHigh) >= *std::max_element (bandDb + firstHigh, bandDb + bandCount);
    }

    static bool heardOnlyHigh (const float* bandDb, int bandCount, int firstHigh)
    {
        if (loudestLow (bandDb, bandCount, firstHigh))
            return false;
        double low = 0.0, high = 0.0;
        for (int b = 0; b < bandCount; ++b)
            (b < firstHigh ? low : high) += std::pow (10.0, 0.1 * bandDb[b]);
        return high > 0.0 && low < 0.1 * high;
    }

    // Adds the envelope's periods of frame k to its `count` candidates; `direct` is the frame's own
    // difference, by lag.
    int addCandidates (int k, const double* direct, float* pitches, float* dips, float* scores, int count, int capacity)
    {
        measureSpan (k, shortBlocks);
        for (int tau = L + 1; tau < W - 1; ++tau)
        {
            const double b = c[(size_t) tau];
            if (! (b <= c[(size_t) tau - 1] && b < c[(size_t) tau + 1] && b < 0.5))
                continue;
            const auto refined = refineDip (c.data(), tau);
            count = add (refined.lag, (float) juce::jlimit (0.0, 1.0, refined.depth), pitches, dips, scores, count, capacity);
        }
        if (count > 0 && *std::min_element (dips, dips + count) < voicedDip)
            return count;

        // A breathy voice keeps steady noise beside its harmonics up there, as strong as they
        // are or stronger, and no 23 ms of it repeats closely enough to be called sung. Over
        // 93 ms the chance dips of noise grow shallower while the period's stays as deep, so
        // where the frame shows no period of its own, a dip counts by how far it stands out of
        // the span's difference at other lags (its median), in spreads that the span's
        // independent samples leave (fewer than its samples by how far the envelope correlates
        // at short lags). Noise alone stands out about three spreads at its deepest; four
        // count as deep as a voiced dip, more as deeper.
        measureSpan (k, longBlocks);
        double correlated = 1.0;
        for (int tau = 1; tau <= L; ++tau)
            correlated += 2.0 * (1.0 - c[(size_t) tau]) * (1.0 - c[(size_t) tau]);
        const double spread = std::sqrt (correlated / (longBlocks * h));
        typical.assign (c.begin() + L + 1, c.begin() + W - 1);
        std::nth_element (typical.begin(), typical.begin() + (ptrdiff_t) typical.size() / 2, typical.end());
        const double middle = typical[typical.size() / 2];
        found.clear();
        for (int tau = L + 1; tau < W - 1; ++tau)
        {
            const double b = c[(size_t) tau];
            if (! (b <= c[(size_t) tau - 1] && b < c[(size_t) tau + 1] && b < middle))
                continue;
            const auto refined = refineDip (c.data(), tau);
            const double spreads = (middle - refined.depth) / spread / significant;
            if (const double dip = voicedDip / (spreads * spreads); dip < 0.5)
                found.push_back ({ refined.lag, dip });
        }
        // Through the band a weak voice's envelope may stand out at two multiples of its period
        // and not at the period itself (twice and five times it, three and four times): lags whose
        // ratio is no whole number but a fraction of small numbers share that period, which the
        // path would otherwise read at one of the multiples, an octave or more down. It counts
        // where the frame's own difference dips there too, as deep as the shallower multiple.
        for (size_t i = 0, n = found.size(); i < n; ++i)
            for (size_t j = 0; j < n; ++j)
            {
                const double ratio = found[j].lag / found[i].lag;
                if (! (ratio > 1.0))
                    continue;
                for (int below = 2; below <= 4; ++below)
                {
                    const int above = (int) std::lround (ratio * below);
                    if (above % below == 0 || std::gcd (above, below) != 1 || std::abs (ratio * below - above) > 0.025 * ratio * below)
                        continue;
                    const double period = found[i].lag / below;
                    const int at = (int) std::lround (period);
                    if (at <= L + 1 || at >= W - 2 || ! (direct[at] < 0.9))
                        continue;
                    bool dips = false;
                    for (int tau = std::max (L + 1, at - 2); tau <= std::min (W - 2, at + 2) && ! dips; ++tau)
                        dips = direct[tau] <= direct[tau - 1] && direct[tau] < direct[tau + 1];
                    if (dips)
                        found.push_back ({ period, std::max (found[i].depth, found[j].depth) });
                    break;
                }
            }
        // The envelope repeats at every multiple of its period too: such a dip, where the period
        // itself stands out, adds nothing but a piece an octave or more down.
        for (const auto& [lag, dip] : found)
            if (std::none_of (found.begin(), found.end(), [lag = lag] (const RefinedDip& other)
                              {
                                  const double m = std::round (lag / other.lag);
                                  return m >= 2.0 && std::abs (lag / other.lag - m) < 0.04 * m;
                              }))
                count = add (lag, (float) dip, pitches, dips, scores, count, capacity);
        return count;
    }

private:
    static constexpr int shortBlocks = 4, longBlocks = 16;
    // The depth below which a dip makes a frame sung, and the spreads a dip must stand out to
    // count as deep.
    static constexpr double voicedDip = 0.25, significant = 4.0;

    // The envelope's difference over `blocks` blocks centred on frame k, into c.
    void measureSpan (int k, int blocks)
    {
        const int firstBlock = k - blocks / 2, span = blocks * h;
        const double* x = origin + (ptrdiff_t) firstBlock * h;
        // Squared and smoothed by a triangle of 7 samples (zeros at a quarter of the rate and
        // above), which keeps the differences of the harmonics and drops their sums.
        for (int i = 0; i < span + W; ++i)
        {
            const double* y = x + i - 3;
            envelope[(size_t) i] = (y[0] * y[0] + y[6] * y[6] + 2.0 * (y[1] * y[1] + y[5] * y[5])
                                    + 3.0 * (y[2] * y[2] + y[4] * y[4]) + 4.0 * y[3] * y[3]) * (1.0 / 16.0);
        }
        const double* e = envelope.data();
        const double* parts[longBlocks];
        for (int j = 0; j < blocks; ++j)
        {
            const int block = firstBlock + j;
            const size_t slot = (size_t) (((block % longBlocks) + longBlocks) % longBlocks);
            if (blockOf[slot] != block)
            {
                blockDifferences (e + j * h, h, W, scratch.data(), differences.data() + slot * (size_t) W);
                blockOf[slot] = block;
            }
            parts[j] = differences.data() + slot * (size_t) W;
        }
        // The envelope stands on its mean: the difference and the energy both leave out what the
        // means of the two stretches compared make.
        double own = 0.0, ownSum = 0.0;
        for (int i = 0; i < span; ++i)
        {
            own += e[i] * e[i];
            ownSum += e[i];
        }
        double shifted = own, shiftedSum = ownSum;
        c[0] = 0.0;
        for (int tau = 1; tau < W; ++tau)
        {
            double sum = 0.0;
            for (int j = 0; j < blocks; ++j)
                sum += parts[j][tau];
            shifted += e[tau + span - 1] * e[tau + span - 1] - e[tau - 1] * e[tau - 1];
            shiftedSum += e[tau + span - 1] - e[tau - 1];
            const double meanPart = (ownSum - shiftedSum) * (ownSum - shiftedSum) / span;
            const double energy = (own - ownSum * ownSum / span) + (shifted - shiftedSum * shiftedSum / span);
            c[(size_t) tau] = energy > 1e-30 ? std::max (0.0, sum - meanPart) / energy : 1.0;
        }
    }

    // Adds a period at `lag` with its dip: merged with a candidate within half a semitone, else
    // in place of the one scoring worst when all places are taken.
    int add (double lag, float dip, float* pitches, float* dips, float* scores, int count, int capacity) const
    {
        const float pitch = hzToMidi (rate / lag);
        const float score = dip + longerLag * (float) std::log2 (lag / L);
        int slot = -1;
        for (int i = 0; i < count && slot < 0; ++i)
            if (std::abs (pitches[i] - pitch) < 0.5f)
                slot = i;
        if (slot >= 0)
        {
            if (! (dip < dips[slot]))
                return count;
        }
        else if (count < capacity)
            slot = count++;
        else
        {
            slot = (int) (std::max_element (scores, scores + count) - scores);
            if (! (score < scores[slot]))
                return count;
        }
        pitches[slot] = pitch;
        dips[slot] = dip;
        scores[slot] = score;
        return count;
    }

    const double* origin;
    int h, W, L;
    double rate;
    std::vector<double> envelope, c, differences, typical;
    std::vector<float> scratch;
    std::vector<int> blockOf;
    std::vector<RefinedDip> found;
};

// Which bands a channel emptied, from each band's loudest over the take (`tops`): where the
// loudest of all lies above 2 kHz (from band `firstHigh` on; a voice heard whole is loudest
// below) and most bands under 2 kHz lie more than 30 dB under it, the take came through a
// high-pass such as a phone band's, and those bands hold only what the filter left, flickering
// tens of dB under the voice; their rises are no note sung anew. One band that far under alone is
// a range a high voice does not reach, not a channel's doing, and stays.
std::vector<bool> emptiedBands (const float* tops, int bandCount, int firstHigh)
{
    std::vector<bool> emptied ((size_t) bandCount, false);
    const float high = *std::max_element (tops + firstHigh, tops + bandCount);
    if (! (high > *std::max_element (tops, tops + firstHigh)))
        return emptied;
    int count = 0;
    for (int b = 0; b < firstHigh; ++b)
    {
        emptied[(size_t) b] = tops[b] < high - 30.0f;
        count += emptied[(size_t) b] ? 1 : 0;
    }
    if (2 * count <= firstHigh)
        std::fill (emptied.begin(), emptied.end(), false);
    return emptied;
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
    pad = std::max ({ 2 * window + 2, bandWindow, blocksPerFrame * hopSamples + window + 2, UpperEnvelope::reach (hopSamples, window) });
    padded.assign ((size_t) (n + 2 * pad + blocksPerFrame * hopSamples), 0.0);
    hann.resize ((size_t) bandWindow);
    for (int i = 0; i < bandWindow; ++i)
        hann[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / bandWindow);
    for (int j = 0; j < bandWindow / 2; ++j)
        turns.push_back (std::polar (1.0, -juce::MathConstants<double>::twoPi * j / bandWindow));
    const double fc = std::min (0.36 * r, 4000.0);
    const auto coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, fc);
    // Two sections run as juce::IIRFilter runs them, step for step with tiny values snapped to
    // zero. Each step waits for the one before, so four stretches of the clip run side by side,
    // one in each lane of a register. A stretch starts `settle` samples early from rest, by when
    // its state has forgotten that start (the poles lie well inside the circle) and matches one
    // run through the whole clip; the first starts at the clip's start, in silence that keeps its
    // state at rest.
    using Ints = int __attribute__ ((vector_size (16)));
    const float* q = coefficients.coefficients;
    const auto section = [q] (Floats in, Floats& v1, Floats& v2)
    {
        Floats out = q[0] * in + v1;
        out = (Floats) ((Ints) out & ((out < -1.0e-8f) | (out > 1.0e-8f)));
        v1 = q[1] * in - q[3] * out + v2;
        v2 = q[2] * in - q[4] * out;
        return out;
    };
    const int length = (sampleCount / (lanes * D) + 1) * D;
    const int settle = ((int) std::min (1.0e7, std::max (2048.0, 32.0 * sampleRate / fc)) / D + 1) * D;
    Floats state[4] = {};
    double* decimated = padded.data() + pad;
    for (int t = -settle, phase = 0; t < length; ++t)
    {
        Floats in;
        for (int j = 0; j < lanes; ++j)
        {
            const juce::int64 i = (juce::int64) j * length + t;
            in[j] = i >= 0 && i < sampleCount ? samples[i] : 0.0f;
        }
        const Floats y = section (section (in, state[0], state[1]), state[2], state[3]);
        if (phase == 0 && t >= 0)
            for (int j = 0; j < lanes; ++j)
                if (const juce::int64 out = ((juce::int64) j * length + t) / D; out < n)
                    decimated[out] = y[j];
        if (++phase == D)
            phase = 0;
    }
    rms.assign ((size_t) F, 0.0f);
    candidatePitch.assign ((size_t) F * candidatesPerFrame, 0.0f);
    candidateDip.assign ((size_t) F * candidatesPerFrame, 1.0f);
    candidateCount.assign ((size_t) F, 0);
    pathCount.assign ((size_t) F, 0);
    bands.assign ((size_t) F * bandCount, -120.0f);
}

bool PitchAnalysis::measure (int firstFrame, int endFrame, const ShouldStop& shouldStop)
{
    const int W = window, L = minLag;
    // The lag search needs minLag < lag < W - 1: at the lowest sample rates (W below 5 at about
    // 275 Hz and less) no lag fits, so the frames keep their level and stay unvoiced.
    const bool lagsFit = W >= minLag + 3;
    endFrame = std::min (endFrame, frames());
    if (std::max (0, firstFrame) >= endFrame)
        return true;
    std::vector<double> c ((size_t) W + 1, 1.0);
    // The differences of the last few blocks of a hop, by block number: frame k's window holds
    // blocks k - blocksPerFrame / 2 up to k + blocksPerFrame / 2.
    const int h = hopSamples, span = blocksPerFrame * h;
    std::vector<double> blocks ((size_t) (blocksPerFrame * W));
    std::vector<int> blockOf ((size_t) blocksPerFrame, std::numeric_limits<int>::min());
    const double* origin = padded.data() + pad;
    std::vector<float> scratch ((size_t) (h + W + lagGroup));
    // The band transform in floats: its bands count in dB down to 60 under the loudest.
    const int N = bandWindow;
    std::vector<float> re ((size_t) N), im ((size_t) N), turnRe ((size_t) N), turnIm ((size_t) N), taper ((size_t) N);
    std::vector<int> reversed ((size_t) N, 0);
    const int levels = juce::findHighestSetBit ((juce::uint32) N);
    for (int i = 0; i < N; ++i)
        for (int bit = 0; bit < levels; ++bit)
            reversed[(size_t) i] |= ((i >> bit) & 1) << (levels - 1 - bit);
    for (int m = 1; m < N; m *= 2)
        for (int j = 0; j < m; ++j)
        {
            const auto turn = turns[(size_t) (j * (N / (2 * m)))];
            turnRe[(size_t) (m + j)] = (float) turn.real();
            turnIm[(size_t) (m + j)] = (float) turn.imag();
        }
    for (int i = 0; i < N; ++i)
        taper[(size_t) i] = (float) hann[(size_t) i];
    UpperEnvelope upper (origin, h, W, L, rate);
    // Band edges in Hz: the voice's fundamental, its first and second resonances, and above them
    // where consonants and breath show.
    const double edges[bandCount + 1] = { 80, 250, 500, 900, 1400, 2000, 2800, 3800, 5000 };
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
            for (int i = 0; i < N; ++i)
            {
                const size_t to = (size_t) reversed[(size_t) i];
                re[to] = taper[(size_t) i] * (float) a[i];
                im[to] = taper[(size_t) i] * (float) a[i + hopSamples];
            }
            fft (re.data(), im.data(), N, turnRe.data(), turnIm.data());
            for (int part = 0; part < 2; ++part)
            {
                if (even + part >= frames())
                    break;
                const float sign = part == 0 ? 1.0f : -1.0f;
                for (int b = 0; b < bandCount; ++b)
                {
                    double power = 0.0;
                    const int from = std::max (1, (int) std::ceil (edges[b] * N / rate)),
                              to = std::min (N / 2, (int) std::ceil (edges[b + 1] * N / rate));
                    for (int i = from; i < to; ++i)
                    {
                        // X[i] and conj X[N - i] give the even frame's spectrum as their sum and the
                        // odd one's as their difference.
                        const float sr = re[(size_t) i] + sign * re[(size_t) (N - i)], si = im[(size_t) i] - sign * im[(size_t) (N - i)];
                        power += (double) (sr * sr + si * si) * 0.25;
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
                blockDifferences (origin + (ptrdiff_t) j * h, h, W, scratch.data(), blocks.data() + slot * (size_t) W);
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
            const auto refined = refineDip (c.data(), tau);
            const float dip = (float) juce::jlimit (0.0, 1.0, refined.depth);
            const float score = dip + longerLag * (float) std::log2 (refined.lag / L);
            int slot = count < searchedPerFrame ? count++ : -1;
            if (slot < 0)
            {
                slot = (int) (std::max_element (scores, scores + count) - scores);
                if (! (score < scores[slot]))
                    continue;
            }
            scores[slot] = score;
            pitches[slot] = hzToMidi (rate / refined.lag);
            dips[slot] = dip;
        }
        // A tone above the range repeats at a lag too short to search, and as well at every
        // multiple of it: those candidates would read it an octave or more down. Where such a lag
        // dips as deep as a candidate whose lag is a multiple of it, that candidate goes.
        for (int tau = std::max (2, L - 3); tau <= L && count > 0; ++tau)
        {
            if (! (c[(size_t) tau] <= c[(size_t) tau - 1] && c[(size_t) tau] < c[(size_t) tau + 1]))
                continue;
            const auto [lag, dip] = refineDip (c.data(), tau);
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
        if (UpperEnvelope::heardOnlyHigh (bands.data() + (size_t) k * bandCount, bandCount, 5))
            count = upper.addCandidates (k, c.data(), pitches, dips, scores, count, searchedPerFrame);
        pathCount[(size_t) k] = (unsigned char) count;
        candidateCount[(size_t) k] = (unsigned char) addWholeFractions (c.data(), k, count);
    }
    return true;
}

// A note sung over the room's tail of the one before repeats at a common multiple of both
// periods, and a voice whose pulses alternate in strength repeats at twice its period, each
// often better than at the note's own period, which may then be missing from the frame's few
// candidates. So the whole fractions (a half to a sixth) of the frame's periods, where the
// difference dips there too, are kept beside them, the fractions of the deepest first, for the
// path's clean-up to find; the path itself chooses among the searched ones alone, as a fraction
// of a period always repeats more or less and would tempt it an octave up.
int PitchAnalysis::addWholeFractions (const double* c, int k, int count)
{
    float* pitches = candidatePitch.data() + (size_t) k * candidatesPerFrame;
    float* dips = candidateDip.data() + (size_t) k * candidatesPerFrame;
    int order[candidatesPerFrame];
    const int found = count;
    for (int i = 0; i < found; ++i)
    {
        int j = i;
        for (; j > 0 && dips[order[j - 1]] > dips[i]; --j)
            order[j] = order[j - 1];
        order[j] = i;
    }
    for (int j = 0; j < found && count < candidatesPerFrame; ++j)
    {
        const double lag = rate / midiToHz (pitches[order[j]]);
        for (int m = 2; m <= 6 && count < candidatesPerFrame; ++m)
        {
            // Within half a semitone of the exact fraction, as the period drifts over the window.
            const double part = lag / m;
            if (part * 1.03 < minLag + 1)
                break;
            const int first = std::max (minLag + 1, (int) std::floor (part * 0.97)), last = std::min (window - 2, (int) std::ceil (part * 1.03));
            int at = -1;
            for (int tau = first; tau <= last; ++tau)
                if (c[tau] <= c[tau - 1] && c[tau] < c[tau + 1] && c[tau] < 0.9 && (at < 0 || c[tau] < c[at]))
                    at = tau;
            if (at < 0)
                continue;
            const auto refined = refineDip (c, at);
            const float pitch = hzToMidi (rate / refined.lag);
            bool known = false;
            for (int i = 0; i < count && ! known; ++i)
                known = std::abs (pitches[i] - pitch) < 0.5f;
            if (known)
                continue;
            pitches[count] = pitch;
            dips[count] = (float) juce::jlimit (0.0, 1.0, refined.depth);
            ++count;
        }
    }
    return count;
}

namespace
{
// Against the read partial, in dB (a second for the falls).
constexpr double oddPresent = -28.0, oddStrong = -20.0, tailFall = -10.0, readCarries = -3.0, clearOfFloor = 8.0;
// How steadily, 0-1, a fundamental keeps its phase against the read partial over the frames to
// count as the same voice's (see OctaveEvidence::locked).
constexpr double phaseKept = 0.5, underFloor = 3.0, glanceMargin = 6.0;
// Kept almost exactly: one voice's partials beside nothing else.
constexpr double phaseHeld = 0.9;
// How far on average a period's odd partials may lie under the line between its even ones before
// the sound is no voice sung at it (see liftOverOddHoles).
constexpr double oddHoles = -16.0;
// How far, in dB over the 23 ms before and on average over the bands, a syllable's direct sound
// rises somewhere as it starts; a held note's vibrato and a room's beating stay near 2.
constexpr float attackRise = 3.0f;

// The voiced frames of the path nearest [a, b) on either side within `reach` frames; -1 where
// there is none.
std::pair<int, int> voicedBeside (const std::vector<float>& pitch, int a, int b, int reach)
{
    const int F = (int) pitch.size();
    int left = -1, right = -1;
    for (int k = a - 1; k >= std::max (0, a - reach) && left < 0; --k)
        left = pitch[(size_t) k] > 0.0f ? k : -1;
    for (int k = b; k < std::min (F, b + reach) && right < 0; ++k)
        right = pitch[(size_t) k] > 0.0f ? k : -1;
    return { left, right };
}

// Whether the stretch [a, b) read `shift` semitones away lies within `join` semitones of a voiced
// frame beside it (see voicedBeside), at either end.
bool joinsBeside (const std::vector<float>& pitch, int a, int b, std::pair<int, int> beside, float shift, float join)
{
    return (beside.first >= 0 && std::abs (pitch[(size_t) a] + shift - pitch[(size_t) beside.first]) < join)
        || (beside.second >= 0 && std::abs (pitch[(size_t) b - 1] + shift - pitch[(size_t) beside.second]) < join);
}

// The voiced stretches of the path, cut where it jumps `jump` semitones or more.
std::vector<std::pair<int, int>> pathStretches (const std::vector<float>& pitch, float jump)
{
    const int F = (int) pitch.size();
    std::vector<std::pair<int, int>> stretches;
    for (int a = 0; a < F;)
    {
        if (! (pitch[(size_t) a] > 0.0f))
        {
            ++a;
            continue;
        }
        int b = a + 1;
        while (b < F && pitch[(size_t) b] > 0.0f && std::abs (pitch[(size_t) b] - pitch[(size_t) b - 1]) < jump)
            ++b;
        stretches.emplace_back (a, b);
        a = b;
    }
    return stretches;
}

// The median pitch of each stretch.
std::vector<float> stretchMedians (const std::vector<float>& pitch, const std::vector<std::pair<int, int>>& stretches)
{
    std::vector<float> medians, window;
    medians.reserve (stretches.size());
    for (const auto& [a, b] : stretches)
    {
        window.assign (pitch.begin() + a, pitch.begin() + b);
        std::nth_element (window.begin(), window.begin() + (ptrdiff_t) window.size() / 2, window.end());
        medians.push_back (window[window.size() / 2]);
    }
    return medians;
}

// The frames of [a, b) where the path steps to a new note without a jump, each the first frame
// of the new note: it moves by 0.75 semitone or more within three frames and is steady within
// half a semitone for 30 ms either side (a vibrato never swings that fast, nor holds that long).
std::vector<int> noteSteps (const std::vector<float>& pitch, int a, int b, double hop)
{
    constexpr int move = 3;
    constexpr float step = 0.75f, steady = 0.5f;
    const int h = std::max (2, (int) std::lround (0.03 / hop));
    std::vector<int> steps;
    std::vector<float> window ((size_t) h);
    const auto median = [&] (int from)
    {
        std::copy (pitch.begin() + from, pitch.begin() + from + h, window.begin());
        std::nth_element (window.begin(), window.begin() + h / 2, window.end());
        return window[(size_t) h / 2];
    };
    const auto steadyAround = [&] (int from, float m)
    {
        for (int j = from; j < from + h; ++j)
            if (std::abs (pitch[(size_t) j] - m) > steady)
                return false;
        return true;
    };
    for (int k = a + h; k + move + h <= b; ++k)
    {
        const float before = median (k - h), after = median (k + move);
        if (std::abs (after - before) < step || ! steadyAround (k - h, before) || ! steadyAround (k + move, after))
            continue;
        int cut = k;
        while (cut < k + move && std::abs (pitch[(size_t) cut] - after) > steady)
            ++cut;
        steps.push_back (cut);
        k = cut + h;
    }
    return steps;
}

// A voice sung at the read pitch, measured as at twice the read period: its fundamental and
// third partial over the floor between the partials and not fading as a tail does.
bool soundsAtReadPitch (const PitchAnalysis::OctaveEvidence& e)
{
    return e.measured && e.share > readCarries && std::min (e.first, e.third) > e.between && std::max (e.firstFall, e.thirdFall) > tailFall;
}

bool soundsAnOctaveLower (const PitchAnalysis::OctaveEvidence& e, bool besideLower)
{
    const bool tail = besideLower ? std::min (e.firstFall, e.thirdFall) <= tailFall : std::max (e.firstFall, e.thirdFall) <= tailFall;
    return e.measured && e.share > readCarries && std::min (e.first, e.third) > std::max (oddPresent, e.between) && ! tail;
}

// How far, in dB on average, the partials of `levels` that are no multiple of m lie under the
// line between the multiples either side of them (only those between two heard multiples:
// within 40 dB (or `heard`) of the strongest and 10 dB over the floor beside them, which noise
// under a channel's cut never is), the deepest of them, and how many were measured.
struct SeriesGap
{
    double mean = 0.0, deepest = 0.0;
    int count = 0;
};

SeriesGap seriesGap (const PitchAnalysis::PartialLevels& levels, int m, double heard = -40.0)
{
    constexpr double overFloor = 10.0;
    SeriesGap g;
    const auto& p = levels.partial;
    const int n = (int) p.size();
    if (m < 2 || n == 0)
        return g;
    const double strongest = *std::max_element (p.begin(), p.end());
    const auto isHeard = [&] (int j)
    { return p[(size_t) j - 1] >= strongest + heard && p[(size_t) j - 1] >= std::max (levels.floor[(size_t) j - 1], levels.floor[(size_t) j]) + overFloor; };
    double sum = 0.0;
    for (int j = m + 1; j < n; ++j)
    {
        const int below = j - j % m, above = below + m;
        if (j % m == 0 || above > n || ! isHeard (below) || ! isHeard (above))
            continue;
        const double low = p[(size_t) below - 1], high = p[(size_t) above - 1];
        const double gap = p[(size_t) j - 1] - (low + (double) (j - below) / m * (high - low));
        g.deepest = std::min (g.deepest, gap);
        sum += gap;
        ++g.count;
    }
    g.mean = g.count > 0 ? sum / g.count : 0.0;
    return g;
}

// Whether a stretch's partials are a voice's whole series rather than one sung at m times the
// period: a voice's partials rise and fall smoothly with its resonances, so each partial that is
// no multiple of m lies about on the line between the multiples either side of it. A note over a
// room's tail, repeating at the period the two share, has deep holes there (a sixth or so, with
// two notes a fifth or fourth apart), and where the tail fills them, they still lie under the
// line on average, as the tail has faded. Through a channel that cuts the low frequencies the
// fundamental is gone and the series stays whole from its first heard partial on. At least two
// partials must be measured (see seriesGap).
constexpr double seriesHole = -12.0;
bool seriesWhole (const PitchAnalysis::PartialLevels& levels, int m)
{
    constexpr double under = -4.0;
    const auto g = seriesGap (levels, m);
    return g.count >= 2 && g.deepest >= seriesHole && g.mean >= under;
}

// Whether the partials that are no multiple of m lie, on average, as far under the line between
// the multiples as a whole series' deepest hole may: a mixture repeating at m times a note's
// period, not a voice whose resonances shape its series, nor one through a channel's slope.
bool seriesBroken (const PitchAnalysis::PartialLevels& levels, int m)
{
    const auto g = seriesGap (levels, m);
    return g.count >= 2 && g.mean < seriesHole;
}

// How far, in dB on average, the partials first to last of `db` that are no multiple of m lie
// under the mean of the two nearest that are, one either side; `count` says how many were
// measured. The voice's tilt and resonances slope smoothly across three or four partials.
double underMultiples (const double* db, int first, int last, int m, int& count)
{
    double under = 0.0;
    count = 0;
    for (int j = first; j <= last; ++j)
    {
        const int below = j - j % m, above = below + m;
        if (j % m == 0 || below < first || above > last)
            continue;
        under += db[j] - 0.5 * (db[below] + db[above]);
        ++count;
    }
    return count > 0 ? under / count : 0.0;
}
} // namespace

void PitchAnalysis::bandLevels (int k, double f, int first, int last, double* db) const
{
    const int N = std::min (4 * window, (int) std::lround (4.0 * rate / f));
    double multiple[bandPartials + 1] {};
    for (int j = first; j <= last; ++j)
        multiple[j] = j;
    std::complex<double> sum[bandPartials + 1];
    partialsAround (k, f, N, multiple + first, last - first + 1, sum + first);
    for (int j = first; j <= last; ++j)
        db[j] = 10.0 * std::log10 (std::norm (sum[j]) + 1e-30);
}

// The path may still sit a whole multiple of the sung period (an octave, a twelfth or more)
// down for a stretch whose frames repeat better there, between frames of the note at its own
// pitch: a whole sung note in a room, or half a second of a voice turning rough. Each stretch of
// the path without a jump of half an octave or more is read at a whole fraction of its period
// instead where all of these hold: the fraction joins a stretch right before or after it (at
// most two unvoiced frames between) within 2 semitones, as a note going on does; it lies nearer
// the path around it (within 0.1 s either side) than the stretch does, or as near where both lie
// between a neighbour above and one below and the sound lacks the stretch's fundamental (at an
// octave, one standing steadily over the floor between the partials keeps it), or at
// any distance where the voice is heard whole and the sound passes the strict test (a note sung
// over a room's tail may be read at the common period a leap away from both neighbours); the
// stretches around it are together at least as long as it is, so that a short or stray
// neighbour cannot move a long stretch (beside shorter ones only the sound's strict test can);
// and the frames say so, either by every frame having that fraction as a candidate, in at least
// half of them dipping as deep as a voiced frame's best (an octave up beside one neighbour only,
// not where the sound is a voice sung at the stretch's own pitch), or by the stretch's sound
// lacking the fundamental of its period (see periodLacksFundamental). A note sung a leap away
// has a gap or a glide and stays. In a room a note of a run may stand alone at the multiple,
// between unvoiced frames and notes of other pitches; with nothing joining it, the sound alone
// decides, by a stricter test that a real note through a phone band, which lacks its
// fundamental too, does not pass. No stretch whose sound is a voice's whole series at its own
// period is lifted (see seriesWhole): through the telephone's band a low voice lacks its
// fundamental and passes every test of the sound above.
void PitchAnalysis::liftWholeMultiples (std::vector<float>& pitch, float voicedDip, const std::vector<char>* movedSince) const
{
    const int F = (int) pitch.size();
    const int reach = std::max (1, nearest (0.1 / hop));
    constexpr float jump = 6.0f, join = 2.0f;
    constexpr int joinGap = 2;
    // A rough voice may lose its period for a few frames either side of a moment it reads at a
    // multiple: a moment joins across up to 30 ms unvoiced.
    const int momentGap = std::max (joinGap, nearest (0.03 / hop));
    constexpr double fade = 12.0;
    const int brief = std::max (1, nearest (0.075 / hop)), shortest = nearest (0.2 / hop);
    // Over a tail at four or five times its period, a note's start may repeat best at seven or
    // eight times it.
    constexpr int mostMultiple = 8;
    std::vector<float> lifted, best, out = pitch;
    // No period shorter than the search's shortest lag is a voice's.
    const float topPitch = (float) hzToMidi (rate / minLag);
    const auto voiced = [&] (int k) { return k >= 0 && k < F && pitch[(size_t) k] > 0.0f; };
    // A neighbour's few frames next to the stretch may read the move into or out of it (a
    // consonant, a tail, a glide) at another pitch: the neighbour is read where it settles, where
    // within 25 ms of its edge its own stretch steps by 0.75 semitone or more and then holds within
    // half a semitone for 30 ms.
    const int settle = std::max (1, nearest (0.025 / hop)), hold = std::max (2, nearest (0.03 / hop));
    const auto settledAt = [&] (const std::vector<float>& v, int k, int step)
    {
        for (int j = k + step, n = 1; n <= settle; j += step, ++n)
        {
            if (! voiced (j) || std::abs (v[(size_t) j] - v[(size_t) (j - step)]) >= jump)
                return k;
            if (std::abs (v[(size_t) j] - v[(size_t) k]) < 0.75f)
                continue;
            for (int i = 1; i < hold; ++i)
                if (! voiced (j + i * step) || std::abs (v[(size_t) (j + i * step)] - v[(size_t) j]) > 0.5f)
                    return k;
            return j;
        }
        return k;
    };
    // The end of the stretch k belongs to, going by `step`.
    const auto endOf = [&] (int k, int step)
    {
        while (voiced (k + step) && std::abs (pitch[(size_t) (k + step)] - pitch[(size_t) k]) < jump)
            k += step;
        return k;
    };
    // The end of the note k belongs to, going by `step`: a note goes on across up to two unvoiced
    // frames where the path takes it up again within the jump.
    const auto noteEnd = [&] (int k, int step)
    {
        for (k = endOf (k, step);;)
        {
            int next = k + step;
            while (std::abs (next - k) <= joinGap + 1 && next >= 0 && next < F && ! voiced (next))
                next += step;
            if (std::abs (next - k) > joinGap + 1 || ! voiced (next) || std::abs (pitch[(size_t) next] - pitch[(size_t) k]) >= jump)
                return k;
            k = endOf (next, step);
        }
    };
    // A stretch is judged against the note after it as that still reads; where that note is
    // then lifted, the stretch is judged once more against its new reading. Judged again after
    // the later passes, only the stretches beside a note those moved are.
    std::vector<char> moved;
    if (movedSince != nullptr)
        moved = *movedSince;
    for (int sweep = movedSince != nullptr ? 1 : 0; sweep < 2; ++sweep)
    {
        for (int a = 0; a < F;)
        {
            if (! voiced (a))
            {
                ++a;
                continue;
            }
            const int b = endOf (a, 1) + 1;
            const auto beside = voicedBeside (pitch, a, b, reach);
            const int left = beside.first, right = beside.second;
            const float highest = *std::max_element (pitch.begin() + a, pitch.begin() + b);
            const auto besideMoved = [&]
            {
                return movedSince != nullptr ? (right >= 0 && moved[(size_t) right] == 1) || (left >= 0 && moved[(size_t) left] == 1)
                                             : right >= 0 && moved[(size_t) right];
            };
            if (sweep == 1 && ! (besideMoved() && ! moved[(size_t) a]))
            {
                a = b;
                continue;
            }
            const int support = (left >= 0 ? left - noteEnd (left, -1) + 1 : 0) + (right >= 0 ? noteEnd (right, 1) - right + 1 : 0);
            // The note before may itself have been read low and lifted here: nearness counts against
            // it as it now reads.
            const float leftReads = left >= 0 ? out[(size_t) settledAt (out, left, -1)] : 0.0f;
            const float leftJoins = left >= 0 ? pitch[(size_t) settledAt (pitch, left, -1)] : 0.0f;
            const float rightReads = right >= 0 ? pitch[(size_t) settledAt (pitch, right, 1)] : 0.0f;
            const auto away = [&] (float shift)
            {
                return (left >= 0 ? std::abs (pitch[(size_t) a] + shift - leftReads) : 0.0f)
                     + (right >= 0 ? std::abs (pitch[(size_t) b - 1] + shift - rightReads) : 0.0f);
            };
            const auto joinsLeft = [&] (float shift)
            { return left >= 0 && a - left <= joinGap + 1 && std::abs (pitch[(size_t) a] + shift - leftJoins) < join; };
            const auto joinsRight = [&] (float shift)
            { return right >= 0 && right - b <= joinGap && std::abs (pitch[(size_t) b - 1] + shift - rightReads) < join; };
            const auto joins = [&] (float shift) { return joinsLeft (shift) || joinsRight (shift); };
            // A low voice's release may repeat better at half its period than at its own, and the
            // path reads that fading end an octave up: a stretch joined only by such a piece, shorter
            // than it and falling by 12 dB or more over its frames, stays where it is.
            const auto joinsHeldStretch = [&] (float shift)
            {
                if (left >= 0 && a - left <= joinGap + 1 && std::abs (pitch[(size_t) a] + shift - pitch[(size_t) left]) < join)
                    return true;
                const int end = endOf (right, 1);
                return end - right + 1 >= b - a || 20.0 * std::log10 ((rms[(size_t) end] + 1e-9) / (rms[(size_t) right] + 1e-9)) >= -fade;
            };
            // Beside shorter stretches only the sound may move it, by the strict test, and only where
            // the voice is heard whole, loudest under 2 kHz in every frame: a phone band's steep cut
            // leaves a real note's low partials as far under as a room's mixture lacks them. Without
            // a neighbour nothing says where it belongs.
            const bool supported = support >= b - a;
            // A moment shorter than any sung note, joined on both sides at a whole multiple of its
            // period, is the period read at that multiple while the note went on: through a phone
            // band a weak voice repeats as well at twice its period for a few frames, and its sound
            // holds no fundamental to tell by.
            const auto inside = [&] (float shift)
            {
                return b - a <= brief && left >= 0 && right >= 0 && a - left <= momentGap + 1 && right - b <= momentGap
                    && std::abs (pitch[(size_t) a] + shift - pitch[(size_t) left]) < join && std::abs (pitch[(size_t) b - 1] + shift - pitch[(size_t) right]) < join;
            };
            const auto heardWhole = [&]
            {
                for (int k = a; k < b; ++k)
                    if (! UpperEnvelope::loudestLow (bands.data() + (size_t) k * bandCount, bandCount, 5))
                        return false;
                return true;
            };
            // Whether the stretch may pass the strict test at all, cheaply: that needs the period's
            // fundamental 33 dB under a partial, so in over half its frames under its whole sound.
            // Measured once, and only until the answer is known.
            int farLift = -1;
            const auto mayLiftFar = [&]
            {
                if (farLift >= 0)
                    return farLift == 1;
                farLift = 0;
                if (! heardWhole())
                    return false;
                const double silent = std::pow (10.0, -3.3);
                const int needed = (b - a) / 2 + 1;
                int quiet = 0;
                for (int k = a; k < b && quiet < needed && (k - a) - quiet <= (b - a) - needed; ++k)
                {
                    const double f = midiToHz (pitch[(size_t) k]), one = 1.0;
                    const int N = std::min (4 * window, (int) std::lround (4.0 * rate / f));
                    std::complex<double> sum;
                    const double energy = partialsAround (k, f, N, &one, 1, &sum);
                    quiet += std::norm (sum) < silent * energy * N ? 1 : 0;
                }
                farLift = quiet >= needed ? 1 : 0;
                return farLift == 1;
            };
            // Measured once a stretch, and only when a lift is about to be taken.
            bool levelsMeasured = false;
            PartialLevels measuredLevels;
            const auto levels = [&]() -> const PartialLevels&
            {
                if (! levelsMeasured)
                    measuredLevels = partialLevels (pitch, a, b);
                levelsMeasured = true;
                return measuredLevels;
            };
            // Twelve partials hold no two heard multiples of a period over six times the stretch's
            // (a run's note read at the common period of its own and the tail before it): there
            // the series is measured up to twice the furthest multiple.
            bool wideMeasured = false;
            PartialLevels wideLevels;
            const auto levelsAt = [&] (int m) -> const PartialLevels&
            {
                if (2 * m <= 12)
                    return levels();
                if (! wideMeasured)
                    wideLevels = partialLevels (pitch, a, b, 0.0f, 0, 2 * mostMultiple);
                wideMeasured = true;
                return wideLevels;
            };
            // A room colouring a high voice may leave its third partial under the floor, and the
            // voice's own swell may move its odd partials against the even ones as a tail fades;
            // a fundamental standing no more than 20 dB under its octave and clear of the floor
            // is a voice sung there all the same: the neighbour it joins lies at the octave, and
            // a tail of that note puts nothing at the fundamental.
            const auto sungAtOwnPitch = [&] (float shift)
            {
                if (b - a < shortest)
                    return false;
                const auto e = lowerOctaveEvidence (pitch, a, b, shift);
                return soundsAnOctaveLower (e, true)
                    || (e.measured && e.share > readCarries && e.first > std::max (oddStrong, e.between + clearOfFloor));
            };
            bool briefInside = false;
            for (int m = 2; m <= mostMultiple && ! briefInside; ++m)
                briefInside = inside (12.0f * std::log2 ((float) m));
            // With no voiced frame near it either side (a note of a run between frames the room's
            // mixture left unvoiced), only the sound can tell, by the strict test and a broken series;
            // the sound of fewer frames than 40 ms says too little for that, here or beside others.
            const bool lone = left < 0 && right < 0, heardLong = b - a >= nearest (0.04 / hop);
            if (briefInside || supported || ((left >= 0 || right >= 0) && heardWhole()) || (lone && heardLong && mayLiftFar()))
            {
                float nearest = away (0.0f);
                bool found = false;
                // Unjoined beside notes at other pitches, a stretch may lack its fundamental less
                // deeply than the strict test asks, the room's tail filling it: then the fraction
                // nearest the neighbours of all may lift it where the sound lacks that fraction's
                // fundamental and its series is broken there, and no fraction joins a neighbour.
                // Between a neighbour above and one below, the fractions between them tie (as near
                // as the next but for rounding).
                // A fraction whose reading (the period's n-th partial) holds no fair share of the
                // sound, lying 25 dB or more under the whole in the median of a few frames, is no
                // rival there: it lies near a neighbour read wrong itself. One joining a neighbour
                // stays a rival, a note going on: a channel's cut may take that note's own
                // fundamental.
                const auto carried = [&] (int n)
                {
                    constexpr int most = 9;
                    double share[most];
                    const int count = std::min (most, b - a);
                    for (int i = 0; i < count; ++i)
                    {
                        const int k = a + (2 * i + 1) * (b - a) / (2 * count);
                        const double f = midiToHz (pitch[(size_t) k]), multiple = n;
                        const int N = std::min (4 * window, (int) std::lround (4.0 * rate / f));
                        std::complex<double> sum;
                        const double energy = partialsAround (k, f, N, &multiple, 1, &sum);
                        share[i] = 10.0 * std::log10 (std::norm (sum) / (energy * N + 1e-30) + 1e-30);
                    }
                    std::nth_element (share, share + count / 2, share + count);
                    return share[count / 2] > -25.0;
                };
                const auto nearestOfAll = [&] (float shift)
                {
                    for (int n = 2; n <= mostMultiple; ++n)
                        if (joins (12.0f * std::log2 ((float) n)) || (away (12.0f * std::log2 ((float) n)) + 0.05f < away (shift) && carried (n)))
                            return false;
                    return true;
                };
                for (int m = 2; m <= mostMultiple; ++m)
                {
                    const float shift = 12.0f * std::log2 ((float) m);
                    if (highest + shift > topPitch)
                        break;
                    // Between a neighbour above and one below, any shift that keeps it between is as
                    // near as none: there the sound alone decides.
                    const bool tie = ! found && ! (away (shift) < nearest) && away (shift) < nearest + 0.05f;
                    // A mixture heard whole with nothing at the period's fundamental nor at its
                    // partials under the m-th (the strict test) is no note sung there, however far
                    // the fraction lies from the neighbours: a note over a room's tail leaps to it.
                    if (! (away (shift) < nearest) && ! tie && ! (mayLiftFar() && periodLacksFundamental (pitch, a, b, m, true)))
                        continue;
                    const bool joined = joins (shift), moment = inside (shift);
                    if (! moment && ! supported && ! periodLacksFundamental (pitch, a, b, m, true))
                        continue;
                    if (! moment
                        && (joined ? ! joinsHeldStretch (shift)
                                   : supported && ! periodLacksFundamental (pitch, a, b, m, true)
                                         && ! (! found && heardLong && away (shift) < nearest && nearestOfAll (shift) && heardWhole()
                                               && periodLacksFundamental (pitch, a, b, m) && seriesBroken (levelsAt (m), m))))
                        continue;
                    if (lone && ! seriesBroken (levelsAt (m), m))
                        continue;
                    if (! moment && tie && joined && ! periodLacksFundamental (pitch, a, b, m))
                        continue;
                    // Through a channel cutting the low frequencies a voice's own fundamental lies as
                    // far under its octave as a mixture's absent one; the voice's stands steadily over
                    // the floor between its partials, with its third partial, where the mixture's is
                    // a neighbour's fading tail under that floor.
                    if (! moment && tie && m == 2 && soundsAtReadPitch (lowerOctaveEvidence (pitch, a, b, shift)))
                        continue;
                    // A frame without the fraction among its candidates is read at the exact fraction.
                    lifted.assign ((size_t) (b - a), 0.0f);
                    int deep = 0, whole = 0;
                    for (int k = a; k < b; ++k)
                    {
                        const int j = candidateNear (k, pitch[(size_t) k] + shift);
                        const size_t at = (size_t) k * candidatesPerFrame + (size_t) j;
                        lifted[(size_t) (k - a)] = j >= 0 ? candidatePitch[at] : pitch[(size_t) k] + shift;
                        whole += j >= 0 ? 1 : 0;
                        deep += j >= 0 && candidateDip[at] < voicedDip ? 1 : 0;
                    }
                    // A note sung an octave under its neighbour, the consonant between filled by the
                    // room, repeats at half its period as deep as at its own: where its sound is a
                    // voice at its own pitch, only a missing fundamental lifts it. Inside a steady
                    // note (joined on both sides) such a sound is the voice turning rough.
                    const bool deepEnough = whole == b - a && 2 * deep >= b - a
                                            && ! (m == 2 && ! (joinsLeft (shift) && joinsRight (shift)) && sungAtOwnPitch (shift));
                    if ((moment || ! joined || deepEnough || periodLacksFundamental (pitch, a, b, m)) && ! seriesWhole (levelsAt (m), m))
                    {
                        nearest = away (shift);
                        found = true;
                        std::swap (best, lifted);
                    }
                }
                if (found)
                    std::copy (best.begin(), best.end(), out.begin() + a);
            }
            a = b;
        }
        if (sweep == 0)
        {
            moved.resize ((size_t) F);
            for (int k = 0; k < F; ++k)
                moved[(size_t) k] = out[(size_t) k] != pitch[(size_t) k];
            pitch = out;
        }
    }
    pitch = std::move (out);
}

double PitchAnalysis::partialsAround (int k, double f, int n, const double* multiples, int count, std::complex<double>* sums) const
{
    jassert (count <= maxPartials && n <= 4 * window);
    std::complex<double> at[maxPartials], turn[maxPartials];
    for (int j = 0; j < count; ++j)
    {
        sums[j] = 0.0;
        at[j] = 1.0;
        turn[j] = std::polar (1.0, -juce::MathConstants<double>::twoPi * f * multiples[j] / rate);
    }
    const double* x = padded.data() + pad + (ptrdiff_t) k * hopSamples - n / 2;
    // The window's cosine turns along with the partials rather than being computed per sample.
    const std::complex<double> step = std::polar (1.0, juce::MathConstants<double>::twoPi / n);
    std::complex<double> hannAt = std::polar (1.0, juce::MathConstants<double>::pi / n);
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = x[i] * (0.5 - 0.5 * hannAt.real());
        hannAt *= step;
        for (int j = 0; j < count; ++j)
        {
            sums[j] += v * at[j];
            at[j] *= turn[j];
        }
        energy += v * v;
    }
    return energy;
}

PitchAnalysis::PartialLevels PitchAnalysis::partialLevels (const std::vector<float>& pitch, int a, int b, float shift, int mostFrames, int most) const
{
    jassert (2 * most + 1 <= maxPartials);
    const double top = std::min (0.36 * rate, 4000.0);
    const double f = midiToHz (pitch[(size_t) (a + (b - a) / 2)] + shift);
    const int count = std::min (most, (int) std::floor (top / f));
    if (count < 1 || b <= a)
        return {};
    // The partials 1...count, then the floor from 0.5 to count + 0.5.
    double multiple[maxPartials];
    for (int j = 0; j < count; ++j)
    {
        multiple[j] = j + 1;
        multiple[count + j] = j + 0.5;
    }
    multiple[2 * count] = count + 0.5;
    const int measured = 2 * count + 1;
    std::vector<std::vector<double>> db ((size_t) measured);
    // Frames closer than half the window say little new.
    int step = std::max (1, (int) (std::min (4 * window, (int) std::lround (4.0 * rate / f)) / (2 * hopSamples)));
    if (mostFrames > 0)
        step = std::max (step, (b - a + mostFrames - 1) / mostFrames);
    for (int k = a + (b - a) % step / 2; k < b; k += step)
    {
        const double fk = midiToHz (pitch[(size_t) k] + shift);
        const int N = std::min (4 * window, (int) std::lround (4.0 * rate / fk));
        std::complex<double> sum[maxPartials];
        partialsAround (k, fk, N, multiple, measured, sum);
        for (int j = 0; j < measured; ++j)
            db[(size_t) j].push_back (10.0 * std::log10 (std::norm (sum[j]) + 1e-30));
    }
    const auto median = [] (std::vector<double>& v)
    {
        std::nth_element (v.begin(), v.begin() + (ptrdiff_t) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    PartialLevels levels;
    for (int j = 0; j < count; ++j)
        levels.partial.push_back (median (db[(size_t) j]));
    for (int j = count; j < measured; ++j)
        levels.floor.push_back (median (db[(size_t) j]));
    return levels;
}

// A note sung over the room's tail of the note before repeats at a common multiple of both
// periods (a major third apart every fourth period of the lower, a fifth every second), often
// better than at its own period, which then goes missing from its frames' candidates for as long
// as the tail rings. What tells the two readings apart is the sound itself: a voice sung at a
// period has its fundamental there, while the mixture has nothing at the fundamental of the
// common period, its partials all lying at those of the two notes. So the stretch [a, b) counts
// as read `m` times too long where, over its frames (the median, as the tail fades), the
// fundamental of its period lies 25 dB or more under the m-th partial, no partial below the m-th
// is stronger than it, and the m-th holds a fair share of the sound (so that a voice heard only
// through a phone band, all of whose low partials are gone, says nothing here). Each partial is
// measured over four periods under a Hann window, whose main lobe leaves out the next partials.
// Unjoined, the fundamental must lie 33 dB under and every partial below the m-th 25 dB under:
// a channel's high-pass takes a real note's fundamental up to about 30 dB under its octave and
// leaves the partials between on its slope.
bool PitchAnalysis::periodLacksFundamental (const std::vector<float>& pitch, int a, int b, int m, bool unjoined) const
{
    constexpr double missing = -25.0, missingUnjoined = -33.0, fairShare = -25.0;
    constexpr int most = 8;
    if (m < 2 || m > most || b <= a)
        return false;
    const double weaker = std::pow (10.0, -missing / 10.0), fundamentalWeaker = std::pow (10.0, -(unjoined ? missingUnjoined : missing) / 10.0);
    std::vector<double> under, share;
    for (int k = a; k < b; ++k)
    {
        const double f = midiToHz (pitch[(size_t) k]);
        const int N = std::min (4 * window, (int) std::lround (4.0 * rate / f));
        constexpr double multiple[most] = { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0 };
        std::complex<double> sum[most];
        const double energy = partialsAround (k, f, N, multiple, m, sum);
        const double top = std::norm (sum[m - 1]) + 1e-30;
        double below = std::norm (sum[0]) * fundamentalWeaker;
        for (int j = 1; j + 1 < m; ++j)
            below = std::max (below, std::norm (sum[j]) * (unjoined ? weaker : 1.0));
        under.push_back (10.0 * std::log10 (below / top));
        share.push_back (10.0 * std::log10 (top / (energy * N + 1e-30)));
    }
    const auto median = [] (std::vector<double>& v)
    {
        std::nth_element (v.begin(), v.begin() + (ptrdiff_t) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return median (under) < 0.0 && median (share) > fairShare;
}


// A voice sung an octave under the reading, measured at twice the period read, has its odd
// partials (the sung fundamental and its third partial) over the floor between the partials,
// where a voice sung at the read pitch has nothing. A room's tail of a note sung an octave lower
// puts the same partials there, but as one sound among others, and fading.
PitchAnalysis::OctaveEvidence PitchAnalysis::lowerOctaveEvidence (const std::vector<float>& pitch, int a, int b, float shift) const
{
    OctaveEvidence e;
    std::vector<double> first, third, floor, quieter, share, t, clear;
    std::complex<double> lock = 0.0, lockByLevel = 0.0;
    double levelSum = 0.0;
    const auto median = [] (std::vector<double>& v)
    {
        std::nth_element (v.begin(), v.begin() + (ptrdiff_t) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    // How fast, in dB a second, a partial falls over the stretch: a least-squares line.
    const auto slope = [&] (const std::vector<double>& y)
    {
        double mt = 0.0, my = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            mt += t[i];
            my += y[i];
        }
        mt /= (double) y.size();
        my /= (double) y.size();
        double num = 0.0, den = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            num += (t[i] - mt) * (y[i] - my);
            den += (t[i] - mt) * (t[i] - mt);
        }
        return den > 0.0 ? num / den : 0.0;
    };
    for (int k = a; k < b; ++k)
    {
        const double f = 0.5 * midiToHz (pitch[(size_t) k] + shift);
        const int N = (int) std::lround (4.0 * rate / f);
        if (N > 4 * window)
            continue;
        // Over four lower periods under a Hann window: its partials 1-3, and halfway between
        // them, where each partial's main lobe has its null, the floor.
        constexpr double multiple[5] = { 1.0, 2.0, 3.0, 1.5, 2.5 };
        std::complex<double> sum[5];
        const double energy = partialsAround (k, f, N, multiple, 5, sum);
        // The read partial's share of the sound, 0 dB for a lone sinusoid under this window.
        const double read = std::norm (sum[1]) + 1e-30;
        first.push_back (10.0 * std::log10 (std::norm (sum[0]) / read + 1e-30));
        third.push_back (10.0 * std::log10 (std::norm (sum[2]) / read + 1e-30));
        floor.push_back (10.0 * std::log10 (std::max (std::norm (sum[3]), std::norm (sum[4])) / read + 1e-30));
        quieter.push_back (10.0 * std::log10 (std::min (std::norm (sum[3]), std::norm (sum[4])) / read + 1e-30));
        clear.push_back (third.back() - floor.back());
        const auto turn = sum[1] * std::conj (sum[0] * sum[0]);
        if (std::abs (turn) > 0.0)
        {
            lock += turn / std::abs (turn);
            lockByLevel += turn / std::abs (turn) * std::abs (sum[0]);
            levelSum += std::abs (sum[0]);
        }
        share.push_back (10.0 * std::log10 (3.0 * read / (energy * N + 1e-30)));
        t.push_back ((k - a) * hop);
    }
    if (t.empty() || (int) t.size() * 2 < b - a)
        return e;
    // The falls before the medians: a median reorders the values the fit pairs with times.
    e.firstFall = slope (first);
    e.thirdFall = slope (third);
    e.first = median (first);
    e.third = median (third);
    e.between = median (floor);
    e.quieterFloor = median (quieter);
    e.share = median (share);
    std::nth_element (clear.begin(), clear.begin() + (ptrdiff_t) clear.size() / 4, clear.end());
    e.thirdClear = clear[clear.size() / 4];
    e.locked = std::abs (lock) / (double) t.size();
    e.lockedByLevel = levelSum > 0.0 ? std::abs (lockByLevel) / levelSum : 0.0;
    e.measured = true;
    return e;
}

double PitchAnalysis::lowerFundamentalGlance (const std::vector<float>& pitch, int a, int b) const
{
    constexpr int most = 5;
    double first[most];
    int n = 0;
    const int count = std::min (most, b - a);
    for (int i = 0; i < count; ++i)
    {
        const int k = a + (2 * i + 1) * (b - a) / (2 * count);
        const double f = 0.5 * midiToHz (pitch[(size_t) k]);
        const int N = (int) std::lround (4.0 * rate / f);
        if (N > 4 * window)
            continue;
        constexpr double multiple[2] = { 1.0, 2.0 };
        std::complex<double> sum[2];
        partialsAround (k, f, N, multiple, 2, sum);
        first[n++] = 10.0 * std::log10 (std::norm (sum[0]) / (std::norm (sum[1]) + 1e-30) + 1e-30);
    }
    if (n == 0)
        return -1000.0;
    std::nth_element (first, first + n / 2, first + n);
    return first[n / 2];
}

// The read partial must carry over half the sound, both odd partials lie no more than 28 dB under
// it and over the floor, and they must not fall over the stretch as a tail does (10 dB a second
// or faster), which takes a stretch of 0.2 s or more to tell. Beside a neighbour at the lower
// reading, whose tail would put both there, neither may fall; beside notes elsewhere a partial of
// theirs near one of the two may fade over the voice's own, and only both falling counts as a tail.
bool PitchAnalysis::heardAnOctaveLower (const std::vector<float>& pitch, int a, int b, float shift, bool besideLower) const
{
    return b - a >= nearest (0.2 / hop) && soundsAnOctaveLower (lowerOctaveEvidence (pitch, a, b, shift), besideLower);
}

// A voice whose second partial far outweighs the rest repeats better at half its period than
// at its own, and the path may read a whole trill or note an octave up beside notes read at the
// sung pitch. So a stretch joining a neighbour an octave under it, or lying nearer the notes
// around it (within 0.1 s) when read an octave down, is read there where its sound is a voice
// sung an octave lower (see heardAnOctaveLower). A run's single notes are too short for the third
// partial to be measured reliably; there, and at any length, a fundamental no more than 20 dB
// under the read partial and over the floor is enough: a tail after a real leap leaves its own
// further under, unless a heavy room holds it up, and then it fades (asked only of stretches of
// 0.2 s or more, whose fade can be measured). The floor there is the quieter of the two beside
// the read partial: in a room the tail of a note a third or so away leaves a partial near one of
// them, which raises that one alone over a weak sung fundamental. A channel cutting the low
// frequencies takes the sung fundamental further under its octave, but leaves it as clear of the
// floor as a dry voice has it, where a tail or a mixture barely rises over it: so no more than
// 28 dB under and 8 dB or more over the floor is enough too. Such a stretch may join its
// neighbour across up to 35 ms of unvoiced frames, as a trill's notes do. Where the sound at the
// lower reading is a voice's whole series (see seriesWhole), that alone says so: through the
// telephone's band a low voice has lost its fundamental, and a dark vowel's second partial
// repeats nearly as well alone.
void PitchAnalysis::lowerOwnOctave (std::vector<float>& pitch) const
{
    const int reach = std::max (1, nearest (0.1 / hop)), shortest = nearest (0.2 / hop), briefest = nearest (0.04 / hop);
    constexpr float jump = 6.0f, join = 2.0f, octave = 12.0f;
    constexpr int joinGap = 2;
    const int trillGap = std::max (joinGap, nearest (0.035 / hop));
    const auto stretches = pathStretches (pitch, jump);
    const auto soundsLower = [&] (int a, int b)
    {
        if (b - a < briefest)
            return false;
        const auto beside = voicedBeside (pitch, a, b, reach);
        const int left = beside.first, right = beside.second;
        const auto joinsWithin = [&] (int gap)
        {
            return (left >= 0 && a - left <= gap + 1 && std::abs (pitch[(size_t) a] - octave - pitch[(size_t) left]) < join)
                || (right >= 0 && right - b <= gap && std::abs (pitch[(size_t) b - 1] - octave - pitch[(size_t) right]) < join);
        };
        // Over the tail of a note a third or so under it, a note may be read an octave up
        // beside notes it joins at neither reading: the lower reading lies nearer them.
        const auto away = [&] (float shift)
        {
            return (left >= 0 ? std::abs (pitch[(size_t) a] + shift - pitch[(size_t) left]) : 0.0f)
                 + (right >= 0 ? std::abs (pitch[(size_t) b - 1] + shift - pitch[(size_t) right]) : 0.0f);
        };
        const bool joinsLow = joinsWithin (joinGap), joinsAcrossBreak = joinsWithin (trillGap);
        const bool nearerLower = away (-octave) < away (0.0f);
        // Beside no neighbour nearer the lower reading only a fundamental within 20 dB of the read
        // partial may lower it (below): a glance at a few frames, with a margin, spares measuring
        // every stretch.
        const bool besideLower = joinsAcrossBreak || nearerLower;
        if (! besideLower && lowerFundamentalGlance (pitch, a, b) <= oddStrong - glanceMargin)
            return false;
        const auto e = lowerOctaveEvidence (pitch, a, b, 0.0f);
        // A room's tails fill the floor between the partials, and neighbours read high too may
        // leave neither reading nearer; but a fundamental no more than 20 dB under the read
        // partial that keeps its phase against it, as one voice's partials do, is the voice's
        // own. No note read at its sung pitch had one within 20 dB. The tails lift the floor
        // around it by a few dB at most: one further under is a note's onset, broadband.
        if (e.measured && e.share > readCarries && e.first > std::max (oddStrong, e.between - underFloor) && e.locked >= phaseKept)
            return true;
        // A fundamental further under, up to 28 dB, says so too where it stands 8 dB clear of the
        // floor keeping its phase, and the third partial stands within 20 dB and as clear: a voice
        // whose resonance lies on its second partial, read an octave up where no neighbour lies
        // nearer the lower reading (a note after a rest running on into one sung about there). A
        // voice turning rough at the read pitch keeps no steady phase under it.
        if (e.measured && e.share > readCarries && e.first > std::max (oddPresent, e.between + clearOfFloor) && e.third > oddStrong
            && e.thirdClear >= clearOfFloor && e.locked >= phaseKept)
            return true;
        // A gentle high-pass under the voice (a phone's) takes the fundamental of a high note
        // further under its octave than 20 dB, but leaves it keeping its phase against the read
        // partial almost exactly and clear of the quieter floor, where a note read at its sung
        // pitch has noise or a tail turning at a frequency of its own; a tail that happens to
        // keep it fades.
        if (e.measured && e.share > readCarries && e.first > std::max (oddPresent, e.quieterFloor + clearOfFloor) && e.locked >= phaseHeld
            && (b - a < shortest || e.firstFall > tailFall))
            return true;
        // Through that high-pass the voice's own noise about a strong read partial may stand between
        // the partials as high as the fundamental. Still, the fundamental and the third partial both
        // within 28 dB of the read partial, the fundamental keeping its phase to it almost exactly
        // (each frame counted by the fundamental's level: at a note's edges it barely rises over
        // the noise), are a voice sung an octave lower: a note sung at the read pitch, or a tail
        // under it, lacks one of the two or turns at a frequency of its own.
        if (e.measured && e.share > readCarries && std::min (e.first, e.third) > oddPresent && e.lockedByLevel >= phaseHeld
            && (b - a < shortest || e.firstFall > tailFall))
            return true;
        if (! besideLower)
            return false;
        if (joinsAcrossBreak && e.measured && e.share > readCarries
            && (e.first > std::max (oddStrong, e.quieterFloor) || e.first > std::max (oddPresent, e.between + clearOfFloor))
            && (b - a < shortest || e.firstFall > tailFall))
            return true;
        if (b - a >= shortest && (joinsLow || nearerLower) && soundsAnOctaveLower (e, joinsLow))
            return true;
        // Through the telephone's band the lower reading's fundamental is gone; its third partial
        // alone, measured along the path (through a trill's alternation too, which a room's tail at
        // one pitch cannot follow), standing clear of the floor in three frames of four and not
        // fading, says so.
        if (b - a >= shortest && e.measured && e.share > readCarries && e.third > oddPresent && e.thirdClear >= clearOfFloor
            && e.thirdFall > tailFall)
            return true;
        // The lower reading's third partial must stand over the floor first: cheaply measured.
        return e.measured && e.third > e.between && seriesWhole (partialLevels (pitch, a, b, -octave), 2);
    };
    // A room's tail of a note near the lower reading fills its fundamental and third partial
    // without fading fast, but leaves the higher odd partials as far under the even ones as no
    // voice sung there has them.
    const auto sungLower = [&] (int a, int b)
    {
        if (! soundsLower (a, b))
            return false;
        const auto g = seriesGap (partialLevels (pitch, a, b, -octave, 9), 2);
        return ! (g.count >= 2 && g.mean <= oddHoles);
    };

    // The path may step from a note at its pitch into the next read an octave up without a jump,
    // so that one stretch holds both: where the whole stays, its first and last notes are judged
    // on their own, then those between, beside ends that may now read lower.
    for (const auto& [a, b] : stretches)
    {
        if (sungLower (a, b))
        {
            readShifted (pitch, a, b, -octave);
            continue;
        }
        const auto steps = noteSteps (pitch, a, b, hop);
        if (steps.empty())
            continue;
        // An end lowered gives the other end a neighbour at the lower reading to join.
        const bool front = sungLower (a, steps.front());
        if (front)
            readShifted (pitch, a, steps.front(), -octave);
        if (sungLower (steps.back(), b))
        {
            readShifted (pitch, steps.back(), b, -octave);
            if (! front && sungLower (a, steps.front()))
                readShifted (pitch, a, steps.front(), -octave);
        }
        for (size_t i = 0; i + 1 < steps.size(); ++i)
            if (sungLower (steps[i], steps[i + 1]))
                readShifted (pitch, steps[i], steps[i + 1], -octave);
    }

    // A vowel whose resonance lies on the third partial may repeat best at a third of the period,
    // and the path reads a piece of the note a twelfth up. Where every note beside it (within
    // 0.1 s) lies nearer the lower reading, and the sound at three times the read period has its
    // fundamental and second partial no more than 28 dB under the read partial and 8 dB or more
    // over the floor beside them, where a voice sung at the read pitch has nothing, it is read
    // there. A note's end before a rest, or its start after one, has a neighbour on one side only:
    // that one must join the lower reading, as the rest of the note does.
    constexpr float twelfth = 19.02f;
    for (const auto& [a, b] : pathStretches (pitch, jump))
    {
        if (b - a < briefest)
            continue;
        const auto beside = voicedBeside (pitch, a, b, reach);
        const int left = beside.first, right = beside.second;
        const auto nearerLower = [&] (int k, int end)
        { return k < 0 || std::abs (pitch[(size_t) end] - twelfth - pitch[(size_t) k]) < std::abs (pitch[(size_t) end] - pitch[(size_t) k]); };
        const bool joinsLow = (left >= 0 && a - left <= joinGap + 1 && std::abs (pitch[(size_t) a] - twelfth - pitch[(size_t) left]) < join)
                              || (right >= 0 && right - b <= joinGap && std::abs (pitch[(size_t) b - 1] - twelfth - pitch[(size_t) right]) < join);
        if (! ((left >= 0 && right >= 0) || joinsLow) || ! nearerLower (left, a) || ! nearerLower (right, b - 1))
            continue;
        const auto levels = partialLevels (pitch, a, b, -twelfth, 9);
        const auto& p = levels.partial;
        const auto& f = levels.floor;
        if (p.size() < 3)
            continue;
        const auto present = [&] (int j)
        { return p[(size_t) j - 1] >= p[2] + oddPresent && p[(size_t) j - 1] >= std::min (f[(size_t) j - 1], f[(size_t) j]) + clearOfFloor; };
        if (present (1) && present (2))
            readShifted (pitch, a, b, -twelfth);
    }
}

// A voice's partials rise and fall smoothly with its resonances, so at a period read twice as
// long as the sung one every odd partial lies far under the line between the even ones either
// side of it, where a note sung at the read period has them about on it. A room fills those
// holes only with a fading tail: most stretches read an octave down still lacked them by 16 dB
// or more on average, a note sung at the reading never by more than 14.2. That alone lifts a
// stretch, also where the path reached the low reading by staying near notes a leap away and
// nothing beside it joins the sung pitch. A period read three times as long lacks every
// partial but each third alike, and is lifted a twelfth first. One read four times as long lacks
// every partial but each fourth, and is lifted two octaves where an octave alone would still
// leave it lacking its two lowest odd partials (see lowOddHoles): a voice sung an octave over
// the reading has them, though the holes at the reading's own odd partials alone may take the
// mean over all but each fourth that far under the line. Measured in up to nine frames of a
// stretch, and only where most of its frames repeat at the shorter period too (half the read
// period for two octaves), as a voice sung there does.
void PitchAnalysis::liftOverOddHoles (std::vector<float>& pitch) const
{
    // A note read a fifth down repeats at the read period's third partial too, but has its odd
    // partials halfway between the read ones: at twice the read period they are the ninth, which
    // a note sung at three times the read pitch lacks.
    constexpr float jump = 6.0f;
    constexpr double holes = oddHoles;
    const auto halfwayHeard = [] (const PartialLevels& half)
    {
        const auto& p = half.partial;
        if (p.size() < 12)
            return false;
        return p[8] >= 0.5 * (p[5] + p[11]) + holes;
    };
    // In a room the tail of the note before lies between the partials of a period read twice the
    // sung one and raises the floor there, so that the series above cannot be measured. Its
    // two lowest odd partials still tell: a voice's fundamental and third partial never both lie
    // 15 dB under the even partials beside them, which stand clear of the floor on one side and
    // carry a fair part of the sound. That lifts a stretch only where the notes around it
    // (within 0.1 s) lie nearer the lifted reading, and the voice is heard whole (loudest under
    // 2 kHz): through a channel's cut the low partials are its slope's. Measured at `every` times
    // the pitch of `levels`, whose partials every, 2 every, ... are its.
    const auto lowOddHoles = [] (const PartialLevels& levels, int every)
    {
        constexpr double under = -15.0, fair = -20.0, overFloor = 10.0;
        const auto& all = levels.partial;
        const auto& f = levels.floor;
        if ((int) all.size() < 4 * every)
            return false;
        const auto p = [&] (int j) { return all[(size_t) (j * every - 1)]; };
        const double strongest = *std::max_element (all.begin(), all.end());
        const auto heard = [&] (int j)
        { return p (j) >= strongest + fair && p (j) >= std::min (f[(size_t) (j * every - 1)], f[(size_t) (j * every)]) + overFloor; };
        return heard (2) && heard (4) && p (1) - p (2) <= under && p (3) - 0.5 * (p (2) + p (4)) <= under;
    };
    const int reach = std::max (1, nearest (0.1 / hop));
    const auto nearerAt = [&] (int a, int b, float up)
    {
        const auto beside = voicedBeside (pitch, a, b, reach);
        const int left = beside.first, right = beside.second;
        const auto away = [&] (float shift)
        {
            return (left >= 0 ? std::abs (pitch[(size_t) a] + shift - pitch[(size_t) left]) : 0.0f)
                 + (right >= 0 ? std::abs (pitch[(size_t) b - 1] + shift - pitch[(size_t) right]) : 0.0f);
        };
        return (left >= 0 || right >= 0) && away (up) < away (0.0f);
    };
    const auto heardWhole = [&] (int a, int b)
    {
        for (int k = a; k < b; ++k)
            if (! UpperEnvelope::loudestLow (bands.data() + (size_t) k * bandCount, bandCount, 5))
                return false;
        return true;
    };
    // A room's tail pulls the dip of the shorter period along by up to a semitone (see
    // readAtMultiple): a candidate that near counts.
    const auto repeatsNear = [&] (int k, float target)
    {
        const float* p = candidatePitch.data() + (size_t) k * candidatesPerFrame;
        for (int i = 0; i < candidateCount[(size_t) k]; ++i)
            if (std::abs (p[i] - target) < 1.0f)
                return true;
        return false;
    };
    const int around = std::max (1, nearest (0.05 / hop)), shortestSyllable = nearest (0.1 / hop);
    const int riseReach = std::max (1, nearest (0.023 / hop));
    const double dipped = std::pow (10.0, -6.0 / 20.0);
    const auto bandRise = [&] (int k)
    {
        float sum = 0.0f;
        for (int c = 0; c < bandCount; ++c)
        {
            float low = bands[(size_t) ((k - 1) * bandCount + c)];
            for (int j = std::max (0, k - riseReach); j < k - 1; ++j)
                low = std::min (low, bands[(size_t) (j * bandCount + c)]);
            sum += std::max (0.0f, bands[(size_t) (k * bandCount + c)] - low);
        }
        return sum / bandCount;
    };
    const auto attacks = [&] (int k, int end)
    {
        for (int j = k + 1; j < end; ++j)
            if (bandRise (j) >= attackRise)
                return true;
        return false;
    };
    // Where the path steps from the stretch straight into the lifted reading, with no break and
    // no band climbing at twice an attack's rise within 50 ms (as a note sung anew after a
    // consonant does), the note runs on there and the stretch is its onset, read down over the
    // tail of the note before, which fills the holes the more the nearer it lies: half their
    // depth tells.
    constexpr double runsOnHoles = 0.5 * holes;
    const auto runsOnLifted = [&] (int b, float up)
    {
        if (! (b < (int) pitch.size() && pitch[(size_t) b] > 0.0f && std::abs (pitch[(size_t) b] - pitch[(size_t) b - 1] - up) < 1.0f))
            return false;
        for (int j = std::max (1, b - around); j < std::min ((int) pitch.size(), b + around); ++j)
            if (bandRise (j) >= 2.0f * attackRise)
                return false;
        return true;
    };
    const auto lift = [&] (int a, int b, bool syllable, int from)
    {
        std::optional<PartialLevels> levels;
        for (const int m : { 4, 3, 2 })
        {
            const float up = 12.0f * std::log2 ((float) m);
            int near = 0;
            for (int k = a; k < b; ++k)
                near += repeatsNear (k, pitch[(size_t) k] + (m == 4 ? 12.0f : up)) ? 1 : 0;
            if (2 * near < b - a)
                continue;
            if (! levels)
                levels = partialLevels (pitch, from, b, 0.0f, 9);
            // A low voice's partials from the fourth or so on lie 40 dB or more under its strongest,
            // still clear of the floor, and there a room's tail, strongest in its own low partials,
            // has not filled the holes of a period read an octave down: they count, up to 60 dB.
            const auto g = seriesGap (*levels, m, m == 2 ? -60.0 : -40.0);
            // A high voice's syllable over the tail of the note an octave under it may have only its
            // lowest hole measured, its higher partials under the floor: there the lifted reading's
            // fundamental fading as a tail does (see heardAnOctaveLower) says the rest.
            const auto fadingBelow = [&]
            {
                const auto e = lowerOctaveEvidence (pitch, a, b, up);
                return e.measured && e.share > readCarries && e.firstFall <= tailFall;
            };
            const bool measured = g.count >= 2 || (syllable && m == 2 && g.count == 1 && g.mean <= holes && fadingBelow());
            if ((measured && g.mean <= holes && (m != 3 || ! halfwayHeard (partialLevels (pitch, a, b, -12.0f, 9)))
                 && (m != 4 || lowOddHoles (*levels, 2)))
                || (m == 2 && (g.count >= 2 || (syllable && g.count == 1)) && g.mean <= runsOnHoles && runsOnLifted (b, up))
                || (m == 2 && lowOddHoles (*levels, 1) && nearerAt (a, b, up) && heardWhole (a, b)))
            {
                readShifted (pitch, a, b, up);
                return true;
            }
        }
        return false;
    };
    // A note sung a leap over the one before it, across a consonant, may be read on at the lower
    // note's period without a jump: in a room the tail of that note fills the lifted reading's
    // fundamental, and the frames repeat there best. Where the whole stretch stays, each syllable
    // of it (between the level's dips of 6 dB or more, as a consonant makes, at least 0.1 s
    // long) is judged alone.
    // A syllable sung over the room's tail of the note before, at the path's reading, may follow
    // no dip under that tail: its direct sound climbs 6 dB out of the tail within 50 ms, rising
    // across the bands. From there on it is judged apart, measured from the climb's top, where the
    // tail's share is least; what lies before it is the tail (or the note it rings on from), not
    // judged alone: a tail's own reading may show the holes.
    for (const auto& [a, b] : pathStretches (pitch, jump))
    {
        if (lift (a, b, false, a))
            continue;
        std::vector<int> cuts { a }, from { a };
        std::vector<char> judged;
        for (int k = a + 1; k + 1 < b; ++k)
        {
            if (! (rms[(size_t) k] <= rms[(size_t) k - 1] && rms[(size_t) k] < rms[(size_t) k + 1]))
                continue;
            const float before = *std::max_element (rms.begin() + std::max (a, k - around), rms.begin() + k);
            const int end = std::min (b, k + around + 1);
            const float after = *std::max_element (rms.begin() + k + 1, rms.begin() + end);
            if (b - k < shortestSyllable)
                continue;
            const bool syllable = rms[(size_t) k] < dipped * std::min (before, after) && k - cuts.back() >= shortestSyllable;
            if (syllable || (rms[(size_t) k] < dipped * after && attacks (k, end)))
            {
                judged.push_back (syllable ? 1 : 0);
                cuts.push_back (k);
                from.push_back (syllable ? k : (int) (std::max_element (rms.begin() + k + 1, rms.begin() + end) - rms.begin()));
            }
        }
        cuts.push_back (b);
        judged.push_back (1);
        for (size_t i = 0; cuts.size() > 2 && i + 1 < cuts.size(); ++i)
            if (judged[i] != 0)
                lift (cuts[i], cuts[i + 1], true, from[i]);
    }
}

int PitchAnalysis::candidateNear (int k, float target) const
{
    const float* p = candidatePitch.data() + (size_t) k * candidatesPerFrame;
    const float* d = candidateDip.data() + (size_t) k * candidatesPerFrame;
    int j = -1;
    for (int i = 0; i < candidateCount[(size_t) k]; ++i)
        if (std::abs (p[i] - target) < 0.5f && (j < 0 || d[i] < d[j]))
            j = i;
    return j;
}

void PitchAnalysis::readShifted (std::vector<float>& pitch, int a, int b, float shift) const
{
    for (int k = a; k < b; ++k)
    {
        const int j = candidateNear (k, pitch[(size_t) k] + shift);
        pitch[(size_t) k] = j >= 0 ? candidatePitch[(size_t) k * candidatesPerFrame + (size_t) j] : pitch[(size_t) k] + shift;
    }
}

// Through a phone band only the partials above 2 kHz are heard, and a voice's period may repeat
// as well at twice or three times its length as at its own (no fundamental weighs against the
// multiple), so the path can read a note or a piece of one an octave or a twelfth down. The
// sound says which: a voice at the read period has every partial of it in the band, while one
// sung m times higher has only every m-th. So a stretch is read at 1/m of its period where, over
// its frames (the median), the partials of the read period in the heard band that are no
// multiple of m lie on average 6 dB or more under the mean of the two nearest that are, one
// either side (a real note's partials lay within 4.5 dB of theirs on the tuning takes, the
// partials of a note read low 7.6 to 15 dB under). Breath or a room's tail fills the gaps and
// leaves the stretch as it is. Half as deep a gap reads it an octave higher where the notes
// around say so too: the octave joins a neighbour (within 2 semitones, 0.1 s) and its own
// reading joins none (on the tuning takes breath left notes read low 2.9 to 5.9 dB under, while
// no real note joined at the octave lay more than 0.2 dB under).
void PitchAnalysis::liftOverMissingPartials (std::vector<float>& pitch) const
{
    constexpr float jump = 6.0f, join = 2.0f;
    constexpr double missing = -6.0, missingBeside = -3.0;
    // Up to the 24th partial, or for a reading so low that fewer than three of those lie in the
    // band (a note read an octave or a twelfth under a low one), the 25 from the band's edge on.
    constexpr int most = 3, usual = 24, partials = bandPartials;
    const double low = 2000.0, high = std::min (0.36 * rate, 4000.0);
    const int reach = std::max (1, nearest (0.1 / hop));
    std::vector<double> gap[most + 1];
    // The fraction the partials missing from frames [a, b) call for (1 for none) and, where at
    // least half the frames measured it, the median of how far those the octave lacks lie under
    // (else infinity).
    const auto measureGaps = [&] (int a, int b, double& octaveGap)
    {
        for (auto& g : gap)
            g.clear();
        for (int k = a; k < b; ++k)
        {
            const double f = midiToHz (pitch[(size_t) k]);
            const int first = (int) std::ceil (low / f), last = std::min ({ partials, first + 2 > usual ? first + maxPartials - 1 : usual, (int) std::floor (high / f) });
            if (last - first < 2)
                continue;
            double db[partials + 1];
            bandLevels (k, f, first, last, db);
            // Each partial the fraction lacks against the two it keeps either side.
            for (int m = 2; m <= most; ++m)
            {
                int count = 0;
                const double under = underMultiples (db, first, last, m, count);
                if (count >= 2)
                    gap[m].push_back (under);
            }
        }
        int lift = 1;
        double deepest = 0.0;
        octaveGap = std::numeric_limits<double>::infinity();
        for (int m = 2; m <= most; ++m)
        {
            auto& g = gap[m];
            if ((int) g.size() * 2 < b - a)
                continue;
            std::nth_element (g.begin(), g.begin() + (ptrdiff_t) g.size() / 2, g.end());
            const double median = g[g.size() / 2];
            if (m == 2)
                octaveGap = median;
            if (median <= missing && median < deepest)
            {
                deepest = median;
                lift = m;
            }
        }
        return lift;
    };
    const auto stretches = pathStretches (pitch, jump);
    const int count = (int) stretches.size();
    std::vector<int> lifts;
    std::vector<double> octaveGaps;
    for (const auto& [a, b] : stretches)
    {
        double octaveGap = 0.0;
        lifts.push_back (measureGaps (a, b, octaveGap));
        octaveGaps.push_back (octaveGap);
    }
    // A stretch that the sound calls to move, while the stretches beside it (within 0.2 s) at its
    // own reading (within 3 semitones) stay, on both sides or on one side held as long as a note
    // is sung (0.1 s), and none beside it lies near the moved reading, is a piece of that line:
    // over its few frames the breath between the notes filled the partials unevenly, or its
    // period's multiple dipped as deep. It stays too. One short neighbour alone may be a stray
    // piece read off the note itself.
    const int nearby = std::max (1, nearest (0.2 / hop)), noteLong = std::max (1, nearest (0.1 / hop));
    const auto stayBeside = [&] (const std::vector<std::pair<int, int>>& parts, const std::vector<float>& shifts)
    {
        constexpr float sameLine = 3.0f;
        const int n = (int) parts.size();
        std::vector<char> stays ((size_t) n, 0);
        for (int i = 0; i < n; ++i)
        {
            if (shifts[(size_t) i] == 0.0f)
                continue;
            int heldSides = 0;
            bool heldLong = false, joined = false;
            for (const int j : { i - 1, i + 1 })
            {
                if (j < 0 || j >= n)
                    continue;
                const bool before = j < i;
                if ((before ? parts[(size_t) i].first - parts[(size_t) j].second : parts[(size_t) j].first - parts[(size_t) i].second) > nearby)
                    continue;
                const float own = pitch[(size_t) (before ? parts[(size_t) i].first : parts[(size_t) i].second - 1)];
                const float theirs = pitch[(size_t) (before ? parts[(size_t) j].second - 1 : parts[(size_t) j].first)] + shifts[(size_t) j];
                if (shifts[(size_t) j] == 0.0f && std::abs (theirs - own) < sameLine)
                {
                    ++heldSides;
                    heldLong = heldLong || parts[(size_t) j].second - parts[(size_t) j].first >= noteLong;
                }
                joined = joined || std::abs (theirs - own - shifts[(size_t) i]) < sameLine;
            }
            const bool held = heldSides == 2 || heldLong;
            stays[(size_t) i] = held && ! joined ? 1 : 0;
        }
        return stays;
    };
    std::vector<float> liftShifts;
    for (const int lift : lifts)
        liftShifts.push_back (12.0f * std::log2 ((float) lift));
    const auto stays = stayBeside (stretches, liftShifts);
    std::vector<std::pair<int, int>> octaveLow;
    for (int i = 0; i < count; ++i)
    {
        const auto [a, b] = stretches[(size_t) i];
        double octaveGap = octaveGaps[(size_t) i];
        // A reading lifted may still lie an octave under the sung one (a sixth of its period
        // read): measured once more where it now reads, only the neighbours may lift it further.
        if (lifts[(size_t) i] > 1 && ! stays[(size_t) i])
        {
            readShifted (pitch, a, b, 12.0f * std::log2 ((float) lifts[(size_t) i]));
            measureGaps (a, b, octaveGap);
        }
        if (octaveGap <= missingBeside)
            octaveLow.emplace_back (a, b);
    }
    // Judged against the neighbours as the strict test left them.
    const auto around = pitch;
    for (const auto& [a, b] : octaveLow)
    {
        const auto beside = voicedBeside (around, a, b, reach);
        const auto joins = [&] (float shift) { return joinsBeside (around, a, b, beside, shift, join); };
        if (joins (12.0f) && ! joins (0.0f))
            readShifted (pitch, a, b, 12.0f);
    }
    // Through the band a voice may repeat better at twice its period (or three or four times)
    // than at its own, and the path read a whole short note or a piece of one that far down,
    // where breath or the voice's own noise fills the gaps enough that the tests above cannot
    // tell. Its frames still repeat at the sung period almost as well: over the stretch's frames
    // (the median) the candidate there dips under 0.35 and no more than 0.12 over the one read.
    // A note sung at the read pitch lacks that candidate or dips far less there (at the octave,
    // none of some 700 stretches of notes read right on the tuning takes did so, and every note
    // read an octave down beside a neighbour at the octave that the strict test above left did).
    const auto readings = pathStretches (pitch, jump);
    std::vector<float> upShifts;
    for (const auto& [a, b] : readings)
    {
        const auto median = [] (std::vector<float>& v)
        {
            std::nth_element (v.begin(), v.begin() + (ptrdiff_t) v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        std::vector<float> own;
        for (int k = a; k < b; ++k)
        {
            const int i = candidateNear (k, pitch[(size_t) k]);
            own.push_back (i >= 0 ? candidateDip[(size_t) k * candidatesPerFrame + (size_t) i] : 1.0f);
        }
        const float ownDip = median (own);
        upShifts.push_back (0.0f);
        for (const int m : { 2, 3, 4 })
        {
            const float shift = 12.0f * std::log2 ((float) m);
            std::vector<float> up;
            for (int k = a; k < b; ++k)
            {
                const int j = candidateNear (k, pitch[(size_t) k] + shift);
                up.push_back (j >= 0 ? candidateDip[(size_t) k * candidatesPerFrame + (size_t) j] : 1.0f);
            }
            const float upDip = median (up);
            if (upDip < 0.35f && upDip - ownDip < 0.12f)
            {
                upShifts.back() = shift;
                break;
            }
        }
    }
    const auto upStays = stayBeside (readings, upShifts);
    for (size_t i = 0; i < readings.size(); ++i)
        if (upShifts[i] != 0.0f && ! upStays[i])
            readShifted (pitch, readings[i].first, readings[i].second, upShifts[i]);
    lowerOverBand (pitch);
    liftPiecesInside (pitch);
    readAtSharedPeriod (pitch);
}

// Through the band a voice with few partials repeats at every multiple of its period about as
// well as at the period, and the path may read a note at two of them in turn (four times it,
// then three; three, twice, three again). Stretches side by side (at most two unvoiced frames
// apart) whose periods lie a fraction of small numbers apart (3/2, 4/3, 5/2, ... within 2.5 %)
// that is no whole number are multiples of one period, and so are the stretches next to them
// that lie at a whole multiple of it: all are read there where each one's frames repeat at it
// too (the candidate there dipping under 0.35, the median over its frames).
void PitchAnalysis::readAtSharedPeriod (std::vector<float>& pitch) const
{
    constexpr float jump = 3.0f, repeats = 0.35f;
    constexpr double within = 0.025;
    constexpr int mostMultiple = 8, apart = 2;
    const auto stretches = pathStretches (pitch, jump);
    const int count = (int) stretches.size();
    auto medians = stretchMedians (pitch, stretches);
    // The whole multiple of the period at `shared` that stretch i lies at, or 0.
    const auto multipleOf = [&] (int i, float shared)
    {
        const double m = std::pow (2.0, (shared - medians[(size_t) i]) / 12.0);
        const int whole = (int) std::lround (m);
        return whole >= 1 && whole <= mostMultiple && std::abs (m - whole) <= within * m ? whole : 0;
    };
    const auto repeatsAt = [&] (int i, float shared)
    {
        std::vector<float> dips;
        for (int k = stretches[(size_t) i].first; k < stretches[(size_t) i].second; ++k)
        {
            const int c = candidateNear (k, shared);
            dips.push_back (c >= 0 ? candidateDip[(size_t) k * candidatesPerFrame + (size_t) c] : 1.0f);
        }
        std::nth_element (dips.begin(), dips.begin() + (ptrdiff_t) dips.size() / 2, dips.end());
        return dips[dips.size() / 2] < repeats;
    };
    const float highest = hzToMidi (rate / (minLag + 1));
    for (int i = 0; i + 1 < count; ++i)
    {
        if (stretches[(size_t) i + 1].first - stretches[(size_t) i].second > apart)
            continue;
        const float low = std::min (medians[(size_t) i], medians[(size_t) i + 1]), high = std::max (medians[(size_t) i], medians[(size_t) i + 1]);
        const double ratio = std::pow (2.0, (high - low) / 12.0);
        float shared = 0.0f;
        for (int below = 2; below <= 4 && shared == 0.0f; ++below)
        {
            const int above = (int) std::lround (ratio * below);
            if (above % below != 0 && std::gcd (above, below) == 1 && above <= mostMultiple && std::abs (ratio * below - above) <= within * ratio * below)
                shared = high + 12.0f * std::log2 ((float) below);
        }
        if (shared == 0.0f || shared > highest)
            continue;
        int first = i, last = i + 1;
        while (first > 0 && stretches[(size_t) first].first - stretches[(size_t) first - 1].second <= apart && multipleOf (first - 1, shared) > 0)
            --first;
        while (last + 1 < count && stretches[(size_t) last + 1].first - stretches[(size_t) last].second <= apart && multipleOf (last + 1, shared) > 0)
            ++last;
        bool all = true;
        for (int j = first; j <= last && all; ++j)
            all = multipleOf (j, shared) == 1 || repeatsAt (j, shared);
        if (! all)
            continue;
        for (int j = first; j <= last; ++j)
        {
            if (multipleOf (j, shared) == 1)
                continue;
            const auto [a, b] = stretches[(size_t) j];
            readShifted (pitch, a, b, shared - medians[(size_t) j]);
            medians[(size_t) j] = shared;
        }
        i = last;
    }
}

// Through the band a weak or breathy voice may repeat better for a moment at two to five times
// its period than at its own (its envelope stands out at twice and five times the period as well
// as at three and four times), and the path reads a piece of a held note that far down,
// between frames of the note at its own pitch; the gaps in its partials are filled by the breath,
// so the tests above cannot tell. Pieces together shorter than 0.15 s (no sung note) between two
// stretches of the path at one pitch (their medians within 2 semitones, 0.1 s either side), every
// frame of which lies at a whole multiple of that pitch's period and repeats at the period too
// (the candidate there dipping under 0.5, the median over the frames), are read at the note.
void PitchAnalysis::liftPiecesInside (std::vector<float>& pitch) const
{
    constexpr float jump = 6.0f, join = 2.0f, repeats = 0.5f;
    const int reach = std::max (1, nearest (0.1 / hop)), longest = nearest (0.15 / hop);
    const auto stretches = pathStretches (pitch, jump);
    const int count = (int) stretches.size();
    auto medians = stretchMedians (pitch, stretches);
    std::vector<float> shifts, dips;
    for (int i = 0; i + 2 < count; ++i)
    {
        for (int j = i + 2; j < count && stretches[(size_t) j - 1].second - stretches[(size_t) i + 1].first <= longest; ++j)
        {
            if (stretches[(size_t) j - 1].first - stretches[(size_t) j - 2].second >= reach)
                break;
            if (stretches[(size_t) j].first - stretches[(size_t) j - 1].second >= reach)
                continue;
            const float before = medians[(size_t) i], after = medians[(size_t) j];
            if (std::abs (after - before) >= join)
                continue;
            const int a = stretches[(size_t) i + 1].first, b = stretches[(size_t) j - 1].second;
            shifts.clear();
            dips.clear();
            bool whole = true;
            for (int k = a; k < b && whole; ++k)
            {
                if (! (pitch[(size_t) k] > 0.0f))
                {
                    shifts.push_back (0.0f);
                    continue;
                }
                whole = false;
                for (const int m : { 2, 3, 4, 5 })
                {
                    const float shift = 12.0f * std::log2 ((float) m), at = pitch[(size_t) k] + shift;
                    if (std::abs (at - before) >= join || std::abs (at - after) >= join)
                        continue;
                    const int c = candidateNear (k, at);
                    dips.push_back (c >= 0 ? candidateDip[(size_t) k * candidatesPerFrame + (size_t) c] : 1.0f);
                    shifts.push_back (shift);
                    whole = true;
                    break;
                }
            }
            if (! whole || dips.empty())
                continue;
            std::nth_element (dips.begin(), dips.begin() + (ptrdiff_t) dips.size() / 2, dips.end());
            if (dips[dips.size() / 2] >= repeats)
                continue;
            for (int k = a; k < b; ++k)
                if (shifts[(size_t) (k - a)] != 0.0f)
                    readShifted (pitch, k, k + 1, shifts[(size_t) (k - a)]);
            i = j - 1;
            break;
        }
    }
}

// A reading so high that fewer than three of its partials lie in the band escapes the gaps
// above, and through the phone the path may read a note at a third or a quarter of its period
// there, where the voice's few partials in the band repeat too. Such a stretch is read at that
// multiple where it joins a neighbour there (within 2.5 semitones, as a trill's notes a tone
// apart do; 0.1 s) and at its own reading none, most of its frames have a candidate there, and
// the sound does not lack the lower reading's partials that the high one has not: on the tuning
// takes those lay 4.2 to 4.4 dB under the line between the shared ones, while real high notes
// beside a leap lacked them by 29 dB or more.
void PitchAnalysis::lowerOverBand (std::vector<float>& pitch) const
{
    constexpr float jump = 6.0f, join = 2.5f;
    constexpr double present = -6.0;
    const double low = 2000.0, high = std::min (0.36 * rate, 4000.0);
    const int reach = std::max (1, nearest (0.1 / hop));
    const auto inBand = [&] (double f) { return (int) std::floor (high / f) - (int) std::ceil (low / f) + 1; };
    // Over the frames (the median), how far the partials of f that are no multiple of m lie under
    // the mean of the two nearest that are, one either side.
    const auto lacks = [&] (int a, int b, float down, int m)
    {
        std::vector<double> gaps;
        for (int k = a; k < b; ++k)
        {
            const double f = midiToHz (pitch[(size_t) k] + down);
            const int first = (int) std::ceil (low / f), last = std::min (bandPartials, (int) std::floor (high / f));
            if (last - first < m)
                continue;
            double db[bandPartials + 1];
            bandLevels (k, f, first, last, db);
            int count = 0;
            const double under = underMultiples (db, first, last, m, count);
            if (count > 0)
                gaps.push_back (under);
        }
        if (gaps.size() * 2 < (size_t) (b - a))
            return true;
        std::nth_element (gaps.begin(), gaps.begin() + (ptrdiff_t) gaps.size() / 2, gaps.end());
        return gaps[gaps.size() / 2] <= present;
    };
    const auto lower = [&] (int a, int b)
    {
        int few = 0;
        for (int k = a; k < b; ++k)
            few += inBand (midiToHz (pitch[(size_t) k])) < 3 ? 1 : 0;
        if (2 * few < b - a)
            return;
        const auto beside = voicedBeside (pitch, a, b, reach);
        const auto joins = [&] (float shift) { return joinsBeside (pitch, a, b, beside, shift, join); };
        // A neighbour read as high says nothing for the reading: the same sound, cut by a gap.
        const auto heardWide = [&] (int k) { return k >= 0 && inBand (midiToHz (pitch[(size_t) k])) >= 3; };
        if (joinsBeside (pitch, a, b, { heardWide (beside.first) ? beside.first : -1, heardWide (beside.second) ? beside.second : -1 }, 0.0f, join))
            return;
        for (const int m : { 2, 3, 4 })
        {
            const float down = -12.0f * std::log2 ((float) m);
            if (! joins (down))
                continue;
            int near = 0;
            for (int k = a; k < b; ++k)
                near += candidateNear (k, pitch[(size_t) k] + down) >= 0 ? 1 : 0;
            if (2 * near < b - a || lacks (a, b, down, m))
                return;
            readShifted (pitch, a, b, down);
            return;
        }
    };
    // Forwards and then back, so that a stretch lowered gives a neighbour on either side.
    const auto stretches = pathStretches (pitch, jump);
    for (const auto& [a, b] : stretches)
        lower (a, b);
    for (auto s = stretches.rbegin(); s != stretches.rend(); ++s)
        lower (s->first, s->second);
}

// A note sung over a room's tail of the notes before it repeats at neither period alone: the
// tail's dip, a step away, merges with the note's own and pulls it along, by up to half the step
// in a fast run. At a multiple of the period the two dips lie that many times further apart and
// the tail's no longer leans on the note's, so each voiced frame's period is read again at its
// longest multiple the window holds, up to the fourth (further out a vibrato blurs the dip), from
// the deepest dip within a semitone of it. The stretch compared starts earlier by as much as the
// longer lag reaches further, so that the frame still stands for the same moment of a glide. Not
// where the voice is heard only above 2 kHz: its high harmonics alone repeat poorly that far out.
void PitchAnalysis::readAtMultiple (std::vector<float>& pitch) const
{
    constexpr int furthest = 4;
    const int h = hopSamples, span = blocksPerFrame * h, W = window;
    std::vector<double> c ((size_t) W + 1, 1.0);
    for (int k = 0; k < (int) pitch.size(); ++k)
    {
        if (! (pitch[(size_t) k] > 0.0f) || UpperEnvelope::heardOnlyHigh (bands.data() + (size_t) k * bandCount, bandCount, 5))
            continue;
        const double lag = rate / midiToHz (pitch[(size_t) k]);
        const int m = std::min (furthest, (int) std::floor ((W - 3) / (lag * 1.06)));
        if (m < 2)
            continue;
        const int first = std::max (2, (int) std::floor (m * lag * 0.94)), last = std::min (W - 2, (int) std::ceil (m * lag * 1.06));
        const double* s = padded.data() + pad + (ptrdiff_t) (k - blocksPerFrame / 2) * h - nearest (0.5 * (m - 1) * lag);
        double own = 0.0, shifted = 0.0;
        for (int i = 0; i < span; ++i)
        {
            own += s[i] * s[i];
            shifted += s[i + first - 1] * s[i + first - 1];
        }
        for (int tau = first - 1; tau <= last + 1; ++tau)
        {
            double sum = 0.0;
            for (int i = 0; i < span; ++i)
                sum += (s[i] - s[i + tau]) * (s[i] - s[i + tau]);
            const double energy = own + std::max (0.0, shifted);
            c[(size_t) tau] = energy > 0.0 ? sum / energy : 1.0;
            shifted += s[tau + span] * s[tau + span] - s[tau] * s[tau];
        }
        int at = -1;
        for (int tau = first; tau <= last; ++tau)
            if (c[(size_t) tau] <= c[(size_t) tau - 1] && c[(size_t) tau] < c[(size_t) tau + 1] && (at < 0 || c[(size_t) tau] < c[(size_t) at]))
                at = tau;
        if (at >= 0)
            pitch[(size_t) k] = hzToMidi (rate * m / refineDip (c.data(), at).lag);
    }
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
    const double gate = std::max (0.0001, 0.01 * loudest);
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
        const int n = gated[(size_t) k] ? 0 : pathCount[(size_t) k];
        const float* p = candidatePitch.data() + (size_t) k * candidatesPerFrame;
        const float* dip = candidateDip.data() + (size_t) k * candidatesPerFrame;
        const int prevN = k == 0 ? 0 : (gated[(size_t) k - 1] ? 0 : pathCount[(size_t) k - 1]);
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
    const auto chosen = pitch;
    liftWholeMultiples (pitch, unvoicedDip);
    const auto lifted = pitch;
    liftOverOddHoles (pitch);
    lowerOwnOctave (pitch);
    // A stretch judged beside a neighbour read a multiple off itself, which a later pass then
    // moved (a run's next note read an octave down too), is judged once more against the
    // neighbour's new reading; one the first lift moved stays, unless it joined a neighbour there
    // that the later pass lowered.
    {
        std::vector<char> movedSince ((size_t) F, 0);
        bool any = false;
        for (int k = 0; k < F; ++k)
        {
            movedSince[(size_t) k] = lifted[(size_t) k] != chosen[(size_t) k] ? 2 : pitch[(size_t) k] != lifted[(size_t) k] ? 1 : 0;
            any = any || movedSince[(size_t) k] == 1;
        }
        // A stretch the first lift moved up to join a neighbour there, which a later pass then
        // found read a multiple too high and lowered, followed a wrong reading: it is judged again
        // from its own. One whose neighbour was lifted further stays: judged again, it could only
        // follow it up.
        constexpr int joinGap = 2;
        constexpr float join = 2.0f, jump = 6.0f;
        const auto movedAway = [&] (int k, int from)
        {
            return k >= 0 && k < F && movedSince[(size_t) k] == 1 && std::abs (lifted[(size_t) k] - lifted[(size_t) from]) < join
                && pitch[(size_t) k] <= lifted[(size_t) k] - jump;
        };
        for (int a = 0; a < F;)
        {
            const auto still = [&] (int k) { return movedSince[(size_t) k] == 2 && pitch[(size_t) k] > 0.0f && pitch[(size_t) k] == lifted[(size_t) k]; };
            if (! still (a))
            {
                ++a;
                continue;
            }
            int b = a + 1;
            while (b < F && still (b))
                ++b;
            int left = a - 1, right = b;
            while (left >= 0 && a - left <= joinGap + 1 && ! (pitch[(size_t) left] > 0.0f))
                --left;
            while (right < F && right - b <= joinGap && ! (pitch[(size_t) right] > 0.0f))
                ++right;
            if ((a - left <= joinGap + 1 && movedAway (left, a)) || (right - b <= joinGap && movedAway (right, b - 1)))
                for (int k = a; k < b; ++k)
                {
                    pitch[(size_t) k] = chosen[(size_t) k];
                    movedSince[(size_t) k] = 0;
                }
            a = b;
        }
        if (any)
            liftWholeMultiples (pitch, unvoicedDip, &movedSince);
    }
    float tops[bandCount];
    for (int b = 0; b < bandCount; ++b)
    {
        tops[b] = -120.0f;
        for (int k = 0; k < F; ++k)
            tops[b] = std::max (tops[b], bands[(size_t) (k * bandCount + b)]);
    }
    const auto emptied = emptiedBands (tops, bandCount, 5);
    // Through a channel that emptied the bands under 2 kHz every frame hears only high partials,
    // also where a vibrato's trough drops one of them just under the band's edge and the frame
    // no longer counts as heard only high. At a multiple of the period those partials leave dips
    // one of their own cycles apart, several within the search, and the reading jumps by one
    // (0.6-0.7 semitone in a vibrato's every swing).
    if (std::none_of (emptied.begin(), emptied.end(), [] (bool e) { return e; }))
        readAtMultiple (pitch);
    else
        liftOverMissingPartials (pitch);

    // How far each band rises over the 23 ms before, from a floor 60 dB under its loudest; a band
    // a channel emptied counts as one that never rises.
    track.rise.assign ((size_t) F, 0.0f);
    const int reach = std::max (1, nearest (0.023 / hop));
    for (int b = 0; b < bandCount; ++b)
    {
        if (emptied[(size_t) b])
            continue;
        const float top = tops[b];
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
