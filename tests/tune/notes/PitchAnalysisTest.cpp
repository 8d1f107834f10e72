// Pitch analysis of a clip: the measured pitch of plain signals and the clean-up steps.

#include "tune/notes/PitchTrack.h"

#include "support/Signals.h"
#include "tune/notes/SungTakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace brenvo::notes;

namespace
{
PitchTrack analyse (const std::vector<float>& x, double rate, const ShouldStop& stop = {})
{
    return analyseClip (x.data(), (int) x.size(), rate, 2.5, stop);
}

int voicedCount (const PitchTrack& t)
{
    return (int) std::count_if (t.pitch.begin(), t.pitch.end(), [] (float p) { return p > 0.0f; });
}
} // namespace

TEST (PitchAnalysis, SineOf220HzIsMidi57FromTheThirdFrame)
{
    const auto track = analyse (brenvo::test::sine (220.0, 44100.0, 44100), 44100.0);
    EXPECT_NEAR (track.hop, 0.005805, 1e-6);
    EXPECT_EQ (track.startTime, 2.5);
    ASSERT_EQ (track.frames(), 44100 / 4 / 64 + 1);
    ASSERT_EQ (track.smoothPitch.size(), track.pitch.size());
    ASSERT_EQ (track.level.size(), track.pitch.size());
    // The last frames' windows reach past the end of the signal.
    for (int k = 2; k < track.frames() - 4; ++k)
        ASSERT_NEAR (track.pitch[(size_t) k], 57.0f, 0.01f) << "frame " << k;
}

// Bass and tenor notes held on vowels whose first resonance lifts the second (or third) harmonic
// 7 to 18 dB over the fundamental, dry and in a room: no frame of the notes jumps an octave or
// a twelfth, up or down.
TEST (PitchAnalysis, WeakFundamentalBesideAStrongHarmonicKeepsItsOctave)
{
    struct Case
    {
        const char* what;
        double midi;
        int vowel;
        double tilt, room;
    };
    const Case cases[] = {
        { "tenor /e/ at 277 Hz", 61.0, 1, 0.5, 0.0 },       { "tenor /e/ at 277 Hz, darker", 61.0, 1, 0.9, 0.0 },
        { "tenor /e/ at 311 Hz", 63.0, 1, 0.7, 0.0 },       { "tenor /e/ at 294 Hz", 62.0, 1, 0.6, 0.0 },
        { "bass /u/ at 150 Hz", 50.4, 4, 0.5, 0.0 },        { "tenor /o/ at 285 Hz", 61.5, 3, 1.1, 0.0 },
        { "tenor /a/ at 365 Hz", 65.8, 0, 1.1, 0.0 },       { "bass /o/ at 185 Hz, room", 54.0, 3, 0.93, 0.4 },
        { "tenor /a/ at 349 Hz, room", 65.0, 0, 0.8, 0.6 }, { "tenor /e/ at 277 Hz, room", 61.0, 1, 0.7, 0.5 },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate << " Hz");
            fixture::NoteToSing n;
            n.midi = c.midi;
            n.seconds = 2.0;
            n.vowel = c.vowel;
            fixture::TakeStyle style;
            style.sourceTilt = c.tilt;
            style.roomSeconds = c.room;
            style.roomDb = -9.5;
            style.seed = 7;
            style.formantScale = 1.05;
            style.jitterCents = 7.0;
            const auto sung = fixture::singTake (rate, { n }, style);
            const auto track = analyse (sung.samples, rate);
            int voiced = 0, off = 0;
            for (int k = 0; k < track.frames(); ++k)
            {
                const double time = track.startTime + k * track.hop - 2.5;
                if (time < sung.notes[0].start + 0.05 || time > sung.notes[0].end - 0.05 || ! (track.pitch[(size_t) k] > 0.0f))
                    continue;
                ++voiced;
                off += std::abs (track.pitch[(size_t) k] - c.midi) > 1.0 ? 1 : 0;
            }
            EXPECT_GT (voiced, 250);
            EXPECT_EQ (off, 0);
        }
}

