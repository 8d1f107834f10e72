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

// Splits one voiced run [a, b) where the smoothed pitch leaves the running mean of the note.
//
// The smoothed pitch starts to move long before the sung step (its step response spans about
// +-190 ms), so a boundary placed where it first deviates lands early and the rest of the
// transition splits the new note again. Once a move is confirmed, the search therefore follows
// the smoothed pitch until it settles, cuts where the raw pitch crosses the midpoint between the
// old mean and the settled level, and starts the new note's mean at that level, past the
// transition.
void segmentRun (const PitchTrack& track, int a, int b, std::vector<Segment>& out)
{
    const auto& raw = track.pitch;
    const auto& smooth = track.smoothPitch;
    int s = a, counter = 0, count = 0;
    double sum = 0.0;

    for (int k = a; k < b; ++k)
    {
        const double v = smooth[(size_t) k];
        const double m = count > 0 ? sum / count : v;
        if (std::abs (v - m) > 0.6 && k - s > 6)
        {
            if (++counter < 4)
                continue;

            const bool upwards = v > m;
            const double direction = upwards ? 1.0 : -1.0;
            int settled = k;
            while (settled + 1 < b && (smooth[(size_t) settled + 1] - smooth[(size_t) settled]) * direction > 0.0)
                ++settled;
            const double q = 0.5 * (m + smooth[(size_t) settled]);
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
            sum = smooth[(size_t) settled];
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

std::vector<EditNote> detectNotes (const PitchTrack& track)
{
    std::vector<EditNote> notes;
    const int F = track.frames();
    if (F == 0 || (int) track.smoothPitch.size() != F || ! (track.hop > 0.0))
        return notes;

    std::vector<Segment> segments;
    for (const auto& [a, b] : findVoicedRuns (track.pitch, 0))
        segmentRun (track, a, b, segments);

    mergeShort (segments, std::max (2, (int) std::nearbyint (0.058 / track.hop)));

    const double t0 = track.startTime, h = track.hop;
    std::vector<float> middle;
    for (const auto& [s, e] : segments)
    {
        EditNote n;
        n.start = t0 + s * h - h / 2;
        n.end = t0 + (e - 1) * h + h / 2;
        const int q = (e - s) / 5;
        middle.clear();
        for (int k = s + q; k < std::max (s + q + 1, e - q); ++k)
            if (track.pitch[(size_t) k] > 0.0f)
                middle.push_back (track.pitch[(size_t) k]);
        n.sungPitch = middle.empty() ? track.smoothPitch[(size_t) s] : median (middle);
        n.targetPitch = n.sungPitch;
        notes.push_back (n);
    }
    return notes;
}
} // namespace brenvo::notes
