// The note editor's hand-over: opening it on a clip, taking its result back into the clip with
// one undo step, and closing it. The steps themselves live in NoteEditorHandOver.
#include "app/MainComponent.h"

#include "app/MessageOverlay.h"
#include "arrangement/RenderEdits.h"


namespace
{
// The literals hold Czech text as UTF-8 bytes. juce::String's plain const char* constructor
// expects ASCII, so accented letters have to come through fromUTF8.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The one question before unapplied edits go, whatever makes them go.
std::unique_ptr<MessageOverlay> discardEditsQuestion (const char* consequence, const char* confirm,
                                                      std::function<void (int)> onChoice)
{
    // The button's place in the list is the number onChoice gets: 0 keeps the edits, 1 lets them
    // go. Callers test for 1, so any other value counts as keeping the edits; a reordered list
    // would turn the answers round.
    return std::make_unique<MessageOverlay> (
        cz ("Zahodit úpravy not?"), cz ("V editoru not jsou úpravy, které ještě nejsou použité na klip."),
        cz (consequence) + cz (" Chceš-li je zachovat, použij je nejdřív tlačítkem „Použít na klip“."),
        std::vector<MessageOverlay::Button> { { cz ("Zrušit"), MessageOverlay::Button::link },
                                              { cz (confirm), MessageOverlay::Button::primary } },
        std::move (onChoice));
}

// Looks through every track, so a clip that was moved to another track still counts as existing.
bool clipExists (const std::vector<brenvo::Track>& tracks, int clipId)
{
    for (const auto& track : tracks)
        for (const auto& clip : track.clips)
            if (clip.id == clipId)
                return true;
    return false;
}
} // namespace

void MainComponent::openNoteEditor (ClipRef ref)
{
    if (ref.track < 0 || ref.track >= (int) project.tracks.size())
        return;
    // The uid goes on instead of the index: by the time the question is answered, the same index
    // may belong to another track. startNoteEditor turns it back into an index.
    const int trackUid = project.tracks[(size_t) ref.track].uid;
    // Prepared here only for the check, so nobody is asked to give up edits for a clip that cannot
    // be opened. The setup itself is made again in startNoteEditor.
    const auto opening = brenvo::prepareNoteEditor (project.tracks, ref.track, ref.clip);
    if (! opening.ok)
    {
        // A refusal without text stops the opening silently.
        if (! opening.refusal.isEmpty())
            showMessage (opening.refusal.title, opening.refusal.text, {});
        return;
    }

    // The same clip again: its editor stays as it is, edits and all.
    const auto& open = noteEditorWindow.target();
    if (noteEditorWindow.isOpen() && open.trackUid == trackUid && open.clipId == ref.clip)
    {
        if (auto* window = noteEditorWindow.getWindow(); window != nullptr && window->isOnDesktop())
            window->toFront (true);
        return;
    }

    if (! noteEditorWindow.hasUnappliedEdits())
    {
        startNoteEditor (trackUid, ref.clip);
        return;
    }

    // The answer may come after this component is gone; the safe pointer is then null and the
    // callback does nothing.
    juce::Component::SafePointer<MainComponent> self (this);
    const int clipId = ref.clip;
    showOverlay (discardEditsQuestion ("Když otevřeš jinou část, tyto úpravy zmizí.", "Zahodit a otevřít",
                                       [self, trackUid, clipId] (int choice)
                                       {
                                           if (self == nullptr)
                                               return;
                                           // The question closes first, since startNoteEditor may
                                           // put up a refusal of its own, which must stay.
                                           self->closeOverlay();
                                           if (choice == 1)
                                               self->startNoteEditor (trackUid, clipId);
                                       }));
}