// A held note whose pulses alternate in strength for 0.4 s in its middle, as a voice turning rough
// does: that stretch repeats every two periods far more exactly than every one, yet it is the
// same note as before and after, and no frame of it is read an octave (or more) down.
TEST (PitchAnalysis, NoteWhosePulsesAlternateForAWhileKeepsItsOctave)
{
    for (const double midi : { 50.0, 57.0, 64.0, 71.0 })
        for (const double rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << "MIDI " << midi << " at " << rate << " Hz");
            const double centre = midiToHz (midi);
            const auto hzAt = [&] (double t) { return centre * std::pow (2.0, 0.2 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t) / 12.0); };
            // How strongly the pulses alternate: the series at half the pitch, eased in and out over 30 ms.
            const auto roughness = [] (double t) { return 0.35 * juce::jlimit (0.0, 1.0, std::min (t - 0.6, 1.0 - t) / 0.03 + 0.5); };
            std::vector<float> x ((size_t) (1.6 * rate));
            double phase = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double t = i / rate;
                phase += hzAt (t) / rate;
                phase -= 2.0 * std::floor (phase / 2.0);
                const double g = roughness (t);
                double v = 0.0;
                for (int h = 1; (h + 0.5) * centre < 4000.0; ++h)
                    v += (std::sin (juce::MathConstants<double>::twoPi * h * phase)
                          + g * std::sin (juce::MathConstants<double>::twoPi * (h - 0.5) * phase + h)) / h;
                x[i] = (float) (0.1 * v);
            }
            const auto track = analyse (x, rate);
            int frames = 0, right = 0, off = 0;
            for (int k = 0; k < track.frames(); ++k)
            {
                const double t = k * track.hop;
                if (t < 0.1 || t > 1.5)
                    continue;
                ++frames;
                const float p = track.pitch[(size_t) k], truth = hzToMidi (hzAt (t));
                right += p > 0.0f && std::abs (p - truth) < 0.5f ? 1 : 0;
                off += p > 0.0f && std::abs (p - truth) > 6.0f ? 1 : 0;
            }
            EXPECT_GE (right, 0.95 * frames) << right << " of " << frames;
            EXPECT_EQ (off, 0);
        }
}

// A voice with harmonics only between 2 and 4 kHz (as a phone band leaves it) and a vibrato of a
// semitone: its high harmonics repeat poorly over a frame as the pitch swings, but they beat
// at the fundamental, and nearly every frame is read at the sung pitch, none an octave off.
TEST (PitchAnalysis, VoiceHeardOnlyAbove2kHzWithAVibratoIsReadAtItsPitch)
{
    for (const double centre : { 150.0, 240.0, 330.0 })
        for (const double rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << centre << " Hz at " << rate << " Hz");
            const auto hzAt = [&] (double t) { return centre * std::pow (2.0, std::sin (juce::MathConstants<double>::twoPi * 5.5 * t) / 12.0); };
            std::vector<float> x ((size_t) (1.5 * rate));
            double phase = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                phase += hzAt (i / rate) / rate;
                double v = 0.0;
                for (int h = (int) std::ceil (2100.0 / centre); h * centre < 3900.0; ++h)
                    v += std::sin (juce::MathConstants<double>::twoPi * h * (phase - std::floor (phase))) / std::sqrt ((double) h);
                x[i] = (float) (0.02 * v);
            }
            const auto track = analyse (x, rate);
            int frames = 0, right = 0, octave = 0;
            for (int k = 0; k < track.frames(); ++k)
            {
                const double t = k * track.hop;
                if (t < 0.1 || t > 1.4)
                    continue;
                ++frames;
                const float p = track.pitch[(size_t) k], truth = hzToMidi (hzAt (t));
                right += p > 0.0f && std::abs (p - truth) < 0.5f ? 1 : 0;
                octave += p > 0.0f && std::abs (p - truth) > 6.0f ? 1 : 0;
            }
            EXPECT_GE (right, 0.9 * frames) << right << " of " << frames;
            EXPECT_EQ (octave, 0);
        }
}

TEST (PitchAnalysis, PitchesOutsideTheLagRangeAndSilenceAreUnvoiced)
{
    struct Case { double hz; double rate; int voicedAtLeast; };
    const Case cases[] = {
        { 54.0, 44100.0, 0 },
        { 1050.0, 16000.0, 100 }, // no decimation at 16 kHz: the shortest lag is 14, 1050 Hz is 15.2
    };
    for (const auto& c : cases)
    {
        const auto track = analyse (brenvo::test::sine (c.hz, c.rate, (int) c.rate), c.rate);
        if (c.voicedAtLeast == 0)
            EXPECT_EQ (voicedCount (track), 0) << c.hz << " Hz at " << c.rate;
        else
            EXPECT_GE (voicedCount (track), c.voicedAtLeast) << c.hz << " Hz at " << c.rate;
    }

    // A tone at or above the top of the range after decimation (1100 Hz) repeats at two and
    // three times its period as well: it is read at its pitch or not at all, never an octave or
    // a twelfth down.
    for (const auto& [hz, rate] : { std::pair { 1050.0, 44100.0 }, { 1150.0, 44100.0 }, { 1300.0, 44100.0 }, { 1250.0, 48000.0 }, { 1500.0, 48000.0 } })
    {
        const auto track = analyse (brenvo::test::sine (hz, rate, (int) rate), rate);
        int off = 0;
        for (float p : track.pitch)
            off += p > 0.0f && std::abs (p - hzToMidi (hz)) > 0.5f ? 1 : 0;
        EXPECT_EQ (off, 0) << hz << " Hz at " << rate << " read elsewhere in " << off << " frames";
    }

    const auto silence = analyse (std::vector<float> (22050, 0.0f), 44100.0);
    ASSERT_GT (silence.frames(), 0);
    EXPECT_EQ (voicedCount (silence), 0);
    for (float l : silence.level)
        ASSERT_EQ (l, 1.0f);
}

