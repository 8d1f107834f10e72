// Transport and recording: play, pause, stop, the playhead, recordings and their takes.
#include "app/MainComponent.h"

#include "app/JobOverlay.h"
#include "app/MessageOverlay.h"

#include "engine/synth/Instrument.h"
#include "platform/ShortList.h"
#include "project/ProjectSaving.h"
#include "project/TempoMap.h"

#include <algorithm>
#include <map>
#include <utility>

namespace
{
// Drives the engine between playing, recording and stopped, and turns finished takes into clips of
// the song. startRecording notes which tracks the takes belong to by uid, because rows can change
// before a take comes back. A MIDI take is built in finishRecording and an audio take arrives
// through insertRecordedTake; both find their row with trackForTake. Takes left by an interrupted
// run go from offerLeftTake to answerLeftTake, then to keepLeftTakes or through placeLeftTakes to
// applyLeftTakes. Their files are handled in a job, and the song is changed in the callback that
// follows it.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

// The first state that holds wins: a MIDI recording, then an audio recording, then playback. While
// a recording runs, this ends the recording and does not go on to the playback branches.
void MainComponent::togglePlay()
{
    if (engine.midiRecording.load())
        finishRecording();
    else if (engine.recording.load())
        engine.stopRecording();
    else if (engine.playing.load())
        engine.stop();
    else
        engine.play();
    repaint();
}

// Recordings end first, so that a MIDI take is collected before the engine stops.
void MainComponent::stop()
{
    endRecordings();
    engine.stop();
    // The flags are read again after endRecordings: while either is still set, the position is
    // left where it is.
    if (! engine.recording.load() && ! engine.midiRecording.load())
        engine.setPosition (0.0);
    timeline.view.viewStart = 0.0;
    repaint();
}

// Both flags are tested on their own, unlike in togglePlay, so one call deals with either kind of
// recording.
void MainComponent::endRecordings()
{
    // Audio takes come back through insertRecordedTake.
    if (engine.midiRecording.load())
        finishRecording();
    if (engine.recording.load())
        engine.stopRecording();
}

// Takes a time in seconds and pins negative values to zero. During a recording the engine's
// position is left alone, but the view still scrolls to the requested time.
void MainComponent::setPlayhead (double t)
{
    t = std::max (t, 0.0);
    if (! engine.recording.load() && ! engine.midiRecording.load())
        engine.setPosition (t);

    // Seconds that fit in the timeline: 1200 pixels at 100 pixels per second show 12 s.
    const double visible = timelineRect.getWidth() / timeline.view.pixelsPerSecond;
    // A time outside the view is brought to a tenth of its width from the left edge. With 12 s
    // visible, 30 s puts the view start at 28.8 s; 0.5 s would give a negative start, so it
    // becomes 0.
    if (t < timeline.view.viewStart || t > timeline.view.viewStart + visible)
        timeline.view.viewStart = std::max (t - 0.1 * visible, 0.0);
    clampScroll();
    repaint();
}

// Moves by one bar for a direction of 1 or -1, working through the tempo map, so that bars of
// different lengths are stepped correctly.
void MainComponent::stepBar (int direction)
{
    const double x = engine.position.load();
    const int bar = brenvo::barAtTime (project.tempoMap, x);
    const double barStart = brenvo::secondsAtBar (project.tempoMap, bar);

    // Stepping back first returns to the start of the current bar, unless the playhead is within
    // 0.05 s of it. From 0.3 s into bar 4 it goes to bar 4, from 0.02 s into it to bar 3, so
    // repeated presses keep moving back.
    int target = (direction < 0 && x - barStart > 0.05) ? bar : bar + direction;
    if (target < 1)
        target = 0;
    setPlayhead (brenvo::secondsAtBar (project.tempoMap, target));
}

// The latest clip end over all tracks, in seconds, or 0 for a song without clips.
double MainComponent::projectEnd()
{
    double end = 0.0;
    for (auto& track : project.tracks)
        for (auto& clip : track.clips)
            end = std::max (end, clip.start + clip.length);
    return end;
}

juce::File MainComponent::recordingFolderFor (const juce::File& file)
{
    if (file == juce::File())
        return {};
    const auto folder = file.getParentDirectory();
    if (file.getFileNameWithoutExtension() == folder.getFileName())
        return folder.getChildFile ("Zvuk");
    return {};
}

// Works as a toggle: a call during a recording ends it. Otherwise armed tracks of kind 0 are
// recorded together, and only when none is armed does the selected track decide between MIDI and
// audio.
void MainComponent::startRecording()
{
    if (engine.isOpeningDevices())
    {
        // The whole method runs again once the device is open, so every check below sees the state
        // of that moment.
        whenDeviceOpen ([this] { startRecording(); });
        return;
    }
    if (engine.midiRecording.load())
    {
        finishRecording();
        return;
    }
    if (engine.recording.load())
    {
        engine.stopRecording();
        repaint();
        return;
    }

    const int count = (int) project.tracks.size();
    if (count == 0)
        return;
    // The selection can lie outside the track list, so it is clamped: with 3 tracks, -1 becomes 0
    // and 7 becomes 2.
    const int recordTrack = juce::jlimit (0, count - 1, timeline.view.selectedTrack);

    // Copies what trackForTake needs to build a similar track again if this one is deleted before
    // its take arrives.
    const auto targetOf = [] (const brenvo::Track& track)
    {
        RecordTarget target;
        target.trackId = track.uid;
        target.kind = track.kind;
        target.instrumentType = track.instrument != nullptr ? track.instrument->getType() : 0;
        target.name = track.name;
        return target;
    };

    bool anyArmed = false;
    // Only kind 0 counts here, so an armed track of that kind takes precedence over a selected
    // MIDI track.
    for (auto& track : project.tracks)
        anyArmed = anyArmed || (track.kind == 0 && track.armed);

    if (! anyArmed)
    {
        if (project.tracks[(size_t) recordTrack].kind == 1)
        {
            engine.refreshMidiInputs();
            if (engine.midiInputNames().isEmpty())
            {
                showMessage (cz ("Nenašel jsem MIDI klávesnici"),
                             cz ("Zapoj klávesnici (nebo pad) a zkus to znovu. Pokud ji nechceš používat, noty se dají kreslet v piano rollu."),
                             {});
                return;
            }
            if (mixerShown)
                setMixerView (false);
            // The transport is stopped before the position is read, so midiRecordStart is taken
            // from a stopped engine.
            engine.stop();
            midiRecordStart = engine.position.load();
            // finishRecording takes this target to find the row, so it must be set by the time the
            // recording can end.
            midiRecordTarget = targetOf (project.tracks[(size_t) recordTrack]);
            engine.startMidiRecording (midiRecordTarget.trackId);
            repaint();
            return;
        }

        // Arming changes a track in the shared project, hence the lock. It is held just to the end
        // of this block, before the messages and the engine start below.
        const brenvo::ScopedLock hold (project.lock);
        project.tracks[(size_t) recordTrack].armed = true;
    }

    // Rebuilt on each audio start. The list has to outlast the recording, because
    // insertRecordedTake looks up the target when the take comes back.
    audioRecordTargets.clear();
    std::vector<RecordingInput> inputs;
    for (const auto& track : project.tracks)
    {
        if (track.kind != 0 || ! track.armed)
            continue;
        // One armed track without an input refuses the whole recording. The targets gathered so
        // far are dropped, so recordingRows does not report rows that are not being recorded.
        if (track.input < 0)
        {
            audioRecordTargets.clear();
            showMessage (cz ("Stopa nemá vstup"),
                         cz ("Stopa „") + track.name
                             + cz ("“ má zapnuté R, ale nemá vybraný vstup. Klikni na výběr vstupu na stopě."),
                         {});
            return;
        }
        // Inputs and targets are added in pairs, both carrying the uid by which a returning take
        // is matched.
        inputs.push_back ({ track.uid, track.input, track.inputStereo, track.name });
        audioRecordTargets.push_back (targetOf (track));
    }

    if (mixerShown)
        setMixerView (false);

    // The folders and the song path are set before the engine starts, as is the problem callback
    // below. For a song outside a folder of its own name, recordFolder comes from an empty File.
    engine.recordFolder = recordingFolderFor (projectFile).getFullPathName();
    engine.takeRecordFolder = brenvo::takes::folder();
    engine.takeSong = projectFile.getFullPathName();

    // A take that could not be written whole is not inserted; the user learns why.
    juce::Component::SafePointer<MainComponent> self (this);
    engine.onRecordingProblem = [self] (const juce::String& text)
    {
        if (self != nullptr)
            self->showMessage (cz ("Potíže při nahrávání"), text, {});
    };

    juce::String error;
    if (engine.startRecording (inputs, error))
        recordWaveform.clear();
    else
    {
        // No take will come from a failed start, so recordingRows must not go on listing these
        // tracks.
        audioRecordTargets.clear();
        showMessage (cz ("Nahrávání nejde spustit"), error, {});
    }
    repaint();
}

// Pairs the recorded note-on and note-off events into notes and places them as one clip. In the
// result of stopMidiRecording, e is the end and c the start of the clip, both on the same time
// axis as the events.
void MainComponent::finishRecording()
{
    std::vector<RecordedNote> events;
    double c = 0.0;
    const double e = engine.stopMidiRecording (events, c);

    // Swapping in a default target means that a later call cannot put its notes on this track by
    // mistake. The engine has already been stopped above, even when the target turns out to be
    // unusable.
    const auto target = std::exchange (midiRecordTarget, {});
    if (target.trackId < 0 || target.kind != 1)
    {
        repaint();
        return;
    }

    std::vector<brenvo::ClipNote> notes;
    // Marks note-offs that already closed a note. When a pitch is struck twice, the first note
    // takes the first later release and the second note the next one, instead of both ending
    // together.
    std::vector<bool> used (events.size(), false);
    for (size_t k = 0; k < events.size(); ++k)
    {
        const auto& on = events[k];
        if (! on.on)
            continue;

        // A key still held when recording ended has no release, so its note lasts to the end of
        // the take.
        double end = e;
        for (size_t j = k + 1; j < events.size(); ++j)
        {
            if (! used[j] && ! events[j].on && events[j].note == on.note)
            {
                used[j] = true;
                end = events[j].time;
                break;
            }
        }

        brenvo::ClipNote note;
        note.id = ++project.nextId;
        // Note times are relative to the clip. With c at 10.0, a key pressed at 12.0 and released
        // at 12.02 starts at 2.0, and its length is raised from 0.02 to the minimum of 0.06.
        note.start = std::max (on.time - c, 0.0);
        note.length = std::max (end - on.time, 0.06);
        note.pitch = on.note;
        note.velocity = juce::jlimit (1, 127, on.velocity);
        notes.push_back (note);
    }

    // A take without notes leaves the song untouched: no track is added, no undo step made and no
    // existing clip cleared.
    if (notes.empty())
    {
        repaint();
        return;
    }

    brenvo::Clip clip;
    clip.id = ++project.nextId;
    clip.midi = true;
    clip.start = c;
    clip.length = std::max (e - c, 0.5);
    // The minimum note length can push a note past the end of the take. In a 4.0 s take, a note at
    // 3.98 lasting 0.06 stretches the clip to 4.04.
    for (auto& note : notes)
        clip.length = std::max (clip.length, note.start + note.length);
    clip.name = cz ("Nahrané noty");
    clip.notes = std::move (notes);

    const int row = trackForTake (target);
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& track = project.tracks[(size_t) row];
        // The range is cleared before the clip is added, so the new clip is not in the track while
        // older material is removed from its span.
        project.clearRange (track, c, c + clip.length, -1);
        track.clips.push_back (clip);
    }
    unsavedChanges = true;
    repaint();

