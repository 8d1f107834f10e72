/*
 * Turns edited notes into two per-frame curves, pitch shift and formant shift, over the frames of
 * a pitch track. Notes are written in order of start, so a later one overwrites an earlier one
 * where they overlap, and frames under no note stay at 0. A last pass softens the pitch curve
 * inside each note.
 */
#include "tune/notes/IndexMath.h"
#include "tune/notes/PitchTrack.h"

#include <algorithm>
#include <cmath>

namespace brenvo::notes
{
void PitchTrack::buildShiftCurves (const std::vector<EditNote>& notes, std::vector<float>& pitchShift,
                                   std::vector<float>& formantShift) const
{
    const int F = frames();
    pitchShift.assign ((size_t) F, 0.0f);
    formantShift.assign ((size_t) F, 0.0f);
    if (F == 0 || (int) smoothPitch.size() != F || ! (hop > 0.0))
        return;
    std::vector<int> owner ((size_t) F, -1);

    auto sorted = notes;
    std::sort (sorted.begin(), sorted.end(), [] (const EditNote& a, const EditNote& b) { return a.start < b.start; });

    const double t0 = startTime, h = hop;
    double previousEnd = -1.0e9;
    float lastPitch = 0.0f, lastFormant = 0.0f;
    int number = 0;
    for (const auto& note : sorted)
    {
        ++number;
        const int first = clampedIndex (std::ceil ((note.start - t0) / h), 0, F);
        const int last = clampedIndex (std::floor ((note.end - t0) / h) + 1.0, 0, F);
        // A note that overlaps the previous one, or starts less than 30 ms after its end, eases in
        // from the last shifts written instead of jumping.
        const bool glide = note.start < previousEnd + 0.03;
        const float p0 = glide ? lastPitch : 0.0f, f0 = glide ? lastFormant : 0.0f;
        const double glideLength = std::max ((double) note.transition, 0.005);

        float v = p0;
        for (int i = first; i < last; ++i)
        {
            const float p = pitch[(size_t) i], q = smoothPitch[(size_t) i];
            // Unvoiced frames hold the last voiced shift. With p 60.3, q 60.1, sungPitch 60 and
            // targetPitch 62, drift and vibrato of 1 give 2.0; both at 0 give 1.7, a flat 62.
            if (p > 0.0f)
                v = note.targetPitch + (q - note.sungPitch) * note.drift + (p - q) * note.vibrato - p;
            if (glide)
            {
                const double A = juce::jlimit (0.0, 1.0, (t0 + i * h - note.start) / glideLength);
                const float C = (float) (A * A * (3.0 - 2.0 * A));
                pitchShift[(size_t) i] = p0 + (v - p0) * C;
                formantShift[(size_t) i] = f0 + (note.formant - f0) * C;
            }
            else
            {
                pitchShift[(size_t) i] = v;
                formantShift[(size_t) i] = note.formant;
            }
            owner[(size_t) i] = number;
        }
        if (last > first)
        {
            lastPitch = pitchShift[(size_t) last - 1];
            lastFormant = formantShift[(size_t) last - 1];
        }
        previousEnd = note.end;
    }

    // The copy keeps smoothed values out of the next frame's sum. Inside one note 0, 0, 4, 4
    // becomes 0, 1, 3, 4; a jump between notes stays sharp.
    const auto copy = pitchShift;
    for (int i = 2; i < F; ++i)
    {
        const int n = owner[(size_t) i];
        if (n != -1 && owner[(size_t) i - 1] == n && owner[(size_t) i - 2] == n)
            pitchShift[(size_t) i - 1] = 0.25f * copy[(size_t) i - 2] + 0.5f * copy[(size_t) i - 1] + 0.25f * copy[(size_t) i];
    }
}
} // namespace brenvo::notes
