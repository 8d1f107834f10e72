// Whole-track operations, inputs, instruments, importing audio, the bottom tabs and the mixer switch.
#include "app/MainComponent.h"

#include "app/JobOverlay.h"
#include "arrangement/ClipEdits.h"
#include "engine/synth/Instrument.h"
#include "platform/UserFolders.h"
#include "project/Source.h"

namespace
{
// The literals hold Czech letters as UTF-8 bytes, while juce::String's plain const char*
// constructor expects ASCII. Text with accented letters therefore has to pass through here; a
// literal without them can go straight in.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

//==============================================================================
// Adding, deleting and moving tracks

void MainComponent::addTrack (int kind, int instrumentType, bool takeUndo)
{
    // A count, not an id: with three tracks the new one gets 4, and after a deletion the same
    // number can come up again. Code that must find a track later uses its uid.
    const int n = (int) project.tracks.size() + 1;
    auto track = kind == 1 ? project.createMidiTrack (n, instrumentType) : project.createTrack (n);

    // A caller that has already taken its own snapshot passes false, as importAudioFiles does, so
    // that one undo takes back the new tracks together with the clips placed on them.
    if (takeUndo)
        pushUndo();
    {
        // push_back may move every track to new memory, so nobody else may be reading the list
        // meanwhile. The track was built before this point, which keeps the locked part short.
        const brenvo::ScopedLock hold (project.lock);
        project.tracks.push_back (std::move (track));
    }
    unsavedChanges = true;
    repaint();

    timeline.view.selectedTrack = (int) project.tracks.size() - 1;
    // Deliberately far beyond the rows: clampScroll pulls it back to the lowest valid position,
    // which brings the new last row into view.
    timeline.view.scrollY = 1000000.0f;
    clampScroll();
}

void MainComponent::showAddTrackMenu()
{
    auto menu = buildAddTrackMenu();
    lastShownMenu = menu;

    // The menu answers later, when the window may already be gone; the SafePointer then reads as
    // null and the choice is dropped.
    juce::Component::SafePointer<MainComponent> self (this);
    const auto chip = localAreaToGlobal (addTrackChipRect.getSmallestIntegerContainer());
    menu.show (juce::PopupMenu::Options().withTargetScreenArea (chip).withMinimumWidth (330),
               [self] (int result)
               {
                   if (self != nullptr)
                       self->addTrackChoice (result);
               });
}

void MainComponent::addTrackChoice (int result)
{
    // Menu ids: 1 is an audio track, and 10 upwards is a MIDI track whose instrument type is the
    // id minus 10, so 10 gives type 0. A menu closed without a choice gives 0, which matches
    // neither branch.
    if (result == 1)
        addTrack (0, 0);
    else if (result >= 10 && result < 10 + brenvo::numInstrumentTypes)
        addTrack (1, result - 10);
}

void MainComponent::deleteTrack (int index)
{
    const int count = (int) project.tracks.size();
    // At least two tracks are required, so one remains after the erase and the upper limit used
    // for the selection below cannot fall under 0.
    if (count < 2 || index < 0 || index >= count)
    {
        showMessage ("Stopu nejde smazat", cz ("V projektu musí zůstat aspoň jedna stopa."), {});
        return;
    }

    // Taken before the erase, so the snapshot still has the track that is about to go.
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        project.tracks.erase (project.tracks.begin() + index);
    }
    unsavedChanges = true;
    repaint();

    // The row may have been the last one: with three tracks and row 2 selected, deleting row 2
    // leaves two and the selection becomes 1.
    timeline.view.selectedTrack = juce::jlimit (0, (int) project.tracks.size() - 1, timeline.view.selectedTrack);
    // A clip reference contains a row index, which may now name a different track, so the clip
    // selection is dropped rather than carried over.
    timeline.view.selectedClip = {};
    clampScroll();
}

