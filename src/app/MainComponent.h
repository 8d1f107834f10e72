#pragma once

#include "app/IconButton.h"
#include "app/InstanceGuard.h"
#include "app/ModalOverlay.h"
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
#include "project/Project.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace brenvo
{
class PluginWindow;
}

// The main window's content: owns the song and the audio engine, the bottom-area panels and the
// mixer, the toolbar buttons, the one dialog slot, the undo history and the inter-process lock
// that marks the running instance. Its member functions are spread over MainComponent*.cpp by
// concern. Everything runs on the message thread.
class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public FxActions,
                      public MidiActions,
                      public MixActions,
                      private juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    // A clip address: track index and clip id; -1 in either half is none.
    struct ClipRef
    {
        int track = -1;
        int clip = -1;
        bool isNone() const noexcept { return track < 0 || clip < 0; }
    };

    //==============================================================================
    // juce::Component
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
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
    int mixSelectedTrack() override { return selectedTrack; }
    void mixSelectTrack (int track) override { selectedTrack = track; }
    void mixToggleFlag (int track, int which) override;
    void mixArmTrack (int track) override;
    void mixOpenFx (int track) override { fxOpenTable (track); }
    void mixShowMixer (bool on) override { setMixerView (on); }
    juce::AudioFormatManager& mixFormatManager() override { return engine.formatManager; }
    void mixAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText) override;
    void mixShowMessage (juce::String title, juce::String text) override;

    //==============================================================================
    // The dialog slot
    void showOverlay (std::unique_ptr<ModalOverlay> dialog);
    void closeOverlay();
    void showMessage (const juce::String& title, const juce::String& text, const juce::String& detail);
    ModalOverlay* getOverlay() const noexcept { return overlay.get(); }

    //==============================================================================
    // Project lifecycle
    juce::String getSongName() const;
    // True when the file was loaded; failures are reported in a message.
    bool loadProjectFile (const juce::File& file);
    void confirmUnsaved (const juce::String& saveLabel, std::function<void()> then);
    void handleUnsavedChoice (int choice, std::function<void()> then);
    void requestQuit();
    void saveProject (bool saveAs, std::function<void (bool)> done);
    void saveChosenFile (const juce::FileChooser& chooser, std::function<void (bool)> done);
    void saveToFile (const juce::File& file, std::function<void (bool)> done);
    juce::String writeProjectFile (const juce::File& target);
    void writeAutosave();
    void deleteAutosave();
    void runStartupChecks (bool crashed);
    void offerRecovery();
    void applyRecoveryChoice (int choice, const juce::String& projectPath);
    juce::var layoutToVar (bool withPluginWindows) const;
    void applyLayout (const juce::var& layout, bool withPluginWindows);

    // The audio device error found at start-up, shown once over the window.
    void reportDeviceError();

    // What quitting does once the user allowed it; the application's quit unless a test replaces it.
    std::function<void()> quitApplication;

    //==============================================================================
    // Undo, tracks, transport and view
    void pushUndo();
    void setBottomTab (int tab);
    void setMixerView (bool on);
    void togglePlay();
    void stop();
    void startRecording();
    // Finishes a running audio recording, so its take is kept before the song changes or the program ends.
    void endAudioRecording();
    void openAudioSettings();
    void setPlayhead (double seconds);
    void stepBar (int direction);
    double projectEnd();
    void insertRecordedTake (const juce::File& file, double start, double latency, int trackId);

    //==============================================================================
    // Automation and drop state
    int dropRow = -2;

    brenvo::Project project;
    AudioEngine engine { project };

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
    juce::uint32 lockTakenMs = 0; // also the autosave clock

    int pendingPluginTotal = 0, pendingPluginsLoaded = 0;

    juce::uint32 lastAutoCheckMs = 0;
    juce::Rectangle<float> updateBadgeRect;

    std::array<IconButton, IconButton::numIcons> iconButtons {
        { IconButton (0), IconButton (1), IconButton (2), IconButton (3), IconButton (4),
          IconButton (5), IconButton (6), IconButton (7), IconButton (8) }
    };

    juce::String deviceError;
    std::vector<std::pair<double, float>> recordWaveform;
    float inputLevel = 0.0f;
    double lastPlayPosition = -1.0;

    double viewStart = 0.0;
    double pixelsPerSecond = 40.5;
    float scrollY = 0.0f;
    int selectedTrack = 0;
    ClipRef selectedClip;
    int tool = 0;
    int snap = 1;

    juce::File projectFile;
    bool unsavedChanges = false;

    std::vector<std::vector<brenvo::Track>> undoStack, redoStack;
    static constexpr size_t maxUndoSteps = 60;

    int timerTicks = 0;
    std::unique_ptr<ModalOverlay> overlay;
    std::map<int, std::unique_ptr<brenvo::PluginWindow>> pluginWindows;
    std::unique_ptr<juce::DocumentWindow> noteEditorWindow;

    std::unique_ptr<juce::TextEditor> renameEditor;
    int renameTrack = -1;
    bool renameCommit = false;

    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::Rectangle<float> topBarRect, transportRect, transportGripRect, headerPanelRect, headerListRect,
        addTrackChipRect, mixerChipRect, timelinePanelRect, timelineRect, toolChipRect, laneChipRect,
        snapChipRect, zoomOutRect, zoomInRect, splitterRect, bottomRect, masterRect;
    std::vector<juce::Rectangle<float>> menuTitleRects;

    juce::Point<int> transportFloatPos { 500, 300 };
    float mainRatio = 0.49f;
    bool bottomCollapsed = false;
    bool transportFloating = false;
    bool autoRatio = false;

    // The recovery question is open: the autosave step keeps the offered files until it is answered.
    bool recoveryPending = false;

private:
    void timerCallback() override;
    void layoutMenuTitles();
    void clampScroll();
    void paintTopBar (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
