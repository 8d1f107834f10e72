// The pitch correction on sung-like notes: detuned notes come out on the nearest note of the
// chosen key and scale, measured by aubio's YIN and by our own detector.

#include "TuneTestKit.h"

#include "effects/TuneParams.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::tunekit;

namespace
{
constexpr double fs = 48000.0;
constexpr double gapSeconds = 0.15;

struct Case
{
    const char* what;
    int root, scale, customMask;
    Note note;
    double expected; // the nearest note of the key and scale, worked out by hand
};

Note steady (double midi, double noise = 0.0)
{
    Note n;
    n.midi = midi;
    n.noise = noise;
    return n;
}

Note withVibrato (double midi, double cents)
{
    Note n = steady (midi);
    n.vibratoCents = cents;
    return n;
}

Note gliding (double midi, double fromBelow)
{
    Note n = steady (midi);
    n.glideFrom = fromBelow;
    return n;
}

const Case cases[] = {
    { "E4 +40 ct in C major", 0, 2, 0, steady (64.40), 64 },
    { "A3 -45 ct in C major, with breath noise", 0, 2, 0, steady (56.55, 0.01), 57 },
    { "C4 +30 ct in A minor, with vibrato", 9, 1, 0, withVibrato (60.30, 25.0), 60 },
    { "F#4 -35 ct in D major, gliding in from below", 2, 2, 0, gliding (65.65, 2.0), 66 },
    { "C#4 +30 ct is not in C major: D4", 0, 2, 0, steady (61.30), 62 },
    { "G3 +44 ct chromatic", 0, 0, 0, steady (55.44), 55 },
    { "F#4 +20 ct with only C, E, G allowed: G4", 0, 3, 0x091, steady (66.20), 67 },
    { "C3 -40 ct in C major, noisy", 0, 2, 0, steady (47.60, 0.02), 48 },
    { "D♯4 -45 ct in H major", 11, 2, 0, steady (62.55, 0.005), 63 },
};

struct Song
{
    std::vector<float> input;
    std::vector<double> starts; // seconds
};
} // namespace

// Each note runs through its own effect set to its key, all placed one after another, so one
// aubio run measures every case.
TEST (TuneCorrection, DetunedNotesLandOnTheNearestScaleNote)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");

    Song in, out;
    int latency = 0;
    for (const auto& c : cases)
    {
        const auto sung = sing (c.note, fs);
        TuneFx fx;
        auto params = newTuneParams ({ { 5, tuneChoiceToNormalised (5, c.root) },
                                       { 6, tuneChoiceToNormalised (6, c.scale) },
                                       { 7, tuneChoiceToNormalised (7, c.customMask) } });
        auto corrected = runTune (fx, *params, sung, fs);
        latency = fx.latencySamples();

        const size_t gap = (size_t) (gapSeconds * fs);
        in.starts.push_back ((double) in.input.size() / fs);
        in.input.insert (in.input.end(), sung.begin(), sung.end());
        in.input.insert (in.input.end(), gap, 0.0f);
        // The effect delays by its latency; undo it so both timelines agree.
        corrected.erase (corrected.begin(), corrected.begin() + latency);
        out.input.insert (out.input.end(), corrected.begin(), corrected.end());
        out.input.insert (out.input.end(), gap + (size_t) latency, 0.0f);
    }
    ASSERT_EQ (latency, 672) << "ceil (48000 / 75) + 32 for the male voice";

    const auto aubioIn = aubioPitchTrack (in.input, fs);
    const auto aubioOut = aubioPitchTrack (out.input, fs);
    ASSERT_FALSE (aubioOut.times.empty()) << "aubiopitch gave no output";
    const auto ownOut = ownPitchTrack (out.input, fs);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const double from = in.starts[i] + 0.35, to = in.starts[i] + c.note.seconds - 0.1;
        SCOPED_TRACE (c.what);

        // The measurement itself: aubio hears the sung detuning on the input.
        EXPECT_NEAR (aubioMedian (aubioIn, from, to), c.note.midi, 0.05);

        const double heardByAubio = aubioMedian (aubioOut, from, to);
        const double heardByUs = ownMedian (ownOut, fs, from, to);
        // "Moderní" keeps 12 % of the distance to the note as naturalness (at most 9.6 cents
        // here); 3 cents more for the measurement.
        const double allowed = 0.12 * std::abs (c.note.midi - c.expected) + 0.03;
        EXPECT_NEAR (heardByAubio, c.expected, allowed) << "aubio";
        EXPECT_NEAR (heardByUs, c.expected, allowed) << "own detector";
    }
}
