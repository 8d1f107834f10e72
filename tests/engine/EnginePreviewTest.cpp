/*
 * Plays short buffers through startPreview and checks the output blocks against the reported
 * position and active flag. The tests with a Rig each build a fresh engine, start a preview, run a
 * known number of samples and compare the result with the time that number stands for. Positions
 * are seconds within the buffer, so they depend on the device rate and not on the buffer's own
 * rate. The last test adds the transport, which holds the preview while it plays and lets it go on
 * after stop.
 */
#include "engine/EngineTestKit.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// An empty right side gives a mono buffer. The length comes from the left side, so a right side
// must not be longer than it.
std::shared_ptr<juce::AudioBuffer<float>> bufferOf (const std::vector<float>& left, const std::vector<float>& right = {})
{
    auto b = std::make_shared<juce::AudioBuffer<float>> (right.empty() ? 1 : 2, (int) left.size());
    b->copyFrom (0, 0, left.data(), (int) left.size());
    if (! right.empty())
        b->copyFrom (1, 0, right.data(), (int) right.size());
    return b;
}

// Frequency from the zero crossings of a steady tone.
double frequencyOf (const float* x, int n, double rate)
{
    // A steady tone changes sign twice per cycle. For 1000 Hz over 24000 samples at 48 kHz that is
    // about 1000 changes in 0.5 s, and 1000 / 2 / 0.5 gives 1000 Hz. One crossing more or less
    // shifts the result by 1 Hz.
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
    return crossings / 2.0 / (n / rate);
}
} // namespace

TEST (EnginePreview, ABufferPlaysAtItsOwnSpeedToItsEndAndThenStops)
{
    Rig rig; // a 48 kHz device
    const auto tone = brenvo::test::sine (1000.0, 44100.0, 44100, 0.5f);
    auto buffer = bufferOf (tone);
    rig.engine.startPreview (buffer, 44100.0, 0.0);
    EXPECT_TRUE (rig.engine.previewActive.load());

    const auto out = rig.run (24000);
    // Read sample for sample at the device rate, the tone would come out near 1088 Hz, far outside
    // the tolerance.
    EXPECT_NEAR (frequencyOf (out.getReadPointer (0), 24000, kRate), 1000.0, 4.0);
    EXPECT_NEAR (brenvo::test::rmsOf (out.getReadPointer (1), 24000), 0.5 / std::sqrt (2.0), 0.005); // mono on both sides
    EXPECT_NEAR (rig.engine.previewPosition.load(), 0.5, 1e-9);
    EXPECT_TRUE (rig.engine.previewActive.load());

    const auto rest = rig.run (48000);
    EXPECT_FALSE (rig.engine.previewActive.load());
    const int end = lastAbove (rest.getReadPointer (0), 48000, 1.0e-6f);
    EXPECT_NEAR (end, 24000, 3); // the 1 s buffer ends one second in
    // One reference is the test's, the other the engine's.
    EXPECT_EQ (buffer.use_count(), 2); // kept until the next start or stop

    rig.engine.stopPreview();
    EXPECT_EQ (buffer.use_count(), 1);
    EXPECT_EQ (rig.run (512).getMagnitude (0, 512), 0.0f);
}

TEST (EnginePreview, StartPointsChannelsAndRates)
{
    {
        SCOPED_TRACE ("start beyond the end");
        Rig rig;
        // The buffer lasts 96000 / 48000 = 2 s, so 2.5 s lies past its end: the first block ends
        // the preview and leaves the position where it was.
        rig.engine.startPreview (bufferOf (std::vector<float> (96000, 0.5f)), kRate, 2.5);
        EXPECT_EQ (rig.run (512).getMagnitude (0, 512), 0.0f);
        EXPECT_FALSE (rig.engine.previewActive.load());
        EXPECT_DOUBLE_EQ (rig.engine.previewPosition.load(), 2.5);
    }
    {
        SCOPED_TRACE ("negative start counts as 0, stereo keeps its sides");
        Rig rig;
        rig.engine.startPreview (bufferOf (std::vector<float> (4800, 0.5f), std::vector<float> (4800, -0.25f)), kRate, -1.0);
        EXPECT_EQ (rig.engine.previewPosition.load(), 0.0);
        const auto out = rig.run (512);
        EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.5f);
        EXPECT_FLOAT_EQ (out.getSample (1, 100), -0.25f);
    }
    {
        SCOPED_TRACE ("one output gets the left value only");
        Rig rig;
        rig.engine.startPreview (bufferOf (std::vector<float> (4800, 0.5f), std::vector<float> (4800, -0.25f)), kRate, 0.0);
        const auto out = rig.run (512, 512, 1);
        EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.5f);
    }
    {
        SCOPED_TRACE ("a device rate below 8000 counts as 8000");
        Rig rig;
        rig.engine.sampleRate.store (4000.0);
        rig.engine.startPreview (bufferOf (std::vector<float> (16000, 0.1f)), 8000.0, 0.0);
        // 800 samples at 8000 Hz are 0.1 s; counted at the stored 4000 Hz they would be 0.2 s.
        rig.run (800);
        EXPECT_DOUBLE_EQ (rig.engine.previewPosition.load(), 0.1);
    }
    {
        SCOPED_TRACE ("a buffer without a rate or without channels plays nothing");
        Rig rig;
        rig.engine.startPreview (bufferOf (std::vector<float> (4800, 0.5f)), 0.0, 0.0);
        EXPECT_FALSE (rig.engine.previewActive.load());
        rig.engine.startPreview (std::make_shared<juce::AudioBuffer<float>>(), kRate, 0.0);
        EXPECT_FALSE (rig.engine.previewActive.load());
        EXPECT_EQ (rig.run (512).getMagnitude (0, 512), 0.0f);
    }
}

TEST (EnginePreview, ThePlayingTransportPausesThePreview)
{
    Rig rig;
    auto& track = rig.addAudioTrack();
    track.clips.push_back (audioClip (constantSource (0.0f, 10.0), 0.0, 10.0)); // silent song, so playback goes on
    rig.engine.startPreview (bufferOf (std::vector<float> (96000, 0.25f)), kRate, 0.5);

    // The song itself is silent, so any sound here could come only from the preview.
    const auto playing = rig.playFrom (0.0, 0.2);
    EXPECT_EQ (playing.getMagnitude (0, playing.getNumSamples()), 0.0f);
    EXPECT_DOUBLE_EQ (rig.engine.previewPosition.load(), 0.5);

    rig.engine.stop();
    const auto resumed = rig.run (4800);
    EXPECT_FLOAT_EQ (resumed.getSample (0, 10), 0.25f);
    EXPECT_NEAR (rig.engine.previewPosition.load(), 0.6, 1e-9);
}
