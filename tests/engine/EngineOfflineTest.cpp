#include "engine/EngineTestKit.h"
#include "engine/synth/Instrument.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

using namespace enginetest;

namespace
{
struct Collected
{
    std::vector<float> left, right;
    std::vector<int> counts;
    double lastProgress = 0.0;
};

AudioEngine::OfflineBlockCallback collectInto (Collected& c)
{
    return [&c] (const float* l, const float* r, int count, double progress) {
        c.left.insert (c.left.end(), l, l + count);
        c.right.insert (c.right.end(), r, r + count);
        c.counts.push_back (count);
        c.lastProgress = progress;
        return true;
    };
}
} // namespace

TEST (EngineOffline, RenderLengthIsTheEndPlusTheTail)
{
    enum Extra { none, midi, reverbOnMutedTrack };
    struct Case
    {
        Extra extra;
        double seconds;
    };
    const Case cases[] = { { none, 10.2 }, { midi, 11.5 }, { reverbOnMutedTrack, 13.0 } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.1f, 10.0), 0.0, 10.0));
        if (c.extra == midi)
        {
            brenvo::Clip m;
            m.midi = true;
            m.start = 1.0;
            m.length = 2.0;
            rig.addMidiTrack().clips.push_back (m);
        }
        if (c.extra == reverbOnMutedTrack)
        {
            auto& t = rig.addAudioTrack();
            t.mute = true;
            t.effects.push_back (effectSlot (4, std::make_shared<PassFx> (0, true)));
        }
        EXPECT_NEAR (rig.engine.renderLength(), c.seconds, 1e-9);
        Collected got;
        ASSERT_TRUE (rig.engine.renderOffline (kRate, collectInto (got)));
        EXPECT_EQ ((int) got.left.size(), (int) std::ceil (c.seconds * kRate)) << c.extra;
    }
}

TEST (EngineOffline, WholeProjectBlocksProgressAndMaster)
{
    Rig rig;
    // Ends at 7 s with an enabled delay-like tail: ceil(10 × 48000) = 480000 samples.
    auto& t = rig.addAudioTrack();
    t.clips.push_back (audioClip (constantSource (0.5f, 7.0), 0.0, 7.0));
    t.effects.push_back (effectSlot (2, std::make_shared<PassFx> (0, true)));
    rig.project.masterVolume.store (0.4f); // quarter gain from the first sample

    // A previous live run left a ramp state behind; the render must not ramp from it.
    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    rig.project.masterVolume.store (0.8f);
    rig.engine.processMaster (l.data(), r.data(), 512, kRate);
    rig.project.masterVolume.store (0.4f);

    Collected got;
    ASSERT_TRUE (rig.engine.renderOffline (kRate, collectInto (got)));
    EXPECT_EQ (got.left.size(), 480000u);
    ASSERT_EQ (got.counts.size(), 938u);
    EXPECT_EQ (got.counts[936], 512);
    EXPECT_EQ (got.counts.back(), 256);
    EXPECT_DOUBLE_EQ (got.lastProgress, 1.0);
    EXPECT_NEAR (got.left[0], 0.125f, 1e-4f); // the insert's 0.6667 level is 0 dB to 1e-4
    EXPECT_NEAR (got.right[(size_t) (6.9 * kRate)], 0.125f, 1e-4f);
    EXPECT_EQ (got.left[(size_t) (7.1 * kRate)], 0.0f);
}

