#include "engine/EngineTestKit.h"
#include "support/Signals.h"

#include "engine/synth/Instrument.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
struct OnsetCase
{
    double start, length;
    int block;
};

class ClipOnset : public ::testing::TestWithParam<OnsetCase>
{
};
} // namespace

// The first and last sounding samples of a clip fall where its start and end fall on the sample
// grid, whatever the device block size and wherever the chunk borders lie.
TEST_P (ClipOnset, StartsAndEndsOnTheRightSample)
{
    const auto c = GetParam();
    Rig rig;
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.25f, 3.0), c.start, c.length));

    const auto out = rig.playFrom (0.0, c.start + c.length + 0.1, c.block);
    const int expectedFirst = (int) std::ceil (c.start * kRate);
    const int expectedEnd = (int) std::ceil ((c.start + c.length) * kRate);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (firstAbove (out.getReadPointer (ch), out.getNumSamples(), 1e-6f), expectedFirst);
        EXPECT_EQ (lastAbove (out.getReadPointer (ch), out.getNumSamples(), 1e-6f), expectedEnd - 1);
    }
    EXPECT_NEAR (out.getSample (0, expectedFirst + 10), 0.25f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Engine, ClipOnset,
                          ::testing::Values (OnsetCase { 0.0, 0.5, 512 }, OnsetCase { 0.01, 0.3, 512 },
                                             OnsetCase { 0.123456, 0.777777, 480 }, OnsetCase { 700.3 / kRate, 0.2, 1000 },
                                             OnsetCase { 1.0, 1.0, 64 }));

TEST (EngineTrackRender, FadesGainAndReverseShapeTheClip)
{
    // Fade-in 0.5 s: silent at the start, full 0.5 s later; a fade-out overlapping it multiplies.
    {
        Rig rig;
        auto clip = audioClip (constantSource (0.5f, 3.0), 0.0, 2.0);
        clip.fadeIn = 0.5;
        clip.fadeOut = 1.0;
        clip.gain = 2.0f;
        rig.addAudioTrack().clips.push_back (clip);
        const auto out = rig.playFrom (0.0, 2.1);

        EXPECT_NEAR (out.getSample (0, 0), 0.0f, 1e-6f);
        EXPECT_NEAR (out.getSample (0, (int) (0.25 * kRate)), 0.5f, 1e-3f);  // half of gain 2 × 0.5
        EXPECT_NEAR (out.getSample (0, (int) (0.75 * kRate)), 1.0f, 1e-3f);  // full: 2 × 0.5
        EXPECT_NEAR (out.getSample (1, (int) (1.5 * kRate)), 0.5f, 1e-3f);   // fade-out half way
        EXPECT_NEAR (out.getSample (1, (int) (1.9 * kRate)), 0.1f, 1e-3f);
    }
    // Both fades over a short clip act together.
    {
        Rig rig;
        auto clip = audioClip (constantSource (1.0f, 1.0), 0.0, 0.4);
        clip.fadeIn = 0.4;
        clip.fadeOut = 0.4;
        rig.addAudioTrack().clips.push_back (clip);
        const auto out = rig.playFrom (0.0, 0.5);
        EXPECT_NEAR (out.getSample (0, (int) (0.2 * kRate)), 0.25f, 1e-3f);
    }
    // Reversed: offset o and length l play the source from o + l back to o.
    {
        std::vector<float> ramp ((size_t) kRate * 2);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = (float) i / (float) kRate; // value = seconds into the source
        Rig rig;
        auto clip = audioClip (makeSource (ramp), 1.0, 0.5, 0.3);
        clip.reversed = true;
        rig.addAudioTrack().clips.push_back (clip);
        const auto out = rig.playFrom (0.0, 1.6);
        EXPECT_NEAR (out.getSample (0, (int) (1.0 * kRate) + 1), 0.8f, 1e-3f);
        EXPECT_NEAR (out.getSample (0, (int) (1.25 * kRate)), 0.55f, 1e-3f);
        EXPECT_NEAR (out.getSample (0, (int) (1.5 * kRate) - 2), 0.3f, 1e-3f);
    }
}

