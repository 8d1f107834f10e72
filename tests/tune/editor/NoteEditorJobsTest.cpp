// The note editor's background jobs with a real message loop and no window.

#include "EditorTestKit.h"
#include "tune/NoteEditModel.h"
#include "tune/NoteEditorJobs.h"
#include "tune/notes/NoteDetection.h"
#include "tune/notes/SungFixture.h"

#include <gtest/gtest.h>

#include <atomic>

using brenvo::NoteEditorJobs;

namespace
{
using brenvo::test::pumpFor;
using brenvo::test::pumpUntil;
inline std::shared_ptr<juce::AudioBuffer<float>> excerpt (double seconds) { return brenvo::test::sungExcerpt (seconds); }

struct Analysed
{
    NoteEditorJobs::Track track;
    std::vector<brenvo::notes::EditNote> notes;
};

Analysed analyse (NoteEditorJobs& jobs)
{
    Analysed a;
    bool done = false;
    jobs.startAnalysis ([&] (NoteEditorJobs::Track t, const NoteEditorJobs::Notes& detected, bool)
    {
        a.track = t;
        a.notes = detected;
        done = true;
    });
    EXPECT_TRUE (pumpUntil ([&] { return done; }));
    return a;
}
} // namespace

TEST (NoteEditorJobs, BurstOfRequestsDeliversOnlyTheLatestRender)
{
    const auto audio = excerpt (6.0);
    NoteEditorJobs jobs (audio, 44100.0, 2.0, 2);
    auto a = analyse (jobs);
    ASSERT_NE (a.track, nullptr);
    ASSERT_FALSE (a.notes.empty());
    EXPECT_DOUBLE_EQ (a.track->startTime, 2.0);

    auto shifted = a.notes;
    for (auto& n : shifted)
        n.targetPitch += 1.0f;
    std::vector<int> delivered;
    std::shared_ptr<const juce::AudioBuffer<float>> latest;
    for (int k = 0; k < 3; ++k)
        jobs.requestRender (a.track, k == 2 ? shifted : a.notes,
                            [&, k] (std::shared_ptr<const juce::AudioBuffer<float>> r)
                            {
                                delivered.push_back (k);
                                latest = r;
                                EXPECT_EQ (r->getNumChannels(), 2);
                                EXPECT_EQ (r->getNumSamples(), audio->getNumSamples());
                            });
    ASSERT_TRUE (pumpUntil ([&] { return ! delivered.empty(); }));
    pumpFor (300);
    EXPECT_EQ (delivered, std::vector<int> { 2 });
    EXPECT_EQ (jobs.renderCounter(), 3);

    // The apply reuses the finished render of the same notes and hands it to its write step on
    // the pool before the message thread gets it...
    std::shared_ptr<const juce::AudioBuffer<float>> reused, fresh;
    const juce::AudioBuffer<float>* written = nullptr;
    std::atomic<bool> writtenOnMessageThread { true };
    jobs.renderForApply (a.track, shifted, [&] (auto r) { reused = r; },
                         [&] (const juce::AudioBuffer<float>& r, const brenvo::notes::ShouldStop&)
                         {
                             written = &r;
                             writtenOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                         });
    ASSERT_TRUE (pumpUntil ([&] { return reused != nullptr; }));
    EXPECT_EQ (reused, latest);
    EXPECT_EQ (written, reused.get());
    EXPECT_FALSE (writtenOnMessageThread.load());
    // ...and renders other notes on the pool, the message thread staying free meanwhile.
    jobs.renderForApply (a.track, a.notes, [&] (auto r) { fresh = r; });
    EXPECT_TRUE (jobs.applying());
    bool second = false; // clicks while an apply renders are ignored
    jobs.renderForApply (a.track, shifted, [&] (auto) { second = true; });
    ASSERT_TRUE (pumpUntil ([&] { return fresh != nullptr; }));
    EXPECT_FALSE (second);
    EXPECT_FALSE (jobs.applying());
    EXPECT_NE (fresh, reused);
    EXPECT_EQ (fresh->getNumChannels(), 2);
    EXPECT_EQ (fresh->getNumSamples(), audio->getNumSamples());
}

TEST (NoteEditorJobs, ClosingMidRenderStopsQuicklyAndPostsNothing)
{
    const auto audio = excerpt (120.0);
    auto jobs = std::make_unique<NoteEditorJobs> (audio, 44100.0, 0.0, 2);
    auto a = analyse (*jobs);
    ASSERT_FALSE (a.notes.empty());
    for (auto& n : a.notes)
        n.targetPitch += 2.0f;
    a.notes[0].lengthFactor = 1.1f; // the time warp runs too

    bool delivered = false, applied = false;
    jobs->requestRender (a.track, a.notes, [&] (auto) { delivered = true; });
    a.notes[0].targetPitch += 1.0f;
    jobs->renderForApply (a.track, a.notes, [&] (auto) { applied = true; });
    juce::Thread::sleep (30); // both renders are under way

    const auto before = juce::Time::getMillisecondCounterHiRes();
    jobs.reset();
    // Below the pool's own 2 s wait, which an unstoppable render always runs into; a busy
    // machine has all the rest (an idle one needs a few milliseconds, a loaded one up to about
    // 0.6 s; the speed belongs in a benchmark).
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1950.0);
    pumpFor (200);
    EXPECT_FALSE (delivered);
    EXPECT_FALSE (applied);
}

TEST (NoteEditorJobs, ClosingDuringAnalysisNeverReports)
{
    bool reported = false;
    {
        NoteEditorJobs jobs (excerpt (60.0), 44100.0, 0.0, 1);
        jobs.startAnalysis ([&] (auto, auto, bool) { reported = true; });
        juce::Thread::sleep (50);
    }
    pumpFor (200);
    EXPECT_FALSE (reported);

    NoteEditorJobs none (nullptr, 44100.0, 0.0, 1);
    bool done = false;
    none.startAnalysis ([&] (NoteEditorJobs::Track t, const NoteEditorJobs::Notes& detected, bool) { done = t == nullptr && detected.empty(); });
    EXPECT_TRUE (pumpUntil ([&] { return done; }));
}

// The analysis measured in chunks on the pool's threads gives the one-pass track to the last
// bit, and the notes the pool detects in it are the one pass's, also across the chunks' edges.
TEST (NoteEditorJobs, AnalysisSplitOverThePoolEqualsOnePass)
{
    const auto audio = excerpt (40.0);
    const auto mono = NoteEditorJobs::mixToMono (*audio);
    const auto one = brenvo::notes::analyseClip (mono->getReadPointer (0), mono->getNumSamples(), 44100.0, 2.0);
    const auto oneNotes = brenvo::notes::detectNotes (one);
    ASSERT_GT (oneNotes.size(), 20u);
    for (int threads : { 1, 3, 8 })
    {
        NoteEditorJobs jobs (audio, 44100.0, 2.0, threads);
        const auto a = analyse (jobs);
        ASSERT_NE (a.track, nullptr) << threads;
        EXPECT_EQ (a.track->startTime, one.startTime);
        EXPECT_EQ (a.track->hop, one.hop);
        EXPECT_TRUE (a.track->pitch == one.pitch) << threads << " threads";
        EXPECT_TRUE (a.track->smoothPitch == one.smoothPitch) << threads << " threads";
        EXPECT_TRUE (a.track->level == one.level) << threads << " threads";
        EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (a.notes, oneNotes)) << threads << " threads";
    }
}