    timeline.view.selectedTrack = row;
    // The clip was added as a copy, so its id is still valid here for selecting it.
    timeline.view.selectedClip = { row, clip.id };
    const auto& instrument = project.tracks[(size_t) row].instrument;
    setBottomTab (instrument != nullptr && instrument->getType() == brenvo::Instrument::drums ? 2 : 1);
}

// If no recorded target matches, the fallback holds just the uid; trackForTake then still finds an
// existing track, or adds one with default settings and no name of its own.
bool MainComponent::insertRecordedTake (const juce::File& file, double start, double latency, int trackId)
{
    RecordTarget target;
    target.trackId = trackId;
    for (const auto& t : audioRecordTargets)
        if (t.trackId == trackId)
            target = t;

    const int index = trackForTake (target);
    return insertAudioFile (file, project.tracks[(size_t) index].name, start, latency, index);
}

// Returns -1 when no track has this uid. The index holds only until the track list changes, so it
// should be looked up again rather than stored.
int MainComponent::trackIndexOf (int trackId) const
{
    for (size_t i = 0; i < project.tracks.size(); ++i)
        if (project.tracks[i].uid == trackId)
            return (int) i;
    return -1;
}

// Targets whose track has been deleted are skipped, so the result can be shorter than
// audioRecordTargets.
std::vector<int> MainComponent::recordingRows() const
{
    std::vector<int> rows;
    for (const auto& target : audioRecordTargets)
        if (const int index = trackIndexOf (target.trackId); index >= 0)
            rows.push_back (index);
    return rows;
}