// A source at the engine's rate is read at the clip's exact position, between samples when the
// clip starts off the grid: on a ramp (kept under the limiter's ceiling), linear interpolation
// gives the position itself. Left and
// right ramps differ, so a swapped or shifted channel shows; the clip runs to the source's last
// readable sample, past several chunk borders and into a fade-out.
TEST (EngineTrackRender, ClipsAtTheEngineRateReadBetweenSamples)
{
    const int sourceLength = (int) kRate;
    std::vector<float> up ((size_t) sourceLength), down ((size_t) sourceLength);
    for (int i = 0; i < sourceLength; ++i)
    {
        up[(size_t) i] = (float) i * 1.0e-5f;
        down[(size_t) i] = 0.9f - (float) i * 1.0e-5f;
    }
    struct Case
    {
        double startSamples, offsetSeconds, fadeOut;
        int block;
    };
    for (const auto& c : { Case { 700.3, 0.25, 0.0, 512 }, Case { 1000.0, 0.0, 0.0, 480 }, Case { 12.75, 0.5, 0.1, 300 } })
    {
        Rig rig;
        const double start = c.startSamples / kRate;
        // Up to the position whose next sample is the source's last one.
        const double length = (sourceLength - 2.0) / kRate - c.offsetSeconds;
        auto clip = audioClip (makeSource (up, down), start, length, c.offsetSeconds);
        clip.fadeOut = c.fadeOut;
        rig.addAudioTrack().clips.push_back (clip);
        const auto out = rig.playFrom (0.0, start + length + 0.05, c.block);

        const int first = (int) std::ceil (c.startSamples);
        const int last = (int) std::ceil ((start + length) * kRate) - 1;
        int wrong = 0;
        for (int i = first; i <= last; ++i)
        {
            const double position = (i - c.startSamples) + c.offsetSeconds * kRate;
            const double untilEnd = start + length - i / kRate;
            const double fade = c.fadeOut > 0.0 ? std::min (1.0, untilEnd / c.fadeOut) : 1.0;
            const double left = position * 1.0e-5 * fade, right = (0.9 - position * 1.0e-5) * fade;
            if (std::abs (out.getSample (0, i) - left) > 1.0e-6 || std::abs (out.getSample (1, i) - right) > 1.0e-6)
                if (wrong++ < 3)
                    ADD_FAILURE() << "sample " << i << ": " << out.getSample (0, i) << " / " << out.getSample (1, i)
                                  << ", expected " << left << " / " << right << " (start " << c.startSamples << ")";
        }
        EXPECT_EQ (wrong, 0) << "start " << c.startSamples;
        EXPECT_EQ (out.getSample (0, last + 1), 0.0f);
    }
}

TEST (EngineTrackRender, PanIsALinearBalance)
{
    struct Case
    {
        float pan;
        double left, right; // RMS as a share of the unpanned sine's
    };
    const Case cases[] = { { -1.0f, 1.0, 0.0 }, { 0.0f, 1.0, 1.0 }, { 1.0f, 0.0, 1.0 }, { 0.5f, 0.5, 1.0 }, { -0.25f, 1.0, 0.75 } };

    const auto wave = brenvo::test::sine (220.0, kRate, (int) kRate * 2, 0.5f);
    const double full = 0.5 / std::sqrt (2.0);

    for (const auto& c : cases)
    {
        Rig rig;
        auto& track = rig.addAudioTrack();
        track.pan = c.pan;
        track.clips.push_back (audioClip (makeSource (wave, wave), 0.0, 1.5));
        const auto out = rig.playFrom (0.0, 1.0);
        SCOPED_TRACE (c.pan);
        EXPECT_NEAR (rmsBetween (out, 0, 0.1, 0.9) / full, c.left, 0.01);
        EXPECT_NEAR (rmsBetween (out, 1, 0.1, 0.9) / full, c.right, 0.01);
    }
}

