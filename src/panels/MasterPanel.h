#pragma once

#include "panels/MasterLayout.h"
#include "panels/PanelActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class ReferenceLoader;

// The master column: mode 1 beside the bottom panel (with the microphone input row), mode 0 inside
// the mixer. Volume fader with meters and scale, limiter, mastering bases and the user's presets,
// a reference recording with A/B and matching, stereo width, spectrum, loudness and peak. Shows the
// audio device's error text while there is one. Master values are atomics written directly; the
// two sections' open state is shared by both instances and kept in "master-sekce.txt". A column
// taller than the panel scrolls.
class MasterPanel : public juce::Component, private juce::Timer
{
public:
    MasterPanel (MixActions* actions, int mode);
    ~MasterPanel() override;

    // One step of the main timer: master meters, bands, loudness and the input level.
    void updateMeters (float inputLevel);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    // Scrolls a column taller than the panel; otherwise the wheel goes to the parent.
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    int getMode() const noexcept { return mode; }
    const brenvo::master::Layout& getLayout() const noexcept { return L; }
    const brenvo::master::Readings& getReadings() const noexcept { return shown; }

    // Sections: 0 "Mastering a reference", 1 "Hlasitost a špička"; read from the file on first use.
    static bool sectionOpen (int section);
    // Flips a section in every panel: each lays itself out again at once, so none keeps controls
    // where the other one no longer draws them.
    static void toggleSection (int section);
    static void saveSectionState();
    static juce::File sectionStateFile();
    // Forgets the flags, so the next use reads the file again (a new process, as far as they go).
    static void forgetSectionState();

    // Reference (the menu's ids are brenvo::reference's).
    void onReferenceMenu (int id);
    // Starts loading the file on a worker; the button shows the progress.
    void loadReference (const juce::File& file);
    void matchReference();
    void toggleAb();
    bool isLoadingReference() const noexcept { return loader != nullptr; }
    // One look at a running load: installs a finished result or reports its failure. The panel's
    // own timer calls it while a load runs.
    void pollReferenceLoad();
    juce::String referenceButtonText() const;
    // Whether a reference load runs in this panel or the other one.
    static bool isAnyReferenceLoading();
    juce::PopupMenu referenceMenu();

    // Mastering bases and the user's presets. `shown` is the list the menu was built from.
    juce::PopupMenu masteringMenu (const juce::Array<juce::var>& shown);
    void onMasteringMenu (int id, const juce::Array<juce::var>& shown);
    void saveUserPreset (const juce::String& name);

    // The audio device's error text, shown in a strip at the bottom; the column makes room for it.
    void setStatusText (const juce::String& text);
    const juce::String& getStatusText() const noexcept { return statusText; }

private:
    void timerCallback() override;
    void cancelLoad();
    void showMasteringMenu();
    void showReferenceMenu();
    void chooseReference();
    void setVolumeFromY (float y);
    void setWidthFromX (float x);
    juce::String currentReferenceName() const;

    void paintControls (juce::Graphics& g);
    void paintMeters (juce::Graphics& g);
    void paintLoudness (juce::Graphics& g);
    void paintSpectrum (juce::Graphics& g);

    // Every panel lays itself out again after the shared flags changed.
    static void layoutAllPanels();

    MixActions* actions;
    const int mode;
    juce::String statusText;
    float scroll = 0.0f;
    brenvo::master::Layout L;
    brenvo::master::Readings shown;
    juce::Rectangle<float> loudnessArea;
    juce::String shownButtons; // the reference and A/B state last painted
    bool volumeDrag = false, widthDrag = false;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<ReferenceLoader> loader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterPanel)
};
