// The pitch-correction processor on real signals: latency, pass-through, MIDI targets, the
// note stabiliser, the robot style, the doubler, and the voice profile seen from the audio path.

#include "TuneTestKit.h"

#include "effects/EffectFactory.h"
#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::tunekit;

namespace
{
std::vector<float> click (int length, int at, float height = 0.8f)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[(size_t) at] = height;
    return x;
}

int peakIndex (const std::vector<float>& x, int from = 0, int to = -1)
{
    if (to < 0)
        to = (int) x.size();
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

// Unity output level, so the block runner's gain is exactly 1.
std::shared_ptr<EffectParams> unityParams (const std::vector<std::pair<int, float>>& changes = {})
{
    auto p = newTuneParams (changes);
    p->level.store (2.0f / 3.0f);
    return p;
}

float voiceParam (int voiceType) { return tuneChoiceToNormalised (12, voiceType); }
} // namespace

TEST (TuneFx, FactoryMakesItAndItMixesItself)
{
    auto fx = createEffect (EffectType::tune);
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->type, EffectType::tune);
    EXPECT_NE (dynamic_cast<TuneFx*> (fx.get()), nullptr);
    EXPECT_TRUE (fx->mixesItself());
    EXPECT_FALSE (fx->hasTail());
    EXPECT_EQ (fx->getState().getSize(), 0u);
}

