#include "tune/notes/NoteDetection.h"

#include <algorithm>
#include <cmath>

namespace brenvo::notes
{
namespace
{
struct Segment
{
    int start, end;
};

// The raw pitch's running median over about one vibrato cycle, inside the run [a, b) (the window
// shrinks at its ends). Unlike the smoothed contour, which blurs a fast run of notes into one
// ramp, it keeps each step where it was sung and each note's level, and still hides vibrato.
std::vector<float> medianContour (const std::vector<float>& raw, int a, int b, int half)
{
    std::vector<float> out ((size_t) (b - a)), window;
    for (int k = a; k < b; ++k)
    {
        const int m = std::min ({ half, k - a, b - 1 - k });
        window.assign (raw.begin() + (k - m), raw.begin() + (k + m + 1));
        out[(size_t) (k - a)] = median (window);
    }
    return out;
}

// Splits one voiced run [a, b) where its median contour leaves the running mean of the note.
//
// Once a move is confirmed, the contour is followed while it keeps moving, at most `reach`
// frames, to the new note's level; the cut goes where the raw pitch crosses the midpoint between
// the old mean and that level, and the new note's mean starts at that level, past the
// transition, so that a glide is not split again. The reach keeps a run of steps the same way
// from being taken as one long glide.
void segmentRun (const std::vector<float>& raw, int a, int b, double hop, std::vector<Segment>& out)
{
    const auto contour = medianContour (raw, a, b, std::max (1, (int) std::nearbyint (0.087 / hop)));
    const auto at = [&] (int frame) { return (double) contour[(size_t) (frame - a)]; };
    const int reach = std::max (4, (int) std::nearbyint (0.15 / hop));
    int s = a, counter = 0, count = 0;
    double sum = 0.0;

    for (int k = a; k < b; ++k)
    {
        const double v = at (k);
        const double m = count > 0 ? sum / count : v;
        if (std::abs (v - m) > 0.6 && k - s > 6)
        {
            if (++counter < 4)
                continue;

            const bool upwards = v > m;
            const double direction = upwards ? 1.0 : -1.0;
            int settled = k;
            const int last = std::min (b - 1, k + reach);
            while (settled < last && (at (settled + 1) - at (settled)) * direction > 0.0)
                ++settled;
            const double q = 0.5 * (m + at (settled));
            const auto onOldSide = [&] (int frame) { return upwards ? raw[(size_t) frame] < q : raw[(size_t) frame] > q; };

            const int lowest = std::max (s + 1, k - 24);
            int split = lowest;
            for (int l = settled; l >= lowest; --l)
                if (onOldSide (l))
                {
                    split = std::min (l + 1, settled);
                    break;
                }
            split = std::max (split, s + 1);

            out.push_back ({ s, split });
            s = split;
            sum = at (settled);
            count = 1;
            counter = 0;
            k = settled;
            continue;
        }
        counter = 0;
        sum += v;
        ++count;
    }
    out.push_back ({ s, b });
}

// The fit of c + a sin(wt) + b cos(wt) to (t, p) by least squares; false when singular.
bool fitSine (const std::vector<double>& t, const std::vector<float>& p, double w, double (&x)[3], double& residual)
{
    double m[3][4] = {};
    for (size_t k = 0; k < t.size(); ++k)
    {
        const double row[3] = { 1.0, std::sin (w * t[k]), std::cos (w * t[k]) };
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                m[i][j] += row[i] * row[j];
            m[i][3] += row[i] * p[k];
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::abs (m[r][c]) > std::abs (m[pivot][c]))
                pivot = r;
        if (std::abs (m[pivot][c]) < 1e-9 * (double) t.size())
            return false;
        std::swap (m[c], m[pivot]);
        for (int r = 0; r < 3; ++r)
            if (r != c)
            {
                const double f = m[r][c] / m[c][c];
                for (int j = c; j < 4; ++j)
                    m[r][j] -= f * m[c][j];
            }
    }
    for (int i = 0; i < 3; ++i)
        x[i] = m[i][3] / m[i][i];
    residual = 0.0;
    for (size_t k = 0; k < t.size(); ++k)
        residual += std::pow (p[k] - x[0] - x[1] * std::sin (w * t[k]) - x[2] * std::cos (w * t[k]), 2.0);
    return true;
}

void mergeShort (std::vector<Segment>& segments, int minimum)
{
    size_t j = 0;
    while (j < segments.size())
    {
        const auto length = segments[j].end - segments[j].start;
        if (length >= minimum || segments.size() == 1)
        {
            ++j;
            continue;
        }
        if (j > 0 && segments[j - 1].end == segments[j].start)
        {
            segments[j - 1].end = segments[j].end;
            segments.erase (segments.begin() + (std::ptrdiff_t) j);
        }
        else if (j + 1 < segments.size() && segments[j + 1].start == segments[j].end)
        {
            segments[j + 1].start = segments[j].start;
            segments.erase (segments.begin() + (std::ptrdiff_t) j);
        }
        else
        {
            ++j;
        }
    }
}
} // namespace

