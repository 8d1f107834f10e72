#pragma once

#include "panels/MeterStep.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

// The master panel's geometry, value arithmetic and texts, apart from any window.
namespace brenvo::master
{
constexpr int numBands = 16;

// Every rectangle of the column, built from the top down. Each row has its full height or none:
// a panel too short for its content scrolls it inside `view` (the panel less the status strip),
// and everything outside `view` is neither drawn nor pressed. Rectangles are never negative.
struct Layout
{
    juce::Rectangle<float> title, limiterButton, masteringHeader, masteringButton, referenceButton, abButton,
        widthSlider, inputRow, loudnessHeader, shortTermRow, integratedRow, volumeRow, peakRow, spectrum, meters, fader;
    juce::Rectangle<float> view, status;
    float innerWidth = 0.0f, innerHeight = 0.0f;
    float contentHeight = 0.0f; // the column's whole height; more than view's when it scrolls
    float scroll = 0.0f;        // clamped to 0 … maxScroll()

    float maxScroll() const noexcept { return std::max (contentHeight - view.getHeight(), 0.0f); }
    // The thumb of the scroll bar at the right edge, empty when the column fits.
    juce::Rectangle<float> scrollThumb() const;
    // The meters with the scale texts beside them.
    juce::Rectangle<float> meterArea() const;
};

// mode 1 adds the input row; the two flags are the sections "Mastering a reference" and
// "Hlasitost a špička"; a status strip of statusHeight is kept at the bottom.
Layout layout (float width, float height, int mode, bool masteringOpen, bool loudnessOpen, float scroll = 0.0f,
               float statusHeight = 0.0f);
// The height of the status strip for a device error text (0 without one).
float statusHeightFor (const juce::String& statusText, float panelHeight);

// The fader's press area, where its handle reaches: the bar grown by 9 px sideways and 8 px up and
// down. A bar without height has no press area: it could only give a volume out of a division by 0.
juce::Rectangle<float> faderHitArea (juce::Rectangle<float> fader);
// Volume 0 … 1 for a mouse y on the bar (top 1, bottom 0); nothing for a bar without height.
std::optional<float> volumeFromY (juce::Rectangle<float> fader, float y);
// Stereo width 0 … 2 for a mouse x on the slider, exactly 1 near the middle; nothing without width.
std::optional<float> widthFromX (juce::Rectangle<float> slider, float x);

// The master gain shown for a volume: (volume / 0.8)², so 0.8 is unity.
float masterGain (float volume);

// "-14.3 LUFS", "-" at -99 and below.
juce::String lufsText (float lufs);
// "+2.0 dB", "-0.4 dB", "0.0 dB".
juce::String signedDbText (float decibels);
// "Stereo šířka 100 %".
juce::String widthText (float width);
// Whether an integrated reading lies in the streaming range that is shown highlighted.
bool loudnessInTarget (float integrated);

// The 16 points of a spectrum curve in the area, levels scaled by k on the meters' 60 dB scale.
std::array<juce::Point<float>, numBands> spectrumPoints (juce::Rectangle<float> area, const float* levels, float k);

// The scale that gives the reference the mix's total energy, so the curves compare shape;
// nothing when either side is silent.
std::optional<float> referenceScale (const float* mixLevels, const float* referenceLevels);

// The meter texts' positions: "0", "-6", "-12", "-24", "-48" beside the meters.
constexpr std::array<int, 5> scaleMarks { 0, -6, -12, -24, -48 };
juce::Rectangle<float> scaleMarkBounds (juce::Rectangle<float> meters, int decibels);
// The marks that fit on short meters, from the top, each clear of the one above.
std::vector<int> shownScaleMarks (juce::Rectangle<float> meters);

// One timer step of the master readings: what the panel shows and whether it must repaint.
struct Readings
{
    brenvo::MeterLevel left, right, input;
    float peakHold = 0.0f;
    std::array<float, numBands> bands {};
    float shortTerm = -100.0f, integrated = -100.0f;
    // What was last drawn of the values that only follow the engine's.
    std::array<float, numBands> drawnBands {};
    float drawnShortTerm = -100.0f, drawnIntegrated = -100.0f;
    int clearsSeen = 0;
};
struct EngineValues
{
    float left = 0.0f, right = 0.0f, input = 0.0f;
    std::array<float, numBands> bands {};
    float shortTerm = -100.0f, integrated = -100.0f;
    int clears = 0; // the engine's count of meter clears: a new one drops the peaks and the peak hold
};
// Applies one step to `shown`; true when anything visible moved from what was last drawn.
bool step (Readings& shown, const EngineValues& now);

// The section file's two characters: "10" is the mastering section open, the loudness closed.
// Fewer than two characters (after trimming) leave both open.
std::array<bool, 2> sectionsFromText (const juce::String& text);
juce::String sectionsText (std::array<bool, 2> open);
} // namespace brenvo::master
