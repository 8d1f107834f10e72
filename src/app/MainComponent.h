#pragma once

#include "app/ContextMenus.h"
#include "app/EffectMenus.h"
#include "app/FileDrop.h"
#include "app/FloatingTransport.h"
#include "app/IconButton.h"
#include "platform/FileChoosers.h"
#include "platform/InstanceGuard.h"
#include "app/ModalOverlay.h"
#include "app/UpdateChecker.h"
#include "app/WindowLifecycle.h"
#include "app/MenuModel.h"
#include "app/NoteEditorHandOver.h"
#include "app/TakeRecovery.h"
#include "arrangement/AutomationLanes.h"
#include "arrangement/DragMath.h"
#include "arrangement/MainLayout.h"
#include "arrangement/TimelineGeometry.h"
#include "arrangement/TopBarStatus.h"
#include "arrangement/UndoHistory.h"
#include "engine/AudioEngine.h"
#include "panels/ChainPanel.h"
#include "panels/FxWindow.h"
#include "panels/MasterPanel.h"
#include "panels/MidiPanel.h"
#include "panels/MixerView.h"
#include "panels/PanelActions.h"
#include "panels/PatternPanel.h"
#include "panels/TabStrip.h"
#include "platform/InterProcessLock.h"
#include "project/Autosave.h"
#include "project/Project.h"
#include "project/TuneGroups.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brenvo
{
class PluginWindow;
struct ProjectFileContents;
}
class JobCard;
class JobOverlay;

