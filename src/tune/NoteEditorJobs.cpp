#include "tune/NoteEditorJobs.h"

#include "tune/NoteEditModel.h"
#include "tune/notes/NoteRender.h"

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
    generation->store (-1);
    pool.removeAllJobs (true, 2000);
}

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
    juce::WeakReference<NoteEditorJobs> self (this);
    pool.addJob ([self, done = std::move (done), audio = excerpt, rate = sampleRate, start = sourceStart,
                  stop = cancel]() mutable
    {
        std::shared_ptr<const brenvo::notes::PitchTrack> track;
        if (audio != nullptr && audio->getNumSamples() > 0)
        {
            const auto mono = mixToMono (*audio);
            track = std::make_shared<brenvo::notes::PitchTrack> (brenvo::notes::analyseClip (
                mono->getReadPointer (0), mono->getNumSamples(), rate, start, [stop] { return stop->load(); }));
        }
        const bool cancelled = stop->load();
        juce::MessageManager::callAsync ([self, done, track, cancelled]
        {
            if (self != nullptr)
                done (track, cancelled);
        });
    });
}

int NoteEditorJobs::requestRender (Track track, const Notes& notes, RenderDone done)
{
    if (track == nullptr || excerpt == nullptr)
        return counter;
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
            if (self == nullptr || self->counter != g)
                return;
            self->lastRender = result;
            self->lastRenderedNotes = notes;
            done (result);
        });
    });
    return g;
}

void NoteEditorJobs::renderForApply (Track track, const Notes& notes, RenderDone done)
{
    if (applyPending || track == nullptr || excerpt == nullptr)
        return;
    if (lastRender != nullptr && NoteEditModel::sameNotes (lastRenderedNotes, notes))
    {
        done (lastRender);
        return;
    }
    applyPending = true;
    juce::WeakReference<NoteEditorJobs> self (this);
    pool.addJob ([self, stop = cancel, audio = excerpt, rate = sampleRate, start = sourceStart, track, notes,
                  done = std::move (done)]
    {
        auto result = std::make_shared<const Buffer> (
            brenvo::notes::renderEdits (*audio, rate, start, *track, notes, [stop] { return stop->load(); }));
        if (stop->load())
            return;
        juce::MessageManager::callAsync ([self, result, done]
        {
            if (self == nullptr)
                return;
            self->applyPending = false;
            done (result);
        });
    });
}
} // namespace brenvo