// Always gives a row to put the take on: if the original track is gone, a new one of the same kind
// and instrument is added and gets the old name.
int MainComponent::trackForTake (const RecordTarget& target)
{
    if (const int index = trackIndexOf (target.trackId); index >= 0)
        return index;

    addTrack (target.kind, target.instrumentType);
    // The new track is expected at the end of the list, so the index is worked out after addTrack.
    const int index = (int) project.tracks.size() - 1;
    if (target.name.isNotEmpty())
    {
        const brenvo::ScopedLock hold (project.lock);
        project.tracks[(size_t) index].name = target.name;
    }
    return index;
}

void MainComponent::offerLeftTake()
{
    // The lifecycle asks it once the recovery, a handed-over song, the device, every job, a quit
    // and any dialog have come first.
    if (! leftTakes.hasOffer() || ! leftTakes.settleUnasked (brenvo::projectSources (project)))
    {
        lifecycle.startQuestionAnswered (WindowLifecycle::StartQuestion::leftTake);
        return;
    }

    const auto notice = leftTakes.offerNotice();
    const auto asked = leftTakes.asked();
    // Files that are gone are not counted, so the button wording is singular when exactly one take
    // still has its file.
    const bool one = std::count_if (asked.begin(), asked.end(), [] (const TakeRecovery::Offer& o)
                                    { return o.state != TakeRecovery::FileState::gone; }) == 1;
    // The order of the buttons matters: answerLeftTake reads 0 as insert and 1 as keep. When no
    // takes are left there is only an acknowledgement, which also arrives as 0 and is told apart
    // there by askedHasTakes.
    auto buttons = leftTakes.askedHasTakes()
                     ? std::vector<MessageOverlay::Button> { { cz ("Vložit do skladby"), MessageOverlay::Button::primary },
                                                             { one ? cz ("Nechat v souboru") : cz ("Nechat v souborech"),
                                                               MessageOverlay::Button::secondary } }
                     : std::vector<MessageOverlay::Button> { { cz ("Rozumím"), MessageOverlay::Button::primary } };
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (notice.title, notice.text, notice.detail, std::move (buttons), [self] (int choice)
    {
        if (self != nullptr)
            self->answerLeftTake (choice);
    }));
}

