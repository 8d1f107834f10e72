#include "engine/EngineTestKit.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>

#if BRENVO_HAVE_EBUR128
 #include <ebur128.h>
#endif

using namespace enginetest;

namespace
{
// Runs processMaster directly over a stereo signal in 512-sample chunks, as the block loop does.
void master (AudioEngine& e, std::vector<float>& l, std::vector<float>& r)
{
    for (size_t offset = 0; offset < l.size(); offset += 512)
    {
        const int count = (int) std::min<size_t> (512, l.size() - offset);
        e.processMaster (l.data() + offset, r.data() + offset, count, kRate);
    }
}
} // namespace

TEST (EngineMaster, VolumeIsUnityAtPointEightAndRampsOverOneChunk)
{
    struct Case
    {
        float volume, gain;
    };
    for (const auto& c : { Case { 0.8f, 1.0f }, Case { 0.4f, 0.25f }, Case { 1.0f, 1.5625f } })
    {
        Rig rig;
        rig.project.masterVolume.store (c.volume);
        std::vector<float> l (2048, 0.4f), r (2048, -0.2f);
        master (rig.engine, l, r);
        EXPECT_NEAR (l[0], 0.4f * c.gain, 1e-6f) << c.volume; // no ramp on the first chunk
        EXPECT_NEAR (r[2000], -0.2f * c.gain, 1e-6f);
    }

    Rig rig;
    std::vector<float> l (1024, 0.5f), r (1024, 0.5f);
    master (rig.engine, l, r);
    rig.project.masterVolume.store (0.4f);
    std::vector<float> l2 (1024, 0.5f), r2 (1024, 0.5f);
    master (rig.engine, l2, r2);
    // Linear from 1 to 0.25 across the first chunk after the change, then steady.
    EXPECT_NEAR (l2[0], 0.5f * (1.0f - 0.75f / 512.0f), 1e-5f);
    EXPECT_NEAR (l2[255], 0.5f * (1.0f - 0.75f * 256.0f / 512.0f), 1e-5f);
    EXPECT_NEAR (l2[511], 0.125f, 1e-5f);
    EXPECT_NEAR (l2[900], 0.125f, 1e-6f);
}

TEST (EngineMaster, StereoWidth)
{
    struct Case
    {
        float width, left, right; // of input L = 0.6, R = 0.2 (mid 0.4, side 0.2)
    };
    const Case cases[] = { { 1.005f, 0.6f, 0.2f }, { 0.0f, 0.4f, 0.4f }, { 2.0f, 0.8f, 0.0f }, { 0.5f, 0.5f, 0.3f } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.project.stereoWidth.store (c.width);
        std::vector<float> l (512, 0.6f), r (512, 0.2f);
        master (rig.engine, l, r);
        EXPECT_NEAR (l[100], c.left, 1e-6f) << c.width;
        EXPECT_NEAR (r[100], c.right, 1e-6f) << c.width;
    }
}

TEST (EngineMaster, LimiterHoldsTheCeilingAndRecoversWithItsTimeConstant)
{
    Rig rig;
    rig.project.masterLimiter.store (true);
    const int n = (int) kRate;
    std::vector<float> l ((size_t) n, 0.1f), r ((size_t) n, 0.1f);
    for (int i = 0; i < 4800; ++i)
        l[(size_t) i] = r[(size_t) i] = (i % 2 == 0 ? 1.5f : -1.5f);
    master (rig.engine, l, r);

    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
        peak = std::max (peak, std::abs (l[(size_t) i]));
    EXPECT_NEAR (peak, 0.966f, 1e-5f);

    // 0.12 s after the loud part the gain has closed 63 % of its distance to 1.
    const float g0 = 0.966f / 1.5f;
    const float expected = 1.0f - (1.0f - g0) * std::exp (-1.0f);
    EXPECT_NEAR (l[4800 + (size_t) (0.12 * kRate)] / 0.1f, expected, 0.002f);
    EXPECT_NEAR (l[(size_t) n - 1] / 0.1f, 1.0f, 0.01f);

    // Off: the master passes 1.5 (the device output is clipped later).
    Rig off;
    std::vector<float> l2 (512, 1.5f), r2 (512, 1.5f);
    master (off.engine, l2, r2);
    EXPECT_EQ (l2[10], 1.5f);
}

