#pragma once

#include "effects/EffectRecords.h"
#include "tune/TuneOrbAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brenvo
{
class TuneFx;
}
class VoiceMapWindow;

// The pitch-correction effect's editor, the content of its own window. It edits the effect only
// through the shared parameter block, reads back what the effect publishes, reports its edits
// through onChanged and asks its owner for the MIDI tracks it can follow and the tracks of each
// group. Everything is laid out in a fixed design space (see TuneEditorModel) scaled as a whole.
// An OpenGL context draws the orb and pitch strips when the orb quality allows it; without it
// (quality "Nízká", no GL, shaders that do not build) the same areas are painted in software.
class TuneEditor : public juce::Component, private juce::OpenGLRenderer, private juce::Timer
{
public:
    using MidiTracks = std::function<std::vector<std::pair<int, juce::String>>()>;
    using GroupMembers = std::function<std::array<juce::StringArray, 5>()>;

    TuneEditor (std::shared_ptr<brenvo::TuneFx> fx, std::shared_ptr<brenvo::EffectParams> params,
                std::function<void()> onChanged, MidiTracks midiTracks, GroupMembers groupMembers);
    ~TuneEditor() override;

    static constexpr int designWidth = 1180, designHeight = 762;

    // The single write path of the 24 parameters: clamped, put on a choice, the speed rounded;
    // a user edit of a style's values turns the style to "Vlastní".
    void setParam (int index, float value, bool userEdit);
    void setChoice (int index, int choice);
    bool isMidiEnabled() const;
    juce::String midiTrackLabel() const;
    void togglePitchClass (int pitchClass);
    void setMidiOptions (bool midiSource, int whenSilent, int octave);
    void notifyChanged();
    void toggleAdvanced();
    void resetValues();
    void toggleBypass();

    // Presets, styles, A/B.
    void applyStyle (int style);
    void beginSave();
    void finishSave (bool commit);
    juce::var presetToVar() const;
    void loadPreset (const juce::var& preset, bool keepScale);
    // Loads a preset file; an unreadable one changes nothing and says why in this window.
    bool loadPresetFile (const juce::File& file);
    void switchSlot (int slot);
    void copyToOtherSlot();
    void setGroup (int group);
    void setQuality (int quality);

    // The gestures in design units, as the mouse handlers run them.
    void pressControl (int control, juce::Point<float> designPoint, bool shift);
    void dragTo (juce::Point<float> designPoint, bool shift);
    void release();
    void doubleClickAt (juce::Point<float> designPoint);
    void wheelAt (juce::Point<float> designPoint, float deltaX, float deltaY, bool shift);

    // One tick of the 33 ms timer; public so tests can step it.
    void tick() { timerCallback(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    struct HistoryEntry
    {
        float sung = 0.0f, corrected = 0.0f;
        int midiNote = -1;
        bool voiced = false;
    };

    const std::shared_ptr<brenvo::TuneFx> fx;
    const std::shared_ptr<brenvo::EffectParams> params;
    const std::function<void()> onChanged;
    const MidiTracks midiTracks;
    const GroupMembers groupMembers;

    // Editor state, read by the painters and tests.
    std::uint32_t lastParamHash = 0;
    int lastStyle = -1;
    std::array<HistoryEntry, 240> history {};
    int historyPos = 0;
    float midiViewCentre = 60.0f;
    bool showAdvanced = false;
    bool holdMyScale = true;
    int hoverId = 0;
    int dragControl = 0;
    juce::Point<float> dragStart;
    float dragStartValue = 0.0f;
    int abSlot = 0;
    std::array<juce::var, 2> abSlots;
    juce::String presetName;
    int lastNote = -1000;
    int lastHearing = -1000;
    std::array<juce::Rectangle<float>, 2> lastStripBars {};
    int lastSpeedTenths = -1000;
    bool lastVoiced = false;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<VoiceMapWindow> voiceMapWindow;
    std::atomic<float> scale { 1.0f };
    std::atomic<int> currentWidth { designWidth }, currentHeight { designHeight };
    std::atomic<bool> glReady { false };
    float meterLevel = 0.0f;
    // For measuring: timer ticks so far, OpenGL frames drawn and their summed CPU time in ms.
    int timerTicks = 0;
    std::atomic<int> glFrames { 0 };
    std::atomic<double> glFrameMsTotal { 0.0 };
    // Areas the last timer tick asked to repaint, in design units (tests read them).
    std::vector<juce::Rectangle<float>> lastTickRepaints;

    // Tests force the shaders to fail, as a driver without the needed GLSL would.
    static std::atomic<bool> failShadersForTests;
    // Benchmarks: every OpenGL frame waits for the renderer and counts its time.
    static std::atomic<bool> measureGlFrames;

    void openVoiceMap();

private:
    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void attachContextForQuality();

    void repaintDesign (juce::Rectangle<float> area);
    void clearHistory();
    void popUp (int control, juce::PopupMenu menu, std::function<void (int)> onResult);
    void showPresetMenu();
    void showScaleMenu();
    void showMidiTrackMenu();
    void showMidiOptionMenu (bool whenSilent);
    void showGroupMenu();
    void showQualityMenu();
    void showProblem (const juce::String& title, const juce::String& text);
    void runSlider (int row, float designX);

    // Painting (TuneEditorPaint.cpp, TuneEditorScalePaint.cpp).
    void paintHeader (juce::Graphics&);
    void paintNoteSource (juce::Graphics&);
    void paintCorrection (juce::Graphics&);
    void paintFooter (juce::Graphics&);
    void paintAdvanced (juce::Graphics&);
    void paintScale (juce::Graphics&);
    void paintMidi (juce::Graphics&);
    void paintProblem (juce::Graphics&);
    void drawSoftwareOrb (juce::Graphics&);
    void drawSoftwareStrip (juce::Graphics&, juce::Rectangle<float> strip, int which);
    void drawPill (juce::Graphics&, juce::Rectangle<float> r, const juce::String& text, bool active, bool hovered, bool solid);
    void drawSegments (juce::Graphics&, juce::Rectangle<float> r, const juce::StringArray& items, int selected, int firstId);
    void drawKnob (juce::Graphics&, juce::Rectangle<float> square, float v, const juce::String& text, bool bipolar, float fontFactor);
    void drawDropdown (juce::Graphics&, juce::Rectangle<float> r, const juce::String& value, const juce::String& secondary, int id);
    void drawCaption (juce::Graphics&, juce::Rectangle<float> box, const juce::String& text);

    juce::OpenGLContext glContext;
    // "Střední": the timer lets the OpenGL thread draw its next frame.
    juce::WaitableEvent glFrameDue;
    struct GlResources;
    std::shared_ptr<GlResources> gl; // OpenGL thread only
    brenvo::OrbState orb;            // OpenGL thread only
    double lastFrameMs = 0.0;
    // Lets a repaint posted by the OpenGL thread find out on the message thread that the editor
    // is gone before it touches it.
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);

    // A failed save or load shows its reason over the editor until the next click.
    juce::String problemTitle, problemText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuneEditor)
};