// Closes the question, then postpones, keeps or inserts the takes that were asked about. For
// inserting, the first offer's record decides for the whole group whether another song must be
// opened.
void MainComponent::answerLeftTake (int choice)
{
    using Question = WindowLifecycle::StartQuestion;
    // Another dialog took the question's place: no answer, it comes again once nothing holds it back.
    const int reporting = ModalOverlay::reportingSerial();
    if (reporting != 0 && (overlay == nullptr || overlay->getSerial() != reporting))
    {
        lifecycle.startQuestionWaits (Question::leftTake);
        return;
    }
    closeOverlay();
    // A further take the run left is asked about in turn.
    lifecycle.startQuestionAnswered (Question::leftTake);

    if (! leftTakes.askedHasTakes() || (choice != 0 && choice != 1))
    {
        leftTakes.postpone(); // Escape: asked again at the next start; gone files were told
        return;
    }
    if (choice == 1)
    {
        keepLeftTakes (leftTakes.keepAsked());
        return;
    }

    const auto offers = leftTakes.takeAsked();
    const auto& first = offers.front().record;
    if (TakeRecovery::placementFor (first, projectFile) == TakeRecovery::Placement::intoCurrentSong)
    {
        placeLeftTakes (offers);
        return;
    }

    // The takes' own song opens first, through the questions Ctrl+O asks; a refusal or a failed
    // open leaves their records for the next start.
    endRecordings();
    juce::Component::SafePointer<MainComponent> self (this);
    // The offers are captured by value, since the confirmation and the loading may call back after
    // this method has returned and its locals are gone.
    confirmSongGoes (SongGoes::otherSong, [self, offers, song = juce::File (first.song)]
    {
        if (self == nullptr)
            return;
        self->loadProjectFile (song, [self, offers] (LoadOutcome outcome)
        {
            if (self != nullptr && outcome == LoadOutcome::opened)
                self->placeLeftTakes (offers);
        });
    });
}

