#pragma once

#include "tune/notes/EditNote.h"
#include "tune/notes/PitchTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace brenvo
{
// The note editor's background work: the analysis of the excerpt and the renders of its notes on
// a pool of its own. Results come back on the message thread, and only while this object lives;
// a newer render request makes every older render stop early and drop its result. Destruction
// stops whatever runs (the renders poll the flags) and so never has to wait for long.
class NoteEditorJobs
{
public:
    using Buffer = juce::AudioBuffer<float>;
    using Notes = std::vector<brenvo::notes::EditNote>;
    using Track = std::shared_ptr<const brenvo::notes::PitchTrack>;
    // The track and the notes detected in it, both found on the pool.
    using AnalysisDone = std::function<void (Track, Notes detected, bool cancelled)>;
    using RenderDone = std::function<void (std::shared_ptr<const Buffer>)>;

    NoteEditorJobs (std::shared_ptr<const Buffer> excerpt, double sampleRate, double sourceStart,
                    int threads = juce::SystemStats::getNumCpus());
    ~NoteEditorJobs();

    void startAnalysis (AnalysisDone done);
    // Renders the notes for listening; returns the request's generation.
    int requestRender (Track track, const Notes& notes, RenderDone done);
    int renderCounter() const { return counter; }
    // What an apply does with its render on the pool before `done` gets it on the message
    // thread (writing it to a file); it is told when the jobs stop.
    using WorkerStep = std::function<void (const Buffer&, const brenvo::notes::ShouldStop&)>;

    // The render an apply hands on: the latest listening render when it is of the same notes,
    // else a fresh one, then `write` with it, all on the pool. `done` is not called when the
    // jobs were stopped.
    void renderForApply (Track track, const Notes& notes, RenderDone done, WorkerStep write = {});
    bool applying() const { return applyPending; }

    static std::unique_ptr<juce::AudioBuffer<float>> mixToMono (const Buffer& excerpt);

private:
    std::shared_ptr<const Buffer> excerpt;
    double sampleRate, sourceStart;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<std::atomic<int>> generation = std::make_shared<std::atomic<int>> (0);
    int counter = 0;
    bool applyPending = false;
    Notes lastRenderedNotes;
    std::shared_ptr<const Buffer> lastRender;
    juce::ThreadPool pool;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NoteEditorJobs)
};
} // namespace brenvo
