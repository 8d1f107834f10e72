// What lanes and gaps do to the sound: a recorded level lane shapes an offline render, and a gap
// moves a click by exactly the gap. Levels are measured with sox, onsets with aubio and by sample.
#include "arrangement/AutomationLanes.h"
#include "arrangement/SongEdits.h"
#include "engine/EngineTestKit.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

using namespace enginetest;
using namespace brenvo::test;

namespace
{
juce::AudioBuffer<float> render (Rig& rig)
{
    std::vector<float> left, right;
    EXPECT_TRUE (rig.engine.renderOffline (kRate, [&] (const float* l, const float* r, int n, double)
    {
        left.insert (left.end(), l, l + n);
        right.insert (right.end(), r, r + n);
        return true;
    }));
    juce::AudioBuffer<float> out (2, (int) left.size());
    out.copyFrom (0, 0, left.data(), (int) left.size());
    out.copyFrom (1, 0, right.data(), (int) right.size());
    return out;
}

// The RMS level in dB of the left channel from `from` for `seconds`, by sox.
double soxRmsDb (const juce::AudioBuffer<float>& audio, double from, double seconds)
{
    juce::AudioBuffer<float> part (1, (int) (seconds * kRate));
    part.copyFrom (0, 0, audio, 0, (int) (from * kRate), part.getNumSamples());
    const auto wav = juce::File::createTempFile (".wav");
    writeWav (wav, part, kRate);
    const auto result = runTool ({ "sox", wav.getFullPathName(), "-n", "stats" });
    wav.deleteFile();
    for (auto line : juce::StringArray::fromLines (result.output))
        if (line.startsWith ("RMS lev dB"))
            return line.substring (10).trim().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    ADD_FAILURE() << result.output;
    return 0.0;
}

juce::String aubioOutput; // the last run's, for failure messages

// Onset times by aubio, in seconds.
std::vector<double> aubioOnsets (const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> mono (1, audio.getNumSamples());
    mono.copyFrom (0, 0, audio, 0, 0, audio.getNumSamples());
    const auto wav = juce::File::createTempFile (".wav");
    writeWav (wav, mono, kRate);
    const auto result = runTool ({ "aubioonset", "-i", wav.getFullPathName(), "-B", "512", "-H", "64", "-O", "hfc",
                                   "-t", "0.1", "-s", "-70" });
    wav.deleteFile();
    aubioOutput = result.output;
    std::vector<double> onsets;
    for (auto line : juce::StringArray::fromLines (result.output))
        if (line.trim().isNotEmpty())
            onsets.push_back (line.trim().getDoubleValue());
    return onsets;
}

// Sample indices where the left channel jumps above 0.1 after at least 0.1 s below it.
std::vector<int> clickSamples (const juce::AudioBuffer<float>& audio)
{
    std::vector<int> at;
    int quietSince = 0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        if (std::abs (audio.getSample (0, i)) > 0.1f)
        {
            if (i - quietSince > (int) (0.1 * kRate))
                at.push_back (i);
            quietSince = i;
        }
    }
    return at;
}
} // namespace

