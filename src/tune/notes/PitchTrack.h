#pragma once

#include "tune/notes/EditNote.h"

#include <complex>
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
    // How likely each frame is sung (a periodic voice above the level gate), 0...1; and how far
    // the sound rises there in dB over the 23 ms before, band by band (the mean of the bands'
    // rises), where a syllable starts anew. Tracks built without them leave them empty.
    std::vector<float> voicing;
    std::vector<float> rise;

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

// The smoothed contour of a pitch vector: two moving-average passes of about +-93 ms inside each
// voiced run, 0 where the pitch is 0.
std::vector<float> smoothContour (const std::vector<float>& pitch, double hop);

// Several period candidates a frame from the YIN difference of the excerpt decimated to about
// 11 kHz, the path through them (or unvoiced) that explains the frames best with the least
// jumping, then smoothing.
// Stopped, or given no samples, it returns a track without frames.
PitchTrack analyseClip (const float* samples, int sampleCount, double sampleRate, double startTime,
                        const ShouldStop& shouldStop = {});

// analyseClip in steps, so that its frames can be measured on several threads at once: the
// excerpt is filtered and decimated on construction, `measure` takes frames [first, end) and
// may run on disjoint ranges side by side, `finish` (once every frame is measured) gates,
// chooses the path and smooths. The result equals analyseClip's to the last bit however it is split.
class PitchAnalysis
{
public:
    PitchAnalysis (const float* samples, int sampleCount, double sampleRate, double startTime);

    int frames() const noexcept { return (int) rms.size(); }
    // False when stopped before the range was done.
    bool measure (int first, int end, const ShouldStop& shouldStop = {});
    PitchTrack finish();

private:
    double startTime, hop = 0.0058, rate = 11025.0; // rate: of the decimated excerpt
    int hopSamples = 1, minLag = 2, window = 1, bandWindow = 8;
    int pad = 0;
    std::vector<double> padded; // the decimated excerpt with silence either side
    std::vector<float> rms;
    // Per frame up to `candidatesPerFrame` periods as MIDI pitches, with the depth of their dip
    // (the normalised difference, 0 a perfect repeat), and the level of each band in dB. The
    // first `pathCount` of a frame's candidates (at most `searchedPerFrame`) are the periods
    // its dips found, which the path chooses among; whole fractions of them follow.
    static constexpr int candidatesPerFrame = 8, searchedPerFrame = 5, bandCount = 8, blocksPerFrame = 4;
    std::vector<double> hann;
    std::vector<std::complex<double>> turns;
    std::vector<float> candidatePitch, candidateDip, bands;
    std::vector<unsigned char> candidateCount, pathCount;