std::vector<brenvo::BytePath> MainComponent::songAudioFiles() const
{
    std::vector<brenvo::BytePath> files;
    for (const auto& source : brenvo::projectSources (project))
        files.push_back (source->file);
    return files;
}

void MainComponent::keepLeftTakes (std::vector<TakeRecovery::Offer> offers)
{
    if (offers.empty())
        return;
    // Shared by the worker, which fills it, and by the callbacks that read it later; the shared
    // pointer keeps it alive for whichever finishes last.
    auto kept = std::make_shared<TakeRecovery::Kept>();
    auto work = [offers = std::move (offers), kept] (const JobOverlay::Progress& progress) {
        *kept = TakeRecovery::keepFiles (offers, progress);
    };
    const auto stoppedNote = cz ("Nahrávky z přerušeného spuštění jsem kvůli zavírání nevyřídil celé; zbylé nabídnu při příštím spuštění.");
    juce::Component::SafePointer<MainComponent> self (this);
    showJob (std::make_unique<JobOverlay> (cz ("Nechávám nahrávky v souborech…"), std::move (work), [self, kept] (bool) {
        if (self == nullptr)
            return;
        self->closeOverlay();
        const auto notice = TakeRecovery::keptNotice (*kept);
        // Nothing is shown when a quit is waiting for this job, so that a new dialog does not
        // stand in its way.
        if (notice.title.isNotEmpty() && ! self->lifecycle.isQuitWaitingForJob())
            self->showMessage (notice.title, notice.text, notice.detail);
    }), WindowLifecycle::JobKind::other, [kept] (bool) { return kept->left > 0; }, stoppedNote);
}