TEST (EngineTrackRender, MuteAndSoloDecideWhoIsHeard)
{
    struct Case
    {
        bool muteA, soloA, muteB, soloB;
        float expected;
    };
    // Track A plays 0.1, track B 0.2.
    const Case cases[] = {
        { false, false, false, false, 0.3f }, { true, false, false, false, 0.2f }, { false, true, false, false, 0.1f },
        { false, true, false, true, 0.3f },   { true, true, false, false, 0.0f },  { false, false, true, true, 0.0f },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& a = rig.addAudioTrack();
        a.clips.push_back (audioClip (constantSource (0.1f, 1.0), 0.0, 0.5));
        a.mute = c.muteA;
        a.solo = c.soloA;
        auto& b = rig.addAudioTrack();
        b.clips.push_back (audioClip (constantSource (0.2f, 1.0), 0.0, 0.5));
        b.mute = c.muteB;
        b.solo = c.soloB;
        const auto out = rig.playFrom (0.0, 0.2);
        EXPECT_NEAR (out.getSample (0, 4000), c.expected, 1e-6f) << c.muteA << c.soloA << c.muteB << c.soloB;
    }
}

TEST (EngineTrackRender, MonitoredInputPassesEvenWhenAnotherTrackIsSoloed)
{
    Rig rig;
    auto& mic = rig.addAudioTrack();
    mic.monitor = true;
    mic.input = 1;
    mic.clips.push_back (audioClip (constantSource (0.4f, 1.0), 0.0, 1.0)); // not heard: not soloed
    auto& other = rig.addAudioTrack();
    other.solo = true;
    other.clips.push_back (audioClip (constantSource (0.1f, 1.0), 0.0, 1.0));

    juce::AudioBuffer<float> input (2, 4096);
    input.clear();
    for (int i = 0; i < 4096; ++i)
        input.setSample (1, i, 0.3f);

    rig.engine.playing.store (true);
    const auto out = rig.run (4096, 512, 2, &input);
    EXPECT_NEAR (out.getSample (0, 1000), 0.4f, 1e-6f); // input 0.3 + soloed 0.1
    EXPECT_NEAR (out.getSample (1, 3000), 0.4f, 1e-6f);

    // Stopped: only the input, and a muted track never monitors.
    rig.engine.playing.store (false);
    rig.engine.monitoring.store (true);
    auto stopped = rig.run (1024, 512, 2, &input);
    EXPECT_NEAR (stopped.getSample (0, 100), 0.3f, 1e-6f);
    rig.project.tracks[0].mute = true;
    stopped = rig.run (1024, 512, 2, &input);
    EXPECT_NEAR (stopped.getSample (0, 100), 0.0f, 1e-9f);
}

TEST (EngineTrackRender, VolumeAutomationMultipliesTheFaderAndRampsInsideAChunk)
{
    Rig rig;
    auto& track = rig.addAudioTrack (0.5f);
    track.clips.push_back (audioClip (constantSource (1.0f, 3.0), 0.0, 3.0));
    track.autoVolume = { { 0.0, 0.0f, 0 }, { 2.0, 1.0f, 0 } };
    const auto out = rig.playFrom (0.0, 2.5);

    // Linear lane: the per-chunk ramp meets it at every sample within one chunk's slope.
    for (double t : { 0.1, 0.5, 1.0, 1.777, 2.2 })
    {
        const int i = (int) (t * kRate);
        EXPECT_NEAR (out.getSample (0, i), 0.5f * std::min (1.0, t / 2.0), 0.5 * 512 / kRate / 2.0 + 1e-4) << t;
    }
    // At a chunk's midpoint the ramp passes exactly through the lane's value there.
    const int mid = 100 * 512 + 256;
    EXPECT_NEAR (out.getSample (0, mid), 0.5 * (mid / kRate) / 2.0, 1e-4);
}