// The master bus runs with its meters during a render, but what they measured there is no level
// of anything playing: afterwards they read as before anything played, and the next live chunk
// starts from nothing. A freeze leaves no track level behind either.
TEST (EngineOffline, RendersLeaveNoLevelOnTheMeters)
{
    Rig rig;
    auto& t = rig.addAudioTrack();
    t.clips.push_back (audioClip (constantSource (0.5f, 2.0), 0.0, 2.0));
    auto& engine = rig.engine;
    const int clears = engine.meterClears.load();

    float integratedWhileRendering = -100.0f, peakWhileRendering = 0.0f;
    ASSERT_TRUE (engine.renderOffline (kRate, [&] (const float*, const float*, int, double) {
        integratedWhileRendering = engine.integratedLufs.load();
        peakWhileRendering = std::max (peakWhileRendering, engine.masterPeakLeft.load());
        return true;
    }));
    EXPECT_GT (integratedWhileRendering, -100.0f) << "the meters ran";
    EXPECT_GT (peakWhileRendering, 0.4f);

    EXPECT_EQ (engine.meterClears.load(), clears + 1) << "the views learn to drop what they show";
    EXPECT_EQ (engine.masterPeakLeft.load(), 0.0f);
    EXPECT_EQ (engine.masterPeakRight.load(), 0.0f);
    EXPECT_EQ (engine.trackPeakLeft[0].load(), 0.0f);
    EXPECT_EQ (engine.shortTermLufs.load(), -100.0f);
    EXPECT_EQ (engine.integratedLufs.load(), -100.0f);
    EXPECT_EQ (engine.longTermCount.load(), 0);
    EXPECT_EQ (engine.midRms.load(), 0.0f);
    for (int b = 0; b < BandMeter::numBands; ++b)
    {
        EXPECT_EQ (engine.bandLevels[(size_t) b].load(), 0.0f) << b;
        EXPECT_EQ (engine.longTermBandRms[(size_t) b].load(), 0.0f) << b;
    }

    // A stopped engine's next chunk is silence: the band display starts again from nothing.
    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    engine.processMaster (l.data(), r.data(), 512, kRate);
    for (int b = 0; b < BandMeter::numBands; ++b)
        EXPECT_EQ (engine.bandLevels[(size_t) b].load(), 0.0f) << b;
    EXPECT_EQ (engine.integratedLufs.load(), -100.0f);
    EXPECT_EQ (engine.longTermCount.load(), 1);

    float trackPeakWhileFreezing = 0.0f;
    ASSERT_TRUE (engine.renderTrackOffline (0, kRate, [&] (const float*, const float*, int, double) {
        trackPeakWhileFreezing = std::max (trackPeakWhileFreezing, engine.trackPeakLeft[0].load());
        return true;
    }));
    EXPECT_GT (trackPeakWhileFreezing, 0.4f);
    EXPECT_EQ (engine.trackPeakLeft[0].load(), 0.0f);
    EXPECT_EQ (engine.trackPeakRight[0].load(), 0.0f);
}

// Between a MIDI track's note events an offline render skips the scan of its notes; it must still
// play what live playback plays, however the notes are stored and wherever the clips lie.
TEST (EngineOffline, MidiTracksPlayEveryNoteLivePlaybackPlays)
{
    Rig rig;
    auto& track = rig.addMidiTrack (brenvo::Instrument::synth, 0.7f);
    const auto midiClip = [] (int id, double start, double length, double offset, std::vector<brenvo::ClipNote> notes) {
        brenvo::Clip c;
        c.id = id;
        c.midi = true;
        c.start = start;
        c.length = length;
        c.offset = offset;
        c.notes = std::move (notes);
        return c;
    };
    // Stored out of order: a long note whose end follows three short notes (two in neighbouring
    // blocks), a note before the clip's content and one past its end, one cut by the clip's end.
    // Then a muted clip and, after a gap, a clip whose notes overlap. No event lies on a sample
    // boundary, where live playback's summed block times could round it to the other sample.
    track.clips.push_back (midiClip (1, 0.1, 2.00003, 0.25,
                                     { { 10, 1.7003, 0.2, 67, 90 }, { 11, 0.3001, 1.6, 48, 100 }, { 12, 0.9002, 0.1, 72, 80 }, { 16, 0.9115, 0.0503, 74, 90 },
                                       { 13, 0.1, 0.5, 60, 100 }, { 14, 2.4, 0.3, 62, 100 }, { 15, 2.1004, 1.0, 55, 70 } }));
    auto muted = midiClip (2, 2.3, 0.5, 0.0, { { 20, 0.1002, 0.2, 76, 100 } });
    muted.muted = true;
    track.clips.push_back (muted);
    track.clips.push_back (midiClip (3, 3.00001, 1.0, 0.0, { { 30, 0.5006, 0.3, 69, 100 }, { 31, 0.0007, 0.8, 64, 110 } }));

    Collected offline;
    ASSERT_TRUE (rig.engine.renderOffline (kRate, collectInto (offline)));
    const auto live = rig.playFrom (0.0, (double) offline.left.size() / kRate);
    ASSERT_EQ ((size_t) live.getNumSamples(), offline.left.size());

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& rendered = ch == 0 ? offline.left : offline.right;
        int firstDifference = -1;
        for (int i = 0; i < live.getNumSamples() && firstDifference < 0; ++i)
            if (rendered[(size_t) i] != live.getSample (ch, i))
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "channel " << ch << " differs from " << firstDifference / kRate << " s";
    }
    // Both play the last clip.
    EXPECT_GT (brenvo::test::peakOf (offline.left.data() + (size_t) (3.1 * kRate), (int) (0.3 * kRate)), 0.05f);
}

TEST (EngineOffline, RefusalsAndCancel)
{
    Rig empty;
    empty.addAudioTrack();
    int calls = 0;
    auto counter = [&calls] (const float*, const float*, int, double) { return ++calls < 3; };
    EXPECT_FALSE (empty.engine.renderOffline (kRate, counter));
    EXPECT_FALSE (empty.engine.renderTrackOffline (0, kRate, counter)); // track without clips
    EXPECT_FALSE (empty.engine.renderTrackOffline (5, kRate, counter));
    EXPECT_FALSE (empty.engine.renderTrackOffline (-1, kRate, counter));
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (empty.engine.renderLength(), 0.0);

    Rig rig;
    rig.addAudioTrack().clips.push_back (audioClip (constantSource (0.1f, 2.0), 0.0, 2.0));
    EXPECT_FALSE (rig.engine.renderOffline (kRate, counter));
    EXPECT_EQ (calls, 3);
    calls = 0;
    EXPECT_FALSE (rig.engine.renderTrackOffline (0, kRate, counter));
    EXPECT_EQ (calls, 3);
}