// A median alone leans towards the part of a vibrato cycle the span happens to hold (several
// cents on a short note), so a vibrato that fits a sine of 3.5 to 8 Hz well is taken out first.
// Only whole cycles count as a vibrato, and the sine must explain nine tenths of what a level
// leaves: part of a cycle, or a sine measured against the median of two held levels, fits a
// step between them well enough to put the note in the middle.
float measureSungPitch (const PitchTrack& track, int s, int e)
{
    const int q = (e - s) / 5;
    std::vector<double> times;
    std::vector<float> values;
    for (int k = s + q; k < std::max (s + q + 1, e - q); ++k)
        if (track.pitch[(size_t) k] > 0.0f)
        {
            times.push_back (k * track.hop);
            values.push_back (track.pitch[(size_t) k]);
        }
    if (values.empty())
        return s < (int) track.smoothPitch.size() ? track.smoothPitch[(size_t) s] : 0.0f;
    const float plain = median (values);
    const double span = times.back() - times.front() + track.hop;
    double mean = 0.0, flat = 0.0;
    for (const float v : values)
        mean += v;
    mean /= (double) values.size();
    for (const float v : values)
        flat += std::pow (v - mean, 2.0);

    double best[3] = {}, bestResidual = flat, bestW = 0.0;
    const double centre = 0.5 * (times.front() + times.back());
    for (auto& t : times)
        t -= centre;
    for (double rate = 3.5; rate <= 8.0 && values.size() >= 8; rate += 0.1)
    {
        if (1.0 / rate > span)
            continue;
        double x[3], residual;
        const double w = juce::MathConstants<double>::twoPi * rate;
        if (fitSine (times, values, w, x, residual) && residual < bestResidual)
        {
            std::copy (x, x + 3, best);
            bestResidual = residual;
            bestW = w;
        }
    }
    if (! (bestW > 0.0) || bestResidual > 0.1 * flat)
        return plain;
    for (size_t k = 0; k < values.size(); ++k)
        values[k] -= (float) (best[1] * std::sin (bestW * times[k]) + best[2] * std::cos (bestW * times[k]));
    return median (values);
}

std::vector<EditNote> detectNotes (const PitchTrack& track)
{
    std::vector<EditNote> notes;
    const int F = track.frames();
    if (F == 0 || (int) track.smoothPitch.size() != F || ! (track.hop > 0.0))
        return notes;

    std::vector<Segment> segments;
    for (const auto& [a, b] : findVoicedRuns (track.pitch, 0))
        segmentRun (track.pitch, a, b, track.hop, segments);

    mergeShort (segments, std::max (2, (int) std::nearbyint (0.058 / track.hop)));

    const double t0 = track.startTime, h = track.hop;
    for (const auto& [s, e] : segments)
    {
        EditNote n;
        // Half a hop either side of the note's frames, but never outside the excerpt: frame 0 is
        // its first sample and the last frame lies at or before its end.
        n.start = std::max (t0, t0 + s * h - h / 2);
        n.end = std::min (t0 + (F - 1) * h, t0 + (e - 1) * h + h / 2);
        if (! (n.end > n.start))
            continue;
        n.sungPitch = measureSungPitch (track, s, e);
        n.targetPitch = n.sungPitch;
        notes.push_back (n);
    }
    return notes;
}
} // namespace brenvo::notes