// The index given in to is where the track ends up once the move is done, not a gap between rows.
// Everything that remembers a row by index has to be remapped here, or it would point at a
// neighbour afterwards.
void MainComponent::moveTrack (int from, int to, bool takeUndo)
{
    const int count = (int) project.tracks.size();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;

    if (takeUndo)
        pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& t = project.tracks;
        // Rotating only the stretch between the two rows keeps the others in order. With A B C D,
        // moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C.
        if (from < to)
            std::rotate (t.begin() + from, t.begin() + from + 1, t.begin() + to + 1);
        else
            std::rotate (t.begin() + to, t.begin() + from, t.begin() + from + 1);
    }

    // Repeats the rotation on a single index. For a move from 0 to 2, row 0 becomes 2, row 1
    // becomes 0, row 2 becomes 1 and row 3 stays. A negative index meets no condition and comes
    // back unchanged, so "nothing selected" survives.
    const auto remap = [from, to] (int i)
    {
        if (i == from)
            return to;
        if (from < to && i > from && i <= to)
            return i - 1;
        if (to < from && i >= to && i < from)
            return i + 1;
        return i;
    };
    timeline.view.selectedTrack = remap (timeline.view.selectedTrack);
    if (timeline.view.selectedClip.track >= 0)
        timeline.view.selectedClip.track = remap (timeline.view.selectedClip.track);
    // The effects window also remembers its track by row, so it must follow the track it was
    // showing.
    if (fxWindow != nullptr && fxWindow->getTrack() >= 0)
        fxWindow->setTrack (remap (fxWindow->getTrack()));

    // An open rename now names another row: its text is dropped.
    renameTrack = -1;

    unsavedChanges = true;
    repaint();
}

//==============================================================================
// Mute, solo and arming

void MainComponent::mixToggleFlag (int track, int which)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    // Unlike the arm flag, mute and solo get an undo step and mark the song as changed.
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& t = project.tracks[(size_t) track];
        if (which == 0)
            t.mute = ! t.mute;
        else if (which == 1)
            t.solo = ! t.solo;
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::mixArmTrack (int track)
{
    armTrack (track);
}

void MainComponent::armTrack (int track)
{
    // The arm flag is not part of the file: no undo step and nothing to save.
    if (track < 0 || track >= (int) project.tracks.size() || project.tracks[(size_t) track].kind == 1
        || engine.recording.load())
        return;
    {
        const brenvo::ScopedLock hold (project.lock);
        project.tracks[(size_t) track].armed = ! project.tracks[(size_t) track].armed;
    }
    repaint();
}

//==============================================================================
// Inputs and instruments

MenuModel MainComponent::inputMenu (int track)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return {};
    const auto& t = project.tracks[(size_t) track];
    return buildInputMenu (engine.inputChannelNames(), t.input, t.inputStereo);
}

void MainComponent::showInputMenu (int track)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    auto menu = inputMenu (track);
    lastShownMenu = menu;

    // The row is captured as an index and the track list may change while the menu is open, so
    // applyInputChoice checks the range again before using it.
    juce::Component::SafePointer<MainComponent> self (this);
    menu.show (juce::PopupMenu::Options().withMousePosition(), [self, track] (int result)
    {
        if (self != nullptr)
            self->applyInputChoice (track, result);
    });
}

void MainComponent::applyInputChoice (int track, int result)
{
    // Ids: 1 means no input, 100 upwards a mono channel and 200 upwards a stereo one, so 103 is
    // channel 3 in mono and 203 is channel 3 in stereo. Mono channels must stay below 100, or
    // their ids would be read as stereo. JUCE returns 0 for a dismissed menu; returning here keeps
    // that from leaving an empty undo step.
    if (result == 0 || result == 2 || track < 0 || track >= (int) project.tracks.size())
        return;

    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& t = project.tracks[(size_t) track];
        if (result == 1)
        {
            // The timer counts a track for monitoring only when its input is 0 or more, so -1 also
            // takes this track out of that.
            t.input = -1;
            t.inputStereo = false;
        }
        else if (result < 200)
        {
            t.input = result - 100;
            t.inputStereo = false;
        }
        else
        {
            t.input = result - 200;
            t.inputStereo = true;
        }
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::setTrackInstrument (int track, int type)
{
    applyTrackInstrument (track, type);
}

void MainComponent::applyTrackInstrument (int track, int type)
{
    if (track < 0 || track >= (int) project.tracks.size() || project.tracks[(size_t) track].kind != 1)
        return;

    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& t = project.tracks[(size_t) track];
        // An out-of-range type is clamped to the nearest valid one. The instrument is prepared at
        // the project's processing rate before the track gets it, so it is never reachable
        // unprepared.
        auto instrument = std::make_shared<brenvo::Instrument> (juce::jlimit (0, brenvo::numInstrumentTypes - 1, type));
        instrument->prepare (project.processingRate.load());
        if (t.instrument != nullptr)
        {
            // Tone and release are carried over from the previous instrument, so changing the type
            // keeps those two settings.
            instrument->tone.store (t.instrument->tone.load());
            instrument->release.store (t.instrument->release.load());
        }
        // The old instrument lives on in the undo snapshots.
        t.instrument = std::move (instrument);
    }
    unsavedChanges = true;
    repaint();
}