TEST (EngineOffline, FreezeRendersOneTrackCentredAndRestoresEverything)
{
    Rig rig;
    rig.project.masterVolume.store (0.4f); // the master bus is not part of a freeze
    auto& other = rig.addAudioTrack();
    other.clips.push_back (audioClip (constantSource (0.3f, 3.0), 0.0, 3.0));

    auto& t = rig.addAudioTrack (0.5f);
    t.pan = -1.0f;
    t.solo = true;
    t.mute = true;
    t.autoVolume = { { 0.0, 0.1f, 0 } };
    t.autoLanes.push_back ({ 1, 0, { { 0.0, 0.0f, 0 } } }); // pan lane: hard left
    t.effects.push_back (effectSlot (8, std::make_shared<PassFx>()));
    t.autoLanes.push_back ({ 3, 8, { { 0.0, 0.6667f, 0 } } }); // effect automation stays
    t.clips.push_back (audioClip (constantSource (0.2f, 2.0), 0.5, 1.0));
    const int uid = t.uid;

    // The message thread reads the tracks unlocked meanwhile: the render must not write them.
    Collected got;
    auto collect = collectInto (got);
    int changedBlocks = 0;
    ASSERT_TRUE (rig.engine.renderTrackOffline (1, kRate, [&] (const float* l, const float* r, int n, double p) {
        const auto& now = rig.project.tracks[1];
        changedBlocks += (now.volume != 0.5f || now.pan != -1.0f || ! now.mute || ! now.solo || now.autoVolume.size() != 1u
                          || now.autoLanes.size() != 2u || rig.project.tracks[0].mute) ? 1 : 0;
        return collect (l, r, n, p);
    }));
    EXPECT_EQ (changedBlocks, 0);
    EXPECT_EQ (got.left.size(), (size_t) std::ceil (1.7 * kRate)); // its own end + 0.2 s
    EXPECT_EQ (got.left[(size_t) (0.4 * kRate)], 0.0f);
    EXPECT_NEAR (got.left[(size_t) kRate], 0.2f, 1e-4f);   // volume 1, centred, no master
    EXPECT_NEAR (got.right[(size_t) kRate], 0.2f, 1e-4f);

    const auto& after = rig.project.tracks[1];
    EXPECT_EQ (after.uid, uid);
    EXPECT_EQ (after.volume, 0.5f);
    EXPECT_EQ (after.pan, -1.0f);
    EXPECT_TRUE (after.solo);
    EXPECT_TRUE (after.mute);
    EXPECT_EQ (after.autoVolume.size(), 1u);
    EXPECT_EQ (after.autoLanes.size(), 2u);
    EXPECT_FALSE (rig.project.tracks[0].mute);
    EXPECT_FALSE (rig.project.tracks[0].solo);
}

#if defined(__x86_64__) || defined(_M_X64)
namespace
{
// Notes whether flush-to-zero and denormals-are-zero were on while it processed.
class FlushProbeFx : public brenvo::EffectProcessor
{
public:
    FlushProbeFx() : EffectProcessor (brenvo::EffectType::eq) {}
    void prepare (double, int) override {}
    void reset() override {}
    void process (float*, float*, int, const float*) override
    {
        ++blocks;
        flushedBlocks += (_mm_getcsr() & 0x8040u) == 0x8040u ? 1 : 0;
    }
    int blocks = 0, flushedBlocks = 0;
};
} // namespace

TEST (EngineOffline, RendersFlushDenormalsOnTheirThreadAndRestoreItsMode)
{
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved & ~0x8040u); // a thread that never set them, as the export thread

    Rig rig;
    auto probe = std::make_shared<FlushProbeFx>();
    auto& t = rig.addAudioTrack();
    t.clips.push_back (audioClip (constantSource (0.2f, 1.0), 0.0, 1.0));
    t.effects.push_back (effectSlot (3, probe));

    Collected got;
    EXPECT_TRUE (rig.engine.renderOffline (kRate, collectInto (got)));
    EXPECT_TRUE (rig.engine.renderTrackOffline (0, kRate, nullptr));
    const unsigned int after = _mm_getcsr();
    _mm_setcsr (saved);

    EXPECT_GT (probe->blocks, 100);
    EXPECT_EQ (probe->flushedBlocks, probe->blocks);
    EXPECT_EQ (after & 0x8040u, 0u); // the caller's mode is back
}
#endif