    // Adds the whole fractions of frame k's `count` candidate periods where the difference c
    // dips; returns the new count.
    int addWholeFractions (const double* c, int k, int count);
    // Reads stretches of the path lying a whole multiple of the note's period down at that
    // period, where the frames around them say so.
    // With `movedSince` (per frame: 1 moved by a later pass, 2 by this one before), judges once
    // more only the unmoved stretches beside a frame a later pass moved.
    void liftWholeMultiples (std::vector<float>& pitch, float voicedDip, const std::vector<char>* movedSince = nullptr) const;
    // Whether the sound of frames [a, b) lacks the fundamental of the path's period there while
    // its m-th partial is strong: the period is m times the sung one.
    // With `unjoined` (no stretch beside it joins it at the multiple) the test is stricter: a
    // mixture in a room lacks every partial below the m-th, while a note through a channel
    // cutting the low frequencies keeps its lowest partials, only weaker towards the low end.
    bool periodLacksFundamental (const std::vector<float>& pitch, int a, int b, int m, bool unjoined = false) const;
    // The Hann-windowed spectrum of the n samples centred on frame k at `count` multiples of f
    // (Hz), into sums; returns the windowed samples' energy, which times n is a lone sinusoid's norm.
    static constexpr int maxPartials = 33;
    double partialsAround (int k, double f, int n, const double* multiples, int count, std::complex<double>* sums) const;
    // Through a band: the levels in dB of partials first to last of f (Hz) around frame k, as
    // db[first] to db[last]; last is at most bandPartials.
    static constexpr int bandPartials = 48;
    void bandLevels (int k, double f, int first, int last, double* db) const;
public:
    // A stretch's partials at a period, each the median over its frames in dB from the first on,
    // and the floor halfway between them (floor[j] between partials j and j + 1, from 0.5 on).
    struct PartialLevels
    {
        std::vector<double> partial, floor;
    };

private:
    // The partials of frames [a, b) at the period of the path shifted by `shift` semitones, up
    // to the `most`-th or the last under the analysis's low-pass; with `mostFrames`, measured in
    // no more frames than that, evenly spread.
    PartialLevels partialLevels (const std::vector<float>& pitch, int a, int b, float shift = 0.0f, int mostFrames = 0, int most = 12) const;
    // Reads an octave lower the stretches of the path read an octave over the sung pitch: their
    // sound has the odd partials of twice the read period, and they are no room's tail. Then a
    // twelfth lower those read a twelfth over it between notes nearer that reading.
    void lowerOwnOctave (std::vector<float>& pitch) const;
    // Reads an octave (a twelfth) higher the stretches of the path whose sound lacks the odd
    // partials of the read period (all but each third): the voice is sung at half (a third) of
    // it, whatever the notes around it read.
    void liftOverOddHoles (std::vector<float>& pitch) const;
    // Through a channel that emptied the bands under 2 kHz: reads a stretch of the path at a
    // whole fraction of its period where the partials its period has and the fraction's lacks
    // are missing from the band the voice is heard in.
    void liftOverMissingPartials (std::vector<float>& pitch) const;
    void lowerOverBand (std::vector<float>& pitch) const;
    // Through such a channel: reads at the note the short pieces of the path read at a whole
    // multiple of its period inside a note read at its own pitch on both sides.
    void liftPiecesInside (std::vector<float>& pitch) const;
    // Through such a channel: reads at their shared period stretches side by side that the path
    // reads at different whole multiples of it.
    void readAtSharedPeriod (std::vector<float>& pitch) const;
public:
    // The sound of a stretch at twice the period read, in dB against the read partial: its odd
    // partials and their falls a second, the floor between the partials, the read partial's
    // share of the sound; `measured` where enough frames fit the window.
    struct OctaveEvidence
    {
        bool measured = false;
        double first = 0.0, third = 0.0, between = 0.0, share = 0.0, firstFall = 0.0, thirdFall = 0.0;
        // How far the third partial stands over the floor in all but the lowest quarter of frames.
        double thirdClear = 0.0;
        // The floor on the quieter side of the read partial: a neighbour's tail may put one of its
        // partials beside a halfway point and raise the floor there alone.
        double quieterFloor = 0.0;
        // How steadily the read partial's phase keeps to twice the lower reading's fundamental's
        // from frame to frame, 0-1: near 1 for one voice's partials, low where a neighbour's
        // tail near that fundamental turns at a frequency of its own.
        double locked = 0.0;
        // The same with each frame counted by the fundamental's level, so that frames where it
        // barely rises over the noise say less.
        double lockedByLevel = 0.0;
    };

private:
    OctaveEvidence lowerOctaveEvidence (const std::vector<float>& pitch, int a, int b, float shift) const;
    // How far, in dB, the fundamental an octave under the reading lies under the read partial
    // in the median of a few frames spread over [a, b): a cheap first look.
    double lowerFundamentalGlance (const std::vector<float>& pitch, int a, int b) const;
    // Whether frames [a, b), read `shift` semitones over the path, sound as a voice sung an
    // octave under that reading and no room's tail (any fading partial counts as one beside a
    // neighbour at the lower reading).
    bool heardAnOctaveLower (const std::vector<float>& pitch, int a, int b, float shift, bool besideLower) const;
    // The deepest of frame k's candidates within half a semitone of `target`, or -1.
    int candidateNear (int k, float target) const;
    // Reads frames [a, b) `shift` semitones over the path: at the candidate period nearest that
    // (the deepest within half a semitone), or exactly there where no candidate is.
    void readShifted (std::vector<float>& pitch, int a, int b, float shift) const;
    // Reads each voiced frame's period again at a multiple of it, clear of a room's tail.
    void readAtMultiple (std::vector<float>& pitch) const;
};
} // namespace brenvo::notes