//==============================================================================
// Bottom area, mixer and clip selection

void MainComponent::setBottomTab (int tab)
{
    // Tabs: 0 effect chain, 1 piano roll, 2 step sequencer, 3 pattern panel. The number is stored
    // even while the bottom area is hidden, which lets setMixerView return to the same tab.
    bottomTab = juce::jlimit (0, 3, tab);
    tabStrip.selected = bottomTab;
    tabStrip.repaint();

    const bool shown = ! mixerShown && ! bottomCollapsed;
    chainPanel.setVisible (shown && bottomTab == 0);
    pianoRoll.setVisible (shown && bottomTab == 1);
    stepSequencer.setVisible (shown && bottomTab == 2);
    patternPanel.setVisible (shown && bottomTab == 3);

    // The timer hands over the same clip on each tick; doing it here as well spares a newly shown
    // editor from displaying the previous clip until then. The editors get the track uid and clip
    // id, which stay valid when rows move.
    if (auto* clip = brenvo::resolveClip (project.tracks, timeline.view.selectedClip); clip != nullptr && clip->midi)
    {
        const int trackId = project.tracks[(size_t) timeline.view.selectedClip.track].uid;
        pianoRoll.setClip (trackId, clip->id);
        stepSequencer.setClip (trackId, clip->id);
    }

    // Passing false raises the strip without taking the keyboard focus.
    tabStrip.toFront (false);
    repaint();
}

void MainComponent::setMixerView (bool on)
{
    // Set before anything else because setBottomTab reads it: on the way back from the mixer, a
    // stale true would keep all four panels hidden.
    mixerShown = on;
    mixerView.setVisible (on);
    masterPanel.setVisible (! on && ! bottomCollapsed);
    iconButtons[IconButton::collapse].setVisible (! on);
    tabStrip.setVisible (! on);

    if (on)
    {
        chainPanel.setVisible (false);
        patternPanel.setVisible (false);
        pianoRoll.setVisible (false);
        stepSequencer.setVisible (false);
        mixerView.toFront (false);
    }
    else
        setBottomTab (bottomTab);

    // The window's size has not changed, so JUCE would not call this by itself; the layout has to
    // be redone for the new set of visible parts.
    resized();
    repaint();
}

void MainComponent::selectClip (ClipRef ref)
{
    // An audio clip, or a reference that no longer resolves, leaves the selection and the open tab
    // as they were.
    auto* clip = brenvo::resolveClip (project.tracks, ref);
    if (clip == nullptr || ! clip->midi)
        return;
    // The selection has to be stored before setBottomTab, which reads it to give the clip to the
    // editors. Drum instruments open in the step sequencer, others in the piano roll.
    timeline.view.selectedTrack = ref.track;
    timeline.view.selectedClip = ref;
    const auto& instrument = project.tracks[(size_t) ref.track].instrument;
    setBottomTab (instrument != nullptr && instrument->getType() == brenvo::Instrument::drums ? 2 : 1);
}

//==============================================================================
// Importing audio

juce::String MainComponent::clipNameForPath (const juce::String& path)
{
    // Both separators: projects and drops may carry Windows paths.
    const int slash = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    // Without a separator slash is -1, so the substring starts at 0 and the whole text is kept.
    const auto name = path.substring (slash + 1);
    const int dot = name.lastIndexOfChar ('.');
    // Only the last extension goes: "kick.loop.wav" becomes "kick.loop". A name whose only dot
    // comes first, such as ".wav", is kept whole instead of becoming empty.
    return dot > 0 ? name.substring (0, dot) : name;
}

