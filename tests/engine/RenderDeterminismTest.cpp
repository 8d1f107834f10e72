// Offline renders are repeatable: an export measures in one pass and writes in another, and
// both must hear the same song, or a loudness-normalised file can pass its peak ceiling.

#include "engine/EngineTestKit.h"
#include "engine/ExportJob.h"
#include "engine/SongKit.h"

#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace enginetest;

namespace
{
struct Rendered
{
    std::vector<float> left, right;
};

Rendered renderSong (AudioEngine& engine)
{
    Rendered r;
    EXPECT_TRUE (engine.renderOffline (kRate, [&r] (const float* l, const float* rr, int n, double) {
        r.left.insert (r.left.end(), l, l + n);
        r.right.insert (r.right.end(), rr, rr + n);
        return true;
    }));
    return r;
}

Rendered freezeTrack (AudioEngine& engine, int index)
{
    Rendered r;
    EXPECT_TRUE (engine.renderTrackOffline (index, kRate, [&r] (const float* l, const float* rr, int n, double) {
        r.left.insert (r.left.end(), l, l + n);
        r.right.insert (r.right.end(), rr, rr + n);
        return true;
    }));
    return r;
}

// Index of the first sample that differs (either side), -1 when the renders are bit-identical.
long firstDifference (const Rendered& a, const Rendered& b)
{
    if (a.left.size() != b.left.size())
        return 0;
    for (size_t i = 0; i < a.left.size(); ++i)
        if (std::memcmp (&a.left[i], &b.left[i], sizeof (float)) != 0 || std::memcmp (&a.right[i], &b.right[i], sizeof (float)) != 0)
            return (long) i;
    return -1;
}
} // namespace

TEST (RenderDeterminism, EveryInstrumentAndEffectRendersBitIdenticallyTwice)
{
    Rig rig;
    songkit::buildEveryProcessorSong (rig.project, songkit::voiceSource (2.5, kRate));
    rig.project.masterLimiter.store (true);

    // Live playback from elsewhere in between: whatever it leaves behind must not reach a render.
    const auto playElsewhere = [&rig] {
        rig.playFrom (1.3, 0.5);
        rig.engine.playing.store (false);
    };

    const auto first = renderSong (rig.engine);
    ASSERT_GT (first.left.size(), (size_t) kRate * 3);
    EXPECT_GT (brenvo::test::peakOf (first.left.data(), (int) first.left.size()), 0.1f);
    playElsewhere();
    const auto second = renderSong (rig.engine);
    EXPECT_EQ (firstDifference (first, second), -1);

    // Each track alone, as a freeze renders it, is just as repeatable.
    for (int k = 0; k < (int) rig.project.tracks.size(); ++k)
    {
        const auto a = freezeTrack (rig.engine, k);
        playElsewhere();
        const auto b = freezeTrack (rig.engine, k);
        EXPECT_EQ (firstDifference (a, b), -1) << "track " << k;
    }
}

namespace
{
// A generated beat or riff on the drum kit or the plucked string, the master limiter off.
void buildPercussiveSong (brenvo::Project& p, int seed)
{
    juce::Random random (seed);
    p.tracks.clear();
    p.masterLimiter.store (false);

    const int kinds = seed % 3; // 0 drums, 1 pluck, 2 both
    for (int k = 0; k < 2; ++k)
    {
        if ((kinds == 0 && k == 1) || (kinds == 1 && k == 0))
            continue;
        const bool drums = k == 0;
        auto t = p.createMidiTrack ((int) p.tracks.size() + 1, drums ? brenvo::Instrument::drums : brenvo::Instrument::pluck);
        t.volume = 0.6f + 0.4f * random.nextFloat();
        t.instrument->tone.store (random.nextFloat());
        t.instrument->release.store (random.nextFloat());

        brenvo::Clip clip;
        clip.id = ++p.nextId;
        clip.midi = true;
        clip.length = 3.0;
        const double step = 0.08 + 0.12 * random.nextDouble();
        for (double time = 0.0; time < 2.8; time += step)
        {
            if (random.nextFloat() < 0.25f)
                continue;
            const auto& kit = brenvo::drumMap();
            const int pitch = drums ? kit[(size_t) random.nextInt ((int) kit.size())].note : 40 + random.nextInt (36);
            clip.notes.push_back ({ ++p.nextId, time, step * 0.9, pitch, 40 + random.nextInt (88) });
        }
        t.clips.push_back (clip);
        p.tracks.push_back (std::move (t));
    }
}

bool waitUntilFinished (ExportJob& job)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! job.finished.load())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return job.stopThread (30000);
}
} // namespace

TEST (RenderDeterminism, NormalisedDrumAndPluckExportsKeepTheirPeakAtMinusOneDbfs)
{
    // Loud targets, so that the peak ceiling and not the target decides the gain: the ceiling is
    // worked out from the measuring pass and holds only if the writing pass renders the same.
    const float targets[] = { -6.0f, -8.0f, -10.0f, -12.0f };
    const auto folder = brenvo::test::freshFolder ("peaks");
    constexpr int projects = 36;
    int over = 0;

    std::printf ("project  kind   target  measured  gain dB  limited  peak dBFS\n");
    for (int seed = 0; seed < projects; ++seed)
    {
        Rig rig;
        buildPercussiveSong (rig.project, seed);
        const float target = targets[seed % 4];
        const auto file = folder.getChildFile ("beat" + juce::String (seed) + ".wav");

        ExportJob job (&rig.engine, file, 0, true, target);
        job.startThread();
        ASSERT_TRUE (waitUntilFinished (job));
        ASSERT_FALSE (job.failed.load()) << job.getErrorText();

        juce::AudioBuffer<float> audio;
        double fileRate = 0.0;
        ASSERT_TRUE (brenvo::test::readWav (file, audio, fileRate));
        const float peak = std::max (audio.getMagnitude (0, 0, audio.getNumSamples()), audio.getMagnitude (1, 0, audio.getNumSamples()));
        const double peakDb = brenvo::test::toDb (peak);
        // Up to half a step of the 24-bit file above the ceiling is the file's rounding.
        const bool tooHot = peak > std::pow (10.0f, -0.05f) + 0.5f / 8388608.0f;
        over += tooHot ? 1 : 0;

        const char* kinds[] = { "drums", "pluck", "both" };
        std::printf ("%7d  %-5s  %6.1f  %8.2f  %7.2f  %-7s  %9.4f%s\n", seed, kinds[seed % 3], target,
                     job.measuredLufs.load(), job.appliedGainDb.load(), job.gainLimited.load() ? "yes" : "no", peakDb,
                     tooHot ? "  OVER" : "");
        EXPECT_FALSE (tooHot) << "project " << seed << " peaks at " << peakDb << " dBFS";
    }
    std::printf ("%d of %d exports above -1 dBFS\n", over, projects);
}