TEST (PitchAnalysis, HopAndFramesPerRate)
{
    struct Case { double rate; int decimation; int hopSamples; };
    const Case cases[] = { { 44100.0, 4, 64 }, { 48000.0, 4, 70 }, { 32000.0, 3, 62 }, { 16000.0, 1, 93 }, { 96000.0, 9, 62 } };
    for (const auto& c : cases)
    {
        const int n = (int) c.rate;
        const auto track = analyse (brenvo::test::sine (220.0, c.rate, n), c.rate);
        EXPECT_NEAR (track.hop, c.hopSamples / (c.rate / c.decimation), 1e-12) << c.rate;
        EXPECT_EQ (track.frames(), n / c.decimation / c.hopSamples + 1) << c.rate;
        EXPECT_NEAR (track.pitch[(size_t) track.frames() / 2], 57.0f, 0.02f) << c.rate;
    }
}

// At the lowest sample rates the lag range is empty or tiny: every frame is measured inside its
// buffers (the assertions build checks every index) and keeps its level; where no lag fits, no
// frame is voiced.
TEST (PitchAnalysis, LowestSampleRatesStayInsideTheBuffers)
{
    for (double rate : { 1.0, 8.0, 22.05, 50.0, 55.0, 56.0, 110.0, 165.0, 220.0, 275.0 })
    {
        SCOPED_TRACE (rate);
        const int n = (int) (rate * 4.0) + 8;
        const auto track = analyse (brenvo::test::sine (rate / 10.0, rate, n), rate);
        ASSERT_GT (track.frames(), 0);
        EXPECT_EQ (track.level.size(), track.pitch.size());
        EXPECT_GT (*std::max_element (track.level.begin(), track.level.end()), 0.99f);
        if (rate < 275.0)
        {
            EXPECT_EQ (voicedCount (track), 0);
        }
    }
}

TEST (PitchAnalysis, LevelGateAndLevels)
{
    // 0.4 s each at 0 dB, -20 dB and -45 dB.
    const double rate = 44100.0;
    std::vector<float> x;
    for (float gain : { 1.0f, 0.1f, 0.0056234f })
    {
        const auto part = brenvo::test::sine (220.0, rate, (int) (0.4 * rate), 0.5f * gain);
        x.insert (x.end(), part.begin(), part.end());
    }
    const auto track = analyse (x, rate);
    const auto frameAt = [&] (double seconds) { return (size_t) std::lround (seconds / track.hop); };
    EXPECT_NEAR (track.level[frameAt (0.2)], 1.0f, 0.01f);
    EXPECT_NEAR (track.level[frameAt (0.6)], 0.6f, 0.01f);
    EXPECT_GT (track.pitch[frameAt (0.6)], 56.9f) << "20 dB down is still voiced";
    EXPECT_EQ (track.pitch[frameAt (1.0)], 0.0f) << "45 dB down is below the gate";
}

TEST (PitchAnalysis, VoicedRunsAndSmoothing)
{
    const std::vector<float> v { 0, 60, 60, 0, 0, 60, 0, 0, 0, 60, 0 };
    EXPECT_EQ (findVoicedRuns (v, 0), (std::vector<std::pair<int, int>> { { 1, 3 }, { 5, 6 }, { 9, 10 } }));
    EXPECT_EQ (findVoicedRuns (v, 2), (std::vector<std::pair<int, int>> { { 1, 6 }, { 9, 10 } }));
    EXPECT_EQ (findVoicedRuns (v, 3), (std::vector<std::pair<int, int>> { { 1, 10 } }));
    EXPECT_TRUE (findVoicedRuns ({}, 3).empty());

    // A step inside a run is smoothed; the run's ends keep their values; unvoiced stays 0.
    std::vector<float> step (100, 60.0f);
    std::fill (step.begin() + 50, step.end(), 62.0f);
    step[99] = 0.0f;
    const auto smooth = smoothContour (step, 0.005805);
    EXPECT_EQ (smooth[0], 60.0f);
    EXPECT_EQ (smooth[98], 62.0f);
    EXPECT_EQ (smooth[99], 0.0f);
    EXPECT_NEAR (smooth[50], 61.0f, 0.1f);
    EXPECT_GT (smooth[40], 60.0f);
    EXPECT_LT (smooth[60], 62.0f);
}

TEST (PitchAnalysis, StopAndEmptyInput)
{
    const auto x = brenvo::test::sine (220.0, 44100.0, 88200);
    int calls = 0;
    const auto full = analyse (x, 44100.0, [&] { ++calls; return false; });
    EXPECT_EQ (calls, (full.frames() + 255) / 256);
    const auto stopped = analyse (x, 44100.0, [] { return true; });
    EXPECT_EQ (stopped.frames(), 0);
    EXPECT_TRUE (stopped.level.empty());
    EXPECT_EQ (analyseClip (x.data(), 0, 44100.0, 1.0).frames(), 0);
    EXPECT_EQ (analyseClip (x.data(), 100, 0.0, 1.0).frames(), 0);
    EXPECT_EQ (analyseClip (x.data(), 0, 44100.0, 1.0).startTime, 1.0);
}
