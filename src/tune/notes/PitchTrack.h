#pragma once

#include "tune/notes/EditNote.h"

#include <functional>
#include <utility>
#include <vector>

namespace brenvo::notes
{
// The sung pitch of an excerpt, frame by frame. Frame k stands for startTime + k * hop.
struct PitchTrack
{
    double startTime = 0.0;
    double hop = 0.0058;
    std::vector<float> pitch;       // MIDI number, 0 = unvoiced
    std::vector<float> smoothPitch; // 0 where pitch is 0
    std::vector<float> level;       // 0...1 relative to the loudest frame

    int frames() const { return (int) pitch.size(); }

    // Per frame, the shift in semitones that takes the sung pitch to the corrected one, and the
    // formant shift; both are resized to the frame count.
    void buildShiftCurves (const std::vector<EditNote>& notes, std::vector<float>& pitchShift,
                           std::vector<float>& formantShift) const;
};

using ShouldStop = std::function<bool()>;

// Runs of frames whose value is above 0, as half-open [first, end) ranges; a run bridges up to
// maxGap unvoiced frames and always ends after a voiced frame.
std::vector<std::pair<int, int>> findVoicedRuns (const std::vector<float>& values, int maxGap);

// The clean-up of a measured pitch vector: single outliers and octave jumps replaced by the
// median of their neighbourhood, gaps of up to two frames between close pitches filled, voiced
// stretches shorter than five frames removed.
void repairPitch (std::vector<float>& pitch);

// The smoothed contour of a pitch vector: two moving-average passes of about +-93 ms inside each
// voiced run, 0 where the pitch is 0.
std::vector<float> smoothContour (const std::vector<float>& pitch, double hop);

// YIN on the excerpt decimated to about 11 kHz, then gating, repair, bridging and smoothing.
// Stopped, or given no samples, it returns a track without frames.
PitchTrack analyseClip (const float* samples, int sampleCount, double sampleRate, double startTime,
                        const ShouldStop& shouldStop = {});

// analyseClip in steps, so that its frames can be measured on several threads at once: the
// excerpt is filtered and decimated on construction, `measure` takes frames [first, end) and
// may run on disjoint ranges side by side, `finish` (once every frame is measured) gates,
// repairs and smooths. The result equals analyseClip's to the last bit however it is split.
class PitchAnalysis
{
public:
    PitchAnalysis (const float* samples, int sampleCount, double sampleRate, double startTime);

    int frames() const noexcept { return (int) pitch.size(); }
    // False when stopped before the range was done.
    bool measure (int first, int end, const ShouldStop& shouldStop = {});
    PitchTrack finish();

private:
    double startTime, hop = 0.0058, rate = 11025.0; // rate: of the decimated excerpt
    int hopSamples = 1, minLag = 2, window = 1;
    int pad = 0;
    std::vector<double> padded; // the decimated excerpt with silence either side
    std::vector<float> pitch, rms;
};
} // namespace brenvo::notes