TEST (LaneSignal, OfflineRenderFollowsARecordedLevelLane)
{
    BRENVO_REQUIRE_TOOL ("sox");
    Rig rig;
    auto& track = rig.addAudioTrack();
    track.clips.push_back (audioClip (constantSource (0.25f, 4.0), 0.0, 4.0));
    track.effects.push_back (effectSlot (3, std::make_shared<PassFx>()));
    auto& level = track.effects[0].params->level;

    // The user holds the level at 0 dB, pulls it to -6 dB at 1 s, pauses, then to -15 dB at 2 s.
    std::map<int, float> last;
    std::map<int, double> touch;
    const auto tick = [&] (double position, float value)
    {
        level.store (value);
        const brenvo::ScopedLock hold (rig.project.lock);
        return brenvo::recordAutomationTick (rig.project.tracks[0], position, { last, touch });
    };
    const float unity = 24.0f / 36.0f;
    EXPECT_FALSE (tick (0.5, unity));
    EXPECT_TRUE (tick (1.0, 0.5f));
    EXPECT_FALSE (tick (1.033, 0.5f));
    EXPECT_TRUE (tick (2.0, 0.25f));
    ASSERT_EQ (rig.project.tracks[0].lanePoints (3, 3, false)->size(), 3u);

    // The knob goes back up; the lane, not the knob, sets the level of the render.
    level.store (unity);
    const auto out = render (rig);

    // Relative to the held start, so the track's own gain drops out. Along the line from 1 s to
    // 2 s the level falls linearly, so its decibels do too (36 dB per unit of level).
    const double before = soxRmsDb (out, 0.2, 0.6);
    EXPECT_GT (before, -30.0);
    const auto lineDb = [] (double t) { return (0.5 - 0.25 * (t - 1.0)) * 36.0 - 24.0; };
    EXPECT_NEAR (soxRmsDb (out, 0.9, 0.09) - before, 0.0, 0.05); // held until the touch
    EXPECT_NEAR (soxRmsDb (out, 1.02, 0.02) - before, lineDb (1.03), 0.3);
    EXPECT_NEAR (soxRmsDb (out, 1.49, 0.02) - before, lineDb (1.5), 0.3);
    EXPECT_NEAR (soxRmsDb (out, 2.5, 1.0) - before, -15.0, 0.1);
}

TEST (LaneSignal, AOneBarGapMovesEveryLaterClickByExactlyOneBar)
{
    BRENVO_REQUIRE_TOOL ("aubioonset");
    // A second of silence with one click in it at `clickAt` seconds: a 2 kHz burst dying away
    // within a few milliseconds, loudest on its first sample.
    const auto clickSource = [] (double clickAt)
    {
        std::vector<float> samples ((size_t) kRate, 0.0f);
        const auto first = (size_t) std::lround (clickAt * kRate);
        for (size_t i = 0; i < 480; ++i)
            samples[first + i] = 0.9f * std::exp (-(float) i / 48.0f)
                               * (float) std::cos (juce::MathConstants<double>::twoPi * 2000.0 * (double) i / kRate);
        return makeSource (samples);
    };
    Rig rig;
    auto& track = rig.addAudioTrack();
    track.clips.push_back (audioClip (clickSource (0.75), 1.0, 1.0));      // click at 1.75, clip spans the gap at 1.5
    track.clips.back().id = 1;
    track.clips.push_back (audioClip (clickSource (0.5), 2.5, 1.0));       // click at 3.0
    track.clips.back().id = 2;
    track.clips.push_back (audioClip (clickSource (0.25), 0.0, 1.0));      // click at 0.25, before the gap
    track.clips.back().id = 3;
    rig.project.nextId = 10;

    const auto before = render (rig);
    const double bar = brenvo::gapOfBars (rig.project.tempoMap, 1.5, 1);
    ASSERT_EQ (bar, 2.0);
    {
        const auto splits = brenvo::gapSplits (rig.project, 1.5);
        ASSERT_EQ (splits.size(), 1u);
        const brenvo::ScopedLock hold (rig.project.lock);
        brenvo::insertGapEdit (rig.project, splits, 1.5, bar);
    }
    const auto after = render (rig);

    const auto was = clickSamples (before), now = clickSamples (after);
    ASSERT_EQ (was, (std::vector<int> { 12000, 84000, 144000 }));
    ASSERT_EQ (now, (std::vector<int> { 12000, 84000 + 96000, 144000 + 96000 }));

    const auto wasHeard = aubioOnsets (before), nowHeard = aubioOnsets (after);
    ASSERT_EQ (wasHeard.size(), 3u) << aubioOutput;
    ASSERT_EQ (nowHeard.size(), 3u) << aubioOutput;
    EXPECT_NEAR (nowHeard[0] - wasHeard[0], 0.0, 0.0005);
    EXPECT_NEAR (nowHeard[1] - wasHeard[1], bar, 0.0005);
    EXPECT_NEAR (nowHeard[2] - wasHeard[2], bar, 0.0005);
}
