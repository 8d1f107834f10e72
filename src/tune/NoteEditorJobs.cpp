/*
 * Runs analysis and rendering on a private thread pool and posts the results to the message
 * thread. Jobs own shared copies of what they read and hold only a weak reference to this object,
 * which is tested in the posted callback. Two shared flags stop work: `cancel` ends the analysis
 * and applies, `generation` ends listening renders that a newer request has overtaken. A finished
 * listening render is kept with its notes, so that an apply of the same notes can reuse it.
 */
#include "tune/NoteEditorJobs.h"

#include "tune/NoteEditModel.h"
#include "tune/notes/NoteDetection.h"
#include "tune/notes/NoteRender.h"

#include <atomic>

namespace brenvo
{
NoteEditorJobs::NoteEditorJobs (std::shared_ptr<const Buffer> excerptIn, double rate, double start, int threads)
    : excerpt (std::move (excerptIn)), sampleRate (rate), sourceStart (start), pool (std::max (threads, 1))
{
}

NoteEditorJobs::~NoteEditorJobs()
{
    // Every job polls these, so the wait below is short; a thread is never killed.
    cancel->store (true);
    // Request numbers start at 1, so -1 matches no render and each of them sees itself as
    // outdated.
    generation->store (-1);
    pool.removeAllJobs (true, 2000);
}

// Averages the channels: samples 0.8 and 0.4 give 0.6. Without channels the gain is 0 and the
// result is silence.
std::unique_ptr<juce::AudioBuffer<float>> NoteEditorJobs::mixToMono (const Buffer& in)
{
    auto mono = std::make_unique<Buffer> (1, in.getNumSamples());
    mono->clear();
    const auto gain = in.getNumChannels() > 0 ? 1.0f / (float) in.getNumChannels() : 0.0f;
    for (int c = 0; c < in.getNumChannels(); ++c)
        mono->addFrom (0, 0, in, c, 0, in.getNumSamples(), gain);
    return mono;
}

void NoteEditorJobs::startAnalysis (AnalysisDone done)
{
    // The frames are measured in chunks on every thread of the pool. The first job prepares the
    // excerpt while the others wait for it (the pool starts jobs in order, so it never waits
    // itself); the last chunk to finish completes the track and reports it.
    struct Run
    {
        std::unique_ptr<brenvo::notes::PitchAnalysis> analysis;
        // Manual reset: one signal releases the waiting jobs and also those that start waiting
        // later.
        juce::WaitableEvent prepared { true };
        std::atomic<int> remaining { 0 };
    };
    const double seconds = excerpt != nullptr && sampleRate > 0.0 ? excerpt->getNumSamples() / sampleRate : 0.0;
    // One chunk per two seconds, from 1 up to four per thread: 10 s give 5 chunks, and 100 s on 8
    // threads give 32 instead of 50. Even an empty excerpt gets one job, so `done` is still
    // reported.
    const int chunks = juce::jlimit (1, 4 * pool.getNumThreads(), (int) (seconds / 2.0));
    auto run = std::make_shared<Run>();
    run->remaining = chunks;

    juce::WeakReference<NoteEditorJobs> self (this);
    for (int chunk = 0; chunk < chunks; ++chunk)
        pool.addJob ([self, done, run, chunk, chunks, audio = excerpt, rate = sampleRate, start = sourceStart, stop = cancel]
        {
            const brenvo::notes::ShouldStop stopped = [stop] { return stop->load(); };
            if (chunk == 0)
            {
                if (audio != nullptr && audio->getNumSamples() > 0)
                {
                    const auto mono = mixToMono (*audio);
                    run->analysis = std::make_unique<brenvo::notes::PitchAnalysis> (mono->getReadPointer (0),
                                                                                     mono->getNumSamples(), rate, start);
                }
                // Signalled even when there was nothing to analyse, or the other chunks would wait
                // until the jobs are stopped.
                run->prepared.signal();
            }
            else
                while (! run->prepared.wait (10) && ! stopped()) {}

            if (! stopped() && run->analysis != nullptr) // stopped, a waiting job may not have seen it made
            {
                // Neighbouring chunks share their bounds, so no frame is missed or measured twice:
                // 1000 frames in 3 chunks split at 333 and 666. The 64-bit product cannot overflow
                // on long clips.
                const auto frames = (juce::int64) run->analysis->frames();
                run->analysis->measure ((int) (frames * chunk / chunks), (int) (frames * (chunk + 1) / chunks), stopped);
            }
            // Cancelled chunks count down too, so exactly one job gets past this line, after the
            // others have finished measuring.
            if (--run->remaining > 0)
                return;

            const bool cancelled = stopped();
            std::shared_ptr<const brenvo::notes::PitchTrack> track;
            Notes detected;
            if (! cancelled && run->analysis != nullptr)
            {
                track = std::make_shared<brenvo::notes::PitchTrack> (run->analysis->finish());
                detected = brenvo::notes::detectNotes (*track);
            }
            juce::MessageManager::callAsync ([self, done, track, detected = std::move (detected), cancelled]
            {
                if (self != nullptr)
                    done (track, detected, cancelled);
            });
        });
}

int NoteEditorJobs::requestRender (Track track, const Notes& notes, RenderDone done)
{
    if (track == nullptr || excerpt == nullptr)
        return counter;
    // The counter belongs to the calling thread, and `generation` is its copy for the workers.
    // Storing the new number makes older renders stop.
    const int g = ++counter;
    generation->store (g);
    juce::WeakReference<NoteEditorJobs> self (this);
    pool.addJob ([self, g, gen = generation, audio = excerpt, rate = sampleRate, start = sourceStart, track, notes,
                  done = std::move (done)]() mutable
    {
        if (gen->load() != g)
            return;
        auto result = std::make_shared<const Buffer> (brenvo::notes::renderEdits (
            *audio, rate, start, *track, notes, [gen, g] { return gen->load() != g; }));
        if (gen->load() != g)
            return;
        juce::MessageManager::callAsync ([self, g, result, notes = std::move (notes), done]
        {
            // A newer request may have come in while this callback was queued, so the number is
            // checked once more.
            if (self == nullptr || self->counter != g)
                return;
            self->lastRender = result;
            self->lastRenderedNotes = notes;
            done (result);
        });
    });
    return g;
}

void NoteEditorJobs::renderForApply (Track track, const Notes& notes, RenderDone done, WorkerStep write)
{
    if (applyPending || track == nullptr || excerpt == nullptr)
        return;
    std::shared_ptr<const Buffer> reused;
    if (lastRender != nullptr && NoteEditModel::sameNotes (lastRenderedNotes, notes))
        reused = lastRender;
    applyPending = true;
    juce::WeakReference<NoteEditorJobs> self (this);
    // Watches `cancel` and not `generation`, so a new listening render does not break off an
    // apply.
    pool.addJob ([self, stop = cancel, audio = excerpt, rate = sampleRate, start = sourceStart, track, notes, reused,
                  done = std::move (done), write = std::move (write)]
    {
        const brenvo::notes::ShouldStop stopped = [stop] { return stop->load(); };
        auto result = reused != nullptr ? reused
                                        : std::make_shared<const Buffer> (brenvo::notes::renderEdits (
                                              *audio, rate, start, *track, notes, stopped));
        if (stopped())
            return;
        if (write)
            write (*result, stopped);
        if (stopped())
            return;
        juce::MessageManager::callAsync ([self, result, done]
        {
            if (self == nullptr)
                return;
            // Cleared before `done`, which may therefore start another apply.
            self->applyPending = false;
            done (result);
        });
    });
}
} // namespace brenvo
