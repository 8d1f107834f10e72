/*
 * Renders pitch and formant corrections into a copy of the input, then re-times the result. The
 * notes become per-frame shift curves; for a voiced run that they change, grains about two periods
 * long are read from the input, added up at a new spacing in a work buffer and crossfaded into the
 * copy. Grains read the input, not the output, so one run's result does not feed the next. An
 * empty buffer signals a stop, which the outer function tells apart from an input without channels
 * before it warps time.
 */
#include "tune/notes/NoteRender.h"

#include "tune/notes/IndexMath.h"
#include "tune/notes/TimeMap.h"

#include <algorithm>
#include <cmath>

namespace brenvo::notes
{
namespace
{
constexpr double maxShift = 48.0; // semitones: four octaves either way bound the grain count

void sanitise (std::vector<float>& curve)
{
    // A value that is not finite becomes no shift. The limit keeps the ratios computed from these
    // curves between 1/16 and 16.
    for (auto& v : curve)
        v = std::isfinite (v) ? (float) juce::jlimit (-maxShift, maxShift, (double) v) : 0.0f;
}

// Linear lookup of a per-frame value at a fractional input sample position.
struct FrameLookup
{
    double sampleRate, offset, hop; // offset = start time - track start
    int frames;

    // The frame pair and fraction a sample position falls on.
    int frame (double x, double& fraction) const
    {
        const double u = (x / sampleRate + offset) / hop;
        // Stopping at frames - 2 keeps j + 1 a valid index, so at least two frames are needed.
        // With the fraction held to 0-1, positions outside the track read its first or last value.
        const int j = clampedIndex (std::floor (u), 0, frames - 2);
        fraction = juce::jlimit (0.0, 1.0, u - j);
        if (std::isnan (fraction))
            fraction = 0.0;
        return j;
    }

    double at (const std::vector<float>& curve, double x) const
    {
        double f;
        const int j = frame (x, f);
        return curve[(size_t) j] + f * (curve[(size_t) j + 1] - curve[(size_t) j]);
    }
};

bool runIsEdited (const std::vector<float>& pitchShift, const std::vector<float>& formantShift, int a, int b)
{
    // One frame over either threshold, in semitones, has the whole run rendered. Expects sanitised
    // curves: a NaN would compare as unedited.
    for (int k = a; k < b; ++k)
        if (std::abs (pitchShift[(size_t) k]) > 0.003f || std::abs (formantShift[(size_t) k]) > 0.01f)
            return true;
    return false;
}

// The run's raw pitch with its unvoiced stretches filled by straight lines, as the period guide.
void fillContour (const std::vector<float>& pitch, int a, int b, std::vector<float>& contour)
{
    contour.assign (pitch.begin() + a, pitch.begin() + b);
    const int length = b - a;
    for (int i = 0; i < length; ++i)
    {
        if (contour[(size_t) i] > 0.0f)
            continue;
        int j = i;
        while (j < length && ! (contour[(size_t) j] > 0.0f))
            ++j;
        const float G = contour[(size_t) i - 1], H = contour[(size_t) j]; // runs begin and end voiced
        // Two unvoiced frames between 60 and 63 become 61 and 62: the divisor is the gap's length
        // plus one.
        for (int k = i; k < j; ++k)
            contour[(size_t) k] = G + (H - G) * (float) (k - i + 1) / (float) (j - i + 1);
        i = j;
    }
}
} // namespace

juce::AudioBuffer<float> renderPitchEdits (const juce::AudioBuffer<float>& input, double sampleRate, double startTime,
                                           const PitchTrack& track, const std::vector<EditNote>& notes,
                                           const ShouldStop& shouldStop)
{
    const int F = track.frames();
    const int N = input.getNumSamples();
    const int channels = input.getNumChannels();
    // Copied in blocks that poll the stop: touching a long excerpt's fresh memory takes a
    // noticeable while, and a closing editor waits for it.
    juce::AudioBuffer<float> output (channels, N);
    for (int from = 0; from < N; from += 1 << 17)
    {
        if (shouldStop && shouldStop())
            return {};
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, from, input, ch, from, std::min (1 << 17, N - from));
    }
    // These cases return the plain copy rather than an empty buffer, which would read as stopped.
    // The negated comparisons also catch NaN.
    if (F < 2 || N < 2 || channels == 0 || ! (sampleRate > 0.0) || ! (track.hop > 0.0)
        || (int) track.smoothPitch.size() != F)
        return output;

    std::vector<float> pitchShift, formantShift;
    track.buildShiftCurves (notes, pitchShift, formantShift);
    sanitise (pitchShift);
    sanitise (formantShift);

    const double R = sampleRate, t0 = track.startTime, h = track.hop;
    // Shortest and longest period in samples, for 1200 and 50 Hz: 40 and 960 at 48 kHz.
    const double pMin = R / 1200.0, pMax = R / 50.0;
    const int margin = (int) std::ceil (3.0 * pMax);
    const FrameLookup lookup { R, startTime - t0, h, F };