void MainComponent::placeLeftTakes (const std::vector<TakeRecovery::Offer>& offers)
{
    // The files are mended and read on a worker; the song takes them in one step on this thread.
    struct Outcome
    {
        std::vector<TakeRecovery::Loaded> loaded;
        ImportFailures failures;
        juce::StringArray notes;
        bool whole = false; // every take was read
    };
    auto outcome = std::make_shared<Outcome>();
    // The worker captures copies and the shared outcome but not this component, so it does not
    // depend on the window still existing.
    auto work = [core = core, offers, outcome] (const JobOverlay::Progress& progress) {
        auto* formats = &core->engine.formatManager;
        const double count = (double) offers.size();
        for (size_t i = 0; i < offers.size(); ++i)
        {
            if (! progress ((double) i / count))
                return;
            const auto& offer = offers[i];
            if (const auto note = TakeRecovery::mend (offer); note.isNotEmpty())
                outcome->notes.add (note);
            // Held from here, so that the message thread does no file work per take.
            auto record = brenvo::takes::OpenRecord::adopt (offer.recordFile);
            juce::String error, warning;
            bool stopped = false;
            auto source = brenvo::loadSource (*formats, brenvo::BytePath::of (offer.record.take), error, warning, [&] (double done) {
                // Each take has an equal share of the bar: with 4 takes, the second one half read
                // reports (1 + 0.5) / 4 = 0.375. A refusal from progress is remembered in stopped
                // and also ends the loading.
                stopped = ! progress (((double) i + done) / count);
                return ! stopped;
            });
            // Must come before the null test, otherwise a load cut short by cancelling could be
            // listed as a broken file.
            if (stopped)
                return;
            if (source == nullptr)
                outcome->failures.push_back ({ brenvo::BytePath::of (offer.record.take), cz ("Zvuk se nepodařilo načíst"), error, false }); // its record waits for the next start
            else
                outcome->loaded.push_back ({ offer, std::move (source), warning, std::move (record) });
        }
        // Reached only when the loop went through all offers. A take that failed to load does not
        // prevent it, but an early return does, and then nothing is inserted.
        outcome->whole = true;
    };

    const auto stoppedNote = cz ("Nahrávky z přerušeného spuštění jsem kvůli zavírání nevložil; nabídnu je při příštím spuštění.");
    juce::Component::SafePointer<MainComponent> self (this);
    showJob (std::make_unique<JobOverlay> (offers.size() == 1 ? cz ("Vkládám nahrávku…") : cz ("Vkládám nahrávky…"), std::move (work),
                                           [self, outcome] (bool cancelled) {
        if (self == nullptr)
            return;
        self->closeOverlay();
        if (cancelled || ! outcome->whole)
        {
            // Nothing went in: every record stays for the next start, held by nobody.
            outcome->loaded.clear();
            if (! self->lifecycle.isQuitWaitingForJob())
                self->showMessage (cz ("Nahrávky nejsou vložené"),
                                   cz ("Vkládání je zrušené a do skladby se nic nevložilo. Nahrávky zůstaly v souborech a nabídnu je znovu při příštím spuštění."),
                                   {});
            return;
        }
        self->applyLeftTakes (outcome->loaded, std::move (outcome->failures), std::move (outcome->notes));
    }), WindowLifecycle::JobKind::other, [outcome] (bool cancelled) { return cancelled || ! outcome->whole; }, stoppedNote);
}

// Puts the loaded takes into the song as one undo step, then reports notes and failures together.
// With nothing loaded the song is left alone, but the failures are still shown.
void MainComponent::applyLeftTakes (std::vector<TakeRecovery::Loaded>& loaded, ImportFailures failures, juce::StringArray notes)
{
    if (! loaded.empty())
    {
        pushUndo(); // the answer is one step
        const auto placed = TakeRecovery::place (project, loaded, projectFile);
        // Only takes that were really placed hand over their record; the others keep theirs in
        // loaded.
        for (const auto i : placed.takes)
        {
            leftTakes.placed (std::move (loaded[i].record), loaded[i].source);
            if (loaded[i].warning.isNotEmpty())
                failures.push_back ({ brenvo::BytePath::of (loaded[i].offer.record.take), cz ("Zvuk je poškozený"), loaded[i].warning, true });
        }
        notes.addArray (placed.notes);
        unsavedChanges = true;
        timeline.view.selectedTrack = placed.lastTrack;
        timeline.view.selectedClip = { placed.lastTrack, placed.lastClip };
        // Far larger than any real scroll range, so that clampScroll below brings the view to the
        // bottom, where the added tracks are.
        if (placed.addedTracks > 0)
            timeline.view.scrollY = 1000000.0f;
        clampScroll();
        repaint();
    }

    // Without notes the usual import dialog is enough. Otherwise the failures are appended to the
    // notes, so the user gets one message instead of two.
    if (notes.isEmpty())
    {
        showImportFailures (failures);
        return;
    }
    juce::StringArray failed;
    for (const auto& f : failures)
        failed.add (f.title + ": " + f.file.displayText() + " (" + f.reason + ")");
    notes.addArray (failed);
    notes = brenvo::platform::shortList (notes);
    showMessage (cz ("Nahrávky z přerušeného spuštění"), notes.joinIntoString ("\n"), {});
}