TEST (EngineTrackRender, EffectLanesAreReadAtTheChunkMidpoint)
{
    // A hold step of the effect's output level from 0 dB to silence at time T. When T lies after
    // a chunk's midpoint that chunk still plays at full level; the next ramps down.
    for (int stepInChunk : { 100, 400 })
    {
        Rig rig;
        auto& track = rig.addAudioTrack();
        track.clips.push_back (audioClip (constantSource (0.5f, 2.0), 0.0, 2.0));
        track.effects.push_back (effectSlot (77, std::make_shared<PassFx>()));
        const double stepTime = (10 * 512 + stepInChunk) / kRate;
        track.autoLanes.push_back ({ 3, 77, { { 0.0, 0.6667f, 1 }, { stepTime, 0.0f, 1 } } });

        const auto out = rig.playFrom (0.0, 0.5);
        const float* l = out.getReadPointer (0);
        SCOPED_TRACE (stepInChunk);
        EXPECT_NEAR (l[9 * 512 + 300], 0.5f, 1e-3f);
        if (stepInChunk > 256)
        {
            EXPECT_NEAR (l[10 * 512 + 500], 0.5f, 1e-3f); // whole chunk at full level
            EXPECT_LT (std::abs (l[11 * 512 + 510]), 0.01f);
        }
        else
        {
            EXPECT_LT (std::abs (l[10 * 512 + 510]), 0.01f); // ramped down within the chunk
            EXPECT_GT (std::abs (l[10 * 512 + 100]), 0.3f);
        }
        EXPECT_NEAR (l[13 * 512], 0.0f, 1e-6f);
    }
}

TEST (EngineTrackRender, BarRuleMovesItsParameterOnlyInsideItsWindow)
{
    // 120 BPM 4/4: bars of 2 s. Every 2nd bar, on the last beat, the level goes to 0 with the fast
    // ramp (8 % of the 0.5 s window): silent in 3.54 … 4.0 s, full elsewhere.
    Rig rig;
    auto& track = rig.addAudioTrack();
    track.clips.push_back (audioClip (constantSource (0.5f, 9.0), 0.0, 9.0));
    track.effects.push_back (effectSlot (5, std::make_shared<PassFx>()));
    brenvo::BarRule rule;
    rule.every = 2;
    rule.when = -1;
    rule.effect = 5;
    rule.target = 3;
    rule.value = 0.0f;
    rule.ramp = 0;
    track.barRules.push_back (rule);

    const auto out = rig.playFrom (0.0, 8.5);
    EXPECT_NEAR (rmsBetween (out, 0, 0.1, 3.4), 0.5, 1e-3);
    EXPECT_LT (rmsBetween (out, 0, 3.6, 3.98), 1e-3);
    EXPECT_NEAR (rmsBetween (out, 0, 4.1, 7.4), 0.5, 1e-3);
    EXPECT_LT (rmsBetween (out, 0, 7.6, 7.98), 1e-3);

    // Stopped, inside the same window, with the track monitoring its input: the chain runs on the
    // knob values, so neither the rule nor an effect lane silences it, and the fader and pan are
    // the knobs' although volume and pan lanes say otherwise.
    rig.engine.stop();
    track.monitor = true;
    track.input = 0;
    track.pan = 0.0f;
    track.autoLanes.push_back ({ 3, 5, { { 0.0, 0.0f, 0 } } });  // effect level: silence
    track.autoLanes.push_back ({ 1, 0, { { 0.0, 0.0f, 0 } } });  // pan hard left
    track.autoVolume = { { 0.0, 0.0f, 0 } };                     // volume: silence
    rig.engine.position.store (3.7);
    rig.engine.monitoring.store (true);
    juce::AudioBuffer<float> input (2, 2048);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.25f, 2048);
    const auto stopped = rig.run (2048, 512, 2, &input);
    EXPECT_NEAR (stopped.getSample (0, 1500), 0.25f, 1e-4f); // level 0.6667 is unity within 0.01 dB
    EXPECT_NEAR (stopped.getSample (1, 1500), 0.25f, 1e-4f);
    EXPECT_NEAR (track.effects[0].params->level.load(), 0.6667f, 1e-6f); // the shared block is never written
}