// The limiter hears the mix after the master volume, and a single loud sample in a quiet chunk;
// after it the gain recovers gradually, into the chunks that follow.
TEST (EngineMaster, LimiterActsOnTheRaisedVolumeAndOnLoneLoudSamples)
{
    Rig rig;
    rig.project.masterLimiter.store (true);
    rig.project.masterVolume.store (1.0f); // 0.7 × 1.5625 = 1.09 over the ceiling
    std::vector<float> l (1024, 0.7f), r (1024, -0.2f);
    master (rig.engine, l, r);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_LE (std::abs (l[i]), 0.966f + 1e-6f) << i;
    EXPECT_NEAR (l[1000], 0.966f, 1e-5f);

    Rig lone;
    lone.project.masterLimiter.store (true);
    std::vector<float> a (2048, 0.5f), b (2048, 0.5f);
    a[500] = 1.2f;
    master (lone.engine, a, b);
    EXPECT_NEAR (a[500], 0.966f, 1e-5f);
    EXPECT_NEAR (b[500], 0.5f * 0.966f / 1.2f, 1e-5f);
    // Still recovering in the next chunk.
    const float recovery = 1.0f - std::exp (-1.0f / (0.12f * (float) kRate));
    const float gain = 1.0f - (1.0f - 0.966f / 1.2f) * std::pow (1.0f - recovery, 1000.0f - 500.0f);
    EXPECT_NEAR (a[1000] / 0.5f, gain, 1e-4f);
    EXPECT_LT (a[1000], 0.5f);
}

TEST (EngineMaster, MasterSpikesAreSilencedAndReportedAsTrackZero)
{
    Rig rig;
    rig.project.masterVolume.store (1.0f); // 900 × 1.5625 > 1000
    std::vector<float> l (512, 0.1f), r (512, 0.1f);
    l[10] = 900.0f;
    master (rig.engine, l, r);
    EXPECT_EQ (l[10], 0.0f);
    EXPECT_EQ (r[10], 0.0f);
    EXPECT_NEAR (l[11], 0.15625f, 1e-6f);
    EXPECT_EQ (rig.engine.spikeCount.load(), 1);
    EXPECT_EQ (rig.engine.spikeTrack.load(), 0);
    EXPECT_NEAR (rig.engine.spikePeak.load(), 900.0f * 1.5625f, 0.01f);

    // A NaN in the right channel alone is a spike too, and the peak meter stays a number.
    std::vector<float> l2 (512, 0.1f), r2 (512, 0.1f);
    r2[20] = std::numeric_limits<float>::quiet_NaN();
    rig.engine.masterPeakRight.exchange (0.0f);
    master (rig.engine, l2, r2);
    EXPECT_EQ (r2[20], 0.0f);
    EXPECT_EQ (rig.engine.spikeCount.load(), 2);
    EXPECT_NEAR (rig.engine.masterPeakRight.load(), 0.15625f, 1e-6f);
}

TEST (EngineMaster, MetersMoveWithTheMix)
{
    Rig rig;
    EXPECT_EQ (rig.engine.integratedLufs.load(), -100.0f);

    // 3 kHz sine, amplitude 0.1, through a playing track.
    const auto wave = brenvo::test::sine (3000.0, kRate, (int) kRate * 3, 0.1f);
    rig.addAudioTrack().clips.push_back (audioClip (makeSource (wave, wave), 0.0, 3.0));
    rig.engine.play();
    rig.run ((int) kRate * 2);

    EXPECT_NEAR (rig.engine.masterPeakLeft.exchange (0.0f), 0.1f, 1e-3f);
    EXPECT_EQ (rig.engine.masterPeakLeft.load(), 0.0f); // taken
#if BRENVO_HAVE_EBUR128
    {
        // The master passes the sine unchanged, so an independent meter on the same 2 s must agree.
        std::vector<float> interleaved;
        for (int i = 0; i < (int) kRate * 2; ++i)
            interleaved.insert (interleaved.end(), { wave[(size_t) i], wave[(size_t) i] });
        ebur128_state* st = ebur128_init (2, (unsigned long) kRate, EBUR128_MODE_I);
        ebur128_add_frames_float (st, interleaved.data(), interleaved.size() / 2);
        double reference = 0.0;
        ebur128_loudness_global (st, &reference);
        ebur128_destroy (&st);
        EXPECT_NEAR (rig.engine.integratedLufs.load(), reference, 0.1);
    }
#else
    // 0.1 amplitude on both channels is -20.7 LUFS at 1 kHz; K-weighting lifts 3 kHz by 3 … 4 dB.
    EXPECT_NEAR (rig.engine.integratedLufs.load(), -17.2f, 1.0f);
#endif
    EXPECT_GT (rig.engine.shortTermLufs.load(), -30.0f);
    EXPECT_NEAR (rig.engine.midRms.load(), 0.1f / std::sqrt (2.0f), 0.01f);

    int loudest = 0;
    for (int b = 1; b < BandMeter::numBands; ++b)
        if (rig.engine.bandLevels[(size_t) b].load() > rig.engine.bandLevels[(size_t) loudest].load())
            loudest = b;
    EXPECT_GE (loudest, 10); // 1500 … 4700 Hz
    EXPECT_LE (loudest, 12);
    EXPECT_GT (rig.engine.longTermCount.load(), 150);
    EXPECT_GT (rig.engine.trackPeakRight[0].exchange (0.0f), 0.09f);

    // Play from the start again: loudness starts over.
    rig.engine.stop();
    rig.engine.setPosition (0.0);
    rig.engine.play();
    rig.run (4800);
    EXPECT_EQ (rig.engine.integratedLufs.load(), -100.0f);
    EXPECT_LT (rig.engine.longTermCount.load(), 15);
}