    std::vector<float> contour;
    std::vector<float> work;
    // Up to three unvoiced frames in a row are bridged, so a short dropout does not split a run
    // into two with a fade at each edge.
    for (const auto& [a, b] : findVoicedRuns (track.pitch, 3))
    {
        if (shouldStop && shouldStop())
            return {};
        if (! runIsEdited (pitchShift, formantShift, a, b))
            continue;

        fillContour (track.pitch, a, b, contour);
        const auto contourAt = [&] (double x)
        {
            double f;
            const int j = lookup.frame (x, f);
            // The run reaches half a hop past its outer frames, so both indices are held inside
            // it; beyond either end the contour stays flat.
            const float v0 = contour[(size_t) (juce::jlimit (a, b - 1, j) - a)];
            const float v1 = contour[(size_t) (juce::jlimit (a, b - 1, j + 1) - a)];
            return v0 + f * (v1 - v0);
        };
        const auto periodAt = [&] (double x) { return juce::jlimit (pMin, pMax, R / midiToHz (contourAt (x))); };

        // Frame times are centres, hence the half hop either side. s1 is exclusive.
        const int s0 = clampedIndex (std::floor ((t0 + a * h - h / 2 - startTime) * R), 0, N);
        const int s1 = clampedIndex (std::ceil ((t0 + (b - 1) * h + h / 2 - startTime) * R), 0, N);
        if (s1 - s0 < 64)
            continue;

        // May be negative near the clip's start, so the work buffer is indexed by t - workStart.
        // Whatever lands in the margins is dropped, as only s0 to s1 is mixed back.
        const int workStart = s0 - margin;
        const int workLength = (s1 - s0) + 2 * margin;
        const int lastWork = workStart + workLength - 1;
        work.assign ((size_t) channels * (size_t) workLength, 0.0f);

        // S is where the next grain is centred in the output, A the input position it is read
        // around.
        double S = s0, A = s0;
        for (int grains = 0; S < s1 && grains < 10000000; ++grains)
        {
            if (shouldStop && grains % 512 == 511 && shouldStop())
                return {};
            const double P = periodAt (S);
            const double rho = std::pow (2.0, lookup.at (pitchShift, S) / 12.0);
            const double phi = std::pow (2.0, lookup.at (formantShift, S) / 12.0);
            // Keeps the length unchanged: A follows S in whole input periods. An octave up, S
            // moves by P / 2 and periods are used twice; an octave down, it moves by 2 P and every
            // second one is skipped.
            while (S > A + P / 2)
                A += periodAt (A);

            // Half the grain's width in the output. Reading at phi times the speed still covers
            // one period P either side of A, so the formants move while the grain spacing alone
            // sets the pitch.
            const double w = P / phi;
            // Grains overlap rho / phi times as densely as unshifted ones, so the gain falls with
            // the square root of that: about 0.71 an octave up, 1.41 an octave down.
            const double g = std::pow (juce::jlimit (0.4, 3.0, rho / phi), -0.5);
            const int tFrom = std::max (workStart, (int) std::ceil (S - w));
            const int tTo = std::min (lastWork, (int) std::floor (S + w));

            // The Hann weight by rotation: cos and sin of pi x / w advance by a fixed angle.
            const double step = juce::MathConstants<double>::pi / w;
            const double cosStep = std::cos (step), sinStep = std::sin (step);
            double cosine = std::cos (step * (tFrom - S)), sine = std::sin (step * (tFrom - S));
            for (int t = tFrom; t <= tTo; ++t)
            {
                const double x = t - S;
                const float weight = (float) ((0.5 + 0.5 * cosine) * g);
                // Ending just short of N - 1 keeps in[i + 1] inside the input.
                const double source = juce::jlimit (0.0, N - 1.001, A + phi * x);
                const int i = (int) source;
                const float fraction = (float) (source - i);
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float* in = input.getReadPointer (ch);
                    work[(size_t) ch * (size_t) workLength + (size_t) (t - workStart)]
                        += weight * (in[i] + fraction * (in[i + 1] - in[i]));
                }
                // Held apart because the sine's update still needs the old cosine.
                const double nextCosine = cosine * cosStep - sine * sinStep;
                sine = sine * cosStep + cosine * sinStep;
                cosine = nextCosine;
            }
            S += P / rho;
        }

        // 12 ms, or a quarter of a short run, so the two fades cannot meet: 576 samples at 48 kHz,
        // but 250 for a run of 1000.
        const int fade = std::max (1, std::min ((s1 - s0) / 4, (int) (R * 0.012)));
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = input.getReadPointer (ch);
            float* out = output.getWritePointer (ch);
            const float* done = work.data() + (size_t) ch * (size_t) workLength;
            for (int t = s0; t < s1; ++t)
            {
                const int m = t - s0, l = s1 - 1 - t;
                const float V = m < fade ? (float) m / (float) fade : (l < fade ? (float) l / (float) fade : 1.0f);
                // Smoothstep: flat at both ends, and 0 at the run's first and last sample, where
                // the output equals the input and joins the untouched copy.
                const float X = V * V * (3.0f - 2.0f * V);
                out[t] = in[t] + X * (done[t - workStart] - in[t]);
            }
        }
    }
    return output;
}

juce::AudioBuffer<float> renderEdits (const juce::AudioBuffer<float>& input, double sampleRate, double startTime,
                                      const PitchTrack& track, const std::vector<EditNote>& notes,
                                      const ShouldStop& shouldStop)
{
    // Pitch goes first because the track's frames lie on the input's time axis, which warping
    // changes.
    auto pitched = renderPitchEdits (input, sampleRate, startTime, track, notes, shouldStop);
    if (pitched.getNumChannels() == 0 && input.getNumChannels() > 0)
        return pitched; // stopped
    if (! (sampleRate > 0.0))
        return pitched;
    const double end = startTime + input.getNumSamples() / sampleRate;
    if (! timeMapValid (notes, startTime, end))
        return pitched;
    const auto map = buildTimeMap (notes, startTime, end);
    if (map.identity)
        return pitched; // warping would only copy it, which a closing editor would wait for
    return warpTime (pitched, sampleRate, startTime, map, shouldStop);
}
} // namespace brenvo::notes