TEST (EngineTrackRender, ChainLatencyReadsClipsEarly)
{
    // 441 samples at 44100 Hz: the clip is heard 10 ms early so the chain's output lines up.
    Rig rig;
    rig.engine.sampleRate.store (44100.0);
    auto& track = rig.addAudioTrack();
    track.clips.push_back (audioClip (constantSource (0.5f, 1.0, 44100.0), 1.0, 0.5));
    track.effects.push_back (effectSlot (9, std::make_shared<PassFx> (441)));
    rig.engine.position.store (0.0);
    rig.engine.playing.store (true);
    const auto out = rig.run (44100 * 2);
    EXPECT_EQ (firstAbove (out.getReadPointer (0), out.getNumSamples(), 1e-6f), 44100 - 441);

    track.effects[0].params->on.store (false); // a bypassed effect adds no latency
    rig.engine.position.store (0.0);
    rig.engine.playing.store (true);
    const auto out2 = rig.run (44100 * 2);
    EXPECT_EQ (firstAbove (out2.getReadPointer (0), out2.getNumSamples(), 1e-6f), 44100);
}

TEST (EngineTrackRender, SpikesBecomeSilenceAndTheFirstIsReported)
{
    std::vector<float> data ((size_t) kRate, 0.1f);
    data[1000] = 5000.0f;
    data[3000] = std::numeric_limits<float>::quiet_NaN();
    Rig rig;
    auto& track = rig.addAudioTrack();
    track.clips.push_back (audioClip (makeSource (data), 0.0, 0.5));
    const auto out = rig.playFrom (0.0, 0.2);

    // Same rates: 5000 lands in one output sample; the NaN also poisons the interpolation
    // towards it, so it costs two.
    EXPECT_EQ (out.getSample (0, 1000), 0.0f);
    EXPECT_EQ (out.getSample (1, 2999), 0.0f);
    EXPECT_EQ (out.getSample (1, 3000), 0.0f);
    EXPECT_NEAR (out.getSample (0, 999), 0.1f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 1001), 0.1f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 3001), 0.1f, 1e-6f);
    EXPECT_EQ (rig.engine.spikeCount.load(), 3);
    EXPECT_EQ (rig.engine.spikeTrack.load(), track.uid);
    EXPECT_FLOAT_EQ (rig.engine.spikePeak.load(), 5000.0f);
}

TEST (EngineTrackRender, MidiNotesSoundFromTheirStartAndTrackPeaksMove)
{
    Rig rig;
    auto& track = rig.addMidiTrack (0);
    brenvo::Clip clip;
    clip.midi = true;
    clip.start = 0.5;
    clip.length = 1.0;
    clip.offset = 0.25;
    clip.notes.push_back ({ 1, 0.1, 0.5, 60, 100 });  // before the offset: never plays
    clip.notes.push_back ({ 2, 0.35, 0.3, 64, 100 }); // sounds at 0.6 s
    track.clips.push_back (clip);

    const auto out = rig.playFrom (0.0, 1.6);
    const int onset = firstAbove (out.getReadPointer (0), out.getNumSamples(), 1e-5f);
    EXPECT_GE (onset, (int) (0.6 * kRate));
    EXPECT_LE (onset, (int) (0.6 * kRate) + 8);
    EXPECT_GT (rmsBetween (out, 0, 0.62, 0.85), 0.01);
    EXPECT_GT (rig.engine.trackPeakLeft[0].exchange (0.0f), 0.01f);
    EXPECT_EQ (rig.engine.trackPeakLeft[0].load(), 0.0f);
}

TEST (EngineTrackRender, SoundingPitchesForThePitchCorrection)
{
    Rig rig;
    auto& midi = rig.addMidiTrack (0);
    brenvo::Clip clip;
    clip.midi = true;
    clip.start = 1.0;
    clip.length = 2.0;
    const int chord[] = { 72, 60, 67, 64, 60, 71, 62, 65, 69, 74, 76 }; // 60 twice: 10 distinct
    for (int p : chord)
        clip.notes.push_back ({ 0, 0.0, 1.0, p, 90 });
    midi.clips.push_back (clip);

    int pitches[8] = {};
    ASSERT_EQ (rig.engine.soundingPitches (midi.uid, 1.5, pitches), 8);
    const int expected[] = { 60, 62, 64, 65, 67, 69, 71, 72 }; // the first 8 distinct, sorted
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (pitches[i], expected[i]);
    EXPECT_EQ (rig.engine.soundingPitches (midi.uid, 2.5, pitches), 0); // notes ended
    EXPECT_EQ (rig.engine.soundingPitches (midi.uid + 99, 1.5, pitches), 0);
}