namespace
{
// The folder of the last imported file: the import chooser opens there again during the run.
juce::File& lastImportFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

void MainComponent::importAudio (double time, int track)
{
    // The callback reads the selected track only after a file is chosen, so the wanted row is
    // selected now. An index outside the list, such as -1, leaves the current selection as the
    // target.
    if (track >= 0 && track < (int) project.tracks.size())
        timeline.view.selectedTrack = track;

    // Kept in a member because the dialog runs asynchronously and the chooser must outlive this
    // call.
    fileChooser = std::make_unique<juce::FileChooser> (cz ("Vyber zvukový soubor"),
                                                       brenvo::platform::chooserStart (lastImportFolder(), false),
                                                       "*.wav;*.mp3;*.flac;*.aif;*.aiff;*.ogg");
    juce::Component::SafePointer<MainComponent> self (this);
    brenvo::platform::launchChooser (*this, *fileChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [self, time] (const juce::FileChooser& chooser)
                              {
                                  if (self == nullptr)
                                      return;
                                  const auto file = chooser.getResult();
                                  if (const auto problem = brenvo::frameworkPathProblem (file); problem.isNotEmpty())
                                  {
                                      self->showMessage (cz ("Zvuk se nepodařilo načíst"), problem, {});
                                      return;
                                  }
                                  // A cancelled dialog gives an empty File, so it ends here
                                  // without a message.
                                  if (file == juce::File() || ! file.existsAsFile())
                                      return;
                                  lastImportFolder() = file.getParentDirectory();
                                  AudioImport import;
                                  import.file = file;
                                  import.name = clipNameForPath (file.getFullPathName());
                                  import.time = time >= 0.0 ? time : self->engine.position.load();
                                  const auto& tracks = self->project.tracks;
                                  const int selected = self->timeline.view.selectedTrack;
                                  // The target travels as a uid, because rows can shift while the
                                  // file is loading.
                                  if (! tracks.empty())
                                      import.trackUid = tracks[(size_t) juce::jlimit (0, (int) tracks.size() - 1, selected)].uid;
                                  self->importAudioFiles ({ import });
                              });
}

// Files are decoded in the job and the song is changed only in its completion callback, so a
// cancelled import leaves the song untouched. Files in refused were turned down by the caller and
// are reported together with those that fail here.
void MainComponent::importAudioFiles (std::vector<AudioImport> files, ImportFailures refused)
{
    if (files.empty())
    {
        showImportFailures (refused);
        return;
    }

    struct Loaded
    {
        std::shared_ptr<brenvo::Source> source;
        juce::String error, warning;
    };
    // Shared by the job and its completion callback, so the results live until both are done. The
    // size is fixed in advance, so each file writes to its own slot and nothing is reallocated.
    auto loaded = std::make_shared<std::vector<Loaded>> (files.size());
    auto work = [core = core, files, loaded] (const JobOverlay::Progress& progress) {
        auto* formats = &core->engine.formatManager;
        const double count = (double) files.size();
        for (size_t i = 0; i < files.size(); ++i)
        {
            auto& out = (*loaded)[i];
            bool stopped = false;
            out.source = brenvo::loadSource (*formats, brenvo::BytePath::of (files[i].file), out.error, out.warning, [&] (double done) {
                // Progress covers the whole batch: halfway through the second of four files it is
                // (1 + 0.5) / 4 = 0.375. A false answer means stop, and it is remembered so that
                // the loop ends too instead of starting the next file.
                stopped = ! progress (((double) i + done) / count);
                return ! stopped;
            });
            if (stopped || ! progress ((double) (i + 1) / count))
                return;
        }
    };

    juce::Component::SafePointer<MainComponent> self (this);
    const auto title = files.size() == 1 ? cz ("Načítám zvuk…") : cz ("Načítám zvuky…");
    showJob (std::make_unique<JobOverlay> (title, std::move (work), [self, files, loaded, refused] (bool cancelled) {
        if (self == nullptr)
            return;
        self->closeOverlay();
        if (cancelled)
            return;

        ImportFailures failures = refused;
        // Set at the first file that really changes the song. If every file fails to load, no undo
        // step is made.
        bool undoTaken = false;
        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto& import = files[i];
            auto& result = (*loaded)[i];
            if (result.source == nullptr)
            {
                failures.push_back ({ brenvo::BytePath::of (import.file), cz ("Zvuk se nepodařilo načíst"), result.error, false });
                continue;
            }
            // Looked up anew for each file, since rows may have moved during loading and earlier
            // files may have added tracks.
            int row = self->trackIndexOf (import.trackUid);
            // A track that went while the file loaded gets a new one: never another track's audio.
            const bool newTrack = import.newTrack || row < 0;
            // The import is one undo step, taken before its first change.
            if (! undoTaken && (newTrack || self->audioTrackFor (row) >= 0))
            {
                self->pushUndo();
                undoTaken = true;
            }
            if (newTrack)
            {
                // The snapshot is already taken, hence false; addTrack appends, so the new track
                // is the last row.
                self->addTrack (0, 0, false);
                row = (int) self->project.tracks.size() - 1;
            }
            self->placeAudioClip (std::move (result.source), import.file, import.name, import.time, 0.0, row,
                                  result.warning, &failures, false);
        }
        self->showImportFailures (failures);
        self->repaint();
    }), WindowLifecycle::JobKind::other);
}