// The delay the effect reports is the delay a click actually comes out with, for every voice
// range and several rates.
TEST (TuneFx, ReportedLatencyIsTheMeasuredDelayOfAClick)
{
    struct Case { double fs; int voice; int expected; };
    const Case cases[] = {
        { 44100.0, 1, 620 }, // ceil (44100 / 75) + 32
        { 48000.0, 0, 905 },
        { 48000.0, 1, 672 },
        { 48000.0, 2, 375 },
        { 96000.0, 3, 566 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, voice " << c.voice);
        TuneFx fx;
        auto params = unityParams ({ { 12, voiceParam (c.voice) } });
        const int at = (int) (0.1 * c.fs);
        const auto out = runTune (fx, *params, click ((int) (0.2 * c.fs), at), c.fs);

        EXPECT_EQ (fx.latencySamples(), c.expected);
        EXPECT_EQ (fx.latency.load(), c.expected);
        EXPECT_EQ (peakIndex (out) - at, fx.latencySamples());
        EXPECT_NEAR (out[(size_t) (at + fx.latencySamples())], 0.8f, 1e-6f);
        EXPECT_DOUBLE_EQ (fx.sampleRate.load(), c.fs);
    }
}

// Whenever nothing is corrected, the output is the input delayed by the latency, sample for
// sample: silence, input below the sensitivity, strength 0 on a loud detuned voice, and a
// transposition with no voice to transpose.
TEST (TuneFx, UncorrectedOutputIsTheInputDelayedByTheLatency)
{
    constexpr double fs = 48000.0;
    Note loud;
    loud.midi = 57.4;
    loud.seconds = 0.6;
    Note quiet = loud;
    quiet.amplitude = 0.0006; // about -66 dBFS, below the default -50 dB sensitivity

    struct Case
    {
        const char* what;
        std::vector<float> input;
        float strength;
        std::vector<std::pair<int, float>> changes;
        bool heardAsVoice;
    };
    const Case cases[] = {
        { "digital silence", std::vector<float> ((size_t) (0.3 * fs), 0.0f), 1.0f, {}, false },
        { "below the sensitivity", sing (quiet, fs), 1.0f, {}, false },
        { "strength 0", sing (loud, fs), 0.0f, {}, true },
        { "transposed by +12, nothing voiced", sing (quiet, fs), 1.0f, { { 14, 1.0f } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TuneFx fx;
        auto params = unityParams (c.changes);
        params->strength.store (c.strength);
        const auto out = runTune (fx, *params, c.input, fs);
        const int latency = fx.latencySamples();

        float worst = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const float expected = i >= (size_t) latency ? c.input[i - (size_t) latency] : 0.0f;
            worst = std::max (worst, std::abs (out[i] - expected));
        }
        EXPECT_LT (worst, 1e-7f);
        EXPECT_EQ (fx.voiced.load(), c.heardAsVoice);
    }
}

// In MIDI mode the target is the held note (in the voice's octave unless exact); without held
// notes the voice is snapped to the scale, or left alone when so chosen.
TEST (TuneFx, MidiModeFollowsTheHeldNotes)
{
    constexpr double fs = 48000.0;
    const float on = 4.0f / 7.0f, exact = 5.0f / 7.0f, leave = 6.0f / 7.0f;

    struct Case
    {
        const char* what;
        double sung;
        float options;
        std::vector<int> firstHalf, secondHalf; // held notes
        double expectFirst, expectSecond;
        int inUseFirst;
    };
    const Case cases[] = {
        { "held E4, then D4", 60.3, on, { 64 }, { 62 }, 64, 62, 64 },
        { "held C4 sung near C3: the voice's octave", 48.2, on, { 60 }, { 60 }, 48, 48, 60 },
        { "held C4 sung near C3, exact octave", 48.2, exact, { 60 }, { 60 }, 60, 60, 60 },
        { "chord E4 G4 C5 sung near G4", 66.7, on, { 64, 67, 72 }, { 64, 67, 72 }, 67, 67, 64 },
        { "nothing held, leave the voice alone", 60.3, leave, {}, {}, 60.3, 60.3, -1 },
        { "nothing held: C major", 60.3, on, {}, {}, 60, 60, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Note n;
        n.midi = c.sung;
        n.seconds = 1.6;
        const auto sung = sing (n, fs);

        TuneFx fx;
        auto params = unityParams ({ { 18, c.options }, { 5, 0.0f }, { 6, tuneChoiceToNormalised (6, 2) } });
        int inUse = -2;
        const int half = (int) (0.8 * fs);
        const auto out = runTune (fx, *params, sung, fs, [&] (int position)
        {
            const auto& held = position < half ? c.firstHalf : c.secondHalf;
            fx.setMidiNotes (held.data(), (int) held.size());
            if (position == half - 512 * 4)
                inUse = fx.midiNoteInUse.load();
        });

        const auto track = ownPitchTrack (out, fs);
        const double lat = fx.latencySamples() / fs;
        EXPECT_NEAR (ownMedian (track, fs, 0.35 + lat, 0.75 + lat), c.expectFirst, 0.1);
        EXPECT_NEAR (ownMedian (track, fs, 1.1 + lat, 1.5 + lat), c.expectSecond, 0.1);
        EXPECT_EQ (inUse, c.inUseFirst);
    }
}

TEST (TuneFx, SetMidiNotesKeepsAtMostEight)
{
    TuneFx fx;
    const int notes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    fx.setMidiNotes (notes, 10);
    EXPECT_EQ (fx.midiNoteCount, 8);
    EXPECT_EQ (fx.midiNotes[7], 8);
    fx.setMidiNotes (notes, -3);
    EXPECT_EQ (fx.midiNoteCount, 0);
}

// A short slip to a neighbouring scale note stays corrected to the held note while the
// stabiliser holds; without a stabiliser, or for a leap beyond 1.6 semitones, the new note wins.
TEST (TuneFx, StabiliserRidesOutShortSlips)
{
    constexpr double fs = 48000.0;
    struct Case { const char* what; double slipTo; int stabiliser; double expectDuringSlip; };
    const Case cases[] = {
        { "slip to F4 under a long stabiliser", 65.0, 3, 64.0 },
        { "slip to F4 under a short one", 65.0, 1, 65.0 },
        { "slip to F4 without a stabiliser", 65.0, 0, 65.0 },
        { "leap to G4 under a long stabiliser", 67.0, 3, 67.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One sung line: E4, 150 ms on the other note, E4 again; all 20 cents sharp.
        Note n;
        n.seconds = 1.15;
        n.contour = [&c] (double t) { return (t >= 0.6 && t < 0.75 ? c.slipTo : 64.0) + 0.2; };
        const auto input = sing (n, fs);

        TuneFx fx;
        auto params = unityParams();
        applyTuneStyle (*params, 4); // robot: exact notes, so the chosen note is plain to see
        params->params[8].store (tuneChoiceToNormalised (8, c.stabiliser));
        const auto out = runTune (fx, *params, input, fs);

        const auto track = ownPitchTrack (out, fs);
        const double lat = fx.latencySamples() / fs;
        EXPECT_NEAR (ownMedian (track, fs, 0.3 + lat, 0.55 + lat), 64.0, 0.05);
        EXPECT_NEAR (ownMedian (track, fs, 0.65 + lat, 0.74 + lat), c.expectDuringSlip, 0.15);
    }
}

// "Robot" removes a sung vibrato and leaves the exact note; "Ponechat" under "Moderní" keeps it.
TEST (TuneFx, RobotStyleFlattensVibratoWhileModernKeepsIt)
{
    constexpr double fs = 48000.0;
    Note n;
    n.midi = 57.3;
    n.seconds = 1.2;
    n.vibratoCents = 40.0;
    const auto input = sing (n, fs);

    const auto spreadAndMedian = [&] (int style)
    {
        TuneFx fx;
        auto params = unityParams();
        applyTuneStyle (*params, style);
        const auto track = ownPitchTrack (runTune (fx, *params, input, fs), fs);
        const double lat = fx.latencySamples() / fs;
        std::vector<double> middle;
        for (size_t i = 0; i < track.size(); ++i)
        {
            const double t = i * 32.0 / fs - lat;
            if (t > 0.4 && t < 1.1 && ! std::isnan (track[i]))
                middle.push_back (track[i]);
        }
        const auto [lo, hi] = std::minmax_element (middle.begin(), middle.end());
        return std::pair { *hi - *lo, medianOf (middle) };
    };

    const auto [robotSpread, robotMedian] = spreadAndMedian (4);
    const auto [modernSpread, modernMedian] = spreadAndMedian (2);
    EXPECT_LT (robotSpread, 0.25) << "what is left is the detector's lag behind an 80-cent vibrato";
    EXPECT_NEAR (robotMedian, 57.0, 0.02);
    EXPECT_GT (modernSpread, 0.5) << "the vibrato (80 cents peak to peak) survives";
    EXPECT_NEAR (modernMedian, 57.0, 0.08);
}

// The doubler adds two voices 9 ... 20 ms behind the corrected signal: at amount 0.5 beside the
// full dry signal, at amount 1 in its place.
TEST (TuneFx, DoublerAddsTwoDelayedVoices)
{
    constexpr double fs = 48000.0;
    const int at = 4800;
    struct Case { float amount; float dryPeak; };
    for (const auto& c : { Case { 0.0f, 0.8f }, Case { 0.5f, 0.8f }, Case { 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.amount);
        TuneFx fx;
        auto params = unityParams ({ { 3, 0.0f }, { 4, c.amount } });
        const auto out = runTune (fx, *params, click (9600, at), fs);
        const int start = at + fx.latencySamples();

        EXPECT_NEAR (out[(size_t) start], c.dryPeak, 1e-4f);

        double echoes = 0.0;
        for (int i = start + (int) (0.008 * fs); i < start + (int) (0.021 * fs); ++i)
            echoes += out[(size_t) i];
        // Two voices, each the click split over two samples by the interpolation, at
        // 0.7 x cos (pi / 4) on each side.
        const double expected = c.amount > 0.0f ? 2.0 * 0.8 * 0.7 * std::cos (juce::MathConstants<double>::pi / 4.0) : 0.0;
        EXPECT_NEAR (echoes, expected, 0.01);
    }
}

TEST (TuneFx, ProcessingDoesNotAllocate)
{
    constexpr double fs = 48000.0;
    Note n;
    n.midi = 55.4;
    n.seconds = 0.5;
    n.vibratoCents = 30.0;
    auto input = sing (n, fs);
    std::vector<float> right = input;

    TuneFx fx;
    auto params = unityParams ({ { 4, 0.7f }, { 16, 1.0f }, { 18, 4.0f / 7.0f } });
    const int held[] = { 60, 64 };
    fx.runBlock (input.data(), right.data(), 512, *params, fs); // prepares

    test::AllocationCounter counter;
    for (int i = 512; i + 512 <= (int) input.size(); i += 512)
    {
        fx.setMidiNotes (held, 2);
        fx.runBlock (input.data() + i, right.data() + i, 512, *params, fs);
        if (i == 512 * 20)
            params->params[12].store (1.0f); // a new voice range mid-stream
    }
    EXPECT_EQ (counter.count(), 0);
}

// The profile file belongs to the message thread: preparing and running the effect never
// reads it, and a closing effect only asks for a save, which the app's timer carries out.
TEST (TuneFx, AudioPathLeavesTheProfileFileAlone)
{
    auto& profile = VoiceProfile::instance();
    const auto file = VoiceProfile::file();
    const bool learningBefore = profile.learning.load();

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (learningBefore ? "{ \"verze\": 1, \"uceni\": false }" : "{ \"verze\": 1, \"uceni\": true }"));
    const auto writtenAt = file.getLastModificationTime();

    {
        auto fx = std::make_shared<TuneFx>();
        auto params = unityParams();
        Note n;
        n.seconds = 0.3;
        runTune (*fx, *params, sing (n, 48000.0), 48000.0);
        EXPECT_EQ (profile.learning.load(), learningBefore) << "the file was read on the audio path";

        profile.addFeedback (60, false); // unsaved changes
        fx.reset();                      // the last owner lets go
    }
    EXPECT_EQ (file.loadFileAsString().contains ("\"uceni\": false"), learningBefore) << "saved by the destructor";
    EXPECT_EQ (file.getLastModificationTime(), writtenAt);
    EXPECT_TRUE (profile.saveRequested.load());

    juce::String error;
    EXPECT_TRUE (profile.saveIfRequested (error)) << error;
    EXPECT_FALSE (profile.saveRequested.load());
    EXPECT_FALSE (profile.dirty.load());
    double badMarks = 0.0;
    const auto saved = juce::JSON::parse (file);
    if (const auto* rows = saved.getProperty ("tony", {}).getArray())
        for (const auto& row : *rows)
            if ((int) row[0] == 60)
                badMarks = row[7];
    EXPECT_EQ (badMarks, profile.statsFor (60).badMarks.load()) << "the bad mark was saved";
    EXPECT_GE (badMarks, 1.0);

    EXPECT_TRUE (profile.reset());
    EXPECT_FALSE (file.exists());
}

// While learning, a held note adds its singing time and its detuning to the profile.
TEST (TuneFx, LearningAddsTheSungNoteToTheProfile)
{
    auto& profile = VoiceProfile::instance();
    const bool learningBefore = profile.learning.load();
    profile.learning.store (true);
    auto& a3 = profile.statsFor (57);
    const float secondsBefore = a3.seconds.load(), centsBefore = a3.centsSum.load();

    Note n;
    n.midi = 57.3; // A3, 30 cents sharp
    n.seconds = 1.3;
    TuneFx fx;
    auto params = unityParams();
    runTune (fx, *params, sing (n, 48000.0), 48000.0);

    const double seconds = a3.seconds.load() - secondsBefore;
    const double meanCents = (a3.centsSum.load() - centsBefore) / seconds;
    // Learning starts 0.25 s into the note and the last hops are still in the analysis window.
    EXPECT_NEAR (seconds, 1.0, 0.1);
    EXPECT_NEAR (meanCents, 30.0, 3.0);
    EXPECT_TRUE (profile.dirty.load());
    EXPECT_GT (a3.correctedSeconds.load(), 0.0f);

    profile.learning.store (learningBefore);
    profile.reset();
}