void MainComponent::startNoteEditor (int trackUid, int clipId)
{
    // Prepared afresh, because the song may have changed while the question was up.
    auto opening = brenvo::prepareNoteEditor (project.tracks, trackIndexOf (trackUid), clipId);
    if (! opening.ok)
    {
        if (! opening.refusal.isEmpty())
            showMessage (opening.refusal.title, opening.refusal.text, {});
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    opening.setup.midiNotesFor = [self] (int trackId)
    {
        return self != nullptr ? self->midiNotesOfTrack (trackId) : std::vector<brenvo::NoteEditor::Setup::MidiNote>();
    };
    opening.setup.endRecordings = [self]
    {
        if (self != nullptr)
            self->endRecordings();
    };
    // The target is copied into the callback, so each apply goes to the clip this editor was
    // opened on, whatever is selected later.
    auto apply = [self, target = opening.target]() -> std::unique_ptr<brenvo::NoteEditor::Delivery>
    {
        if (self == nullptr)
            return nullptr;
        return self->deliverNoteEdit (target);
    };

    noteEditorWindow.close(); // the old editor goes before the new one starts its analysis
    // Only the setup is moved out of opening; its target is still needed by the call below.
    auto editor = std::make_unique<brenvo::NoteEditor> (engine, std::move (opening.setup), std::move (apply));
    noteEditorWindow.open (std::move (editor), opening.target, [self]
    {
        if (self != nullptr)
            self->askToCloseNoteEditor();
    });
}

std::vector<brenvo::NoteEditor::Setup::MidiNote> MainComponent::midiNotesOfTrack (int trackId) const
{
    // Read without the lock: only this thread changes the track list.
    return brenvo::midiNotesOfTrack (project.tracks, trackId);
}

// Changes nothing in the song yet: it checks the target and builds the delivery, whose callback
// ends in takeNoteEdit. Null means there is nothing to deliver.
std::unique_ptr<brenvo::NoteEditDelivery> MainComponent::deliverNoteEdit (const brenvo::NoteEditTarget& target)
{
    if (const auto refusal = brenvo::checkNoteEditTarget (project.tracks, target); ! refusal.isEmpty())
    {
        showMessage (refusal.title, refusal.text, {});
        return nullptr;
    }
    // takeNoteEdit divides by this rate to get the clip's length, so a missing source or a zero
    // rate has to stop here.
    if (target.source == nullptr || target.source->sampleRate <= 0.0)
        return nullptr;
    juce::Component::SafePointer<MainComponent> self (this);
    return std::make_unique<brenvo::NoteEditDelivery> (
        engine.formatManager, target, brenvo::editedAudioFolder(),
        [self] (brenvo::NoteEditDelivery& delivery, const juce::AudioBuffer<float>& audio,
                const std::vector<brenvo::notes::EditNote>& notes)
        {
            return self != nullptr && self->takeNoteEdit (delivery, audio, notes);
        });
}

// Returns true only once the clip has taken the result. Both refusals come before pushUndo, so a
// failed apply leaves no empty undo step.
bool MainComponent::takeNoteEdit (brenvo::NoteEditDelivery& delivery, const juce::AudioBuffer<float>& audio,
                                  const std::vector<brenvo::notes::EditNote>& notes)
{
    const auto& target = delivery.target;
    // The song may have changed while the file was written.
    if (const auto refusal = brenvo::checkNoteEditTarget (project.tracks, target); ! refusal.isEmpty())
    {
        showMessage (refusal.title, refusal.text, {});
        return false;
    }
    if (delivery.writeFailed)
    {
        showMessage (cz ("Použití se nepovedlo"), delivery.error, {});
        return false;
    }

    // Samples over rate gives seconds: 96000 samples at 48000 Hz make 2.0. The rate is a double,
    // so the fraction is kept.
    const double length = audio.getNumSamples() / target.source->sampleRate;
    // Converted before the lock is taken, which keeps the time under it short.
    const auto edits = brenvo::notes::toVar (notes);
    // Must come before the edit, so that the undo step holds the clip as it was.
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        brenvo::applyNoteEditEdit (project.tracks, target, delivery.result, length, edits);
    }
    delivery.kept = true;
    // The editor may have been opened on another clip meanwhile; that one's edits must not be
    // marked as applied.
    if (noteEditorWindow.isOpen() && noteEditorWindow.target().clipId == target.clipId)
        noteEditorWindow.applied (notes);
    unsavedChanges = true;
    repaint();
    return true;
}

// Closes without asking. Where edits may be lost, go through askToCloseNoteEditor or
// confirmNoteEditsGo first.
void MainComponent::closeNoteEditor()
{
    noteEditorWindow.close();
}

void MainComponent::askToCloseNoteEditor()
{
    if (! noteEditorWindow.hasUnappliedEdits())
    {
        closeNoteEditor();
        return;
    }
    // A repeated close request while the question is up leaves that question standing.
    if (noteEditorWindow.question() != nullptr)
        return;
    juce::Component::SafePointer<MainComponent> self (this);
    noteEditorWindow.ask (discardEditsQuestion ("Když editor zavřeš, tyto úpravy zmizí.", "Zahodit a zavřít", [self] (int choice)
    {
        // answered() stands before the choice test so that it runs for a cancel too, not just when
        // the editor is to close.
        if (self != nullptr && self->noteEditorWindow.answered() && choice == 1)
            self->closeNoteEditor();
    }));
}

// Runs then at once when there are no unapplied edits, otherwise only after the user lets them go;
// kept runs on any other answer. Either may be empty.
void MainComponent::confirmNoteEditsGo (SongGoes why, std::function<void()> then, std::function<void()> kept)
{
    if (! noteEditorWindow.hasUnappliedEdits())
    {
        if (then)
            then();
        return;
    }

    const char* consequence = why == SongGoes::quit      ? "Když program zavřeš, tyto úpravy zmizí."
                            : why == SongGoes::update    ? "Aktualizace program zavře a tyto úpravy zmizí."
                            : why == SongGoes::newSong   ? "Když začneš novou skladbu, tyto úpravy zmizí."
                                                         : "Když otevřeš jinou skladbu, tyto úpravy zmizí.";
    const char* confirm = why == SongGoes::quit ? "Zahodit a zavřít" : "Zahodit a pokračovat";
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (discardEditsQuestion (consequence, confirm, [self, why, then, kept] (int choice)
    {
        if (self == nullptr)
            return;
        // Closed before then or kept runs, as either may put up the next question, such as the one
        // about unsaved changes.
        self->closeOverlay();
        if (choice == 1)
        {
            // The song stays while an update downloads, so nothing else would drop the edits the
            // user let go, and the installer would be refused for them.
            if (why == SongGoes::update)
                self->closeNoteEditor();
            // For the other reasons the editor is still open here. The new or loaded song closes
            // it, so a later cancel or a failed load keeps its edits.
            if (then)
                then();
        }
        else if (kept)
        {
            kept();
        }
    }));
}

void MainComponent::noteEditorFollowsSong()
{
    if (noteEditorWindow.isOpen())
        noteEditorWindow.followClip (project.tracks);
}

void MainComponent::closeNoteEditorOfDeletedClip()
{
    // No question here: unapplied edits have no clip left to go to.
    if (noteEditorWindow.isOpen() && ! clipExists (project.tracks, noteEditorWindow.target().clipId))
        closeNoteEditor();
}