// A stopped engine renders nothing, yet its spectrum must not stay drawn: the band display falls
// as over silence within about half a second, while the loudness readings, measurements of
// what played, stay.
TEST (EngineMaster, TheSpectrumFallsAfterTheStop)
{
    Rig rig;
    const auto wave = brenvo::test::sine (1000.0, kRate, (int) kRate * 3, 0.5f);
    rig.addAudioTrack().clips.push_back (audioClip (makeSource (wave, wave), 0.0, 3.0));
    rig.engine.play();
    rig.run ((int) kRate);
    rig.engine.stop();
    float loudest = 0.0f;
    for (const auto& band : rig.engine.bandLevels)
        loudest = std::max (loudest, band.load());
    ASSERT_GT (loudest, 0.1f);
    const float integrated = rig.engine.integratedLufs.load(), shortTerm = rig.engine.shortTermLufs.load();

    const auto silent = rig.run ((int) (0.6 * kRate));
    EXPECT_EQ (silent.getMagnitude (0, silent.getNumSamples()), 0.0f);
    for (int b = 0; b < BandMeter::numBands; ++b)
        EXPECT_LE (rig.engine.bandLevels[(size_t) b].load(), 0.001f) << b << ": below the meters' scale";
    rig.run ((int) kRate);
    for (int b = 0; b < BandMeter::numBands; ++b)
        EXPECT_EQ (rig.engine.bandLevels[(size_t) b].load(), 0.0f) << b << ": at rest, no more to do";
    EXPECT_EQ (rig.engine.integratedLufs.load(), integrated);
    EXPECT_EQ (rig.engine.shortTermLufs.load(), shortTerm);

    // Playing again starts from the silence, not from the spectrum at the stop.
    rig.engine.setPosition (2.9);
    rig.engine.play();
    rig.run (512);
    EXPECT_LT (rig.engine.bandLevels[8].load(), loudest);
}

TEST (EngineMaster, ReferenceReplacesTheOutputAtMatchedLoudness)
{
    // The mix (0.3) and the matched reference (0.05 × 4) differ, so the output tells which is heard.
    Rig rig;
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.3f, 2.0), 0.0, 1.0));

    rig.engine.setReferenceActive (true); // no reference: nothing happens
    EXPECT_FALSE (rig.engine.abActive.load());

    // Mono reference 3 s long; the mix has no reading yet, so it counts as -14 LUFS.
    rig.engine.setReference (constantSource (0.05f, 3.0), -34.0f); // 20 dB quieter
    EXPECT_TRUE (rig.engine.hasReference.load());
    EXPECT_GT (rig.engine.referenceBandRms[0], 0.04f); // DC lives in the lowest band
    rig.engine.setReferenceActive (true);
    EXPECT_TRUE (rig.engine.abActive.load());
    EXPECT_FLOAT_EQ (rig.engine.referenceGain.load(), 4.0f); // clamped, not 10

    rig.engine.play();
    const auto out = rig.run ((int) kRate);
    EXPECT_NEAR (out.getSample (0, 1000), 0.2f, 1e-6f); // 0.05 × 4 on both sides
    EXPECT_NEAR (out.getSample (1, 1000), 0.2f, 1e-6f);
    EXPECT_NEAR (rig.engine.masterPeakLeft.exchange (0.0f), 0.3f, 1e-6f); // the mix was measured

    // The project now ends with the reference (3 s), not the clip (1 s).
    rig.run ((int) (1.5 * kRate));
    EXPECT_TRUE (rig.engine.playing.load());

    // Switched off, the mix is heard again.
    rig.engine.setReferenceActive (false);
    const auto mixAgain = rig.playFrom (0.0, 0.1);
    EXPECT_NEAR (mixAgain.getSample (0, 1000), 0.3f, 1e-6f);

    rig.engine.setReference (nullptr, -14.0f);
    EXPECT_FALSE (rig.engine.hasReference.load());
    EXPECT_FALSE (rig.engine.abActive.load());
}