bool MainComponent::insertAudioFile (const juce::File& file, const juce::String& name, double time,
                                     double sourceOffset, int track, ImportFailures* failures)
{
    juce::String error, warning;
    // Loads on the calling thread and returns only when finished, unlike importAudioFiles, which
    // leaves decoding to a job.
    auto source = brenvo::loadSource (engine.formatManager, brenvo::BytePath::of (file), error, warning);
    if (source == nullptr)
    {
        // With a list the caller reports all failures together; without one the message appears at
        // once.
        if (failures != nullptr)
            failures->push_back ({ brenvo::BytePath::of (file), cz ("Zvuk se nepodařilo načíst"), error, false });
        else
            showMessage (cz ("Zvuk se nepodařilo načíst"), file.getFullPathName(), error);
        return false;
    }
    return placeAudioClip (std::move (source), file, name, time, sourceOffset, track, warning, failures);
}

// Turns a wished row into one that can hold audio, or -1 when the song has none. With a MIDI track
// in row 0 and audio in rows 1 and 2, asking for 0 gives 1 and asking for 9 gives 2.
int MainComponent::audioTrackFor (int track) const
{
    const int count = (int) project.tracks.size();
    if (count == 0)
        return -1;
    const int target = juce::jlimit (0, count - 1, track);
    if (project.tracks[(size_t) target].kind != 1)
        return target;
    // The wished row is a MIDI track, so the first audio track from the top is taken, not the
    // nearest one.
    for (int i = 0; i < count; ++i)
        if (project.tracks[(size_t) i].kind != 1)
            return i;
    return -1;
}

bool MainComponent::placeAudioClip (std::shared_ptr<brenvo::Source> source, const juce::File& file,
                                    const juce::String& name, double time, double sourceOffset, int track,
                                    const juce::String& warning, ImportFailures* failures, bool takeUndo)
{
    brenvo::Clip clip;
    clip.source = source;
    clip.start = std::max (time, 0.0);
    // A source with no sample rate counts as zero seconds long instead of causing a division by
    // zero.
    const double fileLength = source->sampleRate > 0.0 ? (double) source->buffer.getNumSamples() / source->sampleRate : 0.0;
    // The offset stops at half the file, so at least half always remains and the length cannot
    // turn negative. For a 10 s file, an offset of 8 becomes 5 and the clip is 5 s long.
    clip.offset = sourceOffset < 0.0 ? 0.0 : std::min (sourceOffset, fileLength / 2.0);
    clip.length = fileLength - clip.offset;
    clip.name = name;

    // Settled before the id, the undo step and any edit, so a refusal leaves the song as it was.
    const int target = audioTrackFor (track);
    if (target < 0)
    {
        showMessage (cz ("Chybí zvuková stopa"),
                     cz ("Zvuk jde vložit jen na zvukovou stopu. Přidej ji přes + Přidat stopu."), {});
        return false;
    }

    clip.id = ++project.nextId;
    if (takeUndo)
        pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& t = project.tracks[(size_t) target];
        // The range is cleared before the clip is added, so the new clip is not caught by its own
        // clearing. A 5 s clip starting at 4 clears 4 to 9.
        project.clearRange (t, clip.start, clip.start + clip.length, -1);
        t.clips.push_back (clip);
    }
    unsavedChanges = true;
    repaint();

    timeline.view.selectedTrack = target;
    timeline.view.selectedClip = { target, clip.id };

    // The part that survived is placed anyway; the user must still learn the rest is gone.
    if (warning.isNotEmpty() && failures != nullptr)
        failures->push_back ({ brenvo::BytePath::of (file), cz ("Zvuk je poškozený"), warning, true });
    else if (warning.isNotEmpty())
        showMessage (cz ("Zvuk je poškozený"), warning, file.getFullPathName());
    // True even when a damage warning was given, because the clip is in the song by now.
    return true;
}