// The main window's content: owns the song and the audio engine, the bottom-area panels and the
// mixer, the toolbar buttons, the one dialog slot, the undo history and the inter-process lock
// that marks the running instance. Its member functions are spread over MainComponent*.cpp by
// concern. Everything runs on the message thread.
class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public FxActions,
                      public MidiActions,
                      public MixActions,
                      public brenvo::platform::ChooserWatch,
                      private juce::FocusChangeListener,
                      private juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    // A clip address: track index and clip id; -1 in either half is none.
    using ClipRef = brenvo::ClipRef;

    //==============================================================================
    // juce::Component
    void paint (juce::Graphics&) override;
    // The transport bar alone, as the floating bar's layer shows it.
    void paintTransportBar (juce::Graphics&);
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType) override;

    // juce::FileDragAndDropTarget (MainComponentDrop.cpp): importable audio dropped on the
    // arrangement becomes clips; dropRow is where the hint shows.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // FxActions
    brenvo::Project& fxProject() override { return project; }
    void fxEditTracks (TrackListEdit change) override;
    void fxChanged() override;
    void fxShowAddMenu (int track, juce::Rectangle<int> area) override;
    void fxShowCopyMenu (int track, juce::Rectangle<int> area) override;
    void fxShowPresetMenu (int track, juce::Rectangle<int> area) override;
    void fxShowEffectMenu (int track, int effectId, juce::Rectangle<int> area) override;
    void fxAskPresetName (int track) override;
    void fxOpenTable (int track) override;
    void fxOpenPluginEditor (int track, int effectId) override;
    void fxApplyBuiltinPreset (int track, int preset) override;
    void fxAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText) override;
    void fxShowMessage (juce::String title, juce::String text) override;
    void fxDockToBottom() override;
    // Deletes the effect window and gives the keyboard back to the main component.
    void closeFxWindow();

    // Effect presets (MainComponentPresets.cpp). setTrackChain prepares the chain, then swaps it
    // in under the lock as one undo step; applyPresetChain replaces or appends; importVstPreset
    // returns the text to show; saveChainPreset writes into "Moje" and reports in a message.
    void setTrackChain (int track, std::vector<brenvo::Effect> chain);
    void applyPresetChain (int track, std::vector<brenvo::Effect> chain, bool append);
    juce::String importVstPreset (int track, const juce::File& file);
    void saveChainPreset (int track, const juce::String& name);

    // MidiActions
    brenvo::Project& midiProject() override { return project; }
    void midiPushUndo() override { pushUndo(); }
    void midiEditTracks (TrackListEdit change) override;
    void midiPreviewNote (int trackId, int pitch, int velocity, bool noteOn) override;
    double midiPlayheadSeconds() override;
    bool midiIsPlaying() override;

    // MixActions
    brenvo::Project& mixProject() override { return project; }
    AudioEngine& mixEngine() override { return engine; }
    void mixPushUndo() override { pushUndo(); }
    void mixChanged() override;
    int mixSelectedTrack() override { return timeline.view.selectedTrack; }
    void mixSelectTrack (int track) override { timeline.view.selectedTrack = track; }
    void mixToggleFlag (int track, int which) override;
    void mixArmTrack (int track) override;
    void mixOpenFx (int track) override { fxOpenTable (track); }
    void mixShowMixer (bool on) override { setMixerView (on); }
    juce::AudioFormatManager& mixFormatManager() override { return engine.formatManager; }
    void mixAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText) override;
    void mixShowMessage (juce::String title, juce::String text) override;

    //==============================================================================
    // Effect chains, their menus and the plug-in windows (MainComponentEffects.cpp). Every chain
    // operation takes one undo step; effects entering a chain are made and prepared before the lock.
    void addBuiltinEffect (int track, int type);
    void addPluginEffect (int track, const juce::PluginDescription& description);
    // Prepares the effect, then appends it to the track in one undo step.
    void appendEffect (int track, brenvo::Effect effect);
    void copyEffectsToTrack (int targetTrack, int sourceTrack, int effectId, bool linked);
    void duplicateTrackEffect (int track, int effectId);
    void unlinkEffect (int track, int effectId);
    void moveEffect (int track, int effectId, int step);
    void removeEffect (int track, int effectId);
    // Flips the block's on flag: no undo step, no lock.
    void toggleEffect (std::shared_ptr<brenvo::EffectParams> params);
    // What the effect menus' items do, each through a safe pointer to this component.
    EffectMenuActions effectMenuActions();
    void openPluginScan();
    // Brings the visible plug-in windows to the front, the most recently opened one on top.
    void raisePluginWindows();
    void placePluginWindow (juce::Component& window);
    void syncTuneGroups();
    std::map<int, int> pluginWindowOrder; // effect id -> raise order; kept after a window closes
    int pluginWindowCounter = 0;
    brenvo::TuneGroupSnapshots tuneGroupSnapshots;

    //==============================================================================
    // The dialog slot
    void showOverlay (std::unique_ptr<ModalOverlay> dialog);
    void closeOverlay();
    void showMessage (const juce::String& title, const juce::String& text, const juce::String& detail);
    ModalOverlay* getOverlay() const noexcept { return overlay.get(); }
    // What should hold the keyboard focus inside the main component: the dialog, else the open
    // track-name field, else null (the main component or whatever the user clicked).
    juce::Component* focusOwner() const;

    //==============================================================================
    // Project lifecycle
    juce::String getSongName() const;
    // Reads the file and decodes its audio on a worker behind the progress card with "Zrušit",
    // then swaps the song in and tells `done` how it ended. Failures are reported in a message; a
    // failure or a cancel leaves the song as it was.
    // `stoppedNote`: what the quit's question says when a close stopped the reading. `package`: the
    // package the file was unpacked from, which its failure names instead of the unpacked copy.
    enum class LoadOutcome { opened, failed, cancelled };
    void loadProjectFile (const juce::File& file, std::function<void (LoadOutcome)> done = {}, juce::String stoppedNote = {},
                          juce::File package = {});
    // The message thread's half: true when the song read from `file` is in.
    bool installProjectFile (const juce::File& file, const brenvo::ProjectFileContents& contents,
                             const juce::File& package = {});
    void openProject();
    void chooseProjectFile();
    // A song handed over from outside (the command line, the file left by an update): it opens
    // once the audio device is open, after the recovery question is answered and its song read,
    // and once no dialog is up, through the questions Ctrl+O asks.
    void openHandedOverSong (const juce::File& file);
    // The timer's step: asks about the waiting handed-over song once nothing holds it back.
    void takeHandedOverSong();
    void packProject();
    void writePackage (const juce::FileChooser& chooser);
    void writePackage (const juce::File& chosen);
    void openPackage();
    void choosePackageFile();
    void openPackageFile (const juce::FileChooser& chooser);
    void openPackageFile (const juce::File& package);
    // Asks about unsaved changes first; templateIndex -1 is the empty song.
    void newProject (int templateIndex);
    void startNewProject (int templateIndex);
    void applyTemplate (int templateIndex);
    // `quitNote`: what a quit stopped on its way, said in the question, which with `askEvenIfSaved`
    // is then asked also without unsaved changes.
    // `declined` runs when the user keeps the song (or the save they chose failed).
    void confirmUnsaved (const juce::String& saveLabel, std::function<void()> then, const juce::String& quitNote = {},
                         std::function<void()> declined = {}, bool askEvenIfSaved = true);
    // Before the song goes: the note editor's unapplied edits first, then unsaved changes.
    enum class SongGoes { otherSong, newSong, quit, update };
    void confirmSongGoes (SongGoes why, std::function<void()> then);
    void handleUnsavedChoice (int choice, std::function<void()> then, std::function<void()> declined = {});
    // A quit during a job's card waits for a save (the card says so), asks on an export's card
    // and stops any other job (the card says so too); the question comes once the job has
    // reported, after its message if it left one, and says what was stopped. While a file chooser
    // is up the quit waits for it: work confirmed there is asked about on its card.
    void requestQuit();
    bool isQuitWaitingForJob() const noexcept { return lifecycle.isQuitWaitingForJob(); }
    // Puts a job's card into the dialog slot and follows the job in the lifecycle. `workStopped`
    // tells from what the work left whether it stopped before it was done; without it, whether a
    // stop was asked. A job the quit stops says `stoppedNote` in the quit's question.
    void showJob (std::unique_ptr<JobOverlay> job, WindowLifecycle::JobKind kind,
                  std::function<bool (bool cancelled)> workStopped = {}, juce::String stoppedNote = {});
    // The same for a card shown elsewhere (the preset browser's), once it is up.
    void followJobCard (JobOverlay& job, WindowLifecycle::JobKind kind, std::function<bool (bool cancelled)> workStopped = {},
                        juce::String stoppedNote = {});
    // Follows any job card from its work's start: the lifecycle hears when the work ended and
    // what the card answered to a close; the card's report goes to jobReported.
    void followJob (JobCard& card, WindowLifecycle::JobKind kind, const juce::String& stoppedNote);
    // `outcomeOnCard`: the card stays up showing what the work did (the export's result).
    void jobReported (int id, bool stopped, bool outcomeOnCard);
    // Does what the lifecycle said.
    void follow (const WindowLifecycle::Step& step);
    // Every file chooser of the window (its own, its dialogs' and its panels') is up from
    // brenvo::platform::launchChooser until its callback has run: a close meanwhile waits for it.
    void chooserOpened() override;
    void chooserClosed() override;
    bool isSaving() const { return lifecycle.isSaving(); }
    void saveProject (bool saveAs, std::function<void (bool)> done);
    // The chooser callbacks hand their result on to the overloads taking the chosen file.
    void saveChosenFile (const juce::FileChooser& chooser, std::function<void (bool)> done);
    void saveChosenFile (const juce::File& chosen, std::function<void (bool)> done);
    // Writes from a snapshot on a worker behind a card; done hears whether the file was written.
    // A recovered song asks first before it replaces a save of its file newer than its autosave.
    void saveToFile (const juce::File& file, std::function<void (bool)> done);
    void writeSongFile (const juce::File& file, std::function<void (bool)> done);
    // The same in one go on the message thread, for the update's hand-over; the error, or empty.
    juce::String writeProjectFile (const juce::File& target);
    void writeAutosave();
    void deleteAutosave();
    // A failed autosave is told once, when the dialog slot is free; a success makes the next
    // failure worth telling again.
    void noteAutosaveOutcome (const juce::String& error);
    // The recovered song's set-aside autosave becomes the autosave again, once no run writes one.
    void takeBackWhenFree();
    // `recoveryWaiting`: a crashed run's autosave is set aside for the user's answer.
    void runStartupChecks (bool recoveryWaiting);
    // The newest set-aside autosave waits to be offered, once nothing holds the question back.
    void offerRecovery();
    void askRecovery();
    // The timer's step: asks the start-up question that is due (the recovery, a left take).
    void askStartQuestion();
    // Asked when the lifecycle says so (after the recovery's answer, a handed-over song, the
    // device and whatever was up): where a take a killed run left goes.
    void offerLeftTake();
    void answerLeftTake (int choice);
    // Each take, its file mended first, at its place in the song in the window: on the track it
    // was recorded on, or on a new one of its recorded name; what could not be placed is told. The
    // files are mended and read behind a card ("Zrušit" places none and leaves every record for
    // the next start); the song takes them all in one undo step.
    void placeLeftTakes (const std::vector<TakeRecovery::Offer>& offers);
    // "Nechat v souborech": the asked takes' files are mended and their records go behind a card,
    // whose "Zrušit" leaves the rest for the next start.
    void keepLeftTakes (std::vector<TakeRecovery::Offer> offers);
    // The audio files the song in the window plays.
    std::vector<brenvo::BytePath> songAudioFiles() const;
    TakeRecovery leftTakes;
    // Reads the songs and autosaves that may name a left take, so that the window never waits on them.
    brenvo::platform::DetachableThread leftTakeLook { "Brenvo left takes" };
    // "Obnovit" (0), "Zahodit" (1); Escape or the window's close (-1) keeps it for the next start.
    void applyRecoveryChoice (int choice, const brenvo::recovery::Offer& offer);
    // "Obnovit", once the note editor's edits may go: reads the offered song behind the card.
    void restoreOffered (const brenvo::recovery::Offer& offer);

    //==============================================================================
    // Window layouts (MainComponentLayouts.cpp)
    juce::var layoutToVar (bool withPluginWindows) const;
    // Applies a layout object (anything else changes nothing); with the flag the plug-in windows
    // close and the layout's ones open again at their positions.
    void applyLayout (const juce::var& layout, bool withPluginWindows);
    // Built-in layout 0 … 3 (menu ids 701 … 704), 4 the default; marks the song changed.
    void applyLayoutPreset (int n);
    void askLayoutName();
    // Writes the current layout as a user layout; a failure is shown with the path.
    void saveLayoutFile (const juce::String& name);
    // The commands 701 … 799 of the menu "Rozložení".
    void runLayoutCommand (int id);
    // The user layout files the menu listed when it last opened; an item applies the file it
    // was listed for, so files added or removed meanwhile never shift it.
    std::vector<juce::File> listedLayouts;
    // Plug-in windows of an applied layout not open yet, by effect id and screen position, in the
    // layout's order: a song's plug-ins start one per timer tick after it opens, and each window
    // opens as its plug-in arrives.
    std::vector<std::pair<int, juce::Point<int>>> waitingLayoutWindows;
    void openWaitingLayoutWindows();

    // Opens the audio device saved in "zvuk.xml" (else the default one), as the program's window
    // does once it is built; until then, and in main components without a window, there is none.
    // The drivers are prepared on a worker, so the window paints and answers meanwhile; what needs
    // the device (recording, the audio settings) waits for it in whenDeviceOpen. `prepared` is the
    // program's preparation, started before the window.
    void openAudioDevice (std::unique_ptr<brenvo::DevicePreparation> prepared = {});
    void audioDeviceOpened (const juce::String& error);
    // Runs `action` now, or once the device being opened is open (in the order asked).
    void whenDeviceOpen (std::function<void()> action);
    std::vector<std::function<void()>> actionsWaitingForDevice;
    // The audio device error found at start-up, shown once over the window.
    void reportDeviceError();

    // What quitting does once the user allowed it; the application's quit unless a test replaces it.
    std::function<void()> quitApplication;

    //==============================================================================
    // Undo, tracks, transport and view
    void pushUndo();
    // Both mark the project changed and repaint when a snapshot was swapped in.
    void undo();
    void redo();
    void setBottomTab (int tab);
    void setMixerView (bool on);
    void togglePlay();
    void stop();
    void startRecording();
    // Ends a running audio or MIDI recording as Stop does, its take kept in the song: before the
    // song changes, the program ends or a job stops the transport.
    void endRecordings();
    void openAudioSettings();
    void setPlayhead (double seconds);
    void stepBar (int direction);
    double projectEnd();
    bool insertRecordedTake (const juce::File& file, double start, double latency, int trackId);

    // Over the timeline or the track headers: Ctrl zooms around the mouse, Shift (or a song whose
    // rows all fit) scrolls sideways, otherwise the rows scroll.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The mouse on the areas painted here: a press starts one gesture of `drag`, its drag events
    // update it and the release commits it. Child components take the mouse in their own areas.
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // Appends a point to a track's automation list (one undo step), keeping the list in time order.
    void addAutomationPoint (int track, int target, int effectId, double time, float value);

    brenvo::DragState drag;
    juce::Point<float> transportGrab; // the press relative to the transport bar while it is dragged

    //==============================================================================
    // Commands, menus, tracks and transport

    // Executes one command id of the shortcut table; false only for an unknown id.
    bool runCommand (const juce::String& id);
    void mouseDown (const juce::MouseEvent&) override;

    // Drop-down `index` of the menu bar as it would open now, and showing it under its title.
    MenuModel menuBarMenu (int index);
    void showMenu (int index);
    void runMenuCommand (int itemId);
    juce::Rectangle<int> menuTitleScreenArea (int index);

    void openShortcuts();
    void openExport();
    void openBlockedPlugins();
    void showAbout();
    void toggleAutomationRecord();

    void startRename (int track);
    void finishRename (bool commit);
    void commitRename();

    // Appends a track and selects it; its own undo step unless the caller took one for it.
    void addTrack (int kind, int instrumentType, bool takeUndo = true);
    void showAddTrackMenu();
    void addTrackChoice (int result);
    void deleteTrack (int index);
    void moveTrack (int from, int to, bool takeUndo);
    void armTrack (int track);
    MenuModel inputMenu (int track);
    void showInputMenu (int track);
    void applyInputChoice (int track, int result);
    void setTrackInstrument (int track, int type);
    void applyTrackInstrument (int track, int type);
    void selectClip (ClipRef ref);
    void importAudio (double time, int track);
    // A file that could not be inserted whole, for one message naming all of a drop's files.
    struct ImportFailure
    {
        brenvo::BytePath file;
        juce::String title, reason;
        bool partlyKept = false; // damaged: what could be read became the clip
    };
    using ImportFailures = std::vector<ImportFailure>;
    // True when the file became a clip; failures are shown as messages, or collected when a list is given.
    bool insertAudioFile (const juce::File& file, const juce::String& name, double time, double sourceOffset, int track,
                          ImportFailures* failures = nullptr);
    // One file of an import that decodes on a worker. Its track is found again by uid once the
    // file has loaded; a new audio track is added for it then when asked or when its track is gone.
    struct AudioImport
    {
        juce::File file;
        juce::String name;
        double time = 0.0;
        int trackUid = 0;
        bool newTrack = false;
    };
    // Decodes the files behind a progress card ("Zrušit" inserts none of them), then places them
    // in order as insertAudioFile does, all in one undo step, and names every failure in one
    // message. A file that cannot be read leaves nothing behind, not even the new track it asked for.
    // Failures found before any file was read (names refused) are told with the rest.
    void importAudioFiles (std::vector<AudioImport> files, ImportFailures refused = {});
    // The placing half of insertAudioFile, for a source already loaded; its own undo step unless
    // the caller took one for it.
    bool placeAudioClip (std::shared_ptr<brenvo::Source> source, const juce::File& file, const juce::String& name,
                         double time, double sourceOffset, int track, const juce::String& warning,
                         ImportFailures* failures, bool takeUndo = true);
    // The read takes into the song, in one undo step; then what could not be placed or mended.
    void applyLeftTakes (std::vector<TakeRecovery::Loaded>& loaded, ImportFailures failures, juce::StringArray notes);
    // The audio track a clip aimed at the track with this index lands on: that track, or the first
    // audio track when it is a MIDI track; -1 when the song has none.
    int audioTrackFor (int track) const;
    // The clip name an imported file gets: its name without the extension.
    static juce::String clipNameForPath (const juce::String& path);

    void finishRecording();
    // Where takes of a project saved as `file` go: its folder's "Zvuk" when the folder bears the
    // file's name, otherwise nowhere in particular (the engine's default).
    static juce::File recordingFolderFor (const juce::File& file);

    // The clip the edit commands act on at time t.
    ClipRef targetClip (double t) const;

    // What the commands reach of the clip edits, undo and zoom, on this component's state; their
    // owners' operations take these over as they land.
    // "split", "cut", "copy", "duplicate", "delete", "muteClip" on the clip ref at time t.
    void clipCommand (const juce::String& id, ClipRef ref, double t);
    void pasteAt (double time, int track);
    void zoomAbout (double factor, float anchorX);

    double menuTime = 0.0;
    // A track a recording fills, held by id. Tracks may be deleted, moved or brought back by undo
    // while it runs; when its track is gone at the end, the take gets a new track like it.
    struct RecordTarget
    {
        int trackId = -1;
        int kind = 0;           // 0 audio, 1 MIDI
        int instrumentType = 0; // of a MIDI track
        juce::String name;
    };
    RecordTarget midiRecordTarget;
    std::vector<RecordTarget> audioRecordTargets;
    double midiRecordStart = 0.0;
    // The index of the track with this id now; -1 when it is gone.
    int trackIndexOf (int trackId) const;
    // The rows the running audio recording shows on, found again by id.
    std::vector<int> recordingRows() const;
    // The index of the target's track; when it is gone, a new track like it is added first (its own
    // undo step).
    int trackForTake (const RecordTarget& target);
    std::unique_ptr<brenvo::Clip> clipboard;
    bool autoRecordOn = false;
    std::map<int, float> autoRecordLastValues;
    std::map<int, double> autoRecordTouchStart;
    // The last drop-down shown, as data; tests and screenshots read what opened.
    MenuModel lastShownMenu;

    //==============================================================================
    // Context menus of the arrangement (MainComponentContextMenus.cpp) and file drops
    // (MainComponentDrop.cpp). Menus are built anew on every right-click and hold track uids.
    void showTrackMenu (int track);
    void showRulerMenu (double time);
    void showEmptyMenu (int track, double time);
    void showEnvPointMenu (int track, int point, int target, int effectId);
    // What the context menus' items do, each through a safe pointer to this component.
    ContextMenuActions contextMenuActions();
    void showContextMenu (const ActionMenu& menu, int minimumWidth);
    // One undo step each; an index that names no track changes nothing.
    void setTrackColour (int track, juce::uint32 argb);
    void setTrackHeight (int track, float height);
    // Changes the point list the reference names, as one undo step.
    // The change gets the list and the point's index now (-1 when it went).
    void editEnvPoints (ContextMenuActions::PointRef ref, const std::function<void (std::vector<brenvo::AutomationPoint>&, int point)>& change);
    void newMidiClipAt (int track, double time);
    // Fits the whole song (at least 8 s) into the timeline's width.
    void zoomToFit();
    // The actions of the last context menu shown; tests choose items through them.
    std::shared_ptr<ActionList> lastShownActions;

    int dropRowFor (juce::Point<float> p) const;
    void updateDropRow (juce::Point<float> p);
    // The tracks as a drop sees them, and the row the hint lights: where the first file lands.
    std::vector<filedrop::TrackRow> dropRows() const;
    int dropHintRow() const;
    void showImportFailures (const ImportFailures& failures);

    // Freeze, retime and the clip menu (MainComponentFreeze.cpp, MainComponentClipMenu.cpp).
    // Freezing and retiming render on a worker behind a JobOverlay; the result is applied to the
    // track and clip found again by id, and a cancel leaves no file and no change.
    void freezeTrack (int trackIndex);
    // One undo step: the frozen copy is appended and the frozen track muted, under the lock.
    void freezeTrackEdit (int frozenIndex, std::shared_ptr<brenvo::Source> source);
    void changeClipTempoPitch (ClipRef clip, double tempoFactor, double semitones);
    // The note editor (MainComponentNoteEditor.cpp). Opening asks first when the open editor holds
    // edits its clip has not taken; the result finds its clip again by the ids it was opened with.
    void openNoteEditor (ClipRef clip);
    void startNoteEditor (int trackUid, int clipId);
    // An apply's hand-over: nothing (with the reason shown) when the clip cannot take a result
    // now; its file is written on the editor's worker, then takeNoteEdit swaps the clip's audio
    // as one undo step, or shows why not.
    std::unique_ptr<brenvo::NoteEditDelivery> deliverNoteEdit (const brenvo::NoteEditTarget& target);
    bool takeNoteEdit (brenvo::NoteEditDelivery& delivery, const juce::AudioBuffer<float>& audio,
                       const std::vector<brenvo::notes::EditNote>& notes);
    std::vector<brenvo::NoteEditor::Setup::MidiNote> midiNotesOfTrack (int trackId) const;
    void closeNoteEditor();
    // The editor window's close button: asks first, over the editor, when the clip lacks its edits.
    void askToCloseNoteEditor();
    // Before the song goes with the editor (another song, a new one, the program's end): the same
    // question first, in the main window, when the clip lacks the editor's edits. `then` runs at
    // once without them or once the user lets them go; otherwise `kept` runs, and the editor
    // stays with its edits.
    void confirmNoteEditsGo (SongGoes why, std::function<void()> then, std::function<void()> kept = {});
    // After an undo or redo: the editor counts its edits from what its clip holds now.
    void noteEditorFollowsSong();
    // Called by the main timer: an editor whose clip was deleted has nowhere to put its result.
    void closeNoteEditorOfDeletedClip();
    // Builds the clip's menu (selecting the clip and keeping the time for paste and split), and
    // shows it at the mouse.
    ActionMenu clipMenu (ClipRef clip, double time);
    void showClipMenu (ClipRef clip, double time);
    // One undo step that runs `change` on the clip under the lock (nothing when it is gone).
    void editClip (ClipRef clip, const std::function<void (brenvo::Clip&)>& change);
    void normaliseClip (ClipRef clip);
    void renameClip (ClipRef clip);
    void cutClip (ClipRef clip);
    void transposeClip (ClipRef clip, int semitones);

    //==============================================================================
    // Automation and drop state

    // Automation lanes (MainComponentLanes.cpp), markers, loop, metronome and gaps
    // (MainComponentMarkers.cpp) and the tempo dialog (MainComponentTempo.cpp)

    // The one automation target of the arrangement; only the lane menu sets it. Not saved, not
    // undone, kept when another song opens.
    brenvo::AutomationTarget laneTarget;
    // laneTarget as it applies to the track: volume where the track lacks its effect.
    brenvo::AutomationTarget currentLaneTarget (int track) const;
    juce::String laneTitle (int track) const;
    float laneValueToY (int track, float value) const;
    float laneYToValue (int track, float y) const;
    // The current target's point under p on the track, or -1.
    int envelopePointAt (int track, juce::Point<float> p) const;
    void drawAutomationLane (juce::Graphics&, int track) const;
    // The lane menu of the selected track as it would open now, and the target of each item.
    MenuModel laneMenu (std::vector<brenvo::AutomationTarget>& targets) const;
    void showLaneMenu();
    void applyLaneChoice (int result, const std::vector<brenvo::AutomationTarget>& targets);
    // The prompt for a point's exact value in percent, opened with the value the point showed.
    void askPointValue (ContextMenuActions::PointRef ref, float value);
    // One undo step; a track or point gone meanwhile leaves the song as it was.
    void setPointValue (ContextMenuActions::PointRef ref, float value);
    // One timer tick of touch recording on the selected track while the song plays.
    void recordAutomation();

    bool metronomeOn = false; // neither saved nor undone; published to the engine every tick
    void addMarker (double time);
    void renameMarker (int markerId);
    void showRenameMarkerPrompt (int markerId, const juce::String& name);
    void commitMarkerName (int markerId, const juce::String& text);
    void deleteMarker (int markerId);
    ActionMenu markerMenu (int markerId);
    void showMarkerMenu (int markerId);
    void setLoopEdge (bool start, double time);
    void toggleLoop();
    void toggleMetronome();
    // The loop range and the metronome switch into the engine's atomics.
    void publishLoop();
    // Opens a gap at the time: clips spanning it are cut, everything after it moves later. The
    // clips and automation are one undo step; markers and the loop move outside undo.
    void insertGap (double time, double gap);

    void openTempoDialog (int bar);
    void saveTempoPoint (const brenvo::TempoPoint& point);
    void deleteTempoPoint (int bar);
    void tempoMapChanged();

    //==============================================================================
    // Drop state
    int dropRow = -2;

    // The song and its engine, held also by the jobs that use them: neither goes while one runs.
    struct SongCore
    {
        brenvo::Project project;
        AudioEngine engine { project };
    };
    std::shared_ptr<SongCore> core = std::make_shared<SongCore>();
    brenvo::Project& project = core->project;
    AudioEngine& engine = core->engine;

    ChainPanel chainPanel { this };
    PatternPanel patternPanel { this };
    std::unique_ptr<FxWindow> fxWindow;
    MidiPanel pianoRoll { this, MidiPanel::pianoRoll };
    MidiPanel stepSequencer { this, MidiPanel::stepSequencer };
    TabStrip tabStrip;
    MasterPanel masterPanel { this, 1 };
    MixerView mixerView { this };

    bool mixerShown = false;
    int bottomTab = 0;

    brenvo::platform::InterProcessLock instanceLock { juce::String (brenvo::instanceLockName) };
    bool holdsInstanceLock = false;
    juce::uint32 lockTakenMs = 0;
    // Project lifecycle: runs from lockTakenMs.
    brenvo::recovery::AutosaveClock autosaveClock;
    brenvo::recovery::BackgroundAutosave backgroundAutosave;
    juce::String autosaveFailure; // waits for the dialog slot
    bool autosaveFailureTold = false;
    // The jobs, the quit, the start-up questions and the handed-over song. A save being written
    // (a job of its own) makes edits made meanwhile count as unsaved again and the autosave wait.
    WindowLifecycle lifecycle;
    // The card in the slot whose job the lifecycle follows.
    JobCard* activeJob() const;
    // The job card of that serial when it is the one in the slot.
    JobCard* jobCard (int id) const;
    void proceedToQuit (const WindowLifecycle::Step& step);
    // The serial of the dialog whose report put up the one in the slot (0: none did).
    int overlayShownByReport = 0;
    // The dialog in the slot when the last chooser opened: one its answer put up is new.
    int overlayBeforeChooser = 0;
    juce::File takeBackOffered;
    // The recovery question is open or waits for the slot, or its song is being read after "Obnovit".
    bool isRecoveryPending() const noexcept { return lifecycle.isWaiting (WindowLifecycle::StartQuestion::recovery); }
    // What the last run's crash set aside at this start; older set-aside songs are offered as such.
    juce::File crashSetAside;
    // The song came back from an autosave made at autosaveTime: a save of its file newer than that
    // is not replaced unasked. Ends with the next save, or when another song comes in.
    struct RecoveredSong
    {
        juce::File file;
        juce::Time autosaveTime;
    };
    std::optional<RecoveredSong> recoveredSong;
    // The file's newer save that `target` would replace, if it would replace one.
    std::optional<juce::Time> newerSaveReplacedBy (const juce::File& target) const;

    int pendingPluginTotal = 0, pendingPluginsLoaded = 0;
    // A deferred plug-in that started while the project lock was busy; a later tick puts it in.
    struct StartedPlugin
    {
        int trackId = 0, effectId = 0;
        juce::String pluginText, stateText;
        std::shared_ptr<brenvo::EffectProcessor> processor;
    };
    std::optional<StartedPlugin> startedPlugin;

    //==============================================================================
    // Updates (MainComponentUpdate.cpp)
    // The manual check of item 602 and "Zkusit znovu": a box while it asks, then the outcome.
    void checkUpdateNow();
    void onManualCheckResult (int code, const brenvo::update::Info& info);
    // Offers pendingUpdate in the update dialog (refused while recording), once the note editor's
    // unapplied edits may go with the program.
    void openUpdate();
    void showUpdateDialog();
    // The hand-over of a verified installer: saves the song, leaves its path for the next start,
    // starts the installer with "--update" and quits without asking. The error text, or empty.
    juce::String installUpdate (const juce::File& installer);

    std::unique_ptr<brenvo::update::Info> pendingUpdate;
    std::unique_ptr<UpdateChecker> autoUpdateChecker, manualUpdateChecker;
    // The serial of the "Hledám novou verzi…" box of the last manual check; 0 for none.
    int updateCheckBox = 0;
    // Certificates the update transfers trust instead of the system's; tests set their own.
    juce::File updateCaFile;
    juce::uint32 lastAutoCheckMs = 0;
    // Held so the image cache keeps it: blurring it anew took each save's first moment.
    juce::Image jobCardShadow;
    juce::Rectangle<float> updateBadgeRect;

    std::array<IconButton, IconButton::numIcons> iconButtons {
        { IconButton (0), IconButton (1), IconButton (2), IconButton (3), IconButton (4),
          IconButton (5), IconButton (6), IconButton (7), IconButton (8) }
    };

    juce::String deviceError;
    std::vector<std::pair<double, float>> recordWaveform;
    float inputLevel = 0.0f;
    double lastPlayPosition = -1.0;

    // The arrangement's view and selection state (timeline.view) and its geometry.
    brenvo::TimelineGeometry timeline { project };

    juce::File projectFile;
    bool unsavedChanges = false;

    // The song's save state, from the save job and unsavedChanges: the one source of what the top
    // bar says. Each tick repaints the bar while it shows another state than this, so every
    // edit reaches it within a frame, whichever part of the window the edit repainted.
    brenvo::SaveState songSaveState() const noexcept;
    // What the top bar last drew on the screen.
    brenvo::SaveState barShows = brenvo::SaveState::saved;

    brenvo::UndoHistory undoHistory;

    int timerTicks = 0;
    std::unique_ptr<ModalOverlay> overlay;
    std::map<int, std::unique_ptr<brenvo::PluginWindow>> pluginWindows;
    brenvo::NoteEditorSlot noteEditorWindow;

    std::unique_ptr<juce::TextEditor> renameEditor;
    int renameTrack = -1;
    bool renameCommit = false;

    std::unique_ptr<juce::FileChooser> fileChooser;

    // The window's regions, recomputed by resized; the rectangles below name parts of it.
    brenvo::MainLayout layout;
    juce::Rectangle<float>& topBarRect = layout.topBarRect;
    juce::Rectangle<float>& transportRect = layout.transportRect;
    juce::Rectangle<float>& transportGripRect = layout.transportGripRect;
    juce::Rectangle<float>& headerPanelRect = layout.headerPanelRect;
    juce::Rectangle<float>& headerListRect = layout.headerListRect;
    juce::Rectangle<float>& addTrackChipRect = layout.addTrackChipRect;
    juce::Rectangle<float>& mixerChipRect = layout.mixerChipRect;
    juce::Rectangle<float>& timelinePanelRect = layout.timelinePanelRect;
    juce::Rectangle<float>& timelineRect = layout.timelineRect;
    juce::Rectangle<float>& toolChipRect = layout.toolChipRect;
    juce::Rectangle<float>& laneChipRect = layout.laneChipRect;
    juce::Rectangle<float>& snapChipRect = layout.snapChipRect;
    juce::Rectangle<float>& zoomOutRect = layout.zoomOutRect;
    juce::Rectangle<float>& zoomInRect = layout.zoomInRect;
    juce::Rectangle<float>& splitterRect = layout.splitterRect;
    juce::Rectangle<float>& bottomRect = layout.bottomRect;
    juce::Rectangle<float>& masterRect = layout.masterRect;
    std::vector<juce::Rectangle<float>>& menuTitleRects = layout.menuTitleRects;

    // The transport bar's own layer while it floats, kept above every panel.
    FloatingTransport floatingTransport { *this };
    juce::Point<int> transportFloatPos { 500, 300 };
    float mainRatio = 0.49f;
    bool bottomCollapsed = false;
    bool transportFloating = false;
    bool autoRatio = true;

    //==============================================================================
    // Main timer
    // One tick of the 33 ms timer, exactly as the timer runs it; tests drive the ticks themselves.
    void runTimerTick() { timerCallback(); }
    // Creates the first plug-in effect still waiting since the song was opened.
    void loadNextPendingPlugin();
    // The selected track's chain and bar rules as one number; knob values leave it unchanged.
    int selectedChainHash() const;
    // Set by the first audio spike reported in this process; later spikes stay quiet.
    static bool& spikeNoticeShown();
    // The spike notice's place ("stopa Kytara") and value ("60 dB") texts, and its log line.
    static juce::String spikePlace (const std::vector<brenvo::Track>& tracks, int trackId);
    static juce::String spikeValueText (float peak);
    static juce::String spikeLogLine (juce::Time when, const juce::String& place, const juce::String& value);

private:
    void timerCallback() override;
    void globalFocusChanged (juce::Component*) override;
    // Moves the focus on to focusOwner when the main component or one of its panels holds it.
    void keepFocusWithOwner();
    void mouseDownOnHeader (int track, juce::Point<float> p, bool rightButton);
    void mouseDownOnTimeline (juce::Point<float> p, bool rightButton);
    void reportSpike();
    void clampScroll();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
