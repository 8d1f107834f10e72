// Freezing a track and retiming a clip: both render on a worker behind a JobOverlay, and the
// message thread applies the result to the track and clip found again by id.
#include "app/MainComponent.h"

#include "app/JobOverlay.h"
#include "arrangement/RenderEdits.h"
#include "engine/RenderedWav.h"
#include "engine/TempoPitch.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include <algorithm>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// What a render job hands to the message thread. A file it wrote that nobody took (cancelled,
// the track or clip gone, the dialog replaced) is removed with it.
struct RenderOutcome
{
    std::shared_ptr<brenvo::Source> source;
    juce::String error;
    bool empty = false;
    bool taken = false;

    ~RenderOutcome()
    {
        if (! taken && source != nullptr)
            source->file.removeFile();
    }
};
} // namespace

void MainComponent::freezeTrack (int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= (int) project.tracks.size())
        return;
    const int trackUid = project.tracks[(size_t) trackIndex].uid;
    // A take running now ends as Stop ends it, kept in the song (and frozen with its track), before
    // the transport stops. When the take had something to say, that stays in view: no freeze.
    endRecordings();
    trackIndex = trackIndexOf (trackUid);
    if (trackIndex < 0 || overlay != nullptr)
        return;
    engine.playing.store (false);

    const auto& track = project.tracks[(size_t) trackIndex];
    const double rate = std::max (engine.sampleRate.load(), 8000.0);
    const auto folder = brenvo::frozenTracksFolder();
    const auto stem = getSongName() + "_" + track.name;
    auto outcome = std::make_shared<RenderOutcome>();

    auto work = [core = core, trackUid, rate, folder, stem, outcome] (const JobOverlay::Progress& progress) {
        auto* engine = &core->engine;
        // Renders that a killed run left half written are hundreds of megabytes each.
        brenvo::removeStaleTemporariesIn (folder);
        brenvo::FrozenAudio audio;
        bool cancelled = false;
        const bool rendered = engine->renderTrackOfflineById (trackUid, rate, [&] (const float* l, const float* r, int n, double done) {
            brenvo::appendFrozenBlock (audio, l, r, n, done);
            cancelled = ! progress (0.9 * done);
            return ! cancelled;
        });
        if (cancelled)
            return;
        if (! rendered || audio.length == 0)
        {
            outcome->empty = true;
            return;
        }

        // Written straight from where the render collected it, and loaded back into that memory.
        const int kept = brenvo::frozenLength (audio, rate);
        folder.createDirectory();
        auto target = brenvo::platform::freeChildFileNamed (folder, stem, ".wav", true);
        if (target == juce::File())
            target = brenvo::platform::freeChildFileNamed (folder, cz ("stopa"), ".wav", true);
        // A stop while it writes leaves no file and no error.
        if (! writeRenderedWav (audio.buffer, kept, rate, target, outcome->error, [&progress] { return ! progress (0.9); }))
            return;
        if (! progress (0.95))
        {
            target.deleteFile();
            return;
        }
        juce::String loadError;
        outcome->source = brenvo::loadSource (engine->formatManager, brenvo::BytePath::of (target), loadError, std::move (audio.buffer));
        if (outcome->source == nullptr)
            outcome->error = cz ("Zmrazený zvuk se nepodařilo načíst.");
    };

    juce::Component::SafePointer<MainComponent> self (this);
    showJob (std::make_unique<JobOverlay> (cz ("Zmrazuji stopu…"), std::move (work), [self, trackUid, outcome] (bool cancelled) {
        if (self == nullptr)
            return;
        self->closeOverlay();
        if (cancelled)
            return;
        if (outcome->empty)
        {
            self->showMessage (cz ("Stopa se nedá zmrazit"),
                               cz ("Stopa je prázdná. Zmrazit jde jen stopa, na které je nějaký zvuk nebo MIDI."), {});
            return;
        }
        if (outcome->error.isNotEmpty())
        {
            self->showMessage (cz ("Zmrazení se nepovedlo"), outcome->error, {});
            return;
        }

        const int index = self->trackIndexOf (trackUid);
        if (index < 0 || outcome->source == nullptr)
            return; // the track went while the render ran (an undo): the file goes with the outcome

        outcome->taken = true;
        self->freezeTrackEdit (index, outcome->source);
        self->unsavedChanges = true;
        self->timeline.view.selectedTrack = (int) self->project.tracks.size() - 1;
        self->timeline.view.scrollY = 1000000.0f;
        self->clampScroll();
        self->repaint();
    }), WindowLifecycle::JobKind::other);
}

void MainComponent::freezeTrackEdit (int frozenIndex, std::shared_ptr<brenvo::Source> source)
{
    pushUndo();
    const brenvo::ScopedLock hold (project.lock);
    brenvo::freezeTrackEdit (project, frozenIndex, std::move (source));
}

void MainComponent::changeClipTempoPitch (ClipRef ref, double tempoFactor, double semitones)
{
    const auto* clip = timeline.findClip (ref);
    if (clip == nullptr || clip->midi || clip->source == nullptr || clip->locked)
        return;

    const int trackUid = project.tracks[(size_t) ref.track].uid;
    const int clipId = clip->id;
    auto source = clip->source;
    const double offset = clip->offset, length = clip->length;
    const auto folder = brenvo::editedAudioFolder();
    auto outcome = std::make_shared<RenderOutcome>();

    auto work = [core = core, source, offset, length, tempoFactor, semitones, folder,
                 outcome] (const JobOverlay::Progress& progress) {
        brenvo::removeStaleTemporariesIn (folder);
        outcome->source = brenvo::renderTempoPitchChange (core->engine.formatManager, *source, offset, length, tempoFactor, semitones,
                                                          folder, outcome->error, progress);
    };

    juce::Component::SafePointer<MainComponent> self (this);
    showJob (std::make_unique<JobOverlay> (cz ("Měním tempo nebo výšku…"), std::move (work),
                                               [self, trackUid, clipId, outcome] (bool cancelled) {
        if (self == nullptr)
            return;
        self->closeOverlay();
        if (cancelled)
            return;
        if (outcome->source == nullptr)
        {
            if (outcome->error.isNotEmpty())
                self->showMessage (cz ("Změna se nepovedla"), outcome->error, {});
            return;
        }
        const int index = self->trackIndexOf (trackUid);
        if (index < 0 || self->timeline.findClip ({ index, clipId }) == nullptr)
            return; // the clip went while the render ran: the file goes with the outcome
        self->pushUndo();
        {
            const brenvo::ScopedLock hold (self->project.lock);
            outcome->taken = brenvo::retimeClipEdit (self->project, trackUid, clipId, outcome->source);
        }
        self->unsavedChanges = true;
        self->repaint();
    }), WindowLifecycle::JobKind::other);
}
